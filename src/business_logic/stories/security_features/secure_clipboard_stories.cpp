/*
 * Copies text for the screens and keeps the preference that is handed to the clipboard with each
 * copy. storyCopyToClipboard() reads one shared observable value, which changePref() publishes
 * after a store and useVaultClipboardPreference() after a read. The copy story does not look at
 * the current vault, so it works from the value published last, even when no vault is open. Reads
 * are numbered so that an overtaken one cannot overwrite the value of a newer one.
 */
#include "business_logic/stories/security_features/secure_clipboard_stories.h"

#include "business_logic/platform_and_web_services/clipboard/secure_clipboard.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/stories/security_features/current_vault_index.h"
#include "business_logic/stories/story_frame.h"

#include <cstdint>

namespace vornalis {

QCoro::Task<void> storyCopyToClipboard(std::optional<QString> text, bool sensitive, std::function<void()> onError,
                                       std::function<void()> onSuccess)
{
    if (!text) {
        co_return;
    }
    const QString copied = *text;
    auto story = runStory(
        QStringLiteral("storyCopyToClipboard"),
        [copied, sensitive, onSuccess](StoryRun&) -> QCoro::Task<void> {
            // Read when the body runs, so a copy made before a vault's preference has loaded uses
            // the value held until then.
            const bool secure = SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value();
            co_await SecureClipboard::set(copied, sensitive, secure);
            if (onSuccess) {
                onSuccess();
            }
        },
        [onError](std::exception_ptr) {
            // Calling an empty std::function throws, hence the test. The caller learns that the
            // copy failed, not why.
            if (onError) {
                onError();
            }
        },
        backgroundStoryOptions(false));
    co_await std::move(story);
}

ValueNotifier<bool>& SecureClipboardPreferenceStories::shouldUseSecureClipboardState()
{
    static ValueNotifier<bool> state(true);
    return state;
}

QCoro::Task<void> SecureClipboardPreferenceStories::changePref(bool value)
{
    auto story = runStory(
        QStringLiteral("SecureClipboardPreferenceStories.changePref"),
        [value](StoryRun&) -> QCoro::Task<void> {
            // Throws without a vault, so nothing is stored or published.
            const std::int64_t index = requireCurrentVaultIndex();
            co_await SecureClipboardPrefPersistor::toggleSecureClipboard(index, value);
            shouldUseSecureClipboardState().setValue(value);
        },
        {}, backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void>
SecureClipboardPreferenceStories::useVaultClipboardPreference(std::optional<CurrentVault> currentVault)
{
    static std::uint64_t latestRead = 0;
    if (!currentVault) {
        co_return;
    }
    // Only a call with a vault takes a number: one without a vault leaves a read in flight as the
    // latest.
    const std::uint64_t read = ++latestRead;
    const std::int64_t index = currentVault->index;
    auto story = runStory(
        QStringLiteral("SecureClipboardPreferenceStories.init"),
        [read, index](StoryRun&) -> QCoro::Task<void> {
            const bool value = co_await SecureClipboardPrefPersistor::isSecureClipboardActivated(index);
            // If vault A's read takes 1 and vault B's takes 2, and A's finishes last, 1 no longer
            // equals 2 and A's value is dropped.
            if (read == latestRead) {
                shouldUseSecureClipboardState().setValue(value);
            }
        },
        {}, backgroundStoryOptions(false));
    co_await std::move(story);
}

} // namespace vornalis
