#pragma once
// What passes between an unlock story and the screens, for both vault kinds: the master-password
// dialog a story opens through a callback, the failures an organisation unlock reports by kind, and
// the process-wide flag that tells the browser-extension link an unlock is running.
#include "business_logic/external_models/perso_server_records.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

// What the master-password dialog is opened with. The dialog calls `onCheckPassword` for every
// password typed; it closes on success (answering the password) and stays open otherwise.
struct MasterPasswordDialogRequest {
    std::int64_t vaultIndex = 0;
    bool isPro = false;
    QStringList vaultDescriptors; // the vault names shown
    std::function<QCoro::Task<CheckPasswordResult>(QString password)> onCheckPassword;
    bool canShowForgotten = false;
    // A failure to show before any password is typed (the vault's data may be damaged), or none.
    std::exception_ptr notice;
};
// Opens the dialog; answers the accepted password, or nothing when the user closed it.
using AskMasterPassword = std::function<QCoro::Task<std::optional<QString>>(MasterPasswordDialogRequest request)>;

// The unlock failures an organisation vault reports by kind, in the order of their user messages.
enum class UiStoryOnSelectVaultForUnlockErrors {
    pendingAdminAuthorization,
    deactivatedByAdmin,
    deviceRevoked,
    connectionIssue,
    outdatedBiometricPassword,
    outdatedBiometricPasswordTemporized,
};
// "UiStoryOnSelectVaultForUnlockErrors.<value name>".
QString toString(UiStoryOnSelectVaultForUnlockErrors value);

// Set while an unlock story runs; a browser extension's unlock request is answered at once then.
bool isUnlockInProgress();
void setUnlockInProgress(bool value);

} // namespace vornalis
