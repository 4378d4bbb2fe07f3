// A personal vault's registry of its personal shared vaults and the user's operations on them.
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/perso_shared_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/shared_credential_moves.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <QSet>

#include <stdexcept>

namespace vornalis::SharedVaultMethods {

namespace {

QString sharedVaultPart(const QString& elementId)
{
    return ElementIDX::isShared(elementId) ? ElementIDX::parentSharedVaultID(elementId) : elementId;
}

const RawPersoVaultContent& requireParentContent(const PersoVaultOrchestrator& vault)
{
    if (!vault.content()) {
        throw VaultLockedException();
    }
    return *vault.content();
}

// A refused id is reported once per run, not at every synchronisation.
void reportRefusedElementId(const QString& elId)
{
    static QSet<QString> reported;
    if (!reported.contains(elId)) {
        reported.insert(elId);
        reportExceptionInBackground(std::make_exception_ptr(InvalidSharedVaultElementIdException(QStringLiteral(
                                        "A shared vault was refused: its element id cannot name a file"))),
                                    QStringLiteral("SharedVaultMethods._refreshSharedVaultList"));
    }
}

// Visits the stored events in ascending index, then the queue.
template <typename F>
void forEachParentEvent(const RawPersoVaultContent& content, F&& visit)
{
    for (const auto& [index, event] : content.eventList) {
        visit(event);
    }
    for (const VornalisEvent& event : content.eventQueue) {
        visit(event);
    }
}

// Removes every member of a shared vault this device dropped (see unshareSharedElement) on the
// server, from the copy kept here until then. A refusal of the server (a member already gone, the
// user's own access with it) ends the attempt for good: it is reported, not tried at every
// synchronisation.
QCoro::Task<void> emptyDroppedSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                          SharedVaultCreationEvent creation)
{
    const std::int64_t vaultIndex = vault->vaultIndex();
    std::exception_ptr failure;
    try {
        if (PersoSharedVaultPersistor::hasFile(vaultIndex, creation.elId)) {
            const PersoVaultMetadata metadata = requireParentContent(*vault).metadata;
            auto sharedVault = std::make_shared<PersoSharedVaultOrchestrator>(
                vaultIndex, creation.elId, creation.serverId, creation.secretKey, metadata.syncID.value_or(QString()),
                metadata.syncAuthCode, metadata.currentDeviceIndex);
            co_await sharedVault->initFromFile();
            if (sharedVault->isOwner()) {
                co_await sharedVault->removeAllRecipients();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isRefusedByServer(failure)) {
        std::rethrow_exception(failure);
    }
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("SharedVaultMethods.emptyDroppedSharedVault"));
    }
    co_await perso_storage::setSharedVaultToEmpty(vaultIndex, creation.elId, false);
}

// A device synchronisation; the state is rebuilt whether it succeeds or not.
QCoro::Task<void> guardedDeviceSynchro(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    co_await vault->launchDeviceSynchroThenRefreshState();
}

} // namespace

std::shared_ptr<PersoSharedVaultOrchestrator> findSharedVault(const PersoVaultOrchestrator& vault,
                                                              const QString& elementId)
{
    const QString svElId = sharedVaultPart(elementId);
    for (const auto& [id, sharedVault] : vault.sharedVaultOrchestrators()) {
        if (id == svElId) {
            return std::dynamic_pointer_cast<PersoSharedVaultOrchestrator>(sharedVault);
        }
    }
    return nullptr;
}

std::shared_ptr<PersoSharedVaultOrchestrator> requireSharedVault(const PersoVaultOrchestrator& vault,
                                                                 const QString& elementId)
{
    auto sharedVault = findSharedVault(vault, elementId);
    if (!sharedVault) {
        throw std::logic_error("No shared vault is registered for this element id");
    }
    return sharedVault;
}

QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    const RawPersoVaultContent& content = requireParentContent(*vault);
    const PersoVaultMetadata& metadata = content.metadata;
    auto& map = vault->sharedVaultOrchestrators();
    forEachParentEvent(content, [&](const VornalisEvent& event) {
        if (const auto* created = event.as<SharedVaultCreationEvent>()) {
            if (!ElementIDX::isSafeSharedVaultElementId(created->elId)) {
                reportRefusedElementId(created->elId);
                return;
            }
            const bool known =
                std::any_of(map.begin(), map.end(), [&](const auto& e) { return e.first == created->elId; });
            if (!known) {
                map.emplace_back(created->elId,
                                 std::make_shared<PersoSharedVaultOrchestrator>(
                                     vault->vaultIndex(), created->elId, created->serverId, created->secretKey,
                                     metadata.syncID.value_or(QString()), metadata.syncAuthCode,
                                     metadata.currentDeviceIndex));
            }
        } else if (const auto* dropped = event.as<SharedVaultDropEvent>()) {
            std::erase_if(map, [&](const auto& e) { return e.first == dropped->elId; });
        }
    });
    const PersoVaultOrchestrator::SharedVaultOrchestratorMap entries = map;
    for (const auto& [id, entry] : entries) {
        auto sharedVault = std::dynamic_pointer_cast<PersoSharedVaultOrchestrator>(entry);
        if (sharedVault && !sharedVault->isInitialized()) {
            co_await sharedVault->initFromFile();
        }
    }
}

