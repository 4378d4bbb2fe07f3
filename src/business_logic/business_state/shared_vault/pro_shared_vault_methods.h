#pragma once
// What a user does with the shared vaults of an organisation vault: create one (or one that shares
// a single credential), invite colleagues, grant or withdraw the manager right, leave, rename,
// delete, unshare a credential. Membership and rights live on the organisation server: these
// operations change them with direct requests, never in the shared vault's content.
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vornalis {

class ProVaultOrchestrator;

namespace ProSharedVaultMethods {

// An empty shared vault with a new key sealed for the user; without a name it is made to hold one
// credential. Registered in the vault and in its offline copy. Answers its server id.
QCoro::Task<std::int64_t> createSharedFolder(std::shared_ptr<ProVaultOrchestrator> vault, std::optional<QString> name,
                                             bool withStateRebuild = true);
enum class SharedCredentialKind { internetAccount, secureCode, connectorAccount };
// A one-element shared vault placed in `destinationFolderId`, then the element moved into it. Once
// the shared vault is made, the share is kept on this device whatever its synchronisations meet.
QCoro::Task<ChangeFate> setupSharedVaultWithUniqueElement(std::shared_ptr<ProVaultOrchestrator> vault,
                                                          SharedCredentialKind kind, QString elementId,
                                                          QString destinationFolderId);
// The shared vault's key sealed for the colleague's public key; the member count grows by one.
QCoro::Task<void> inviteRecipientToSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                               QString email);
// Throws LastManagerException when the server refuses to withdraw the last manager's right.
QCoro::Task<void> updateRecipientRightsOnSharedVault(std::shared_ptr<ProVaultOrchestrator> vault,
                                                     std::int64_t recipientId, std::int64_t sharedVaultId,
                                                     bool willBeManager);
// Without `myRecipientId`, the user's entry is looked up by e-mail address in the member list.
QCoro::Task<void> leaveSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                   std::optional<std::int64_t> myRecipientId = std::nullopt);
// A deletion whose answer was lost on the way (the server out of reach, a gateway giving up) is
// made when the server no longer shows the shared vault: the server is asked before it is said
// failed.
QCoro::Task<void> deleteSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                    bool withStateRebuild = true);
QCoro::Task<void> renameSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                    QString newName);
// Moves the credential out to `destinationFolderId` and drops its one-element shared vault from the
// view at once, then synchronises the vault; the shared vault is deleted on the server once the
// credential is uploaded (by a later synchronisation when the server cannot be reached now).
// Answers what became of the change: made once on this device whatever the server does. A server
// that refuses the deletion (the manager right withdrawn meanwhile) has the un-share taken back,
// the credential once in its shared vault, and its refusal is thrown. Managers only.
QCoro::Task<ChangeFate> unshareSharedElement(std::shared_ptr<ProVaultOrchestrator> vault, SharedCredentialKind kind,
                                             QString elementId, QString destinationFolderId);

// The shared vault as the server holds it for the user, or nothing when the server no longer shows
// it to the user (deleted, or the user no longer a member). Other failures are thrown.
QCoro::Task<std::optional<ProSharedVaultRemoteData>> sharedVaultStillShown(std::shared_ptr<VornalisProApi> api,
                                                                           std::int64_t sharedVaultId);

// The shared vault id written in an organisation element id ("sv12/3" gives 12); throws
// std::invalid_argument when it is not a number.
std::int64_t sharedVaultIdOfElement(const QString& elementId);

} // namespace ProSharedVaultMethods

// The organisation engine's entry to the shared vaults above.
class ProSharedVaultServicesImpl : public ProSharedVaultServices {
public:
    std::shared_ptr<ProSharedVault> fromRemoteData(const ProSharedVaultRemoteData& record,
                                                   const Base64KeyPair& sharingKeyPair) override;
    QCoro::Task<void> renameSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                        QString newName) override;
    QCoro::Task<std::int64_t> createSharedFolder(std::shared_ptr<ProVaultOrchestrator> vault, QString name) override;
};

} // namespace vornalis
