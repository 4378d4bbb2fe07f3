#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"

#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/shared_credential_moves.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <exception>
#include <stdexcept>

namespace vornalis::ProSharedVaultMethods {

namespace {

std::shared_ptr<ProSharedVaultOrchestrator> requireOpened(const ProVaultOrchestrator& vault, std::int64_t sharedVaultId)
{
    auto opened = std::dynamic_pointer_cast<ProSharedVaultOrchestrator>(vault.sharedVault(sharedVaultId));
    if (!opened) {
        throw std::logic_error("No opened shared vault has this id");
    }
    return opened;
}

// Whether the shared vault holds unsent changes, and nothing else of the vault does.
bool onlyItsChangesUnsent(const ProVaultOrchestrator& vault, std::int64_t sharedVaultId)
{
    if (!vault.pendingEvents().isEmpty() || requireOpened(vault, sharedVaultId)->unsentEvents().isEmpty()) {
        return false;
    }
    for (const auto& [id, sharedVault] : vault.sharedVaultOrchestrators()) {
        if (id != sharedVaultId && !sharedVault->unsentEvents().isEmpty()) {
            return false;
        }
    }
    return true;
}

QCoro::Task<void> storeOfflineRecord(std::shared_ptr<ProVaultOrchestrator> vault,
                                     std::shared_ptr<ProSharedVaultOrchestrator> sharedVault)
{
    const ProSharedVaultRemoteData record = sharedVault->getCachableSharedVaultData();
    auto storing = ProVaultOfflineCache::updateProSharedVaultOfflineCache(vault->allowedOffline().value_or(false),
                                                                          record, vault->vaultIndex());
    co_await std::move(storing);
}

// The user's own entry in the member list: the first with the user's e-mail address.
QCoro::Task<ProSharedVaultRecipientWithEmail> myRecipientEntry(std::shared_ptr<ProVaultOrchestrator> vault,
                                                               std::int64_t sharedVaultId)
{
    auto api = vault->proApi();
    const QList<ProSharedVaultRecipientWithEmail> members = co_await api->getRecipientsForSharedVaults(sharedVaultId);
    const QString& email = vault->description().email;
    for (const ProSharedVaultRecipientWithEmail& member : members) {
        if (member.email == email) {
            co_return member;
        }
    }
    throw std::logic_error("The user is not listed among the shared vault's members");
}

// Whether a deletion that failed with `failure` was made all the same: its answer lost on the way
// back, and the server no longer showing the shared vault. Unknown (the server still out of reach)
// counts as not made.
QCoro::Task<bool> deletionMadeAll(std::shared_ptr<VornalisProApi> api, std::int64_t sharedVaultId,
                                  std::exception_ptr failure)
{
    if (!isLackOfServer(failure)) {
        co_return false;
    }
    bool made = false;
    try {
        const std::optional<ProSharedVaultRemoteData> shown = co_await sharedVaultStillShown(api, sharedVaultId);
        made = !shown;
    } catch (...) {
        made = false;
    }
    co_return made;
}

} // namespace

QCoro::Task<std::optional<ProSharedVaultRemoteData>> sharedVaultStillShown(std::shared_ptr<VornalisProApi> api,
                                                                           std::int64_t sharedVaultId)
{
    std::exception_ptr failure;
    try {
        co_return co_await api->getSharedVaultData(sharedVaultId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isA<UnexpectedApiResult>(failure)) {
        std::rethrow_exception(failure);
    }
    co_return std::nullopt;
}

std::int64_t sharedVaultIdOfElement(const QString& elementId)
{
    bool ok = false;
    const std::int64_t id = ElementIDX::parentSharedVaultID(elementId).toLongLong(&ok);
    if (!ElementIDX::isShared(elementId) || !ok) {
        throw std::invalid_argument("The element is not in an organisation shared vault");
    }
    return id;
}

QCoro::Task<std::int64_t> createSharedFolder(std::shared_ptr<ProVaultOrchestrator> vault, std::optional<QString> name,
                                             bool withStateRebuild)
{
    vault->requireUnlocked();
    const QString secretKey = QString::fromLatin1(VornalisCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const QString sealedKey =
        VornalisCryptographyV2::encryptWithPublicKey(secretKey, vault->content()->sharingKeyPair.publicKey);
    RawProSharedVaultContent content = RawProSharedVaultContent::empty(!name.has_value());
    const QString encrypted = VornalisCryptographyV2::encryptWithSecretKey(
        QString::fromUtf8(content.toUtf8()), QByteArray::fromBase64(secretKey.toLatin1()));
    const QString shownName = name.value_or(QStringLiteral("-"));
    auto api = vault->proApi();
    const std::pair<std::int64_t, QString> created =
        co_await api->createProSharedVault(encrypted, sealedKey, shownName);
    const std::int64_t sharedVaultId = created.first;
    const QString lastUpdatedAt = created.second;
    auto sharedVault = std::make_shared<ProSharedVaultOrchestrator>(sharedVaultId, shownName, true, lastUpdatedAt,
                                                                    secretKey, std::move(content), sealedKey);
    vault->addSharedVault(sharedVault);
    co_await storeOfflineRecord(vault, sharedVault);
    if (withStateRebuild) {
        vault->rebuildFullState();
    }
    co_return sharedVaultId;
}

QCoro::Task<ChangeFate> setupSharedVaultWithUniqueElement(std::shared_ptr<ProVaultOrchestrator> vault,
                                                          SharedCredentialKind kind, QString elementId,
                                                          QString destinationFolderId)
{
    auto creating = createSharedFolder(vault, std::nullopt, true);
    const std::int64_t sharedVaultId = co_await std::move(creating);
    // The shared vault exists from here on, on the server and here. A first pass that fails must
    // not end the share, or sharing again would make a second, empty, shared vault: the credential
    // moves in on this device all the same, and the move's own push says what became of the share
    // (sent, kept here until the server is back, or refused and why). Only a lock or this device's
    // revocation leaves nothing to move it into.
    std::exception_ptr firstPass;
    try {
        co_await vault->launchProSharedVaultSynchro(sharedVaultId);
    } catch (...) {
        firstPass = std::current_exception();
    }
    if (isA<ProDeviceRevokedException>(firstPass) || isA<VaultLockedException>(firstPass)) {
        std::rethrow_exception(firstPass);
    }
    const QString root = stateID(sharedVaultId, kRootFolderId);
    // Placed with the move, whose push of the vault sends the placement too.
    co_await vault->queueMoveSharedVaultIntoFolder(root, destinationFolderId);
    co_await vault->rememberShareToPlace(sharedVaultId, elementId);
    auto moving = moveSharedCredential(vault, kind, elementId, root);
    co_return co_await std::move(moving);
}

QCoro::Task<void> inviteRecipientToSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                               QString email)
{
    auto api = vault->proApi();
    const ProSharedVaultRecipientWithPublicKey recipient = co_await api->getRecipientPublicKey(email);
    const auto sharedVault = requireOpened(*vault, sharedVaultId);
    const QString sealedKey =
        VornalisCryptographyV2::encryptWithPublicKey(sharedVault->secretKey(), recipient.publicKey);
    co_await api->addRecipientToSharedVault(sealedKey, recipient.id, sharedVaultId);
    vault->setNbRecipients(sharedVaultId, vault->recipientCounts().value().value(sharedVaultId, 1) + 1);
}

QCoro::Task<void> updateRecipientRightsOnSharedVault(std::shared_ptr<ProVaultOrchestrator> vault,
                                                     std::int64_t recipientId, std::int64_t sharedVaultId,
                                                     bool willBeManager)
{
    auto api = vault->proApi();
    co_await api->updateRecipientRightsOnSharedVault(recipientId, sharedVaultId, willBeManager);
    const ProSharedVaultRecipientWithEmail me = co_await myRecipientEntry(vault, sharedVaultId);
    if (me.id == recipientId && !willBeManager) {
        requireOpened(*vault, sharedVaultId)->setIsManager(false);
    }
}

QCoro::Task<void> leaveSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                   std::optional<std::int64_t> myRecipientId)
{
    std::int64_t recipientId = 0;
    if (myRecipientId) {
        recipientId = *myRecipientId;
    } else {
        const ProSharedVaultRecipientWithEmail me = co_await myRecipientEntry(vault, sharedVaultId);
        recipientId = me.id;
    }
    auto api = vault->proApi();
    co_await api->removeRecipientFromSharedVault(recipientId, sharedVaultId);
    vault->removeSharedVault(sharedVaultId);
    vault->rebuildFullState();
}

QCoro::Task<void> deleteSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                    bool withStateRebuild)
{
    auto api = vault->proApi();
    std::exception_ptr failure;
    try {
        co_await api->deleteSharedVaultData(sharedVaultId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !co_await deletionMadeAll(api, sharedVaultId, failure)) {
        std::rethrow_exception(failure);
    }
    vault->removeSharedVault(sharedVaultId);
    // The server deleted it: a copy that cannot be removed now (a full or read-only disk) is only
    // reported, or a deletion made would be said failed.
    std::exception_ptr copyFailure;
    try {
        co_await ProVaultOfflineCache::removeProSharedVaultOfflineCache(vault->allowedOffline().value_or(false),
                                                                        sharedVaultId, vault->vaultIndex());
    } catch (...) {
        copyFailure = std::current_exception();
    }
    if (copyFailure) {
        reportExceptionInBackground(copyFailure, QStringLiteral("ProSharedVaultMethods.deleteSharedVault"));
    }
    if (withStateRebuild) {
        vault->rebuildFullState();
    }
}

QCoro::Task<void> renameSharedVault(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t sharedVaultId,
                                    QString newName)
{
    auto api = vault->proApi();
    co_await api->renameSharedVaultData(newName, sharedVaultId);
    const auto sharedVault = requireOpened(*vault, sharedVaultId);
    sharedVault->setName(newName);
    co_await storeOfflineRecord(vault, sharedVault);
    vault->rebuildFullState();
}

QCoro::Task<ChangeFate> unshareSharedElement(std::shared_ptr<ProVaultOrchestrator> vault, SharedCredentialKind kind,
                                             QString elementId, QString destinationFolderId)
{
    const std::int64_t sharedVaultId = sharedVaultIdOfElement(elementId);
    if (!vault->amIOwner(elementId)) {
        throw std::runtime_error("Only a manager of the shared vault can unshare its credential");
    }
    if (onlyItsChangesUnsent(*vault, sharedVaultId)) {
        // The shared vault's unsent edits go first: its copy in the vault then holds what the
        // server's shared vault holds, and an un-share cut before the deletion is known by that
        // copy at the next unlock, even where nothing of the vault is kept on this device. Not
        // sent, they go with the copy as before. Behind changes of the vault or of other shared
        // vaults, they wait for those: sent alone, they would show a version nobody saw.
        try {
            co_await vault->launchProSharedVaultSynchro(sharedVaultId);
        } catch (...) {
            vault->requireUnlocked();
        }
    }
    co_await queueSharedCredentialMove(vault, kind, elementId, destinationFolderId);
    // The shared vault leaves this device's view at once, and the server deletes it once the
    // credential's copy is uploaded, in this synchronisation or, with the server out of reach, a
    // later one: the un-share is made once, here, whatever the server does.
    vault->deleteSharedVaultAfterSynchronisation(sharedVaultId);
    auto synchronising = vault->synchroniseChanges(true);
    const ChangeFate fate = co_await std::move(synchronising);
    if (const std::exception_ptr refusal = vault->takeUnshareRefusal(sharedVaultId)) {
        // The server refused to delete the shared vault: the un-share was taken back, and the
        // credential stays in its shared vault only.
        std::rethrow_exception(refusal);
    }
    co_return fate;
}

} // namespace vornalis::ProSharedVaultMethods

namespace vornalis {

std::shared_ptr<ProSharedVault> ProSharedVaultServicesImpl::fromRemoteData(const ProSharedVaultRemoteData& record,
                                                                           const Base64KeyPair& sharingKeyPair)
{
    return ProSharedVaultOrchestrator::fromRemoteData(record, sharingKeyPair);
}

QCoro::Task<void> ProSharedVaultServicesImpl::renameSharedVault(std::shared_ptr<ProVaultOrchestrator> vault,
                                                                std::int64_t sharedVaultId, QString newName)
{
    co_await ProSharedVaultMethods::renameSharedVault(vault, sharedVaultId, newName);
}

QCoro::Task<std::int64_t> ProSharedVaultServicesImpl::createSharedFolder(std::shared_ptr<ProVaultOrchestrator> vault,
                                                                         QString name)
{
    auto creating = ProSharedVaultMethods::createSharedFolder(vault, name, false);
    const std::int64_t id = co_await std::move(creating);
    co_return id;
}

} // namespace vornalis
