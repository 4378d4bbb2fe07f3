/*
 * Compares dotted version numbers by folding each into one 64-bit integer. The comparisons go
 * through value(), which reads the parts with part(), so a malformed or oversized version surfaces
 * from them as std::invalid_argument. removeSuffixFromVersion works on the text alone and reports
 * a mismatch by an empty result.
 */
#include "business_logic/services/helpers/version_compare.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace vornalis {

namespace {

qint64 part(const QString& text, const QString& version)
{
    static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // ok stays false when the pattern does not match, so text that is no integer and digits beyond
    // the qint64 range end in the same throw.
    const qint64 value = kDecimal.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok) {
        throw std::invalid_argument("Invalid version \"" + version.toStdString() + "\": \"" + text.toStdString()
                                    + "\" is not a decimal integer");
    }
    return value;
}

// Every part is read, even those that do not count, so a malformed version always fails.
qint64 value(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // 7.1.0 gives 700000 + 1000 + 0 = 701000, and so does 7.1, as an absent part adds nothing.
    static constexpr qint64 kWeights[] = {100000, 1000, 1};
    qint64 total = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qint64 number = part(parts[i], version);
        qint64 weighted = 0;
        // Testing i first keeps a fourth part from indexing past kWeights.
        if (i < 3
            && (__builtin_mul_overflow(number, kWeights[i], &weighted)
                || __builtin_add_overflow(total, weighted, &total))) {
            throw std::invalid_argument("Invalid version \"" + version.toStdString() + "\": too large");
        }
    }
    return total;
}

} // namespace

bool isVersionLowerThan(const QString& a, const QString& b) { return value(a) < value(b); }

bool isVersionGreaterOrEqual(const QString& a, const QString& b) { return !(value(a) < value(b)); }

bool isVersionLowerOrEqual(const QString& a, const QString& b) { return !(value(b) < value(a)); }

bool isVersionBetweenVersions(const QString& lower, const QString& upper, const QString& version)
{
    // When version is below lower, upper is not parsed at all, so a malformed upper throws only if
    // the first test passes.
    return isVersionGreaterOrEqual(version, lower) && isVersionLowerOrEqual(version, upper);
}

QString removeSuffixFromVersion(const QString& version)
{
    static const QRegularExpression kPrefix(QStringLiteral("^\\d+\\.\\d+\\.\\d+"));
    const QRegularExpressionMatch match = kPrefix.match(version);
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace vornalis
