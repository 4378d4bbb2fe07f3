/*
 * Builds a one-line text of a record for diagnostics, and mixes hashes. A TextForm starts with the
 * class name and an opening parenthesis, add appends each field through the text overload for its
 * type, and str supplies the closing parenthesis. A type with a toString of its own joins in
 * through the constrained templates, whether alone, in a list or in an optional.
 */
#pragma once
// The diagnostic text form of records: "ClassName(field: value, other: value)". Texts appear
// without quotes, absent values as null, dates with a space before the time, lists as [a, b].
#include "business_logic/external_models/json_object.h"
#include "business_logic/services/helpers/date_time.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace vornalis::model {

inline QString text(const QString& value) { return value; }
inline QString text(std::int64_t value) { return QString::number(value); }
inline QString text(int value) { return QString::number(value); }
inline QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString text(double value);
inline QString text(const DateTime& value) { return value.toString(); }
inline QString text(const JsonObject& value) { return value.toString(); }
QString text(const QStringList& value);
QString text(const std::vector<std::int64_t>& value);

// Types such as DateTime also satisfy this, but their plain overloads above win over a template on
// an equal match, so the call is not ambiguous.
template <class T>
concept HasToString = requires(const T& v)
{
    {
        v.toString()
        } -> std::convertible_to<QString>;
};

template <HasToString T>
QString text(const T& value)
{
    return value.toString();
}

template <HasToString T>
QString text(const QList<T>& values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const auto& v : values) {
        parts.push_back(v.toString());
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <class T>
QString text(const std::optional<T>& value)
{
    return value ? text(*value) : QStringLiteral("null");
}

class TextForm {
public:
    explicit TextForm(QString className) : m_text(std::move(className) + QLatin1Char('(')) {}

    template <class T>
    TextForm& add(const char* name, const T& value)
    {
        if (!m_first) {
            m_text += QStringLiteral(", ");
        }
        m_first = false;
        m_text += QLatin1String(name) + QStringLiteral(": ") + text(value);
        return *this;
    }

    // Closes a copy, so the form itself stays open and can take more fields afterwards.
    QString str() const { return m_text + QLatin1Char(')'); }

private:
    QString m_text;
    bool m_first = true;
};

// Combines hashes in a fixed order.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t h) noexcept
{
    // The shifted seed makes the result depend on the order of calls, so equal values must be
    // combined in the same order everywhere.
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace vornalis::model