QCoro::Task<void> cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    const RawPersoVaultContent& content = requireParentContent(*vault);
    const PersoVaultMetadata metadata = content.metadata;
    // The first stored creation of each element id, then the drops in index order.
    QHash<QString, SharedVaultCreationEvent> creationOf;
    std::vector<QString> dropped;
    for (const auto& [index, event] : content.eventList) {
        if (const auto* created = event.as<SharedVaultCreationEvent>()) {
            if (!creationOf.contains(created->elId)) {
                creationOf.insert(created->elId, *created);
            }
        } else if (const auto* drop = event.as<SharedVaultDropEvent>()) {
            dropped.push_back(drop->elId);
        }
    }
    const std::int64_t vaultIndex = vault->vaultIndex();
    const QString syncID = metadata.syncID.value_or(QString());
    const QStringList toEmpty = co_await perso_storage::sharedVaultsToEmpty(vaultIndex);
    bool cleanedUp = false;
    for (const QString& elId : dropped) {
        // A drop without a creation cannot name a shared vault on the server: nothing to tell.
        if (!creationOf.contains(elId)) {
            continue;
        }
        const QString serverId = creationOf.value(elId).serverId;
        if (toEmpty.contains(elId)) {
            // Its members go first, while its copy still lists them; a server out of reach fails
            // the synchronisation and the next one tries again.
            auto emptying = emptyDroppedSharedVault(vault, creationOf.value(elId));
            co_await std::move(emptying);
        }
        auto cleanUp = PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(
            vaultIndex, elId, syncID, metadata.syncAuthCode, metadata.currentDeviceIndex, serverId);
        co_await std::move(cleanUp);
        cleanedUp = true;
    }
    // With nothing cleaned up the vault is as it was: publishing it again would make every screen
    // and every browser extension redo its work for the same vault at each synchronisation.
    if (cleanedUp) {
        vault->refreshFullState();
    }
}

QCoro::Task<QString> createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, std::optional<QString> name,
                                       QString userName)
{
    co_await vault->ensureServerRegistration();
    const QString elId = vault->nextElementID();
    const PersoVaultMetadata metadata = requireParentContent(*vault).metadata;
    const QString syncID = metadata.syncID.value_or(QString());
    const QString serverId = co_await ServiceLocator::instance().requireVornalisApi().createSharedVault(
        syncID, metadata.syncAuthCode, metadata.currentDeviceIndex);
    const QString secretKey = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
    vault->addEvent(SharedVaultCreationEvent{.elId = elId, .serverId = serverId, .secretKey = secretKey});
    auto sharedVault =
        PersoSharedVaultOrchestrator::create(vault->vaultIndex(), syncID, metadata.syncAuthCode, elId, serverId,
                                             secretKey, name, userName, metadata.currentDeviceIndex);
    vault->sharedVaultOrchestrators().emplace_back(elId, sharedVault);
    co_await sharedVault->synchronizeSharedVault();
    co_return elId;
}

QCoro::Task<ChangeFate> createSharedVaultAndSynchronise(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                                                        QString userName)
{
    co_await createSharedVault(vault, name, userName);
    co_return co_await vault->synchroniseChanges(false);
}

QCoro::Task<bool> inviteConfirmedTrustedContactToShareVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                            QString elementId, QString contactRelationshipId)
{
    auto sharedVault = requireSharedVault(*vault, elementId);
    std::optional<TrustedContactCache> contact;
    for (const TrustedContactCache& c : vault->trustedContacts()) {
        if (c.contactRelationshipId == contactRelationshipId) {
            contact = c;
            break;
        }
    }
    if (!contact) {
        throw std::logic_error("No trusted contact with this relationship id");
    }
    if (!contact->serverId) {
        co_return false;
    }
    co_await sharedVault->inviteTrustedContactToShareVaultWithSync(contact->contactRelationshipId, *contact->serverId,
                                                                   contact->name, contact->contactSecretKey);
    vault->refreshFullState();
    co_return true;
}

QCoro::Task<void> removeRecipientFromSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId,
                                                 std::optional<std::int64_t> recipientIndex)
{
    auto sharedVault = requireSharedVault(*vault, elementId);
    if (recipientIndex) {
        co_await sharedVault->removeRecipientWithSync(*recipientIndex);
    }
    if (recipientIndex == sharedVault->myRecipientIndex()) {
        vault->addEvent(SharedVaultDropEvent{.elId = sharedVault->elId()});
        // The device synchronisation forgets the shared vault and removes its copy. The server no
        // longer lets this vault in: the user has left, whatever this synchronisation meets (a
        // later one finds the shared vault gone and forgets it then).
        try {
            co_await guardedDeviceSynchro(vault);
        } catch (...) {
            reportExceptionInBackground(std::current_exception(),
                                        QStringLiteral("SharedVaultMethods.removeRecipientFromSharedVault"));
        }
        co_return;
    }
    vault->refreshFullState();
}

