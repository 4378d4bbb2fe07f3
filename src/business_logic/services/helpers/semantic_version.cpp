/*
 * Parses semantic versions and puts them in order of precedence. One regular expression both
 * validates the text and splits it; the core numbers become 64-bit integers and the pre-release
 * part a list of identifiers. Comparison takes the core first, then the presence of a pre-release,
 * then the identifiers pair by pair, and stops at the first difference.
 */
#include "business_logic/services/helpers/semantic_version.h"

#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace vornalis {

namespace {

// Semantic Versioning 2.0.0 grammar: a core version, then optional pre-release and build parts.
const QRegularExpression& grammar()
{
    // Groups 1 to 3 are the core numbers, 4 the pre-release and 5 the build part. A numeric
    // identifier may not start with a zero, so "1.2.3-01" is refused while "1.2.3-0a" is accepted.
    static const QRegularExpression expression(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
        R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
        R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)"));
    return expression;
}

bool isNumeric(const QString& identifier)
{
    for (QChar c : identifier) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return !identifier.isEmpty();
}

// Numbers are compared as text, so their length cannot overflow an integer: "9" is below "10"
// because it is shorter. A numeric identifier ranks below one with letters or hyphens.
std::strong_ordering compareIdentifiers(const QString& a, const QString& b)
{
    const bool aNumeric = isNumeric(a);
    const bool bNumeric = isNumeric(b);
    if (aNumeric && bNumeric) {
        // No leading zeros: the longer number is the larger.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return QString::compare(a, b) <=> 0;
    }
    if (aNumeric != bNumeric) {
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Capitals come before small letters here, so "Beta" is below "alpha".
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& text)
{
    const QRegularExpressionMatch match = grammar().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    SemanticVersion version;
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    version.major = match.captured(1).toULongLong(&ok1);
    version.minor = match.captured(2).toULongLong(&ok2);
    version.patch = match.captured(3).toULongLong(&ok3);
    if (!ok1 || !ok2 || !ok3) {
        return std::nullopt; // beyond 64 bits
    }
    if (match.hasCaptured(4) && !match.captured(4).isEmpty()) {
        version.preRelease = match.captured(4).split(QLatin1Char('.'));
    }
    return version;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    // The first differing number decides: 1.10.0 is above 1.9.5 because 10 exceeds 9.
    if (const auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) {
        return c;
    }
    if (preRelease.isEmpty() || other.preRelease.isEmpty()) {
        // A release is above any of its pre-releases.
        return other.preRelease.size() == 0
            ? (preRelease.isEmpty() ? std::strong_ordering::equal : std::strong_ordering::less)
            : std::strong_ordering::greater;
    }
    const qsizetype common = std::min(preRelease.size(), other.preRelease.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const auto c = compareIdentifiers(preRelease[i], other.preRelease[i]); c != 0) {
            return c;
        }
    }
    // With all shared identifiers equal, the longer list wins: "1.0.0-alpha" is below
    // "1.0.0-alpha.1".
    return preRelease.size() <=> other.preRelease.size();
}

} // namespace vornalis
