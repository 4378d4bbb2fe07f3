#pragma once
// Rebuilding a personal vault lost on every device, from the data backup a trusted contact held:
// the contact's device sends the backup as a one-time transfer; this device takes the code, opens
// the backup with the vault's master password (the built-in one first) and rebuilds the vault from
// the server's log with the sync credentials found inside.
#include "business_logic/stories/password_prompt.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace vornalis {

struct SubmitPersoVaultRecoveryCodeCallbacks {
    std::function<void()> leaveRecoveryScreens;
    std::function<void()> onUnexpectedError;
    AskPasswordCallback askMasterPassword;
    std::function<void(const QString& vaultName)> onVaultRestored;
    // Given the failure when it belongs to the application's family.
    std::function<void(std::exception_ptr error)> onError;
    std::function<void(const QString& name)> onVaultNameAlreadyUsed;
};

QCoro::Task<void> storySubmitPersoVaultRecoveryCode(QString transferCode, QString vaultName,
                                                    SubmitPersoVaultRecoveryCodeCallbacks callbacks);

// Whether a scanned text is a recovery link ("vornalis://backup-protocol?code=<code>"); a text that
// is not a URI answers false.
bool storyValidatePersoVaultRecoveryQrCode(const QString& text);

} // namespace vornalis
