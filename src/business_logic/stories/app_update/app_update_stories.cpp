/*
 * Looks for newer versions of the program and carries out the update the user asks for.
 * checkForAppUpdates fetches the version data, plans its own next run and, when a newer version
 * exists, calls the dialog callback. doUpdate then installs through the store when the store has
 * an update, or else opens a web page. The fetcher, the two timers and the callback live for the
 * whole run and are shared by these calls, which is why resetForTests clears them together.
 */
#include "business_logic/stories/app_update/app_update_stories.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/desktop/url_opening.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/check_period.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/services/helpers/version_compare.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/vornalis_platform.h"

#include <variant>

namespace vornalis {

// While this is empty, checks still run and plan the next one, but show nothing.
AppUpdateStories::ShowDialog AppUpdateStories::onShowAppUpdateDialog;

namespace {

std::shared_ptr<FetchAppVersionInformations>& updateFetcher()
{
    static std::shared_ptr<FetchAppVersionInformations> fetcher;
    return fetcher;
}

std::unique_ptr<ScheduledCall>& updateCheckTimer()
{
    static std::unique_ptr<ScheduledCall> timer;
    return timer;
}

// Used when the fetch fails. It names no latest version for the check to offer, its minimum of
// 0.0.0 is meant to block nobody, and 360 minutes plan the next try six hours later.
AppVersionInformationsDto fallbackVersionInformations()
{
    AppVersionInformationsDto fallback;
    fallback.minimumAllowedAppVersion = QStringLiteral("0.0.0");
    fallback.appVersionCheckIntervalInMinutes = 360;
    return fallback;
}

bool anOrganisationForbidsUpdatePopups()
{
    // One organisation is enough to silence the dialog for the whole program. An unset option
    // counts as false.
    for (const auto& vault : vaultListOrchestrator().proVaults()) {
        if (vault && vault->description().config.preventUpdatePopup.value_or(false)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<AppVersionInformationsDto> fetchVersionInformations()
{
    try {
        if (!updateFetcher()) {
            updateFetcher() = std::make_shared<FetchAppVersionInformationsReal>();
        }
        // This copy keeps the fetcher alive while the coroutine is suspended, even if
        // setAppVersionInformationsFetcher or resetForTests replaces the shared pointer meanwhile.
        const std::shared_ptr<FetchAppVersionInformations> fetcher = updateFetcher();
        co_return co_await fetcher->fetch();
    } catch (...) {
        // The failure is not reported: the caller just receives the fallback and cannot tell the
        // difference.
        co_return fallbackVersionInformations();
    }
}

// The setting when it holds a non-empty text, else the maker's web site followed by `path`.
QCoro::Task<QString> configuredPage(QString key, QString path)
{
    const std::optional<QString> configured = co_await SimpleStorage::getString(key);
    // A setting made only of spaces counts as unset.
    if (configured && !configured->trimmed().isEmpty()) {
        co_return configured->trimmed();
    }
    co_return co_await makerWebsiteBaseUrl() + path;
}

QCoro::Task<void> openStorePage()
{
    const QString page =
        co_await configuredPage(QString::fromLatin1(kAppStorePageUrlKey), QStringLiteral("/download/"));
    co_await serviceOpenUrl(page);
}

std::unique_ptr<ScheduledCall>& storePageTimer()
{
    static std::unique_ptr<ScheduledCall> timer;
    return timer;
}

QCoro::Task<void> openStorePageReporting()
{
    // The timer that starts this task drops it, so a failure must be reported here or it would be
    // lost.
    try {
        co_await openStorePage();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("doUpdate"));
    }
}

// Three seconds after the installation, whatever its outcome, the store page shows the result.
void openStorePageLater()
{
    // The pointer keeps the call pending; another installation within the three seconds replaces
    // it, and the page opens once.
    storePageTimer() = timeSource().callAfter(std::chrono::seconds(3), [] {
        auto opening = openStorePageReporting();
        Q_UNUSED(opening);
    });
}

QCoro::Task<bool> hasStoreUpdate()
{
    try {
        const HasUpdatesAvailableOnStoreResponse answer = co_await VornalisPlatform::hasUpdatesAvailableOnStore();
        // The answer holds either a success or an error. The error is reported and then falls
        // through to false, like an exception, so doUpdate opens the store page instead of
        // installing.
        if (const auto* success = std::get_if<HasUpdateAvailableOnStoreSuccessResponse>(&answer)) {
            co_return success->hasUpdatesAvailable;
        }
        const auto& error = std::get<HasUpdateAvailableOnStoreErrorResponse>(answer);
        reportExceptionInBackground(std::make_exception_ptr(PlatformError(error.errorMessage)),
                                    QStringLiteral("AppUpdateStories.hasWindowsStoreUpdate"));
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("_hasWindowsStoreUpdate"));
    }
    co_return false;
}

UpdateEndStatus endStatusOf(const StoreUpdateResponse& answer)
{
    if (const auto* failed = std::get_if<StoreUpdateFailed>(&answer)) {
        reportExceptionInBackground(std::make_exception_ptr(PlatformError(failed->errorMessage)),
                                    QStringLiteral("_installWindowsUpdate"));
        return UpdateEndStatus::updateError;
    }
    // Whether Wi-Fi is required or only recommended, the caller gets the same status.
    if (std::holds_alternative<StoreUpdateErrorWifiRequired>(answer)
        || std::holds_alternative<StoreUpdateErrorWifiRecommended>(answer)) {
        return UpdateEndStatus::abortedUseWifi;
    }
    if (std::holds_alternative<StoreUpdateErrorLowBattery>(answer)) {
        return UpdateEndStatus::abortedLowBattery;
    }
    if (std::holds_alternative<StoreUpdateCanceled>(answer) || std::holds_alternative<StoreUpdateCompleted>(answer)) {
        return UpdateEndStatus::updateSuccess;
    }
    return UpdateEndStatus::updateError;
}

QCoro::Task<void> installStoreUpdate(std::function<void(UpdateEndStatus)> onUpdateEnd,
                                     std::function<void()> onUpdateStart)
{
    bool installed = false;
    // Starts as an error so that an exception anywhere in the try leaves the right status for
    // onUpdateEnd.
    UpdateEndStatus status = UpdateEndStatus::updateError;
    try {
        // Reset before onUpdateStart, so that a display opened by it does not show the fraction
        // left by a former installation.
        updateProgress().setValue(0.0);
        if (onUpdateStart) {
            onUpdateStart();
        }
        const StoreUpdateResponse answer = co_await VornalisPlatform::installWindowsStoreUpdate(
            [](double fraction) { updateProgress().setValue(fraction); });
        status = endStatusOf(answer);
        // Means that the platform gave an answer, not that the update succeeded: a failed or
        // cancelled one sets it too.
        installed = true;
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("_installWindowsUpdate"));
    }
    // Outside the try, so it is called once for success and failure alike. What it throws goes up
    // to doUpdate, and the store page is then not planned.
    if (onUpdateEnd) {
        onUpdateEnd(status);
    }
    if (installed) {
        openStorePageLater();
    }
}

} // namespace

// Unlike openStorePageReporting, lets failures through: the caller must catch them, as the
// AppRating stories do.
QCoro::Task<void> openAppStorePage() { co_await openStorePage(); }

QString toString(UpdateEndStatus status)
{
    // Without a default case, compilers can warn when a new status is not named here. The empty
    // text after the switch serves only values outside the enumeration.
    switch (status) {
    case UpdateEndStatus::abortedLowBattery:
        return QStringLiteral("UpdateEndStatus.abortedLowBattery");
    case UpdateEndStatus::abortedUseWifi:
        return QStringLiteral("UpdateEndStatus.abortedUseWifi");
    case UpdateEndStatus::updateError:
        return QStringLiteral("UpdateEndStatus.updateError");
    case UpdateEndStatus::updateSuccess:
        return QStringLiteral("UpdateEndStatus.updateSuccess");
    }
    return {};
}

void AppUpdateStories::setAppVersionInformationsFetcher(std::shared_ptr<FetchAppVersionInformations> fetcher)
{
    // A null fetcher is accepted: the next fetch then creates the real one.
    updateFetcher() = std::move(fetcher);
}

QCoro::Task<void> AppUpdateStories::checkForAppUpdates()
{
    addLog(QStringLiteral("checkForAppUpdates"));
    try {
        // Leaves before the countdown is set below, so this call plans no next check.
        if (anOrganisationForbidsUpdatePopups()) {
            co_return;
        }
        const QString currentVersion = removeSuffixFromVersion(AppVersion::cached());
        // Awaited before the countdown is set, because the answer holds the interval. The
        // countdown in turn comes before the versions are compared, so a program that is up to
        // date is still checked again later.
        const AppVersionInformationsDto informations = co_await fetchVersionInformations();

        // Replacing the pointer cancels the former countdown: one periodic check at a time.
        updateCheckTimer() =
            timeSource().callAfter(checkPeriodFromMinutes(informations.appVersionCheckIntervalInMinutes), [] {
                auto checking = checkForAppUpdates();
                Q_UNUSED(checking);
            });

        // The latest version of this platform, under its name in the server's version map.
        const auto latest = informations.mostRecentVersionByPlatform.find(QStringLiteral("linux"));
        // Nothing is shown when the map has no entry for this platform, when the entry is empty,
        // or when the current version is the latest or newer.
        if (latest == informations.mostRecentVersionByPlatform.end() || !latest->second
            || isVersionGreaterOrEqual(currentVersion, *latest->second)) {
            co_return;
        }
        // Below the minimum, the dialog names that minimum and blocks. With 1.2.0 running, 1.5.0
        // required and 2.0.0 the latest, it gets 1.5.0 and true; with 1.0.0 required, it gets
        // 2.0.0 and false.
        const bool blocking = isVersionLowerThan(currentVersion, informations.minimumAllowedAppVersion);
        if (onShowAppUpdateDialog) {
            onShowAppUpdateDialog(currentVersion, blocking ? informations.minimumAllowedAppVersion : *latest->second,
                                  blocking);
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("checkForAppUpdates"));
    }
}

QCoro::Task<void> AppUpdateStories::doUpdate(std::function<void(UpdateEndStatus)> onUpdateEnd,
                                             std::function<void()> onUpdateStart)
{
    addLog(QStringLiteral("doUpdate"));
    try {
        if (VornalisPlatform::isStoreApp()) {
            // Only this branch calls onUpdateStart and onUpdateEnd. When a page is opened instead,
            // neither is called, so a caller must not wait for them.
            if (co_await hasStoreUpdate()) {
                co_await installStoreUpdate(std::move(onUpdateEnd), std::move(onUpdateStart));
            } else {
                co_await openStorePage();
            }
        } else {
            // Uses another setting than the store page, but the same default path.
            const QString page =
                co_await configuredPage(QString::fromLatin1(kAppDownloadPageUrlKey), QStringLiteral("/download/"));
            co_await serviceOpenUrl(page);
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("doUpdate"));
    }
}

// Stays true after the countdown has fired, since only resetForTests empties the pointer.
bool AppUpdateStories::hasCheckTimer() { return updateCheckTimer() != nullptr; }

void AppUpdateStories::resetForTests()
{
    // Dropping both timers cancels their pending calls, which could otherwise fire during the next
    // test.
    updateCheckTimer().reset();
    storePageTimer().reset();
    updateFetcher().reset();
    onShowAppUpdateDialog = nullptr;
}

} // namespace vornalis
