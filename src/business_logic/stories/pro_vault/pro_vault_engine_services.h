#pragma once
// The organisation vault engine as the shared stories reach it (installed at start-up with
// installProVaultServices): the unlock of an organisation vault and the master-password checks on
// the orchestrator registered under a vault index.
#include "business_logic/business_state/neighbours/pro_vault_services.h"

namespace vornalis {

class ProVaultEngineServices : public ProVaultServices {
public:
    QCoro::Task<bool> createOrUnlockProVault(ProVaultUnlockRequest request) override;
    QCoro::Task<void> updateMasterPassword(std::int64_t vaultIndex, QString newPassword) override;
    QCoro::Task<bool> checkAuthorizationWithBiometry(std::int64_t vaultIndex, QString promptTitle,
                                                     QString cancelLabel) override;
    bool checkPassword(std::int64_t vaultIndex, const QString& password) override;
    QCoro::Task<void> setupAuthenticationWithoutBiometrics(std::int64_t vaultIndex) override;
};

} // namespace vornalis