QCoro::Task<void> addRecipientOwnershipOnSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId,
                                                     std::int64_t recipientIndex)
{
    auto sharedVault = requireSharedVault(*vault, elementId);
    co_await sharedVault->pushEventWithSync(GiveSharedVaultOwnershipEvent{.idx = recipientIndex});
    co_await guardedDeviceSynchro(vault);
}

QCoro::Task<void> removeRecipientOwnershipOnSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                        QString elementId, std::int64_t recipientIndex)
{
    auto sharedVault = requireSharedVault(*vault, elementId);
    co_await sharedVault->pushEventWithSync(RemoveSharedVaultOwnershipEvent{.idx = recipientIndex});
    co_await guardedDeviceSynchro(vault);
}

QCoro::Task<void> deleteSharedVaultForAllRecipients(std::shared_ptr<PersoVaultOrchestrator> vault, QString elementId)
{
    auto sharedVault = requireSharedVault(*vault, elementId);
    co_await sharedVault->removeAllRecipients();
    const QString svElId = sharedVault->elId();
    vault->addEvent(SharedVaultDropEvent{.elId = svElId});
    std::erase_if(vault->sharedVaultOrchestrators(), [&](const auto& e) { return e.first == svElId; });
    co_await sharedVault->cleanUpForRemoval();
    co_await guardedDeviceSynchro(vault);
}

bool isRecipientOwner(const PersoVaultOrchestrator& vault, const QString& elementId, std::int64_t recipientIndex)
{
    return requireSharedVault(vault, elementId)->isRecipientOwner(recipientIndex);
}

std::optional<std::int64_t> sharedVaultMyRecipientIndex(const PersoVaultOrchestrator& vault, const QString& elementId)
{
    return requireSharedVault(vault, elementId)->myRecipientIndex();
}

QCoro::Task<ChangeFate> setupSharedVaultWithUniqueElement(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                          PersoSharedCredentialKind kind, QString elementId,
                                                          QString destinationFolderId, QString userName)
{
    auto creating = createSharedVault(vault, std::nullopt, userName);
    const QString svElId = co_await std::move(creating);
    const QString root = ElementIDX::persoSharedElementInParent(svElId, kRootFolderId);
    std::exception_ptr refused;
    try {
        // Placed with the move, whose synchronisation of this vault sends the placement too.
        co_await vault->queueMoveSharedVaultIntoFolder(root, destinationFolderId);
        co_return co_await moveSharedCredential(vault, kind, elementId, root);
    } catch (...) {
        refused = std::current_exception();
    }
    // A refused write takes the vault back to what its file holds. When that no longer creates the
    // shared vault, the one made for this share goes with it: kept, it would show the credential
    // as shared, and sharing it again would show it twice.
    bool stillCreated = false;
    forEachParentEvent(requireParentContent(*vault), [&](const VornalisEvent& event) {
        if (const auto* created = event.as<SharedVaultCreationEvent>()) {
            stillCreated = stillCreated || created->elId == svElId;
        }
    });
    if (!stillCreated) {
        std::erase_if(vault->sharedVaultOrchestrators(), [&](const auto& e) { return e.first == svElId; });
        vault->refreshFullState();
    }
    std::rethrow_exception(refused);
}

QCoro::Task<ChangeFate> unshareSharedElement(std::shared_ptr<PersoVaultOrchestrator> vault,
                                             PersoSharedCredentialKind kind, QString elementId,
                                             QString destinationFolderId)
{
    auto sharedVault = requireSharedVault(*vault, elementId);
    if (!sharedVault->isOwner()) {
        throw std::runtime_error("You must be owner to revoke recipients from a vault.");
    }
    const QString svElId = sharedVault->elId();
    const std::int64_t vaultIndex = vault->vaultIndex();
    // Noted before anything is written: the synchronisation that sends the drop removes the members
    // on the server once the credential is out, now or, with the server out of reach, later. The
    // un-share is made once, here, whatever the server does.
    co_await perso_storage::setSharedVaultToEmpty(vaultIndex, svElId, true);
    std::exception_ptr refused;
    try {
        co_await queueSharedCredentialMove(vault, kind, elementId, destinationFolderId);
        vault->addEvent(SharedVaultDropEvent{.elId = svElId});
        co_await vault->saveChanges();
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        // The drop was not written: the shared vault stays as its copy holds it (without the
        // credential's removal the move queued there), and nothing is to be emptied.
        sharedVault->undoUnwrittenChanges();
        vault->refreshFullState();
        try {
            co_await perso_storage::setSharedVaultToEmpty(vaultIndex, svElId, false);
        } catch (...) {
            reportExceptionInBackground(std::current_exception(), QStringLiteral("unshareSharedElement"));
        }
        std::rethrow_exception(refused);
    }
    std::erase_if(vault->sharedVaultOrchestrators(), [&](const auto& e) { return e.first == svElId; });
    co_return co_await vault->synchroniseChanges(true);
}

} // namespace vornalis::SharedVaultMethods
