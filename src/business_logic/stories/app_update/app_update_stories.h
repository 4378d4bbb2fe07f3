#pragma once
// Newer versions of the application: the check against the personal server's version information
// (repeated at the interval the server sets) and the update itself. A store build installs the
// store's update; any other build opens the download page.
#include "business_logic/platform_and_web_services/api/vornalis_api.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace vornalis {

enum class UpdateEndStatus { abortedLowBattery, abortedUseWifi, updateError, updateSuccess };
// "UpdateEndStatus." followed by the value's name.
QString toString(UpdateEndStatus status);

// Settings keys of the pages opened by an update (each a whole web address); when absent or empty
// the built-in addresses are used.
inline constexpr const char* kAppDownloadPageUrlKey = "APP_DOWNLOAD_PAGE_URL";
inline constexpr const char* kAppStorePageUrlKey = "APP_STORE_PAGE_URL";

// Opens the application's page in the store (the configured address, else the maker's download
// page). Throws when the address cannot be opened.
QCoro::Task<void> openAppStorePage();

class AppUpdateStories {
public:
    // Shows the update dialog; set before the first check.
    using ShowDialog = std::function<void(QString currentVersion, QString expectedVersion, bool isBlocking)>;
    static ShowDialog onShowAppUpdateDialog;

    // The source of the version information; the personal server unless replaced (tests).
    static void setAppVersionInformationsFetcher(std::shared_ptr<FetchAppVersionInformations> fetcher);

    // Asks the server for its versions and shows the dialog when this version is older than the
    // latest one of this platform (blocking when older than the minimum), then re-arms the
    // periodic check. Does nothing at all while an organisation vault forbids update pop-ups.
    // Never throws: failures are reported under "checkForAppUpdates".
    static QCoro::Task<void> checkForAppUpdates();

    // Store build: installs the store's update (or opens the store page when it has none); any other
    // build opens the download page. Never throws: failures are reported under "doUpdate".
    static QCoro::Task<void> doUpdate(std::function<void(UpdateEndStatus)> onUpdateEnd,
                                      std::function<void()> onUpdateStart);

    // Whether the periodic check is armed (tests).
    static bool hasCheckTimer();
    // Cancels the timer and forgets the fetcher and the callback (a new run in tests).
    static void resetForTests();
};

} // namespace vornalis
