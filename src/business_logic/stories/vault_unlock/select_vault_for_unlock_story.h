#pragma once
// Unlocking the vault the user picked (or a browser extension asked for), personal or organisation.
#include "business_logic/business_state/neighbours/vault_unlock.h"
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

struct SelectVaultForUnlockCallbacks {
    AskMasterPassword askMasterPassword;
    // Organisation vaults: the first master password, the e-mail confirmation, the known failures.
    std::function<QCoro::Task<std::optional<QString>>(bool withSpecialCharacters)> askNewMasterPassword;
    std::function<void(std::int64_t vaultIndex)> onPendingAuthorization;
    std::function<void(UiStoryOnSelectVaultForUnlockErrors error)> onError;
    // An error notice (a toast) with the text.
    std::function<void(QString text)> showErrorNotice;
    // Organisation vaults, once open: the former master password for changes kept under it.
    AskMasterPassword askFormerMasterPassword;
    // Personal vaults: the failure that ended the unlock (a missing or damaged vault file, an unknown
    // format), given when it belongs to the application's family, else nothing. It is also reported.
    std::function<void(std::exception_ptr error)> onUnlockFailure;
    // The vault is unlocked and current.
    std::function<void()> onUnlocked;
};

QCoro::Task<void> storyOnSelectVaultForUnlock(VaultPublicDescription description, QString biometryCancelLabel,
                                              QString biometryPromptTitle, SelectVaultForUnlockCallbacks callbacks);

} // namespace vornalis
