#include "business_logic/external_models/record_text.h"

#include <QLocale>
#include <cmath>

namespace vornalis::model {

QString text(double value)
{
    // Whole numbers keep one decimal, as numbers read from a real-valued field are shown.
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 1e21) {
        return QString::number(value, 'f', 1);
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString text(const QStringList& value)
{
    return QLatin1Char('[') + value.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString text(const std::vector<std::int64_t>& value)
{
    QStringList parts;
    for (auto v : value) {
        parts.push_back(QString::number(v));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace vornalis::model
