#pragma once
// What a personal vault does with its personal shared vaults: keep its registry of them in line
// with its log, remove the copies of dropped ones, route an element's change into its shared
// vault, and the user's operations (create, invite, remove or leave, owner right, delete for
// everyone). Operations name a shared vault through any element id inside it ("<svElId>/<id>"),
// or through the shared vault's element id itself.
#include "business_logic/business_state/neighbours/change_fate.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vornalis {

class PersoVaultOrchestrator;
class PersoSharedVaultOrchestrator;
class VornalisEvent;

enum class PersoSharedCredentialKind { internetAccount, secureCode, connectorAccount };

namespace SharedVaultMethods {

// The shared vault registered under the element id's shared vault part, or nullptr.
std::shared_ptr<PersoSharedVaultOrchestrator> findSharedVault(const PersoVaultOrchestrator& vault,
                                                              const QString& elementId);
// The same; none registered is a programming error (std::logic_error).
std::shared_ptr<PersoSharedVaultOrchestrator> requireSharedVault(const PersoVaultOrchestrator& vault,
                                                                 const QString& elementId);

// Adds an orchestrator for every "createSharedVault" of the log not registered yet (refusing, with
// a report, an element id that cannot name a local copy), removes those whose "dropSharedVault" it
// holds, then loads the copies of those not loaded, one after the other.
QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault);
// Tells the server and deletes the copy of every shared vault dropped in the stored log (emptying
// first those this device un-shared, whose members the server may still list: a server out of
// reach fails it), then rebuilds the vault's state.
QCoro::Task<void> cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault);

// A new shared vault (one-element when no name is given), registered on the server, synchronised
// once; answers its element id. Its creation is queued in the vault: the caller synchronises the
// vault after it.
QCoro::Task<QString> createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, std::optional<QString> name,
                                       QString userName);
// createSharedVault, then the vault's synchronisation, which answers what became of the creation.
QCoro::Task<ChangeFate> createSharedVaultAndSynchronise(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                                                        QString userName);
// False (nothing sent) while the contact has not confirmed the relationship.
QCoro::Task<bool> inviteConfirmedTrustedContactToShareVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                            QString elementId, QString contactRelationshipId);
// Removes the member; when it is this user (or both indexes are absent), the vault also leaves.
QCoro::Task<void> removeRecipientFromSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId,
                                                 std::optional<std::int64_t> recipientIndex);
QCoro::Task<void> addRecipientOwnershipOnSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId,
                                                     std::int64_t recipientIndex);
QCoro::Task<void> removeRecipientOwnershipOnSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                        QString elementId, std::int64_t recipientIndex);
// Owners only: every member is removed on the server (this user last), the vault drops the shared
// vault and forgets it at once.
QCoro::Task<void> deleteSharedVaultForAllRecipients(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId);

// A one-element shared vault placed in `destinationFolderId`, then the element moved into it.
QCoro::Task<ChangeFate> setupSharedVaultWithUniqueElement(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                          PersoSharedCredentialKind kind, QString elementId,
                                                          QString destinationFolderId, QString userName);
// Moves the credential out to the personal folder and drops its shared vault here, written at
// once; then the full synchronisation, which removes every member on the server once the
// credential is out (a later one, when the server cannot be reached now). Answers what became of
// the change: made once on this device whatever the server does.
QCoro::Task<ChangeFate> unshareSharedElement(std::shared_ptr<PersoVaultOrchestrator> vault,
                                             PersoSharedCredentialKind kind, QString elementId,
                                             QString destinationFolderId);

bool isRecipientOwner(const PersoVaultOrchestrator& vault, const QString& elementId, std::int64_t recipientIndex);
std::optional<std::int64_t> sharedVaultMyRecipientIndex(const PersoVaultOrchestrator& vault, const QString& elementId);

} // namespace SharedVaultMethods

} // namespace vornalis
