/*
 * Serves version texts fixed at build time, with a process-wide cache over the version that tests
 * can replace.
 */
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"

#include <optional>
#include <utility>

#ifndef VORNALIS_VERSION
// Used when the build defines no version. A definition must be a quoted string, because
// QStringLiteral accepts only literals.
#define VORNALIS_VERSION "0.0.0"
#endif
#ifndef VORNALIS_BUILD_NUMBER
#define VORNALIS_BUILD_NUMBER "0"
#endif

namespace vornalis {

namespace {
// A function-local static is created on first use, so callers do not depend on initialization
// order.
std::optional<QString>& versionCache()
{
    static std::optional<QString> version;
    return version;
}
} // namespace

QString AppVersion::installedVersion() { return QStringLiteral(VORNALIS_VERSION); }

QString AppVersion::buildNumber() { return QStringLiteral(VORNALIS_BUILD_NUMBER); }

QCoro::Task<void> AppVersion::initAppVersionCache()
{
    versionCache() = installedVersion();
    co_return;
}

QString AppVersion::cached() { return versionCache().value_or(installedVersion()); }

void AppVersion::setCachedForTests(std::optional<QString> version) { versionCache() = std::move(version); }

QCoro::Task<QString> AppVersion::getAppVersionWithBuildNumber()
{
    co_return installedVersion() + QLatin1Char('+') + buildNumber();
}

} // namespace vornalis
