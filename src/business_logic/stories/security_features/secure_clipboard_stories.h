#pragma once
// Copying to the clipboard from the screens, and the open vault's secure-clipboard preference:
// when it is on (the default), a copied secret is removed from the clipboard after 45 seconds.
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vornalis {

// Every copy button's story: nothing for no text; otherwise copies (a sensitive text with the
// current secure-clipboard preference) and calls `onSuccess`, or reports the failure under
// "storyCopyToClipboard" and calls `onError`.
QCoro::Task<void> storyCopyToClipboard(std::optional<QString> text, bool sensitive, std::function<void()> onError,
                                       std::function<void()> onSuccess);

class SecureClipboardPreferenceStories {
public:
    // The preference that governs every copy: the last loaded vault's (true at start).
    static ValueNotifier<bool>& shouldUseSecureClipboardState();

    // Stores the current vault's preference and publishes it; failures (no current vault among
    // them) are reported under "SecureClipboardPreferenceStories.changePref".
    static QCoro::Task<void> changePref(bool value);

    // Run by the application services at each build with the current vault: loads that vault's
    // preference (true when none is stored); without a vault the state keeps its value. Failures
    // are reported under "SecureClipboardPreferenceStories.init". When the vault changes again
    // before a read completes, only the latest read is published.
    static QCoro::Task<void> useVaultClipboardPreference(std::optional<CurrentVault> currentVault);
};

} // namespace vornalis
