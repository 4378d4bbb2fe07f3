#pragma once
// The installed application's version: cached once at start-up and read by the server clients, the
// local log and the support information.
#include <QCoroTask>
#include <QString>
#include <optional>

namespace vornalis {

class AppVersion {
public:
    // Fills the cache with the version without build number ("1.0.0").
    static QCoro::Task<void> initAppVersionCache();
    // The cached version; the installed version when the cache was never filled.
    static QString cached();
    // Replaces the cached version (tests that play another installed version); none empties it.
    static void setCachedForTests(std::optional<QString> version);
    // Version, "+", build number ("1.0.0+0").
    static QCoro::Task<QString> getAppVersionWithBuildNumber();

    static QString installedVersion();
    static QString buildNumber();
};

} // namespace vornalis
