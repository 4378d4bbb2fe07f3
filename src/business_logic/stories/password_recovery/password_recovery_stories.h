#pragma once
// A forgotten master password, recovered on the device that holds the vault file: a trusted
// contact hands back the vault's password-backup key as a one-time code; the key opens the second
// line of the file (the master password under that key), that password opens the content, and the
// user sets a new master password.
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/stories/story_frame.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace vornalis {

struct SubmitPersoPasswordForgottenCodeCallbacks {
    // The new password is set: the outcome says whether the vault's other devices were told.
    OnSaved onSuccess;
    std::function<void()> onVaultOpened;
    std::function<QCoro::Task<std::optional<QString>>()> askNewPassword;
    // Given the failure when it belongs to the application's family.
    std::function<void(std::exception_ptr error)> onError;
    std::function<void()> onUnexpectedError;
};

class PasswordRecoveryStories {
public:
    // The payload is one key, or a JSON list of keys tried in order. Answers the decrypted content
    // (JSON text) and the key that opened it.
    static QCoro::Task<std::pair<QString, QString>> retrieveVaultDataFromPasswordBackupKey(std::int64_t vaultIndex,
                                                                                           QString payload);
    // Rewrites the file under the new password, opens the vault with it and registers it. When the
    // opening or the registration fails before the registration wrote the file itself, the previous
    // file and has-password setting are put back (the vault is locked), so that the file and what
    // the vault's log and the contacts' backups know of the password stay in step. Answers what
    // became of the change once the file opens with the new password (see registerPassword).
    static QCoro::Task<ChangeFate> encryptDataWithNewPassword(std::int64_t vaultIndex, QString content, QString key,
                                                              QString newPassword);
};

QCoro::Task<void> storySubmitPersoPasswordForgottenCode(std::int64_t vaultIndex, QString code,
                                                        SubmitPersoPasswordForgottenCodeCallbacks callbacks);
// A scanned text that is "vornalis://password-backup-protocol?code=<code>".
bool storyValidatePersoPasswordForgottenQrCode(const std::optional<QString>& text);

} // namespace vornalis
