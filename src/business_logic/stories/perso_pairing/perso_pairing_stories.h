#pragma once
// Pairing a new device with a personal vault. The inviting device deposits the vault as a one-time
// transfer and shows its code (as text and as the link "vornalis://device-protocol?code=<code>");
// the new device takes the code, opens the vault with its master password (the built-in one first)
// and creates its own copy, which then synchronises like any device of the vault.
#include "business_logic/business_state/app_state/pairing_code_state.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/stories/password_prompt.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

namespace vornalis {

struct QuitPairingFromInviterCallbacks {
    std::function<void()> closeScreen;
    std::function<void(std::exception_ptr error)> onCancellationFailed;
    std::function<void()> onPairingCancelled;
    std::function<void()> onUnexpectedError;
    std::function<QCoro::Task<bool>()> askConfirmation;
    std::function<void(std::exception_ptr error)> onStatusCheckFailed;
};

struct CheckPairingCodeCallbacks {
    std::function<void()> onBadCode;
    std::function<void()> onUnexpectedError;
    std::function<void(const PersoVaultPublicDescription& description)> onVaultCreated;
    // Given the failure when it belongs to the application's family.
    std::function<void(std::exception_ptr error)> onError;
    std::function<void(const QString& name)> onVaultNameAlreadyUsed;
    AskPasswordCallback askPassword;
};

class PersoPairingStories {
public:
    // Opens the new-device pairing screen with a transfer code; set once by the application shell.
    static inline std::function<void(const QString& transferCode)> goToPairing;

    // --- Inviting device ---
    static QString buildPairingLink(const QString& transferCode);
    // Run when the inviting device leaves the pairing screen: a code nobody used yet is cancelled
    // (after confirmation), a used one makes this device synchronise to learn of the new device.
    static QCoro::Task<void> onQuitPairingFromInviter(PairingCodeState state,
                                                      QuitPairingFromInviterCallbacks callbacks);

    // --- New device ---
    static bool isDevicePairingLink(const QUrl& uri);
    static void handlePersoDevicePairingLink(const QUrl& uri);
    // Whether a scanned text is a pairing link; a text that is not a URI answers false.
    static bool validateScannedCode(const QString& text);
    // The link's code; the empty text when the text is not a URI or has no code.
    static QString getCodeFromScannedUri(const QString& text);
    // Creates this device's copy of the vault from a transfer code, under the given name.
    static QCoro::Task<void> checkCode(QString transferCode, QString vaultName, CheckPairingCodeCallbacks callbacks);
};

} // namespace vornalis
