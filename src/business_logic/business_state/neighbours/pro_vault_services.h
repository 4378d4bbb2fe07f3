#pragma once
// What the personal engine's stories need from the organisation vault engine: the unlock of an
// organisation vault and the master-password operations that the shared stories dispatch to it.
// The organisation engine implements ProVaultServices.
#include "business_logic/business_state/neighbours/vault_unlock.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

// Everything an organisation vault's unlock attempt is given by the unlock story.
struct ProVaultUnlockRequest {
    std::int64_t vaultIndex = 0;
    QString biometryPromptTitle;
    QString biometryCancelLabel;
    AskMasterPassword askMasterPassword;
    // Asks the vault's first master password; answers nothing when the user left.
    std::function<QCoro::Task<std::optional<QString>>(bool withSpecialCharacters)> askNewMasterPassword;
    // The device waits for the user's e-mail confirmation.
    std::function<void(std::int64_t vaultIndex)> onPendingAuthorization;
    std::function<void(UiStoryOnSelectVaultForUnlockErrors error)> onError;
    // An error notice (a toast) with the text of an unexpected failure.
    std::function<void(QString text)> showErrorNotice;
    // Once the vault is open, when changes made on this device wait aside because they did not
    // open with the master password now held (it was changed on another device): asks for the
    // former master password, whose check opens and queues them. The user may close it: they stay
    // aside, and are asked for again at the next unlock. Not asked when not given.
    AskMasterPassword askFormerMasterPassword;
};

class ProVaultServices {
public:
    virtual ~ProVaultServices() = default;

    // Answers true when the vault is open.
    virtual QCoro::Task<bool> createOrUnlockProVault(ProVaultUnlockRequest request) = 0;
    virtual QCoro::Task<void> updateMasterPassword(std::int64_t vaultIndex, QString newPassword) = 0;
    // True only when a biometric read of the vault's item gives the master password.
    virtual QCoro::Task<bool> checkAuthorizationWithBiometry(std::int64_t vaultIndex, QString promptTitle,
                                                             QString cancelLabel) = 0;
    // Compares with the master password held in memory.
    virtual bool checkPassword(std::int64_t vaultIndex, const QString& password) = 0;
    virtual QCoro::Task<void> setupAuthenticationWithoutBiometrics(std::int64_t vaultIndex) = 0;
};

// The instance installed in the service locator (MissingServiceException until then).
ProVaultServices& proVaultServices();
void installProVaultServices(std::shared_ptr<ProVaultServices> services);

} // namespace vornalis
