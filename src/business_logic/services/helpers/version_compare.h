#pragma once
// Application version numbers: decimal parts joined by "." (7.1.0). A version's value is
// first part × 100,000 + second × 1,000 + third; further parts are ignored. A part that is not a
// decimal integer makes a comparison fail (std::invalid_argument).
#include <QList>
#include <QString>

namespace vornalis {

bool isVersionLowerThan(const QString& a, const QString& b);
bool isVersionGreaterOrEqual(const QString& a, const QString& b);
bool isVersionLowerOrEqual(const QString& a, const QString& b);
// lower <= version <= upper.
bool isVersionBetweenVersions(const QString& lower, const QString& upper, const QString& version);
// The leading "<n>.<n>.<n>" of a version ("7.1.0" for "7.1.0-beta"), or "" when it does not start so.
QString removeSuffixFromVersion(const QString& version);

// Same length and equal elements at every index.
template <typename T>
bool sameLists(const QList<T>& a, const QList<T>& b)
{
    return a == b;
}

} // namespace vornalis
