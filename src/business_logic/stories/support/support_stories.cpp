/*
 * Collects a description of the device and current vault, copies the local logs, and opens a
 * prefilled mail to support. The description goes through shared state:
 * storyFetchRequiredSupportInfo writes currentVaultSupportInfo and storyOpenPrefilledEmail later
 * reads it, so the fetch has to finish first for the mail to carry fresh details. The mail story
 * passes description and logs to supportMailto, which encodes them and shortens the logs to the
 * length limit. The stories run in runStory, which hides the overlay and calls the error callback
 * on failure.
 */
#include "business_logic/stories/support/support_stories.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "business_logic/stories/story_frame.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <stdexcept>

namespace vornalis {

namespace {

void callBack(const std::function<void()>& callback)
{
    if (callback) {
        callback();
    }
}

// Subject and body are encoded separately from the separators, so an "&" in the logs becomes "%26"
// and cannot start a new mail field. The "@" of the address is left as it is.
QByteArray encodedMailto(const SupportMailTexts& texts, const QString& body)
{
    return QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(texts.address, "@") + QByteArrayLiteral("?subject=")
        + QUrl::toPercentEncoding(texts.subject) + QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
}

} // namespace

QUrl supportMailto(const SupportMailTexts& texts, const QString& context, const QString& logs, qsizetype maxLength)
{
    // The limit applies to the encoded bytes, not to the characters of the logs: a line break
    // takes three bytes ("%0A") and an "é" six ("%C3%A9").
    const QByteArray whole = encodedMailto(texts, texts.body(context, logs));
    if (whole.size() <= maxLength) {
        return QUrl::fromEncoded(whole, QUrl::StrictMode);
    }
    // The first `kept` characters of the logs behind the line that says they were cut; a character
    // made of two code units is never split.
    auto cutMailto = [&](qsizetype kept) {
        // Cutting between the two halves of a surrogate pair would leave a lone half, which has no
        // valid UTF-8 form to encode. The cut moves back by one, so the pair is dropped whole.
        if (kept > 0 && kept < logs.size() && logs.at(kept - 1).isHighSurrogate()) {
            --kept;
        }
        // The whole address is rebuilt for each trial, because the line about the cut names `kept`
        // and so changes with it.
        return encodedMailto(
            texts, texts.body(context, texts.logsCut(kept, logs.size()) + QStringLiteral("\n\n") + logs.left(kept)));
    };
    // Every character takes at least one byte of the address: no more than `maxLength` can fit.
    qsizetype low = 0;
    qsizetype high = std::min(logs.size(), maxLength);
    while (low < high) {
        // Rounds up so that the search always advances: with low 6 and high 7, rounding down would
        // try 6 again forever. If 6 of 10 characters fit, it tries 5 (fits), 8 (too long), 6
        // (fits), 7 (too long) and ends at 6.
        const qsizetype middle = (low + high + 1) / 2;
        if (cutMailto(middle).size() <= maxLength) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return QUrl::fromEncoded(cutMailto(low), QUrl::StrictMode);
}

QCoro::Task<void> storyFetchRequiredSupportInfo(std::function<void()> onError)
{
    // The breadcrumb names the story; a failure is reported under its former name, once the
    // screen has been told.
    StoryFrameOptions options = backgroundStoryOptions(true);
    options.reportContext = QStringLiteral("storyGetRequiredSupportInfo");
    options.reportAfterHandler = true;
    auto story = runStory(
        QStringLiteral("storyFetchRequiredSupportInfo"),
        [](StoryRun&) -> QCoro::Task<void> {
            auto describing = DeviceInfo::getDeviceMetadataWithCache();
            const DeviceMetadata device = co_await std::move(describing);
            auto versioning = AppVersion::getAppVersionWithBuildNumber();
            const QString version = co_await std::move(versioning);
            // The value in memory is preferred; the stored one is read only when that is empty.
            QString uuid = DeviceUUID::value();
            if (uuid.isEmpty()) {
                auto reading = DeviceUUIDPersistor::get();
                uuid = co_await std::move(reading);
            }
            const std::optional<QString> current = getCurrentPersoVaultSyncId();
            const QString syncId = current && !current->isEmpty() ? *current : QStringLiteral("N/A");
            // Written in one step after all the waits, so a failure on the way leaves the previous
            // text in place rather than half of a new one.
            currentVaultSupportInfo().setValue(
                QStringLiteral("Device type: ") + device.deviceType + QStringLiteral("\nOS: ") + device.osFamily
                + QStringLiteral("\nOS Version: ") + device.osNameAndVersion + QStringLiteral("\nInstall type: ")
                + XInstallType::toJson(device.installType) + QStringLiteral("\nVornalis version: ") + version
                + QStringLiteral("\nDevice UUID: ") + uuid + QStringLiteral("\nVault sync id: ") + syncId);
        },
        [onError](std::exception_ptr) { callBack(onError); }, options);
    co_await std::move(story);
}

QCoro::Task<void> storyCopyLogsToClipboard(std::function<void()> onError, std::function<void()> onSuccess)
{
    auto story = runStory(
        QStringLiteral("storyCopyLogsToClipboard"),
        [onError, onSuccess](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            auto reading = LocalLogger::getLogs();
            const std::optional<QString> logs = co_await std::move(reading);
            // A story of its own: it reports and answers the screen itself, and never throws.
            auto copying = storyCopyToClipboard(logs, true, onError, onSuccess);
            // Since the inner story handles its own failures, `onError` is not called a second
            // time by the outer handler, which covers the reading of the logs.
            co_await std::move(copying);
            run.hideOverlay();
        },
        [onError](std::exception_ptr) { callBack(onError); }, backgroundStoryOptions(false));
    co_await std::move(story);
}

QCoro::Task<void> storyOpenPrefilledEmail(SupportMailTexts texts, std::function<void()> onError,
                                          std::function<void()> onMissingMailApp)
{
    const QString storyName = QStringLiteral("storyOpenPrefilledEmail");
    auto story = runStory(
        storyName,
        [texts, onMissingMailApp, storyName](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            std::optional<QString> logs;
            // Caught here rather than by the frame, which would end the story: `logs` stays empty
            // and the first attempt below is skipped.
            try {
                auto reading = LocalLogger::getLogs();
                logs = co_await std::move(reading);
            } catch (...) {
                // The mail goes without the logs.
                reportExceptionInBackground(std::current_exception(), storyName);
            }
            UrlLauncher* launcher = UrlLauncher::installed();
            // Takes the general failure path to `onError`; `onMissingMailApp` is kept for a
            // launcher that exists but could not open the address.
            if (launcher == nullptr) {
                throw std::logic_error("No URL launcher is installed");
            }
            const QString context = currentVaultSupportInfo().value();
            bool opened = false;
            // Tested before any encoding, since supportMailto first encodes the logs whole to
            // measure them, even if it then cuts them.
            if (logs && logs->size() <= kMaxSupportMailLogCharacters) {
                opened = launcher->openUrl(supportMailto(texts, context, *logs));
            }
            // Reached both when the logs were left out and when the address holding them did not
            // open, so there are at most two attempts.
            if (!opened) {
                opened = launcher->openUrl(supportMailto(texts, context, texts.logsPlaceholder));
            }
            // Hidden before the callback, so that a notice about the missing mail application does
            // not appear beneath the overlay.
            run.hideOverlay();
            if (!opened) {
                callBack(onMissingMailApp);
            }
        },
        [onError](std::exception_ptr) { callBack(onError); }, backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
