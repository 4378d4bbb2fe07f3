#pragma once
// Setting, removing and checking the master password of the current vault, and the authorisation
// asked before the screens change or remove it.
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/stories/story_frame.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

struct DefineMasterPasswordCallbacks {
    // Asks for the new password (special characters required for an organisation vault); answers
    // nothing when the user left.
    std::function<QCoro::Task<std::optional<QString>>(bool requireSpecialCharacters)> askNewPassword;
    // The password is set on this device, with the outcome of its synchronisation (SaveOutcome).
    OnSaved onSuccess;
    // Offers to turn biometric unlock on (the device has biometrics and the vault does not use them).
    std::function<void()> onProposeBiometry;
    // Given the failure when it belongs to the application's family, else nothing.
    std::function<void(std::exception_ptr error)> onError;
};
QCoro::Task<void> storyDefineMasterPassword(DefineMasterPasswordCallbacks callbacks);

struct RemoveMasterPasswordCallbacks {
    OnSaved onSuccess;
    std::function<void(std::exception_ptr error)> onError;
};
QCoro::Task<void> storyRemoveMasterPassword(RemoveMasterPasswordCallbacks callbacks);

// The check the password dialog runs: success or failure against the password in memory.
QCoro::Task<CheckPasswordResult> checkPassword(QString password);

// Shows the master-password dialog with the given check; answers a value once a password passed,
// nothing when the user closed it.
using ShowPasswordDialog = std::function<QCoro::Task<std::optional<QString>>(
    std::function<QCoro::Task<CheckPasswordResult>(QString password)> onCheckPassword)>;
// True when the user proved to be the vault's owner, by biometrics or else by typing the master
// password.
QCoro::Task<bool> storyAuthenticateToUpdateMasterPassword(QString biometryPromptTitle, QString biometryCancelLabel,
                                                          ShowPasswordDialog showPasswordDialog);

} // namespace vornalis
