#pragma once
// The personal engine's calls into trusted contacts (the cache rebuild, the pull of a contact's
// messages, the renewal of the backups contacts hold), in front of the shared-vault services,
// to which the shared-vault calls are handed on unchanged.
#include "business_logic/business_state/neighbours/shared_vault_services.h"

namespace vornalis {

class TrustedContactServices : public SharedVaultServices {
public:
    explicit TrustedContactServices(std::shared_ptr<SharedVaultServices> sharedVaults);

    void refreshTrustedContactList(PersoVaultOrchestrator& vault) override;
    QCoro::Task<std::pair<bool, std::exception_ptr>>
    pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId) override;
    QCoro::Task<void> forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                               QString passwordBackupKey, QString relationshipId,
                                                               QString contactSecretKey) override;
    QCoro::Task<void> createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId,
                                                  QString contactSecretKey) override;
    QStringList getDevicesHavingOtherMasterPassword(const PersoVaultOrchestrator& vault) const override;

    QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    QCoro::Task<void> cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault) override;
    QCoro::Task<bool> synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                             std::shared_ptr<PersoSharedVault> sharedVault) override;
    QCoro::Task<QString> createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                                           QString userName) override;

private:
    std::shared_ptr<SharedVaultServices> m_sharedVaults;
};

} // namespace vornalis
