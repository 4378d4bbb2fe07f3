#include "business_logic/stories/security_features/secure_clipboard_stories.h"

#include "business_logic/platform_and_web_services/clipboard/secure_clipboard.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/security_features/current_vault_index.h"

#include <cstdint>

namespace vornalis {

QCoro::Task<void> storyCopyToClipboard(std::optional<QString> text, bool sensitive, std::function<void()> onError,
                                       std::function<void()> onSuccess)
{
    if (!text) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        const bool secure = SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value();
        co_await SecureClipboard::set(*text, sensitive, secure);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("storyCopyToClipboard"));
        if (onError) {
            onError();
        }
        co_return;
    }
    if (onSuccess) {
        onSuccess();
    }
}

ValueNotifier<bool>& SecureClipboardPreferenceStories::shouldUseSecureClipboardState()
{
    static ValueNotifier<bool> state(true);
    return state;
}

QCoro::Task<void> SecureClipboardPreferenceStories::changePref(bool value)
{
    const QString name = QStringLiteral("SecureClipboardPreferenceStories.changePref");
    addLog(name);
    std::exception_ptr failure;
    try {
        const std::int64_t index = requireCurrentVaultIndex();
        co_await SecureClipboardPrefPersistor::toggleSecureClipboard(index, value);
        shouldUseSecureClipboardState().setValue(value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, name);
    }
}

QCoro::Task<void> SecureClipboardPreferenceStories::useVaultClipboardPreference(std::optional<CurrentVault> currentVault)
{
    static std::uint64_t latestRead = 0;
    if (!currentVault) {
        co_return;
    }
    const std::uint64_t read = ++latestRead;
    std::exception_ptr failure;
    try {
        const bool value = co_await SecureClipboardPrefPersistor::isSecureClipboardActivated(currentVault->index);
        if (read == latestRead) {
            shouldUseSecureClipboardState().setValue(value);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("SecureClipboardPreferenceStories.init"));
    }
}

} // namespace vornalis
