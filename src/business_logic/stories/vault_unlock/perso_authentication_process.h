#pragma once
// One attempt to unlock a personal vault: the built-in password (a vault whose user set none), then
// the master password kept behind biometrics, then the master-password dialog.
#include "business_logic/business_state/neighbours/vault_unlock.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>

namespace vornalis {

class PersoVaultOrchestrator;

class PersoAuthenticationProcess {
public:
    PersoAuthenticationProcess(std::int64_t vaultIndex, QString biometryPromptTitle, QString biometryCancelLabel,
                               AskMasterPassword askMasterPassword);

    // True when the vault is unlocked; false when the user closed the dialog. An error that ends
    // the attempt (a missing or damaged vault file, an unknown format) is raised.
    QCoro::Task<bool> tryAllAuthMethods();

    // The check the dialog runs for each password typed.
    static QCoro::Task<CheckPasswordResult> checkPasswordForUnlock(std::int64_t vaultIndex, QString password);

private:
    QCoro::Task<bool> unlockWithPasswordDialog(std::shared_ptr<PersoVaultOrchestrator> vault,
                                               std::exception_ptr notice);

    std::int64_t m_vaultIndex;
    QString m_biometryPromptTitle;
    QString m_biometryCancelLabel;
    AskMasterPassword m_askMasterPassword;
};

} // namespace vornalis
