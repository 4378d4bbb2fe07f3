// Download, upload and merge of an organisation vault and its organisation shared vaults. The vault
// is one encrypted snapshot on the server with a version stamp; an upload carries the stamp this
// device last received, and an "outdated" answer makes the device download the newer snapshot,
// replay its queued changes on it and upload once more (never more).
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/business_state/pro_vault/pro_vault_removal.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/future_extension.h"
#include "business_logic/services/helpers/stack_trace.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vornalis {

struct ProVaultOrchestrator::DownloadedVault {
    ProDataResponse response;
    std::shared_ptr<RawProVaultContent> content;
};

struct ProVaultOrchestrator::OpenedSharedVaults {
    SharedVaultMap vaults;
    NonFatalErrors failures;
};

namespace {

const QString kInitContext = QStringLiteral("ProSynchro.initVaultData");
const QString kInitOfflineContext = QStringLiteral("ProSynchro.initVaultDataOffline");
const QString kSynchroContext = QStringLiteral("ProSynchro._launchProVaultSynchro");

// Writes the offline copy after the server accepted a change. The change is the server's from then
// on: a copy that cannot be written (a full disk, a folder that cannot be written to) stays as it
// was, older but only ever accepted data, and the failure is reported instead of failing an
// operation that succeeded, which a retry would make twice.
QCoro::Task<void> copyAfterAcceptedChange(QCoro::Task<void> copyWrite)
{
    std::exception_ptr failure;
    try {
        co_await std::move(copyWrite);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kSynchroContext);
    }
}

// The six kinds that create an element of the vault under a new identifier.
bool createsElement(const VornalisEvent& event)
{
    return event.kind() != EventKind::createSharedVault && VornalisEvent::isCreationKind(event.kind());
}

std::exception_ptr asFamilyFailure(std::exception_ptr failure)
{
    if (isA<VornalisException>(failure)) {
        return failure;
    }
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown failure");
    }
    return std::make_exception_ptr(UnknownError(text, StackTrace::capture()));
}

} // namespace

// --- Reading and writing the snapshot --------------------------------------------------------------

QCoro::Task<std::shared_ptr<const PasswordKey>> ProVaultOrchestrator::uploadKey()
{
    auto self = shared_from_this();
    if (m_contentKey && m_contentKey->parameters().format == PasswordEncryptedDataFormat::p003) {
        co_return m_contentKey;
    }
    auto api = m_proApi;
    if (!api->hasMasterPassword()) {
        throw VaultLockedException(QStringLiteral("No master password is held"));
    }
    const std::uint64_t epoch = m_lockEpoch;
    std::shared_ptr<const PasswordKey> key =
        co_await api->passwordKeyFor(VornalisCryptographyV2::freshPasswordKeyParameters());
    if (epoch == m_lockEpoch && api == m_proApi) {
        m_contentKey = key;
    }
    co_return key;
}

QCoro::Task<QByteArray> ProVaultOrchestrator::decryptSnapshot(QString encryptedData)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    if (!api->hasMasterPassword()) {
        throw VaultLockedException(QStringLiteral("No master password is held"));
    }
    const std::uint64_t epoch = m_lockEpoch;
    Utf8DecryptionResult clear;
    std::shared_ptr<const PasswordKey> key;
    if (const std::optional<PasswordKeyParameters> parameters =
            VornalisCryptographyV2::passwordKeyParametersOf(encryptedData)) {
        // The key the password challenge was answered with opens the data it guards: one derivation.
        key = co_await api->passwordKeyFor(*parameters);
        clear = co_await VornalisCryptographyV2::decryptUtf8WithPasswordKey(encryptedData, key);
    } else {
        // Not a password-encrypted text: the decryption says how.
        clear = co_await VornalisCryptographyV2::decryptWithPasswordToUtf8(encryptedData, *api->masterPassword());
    }
    if (!clear.authenticationSuccess || !clear.value) {
        throw WrongMasterPasswordException();
    }
    if (key && epoch == m_lockEpoch && api == m_proApi) {
        m_contentKey = key;
    }
    co_return *clear.value;
}

namespace {

// The content is read off the interface thread from its own copy of the bytes.
QCoro::Task<std::shared_ptr<RawProVaultContent>> readContent(QByteArray utf8)
{
    auto read = [utf8]() {
        return std::make_shared<RawProVaultContent>(RawProVaultContent::fromJson(json::parse(utf8)));
    };
    co_return co_await runOnWorker(std::move(read));
}

} // namespace

QCoro::Task<std::shared_ptr<RawProVaultContent>> ProVaultOrchestrator::decryptContent(QString encryptedData)
{
    auto self = shared_from_this();
    const QByteArray utf8 = co_await decryptSnapshot(encryptedData);
    co_return co_await readContent(utf8);
}

QCoro::Task<QString> ProVaultOrchestrator::encryptContent(std::shared_ptr<const RawProVaultContent> content)
{
    auto self = shared_from_this();
    const std::shared_ptr<const PasswordKey> key = co_await uploadKey();
    auto write = [content]() { return content->toUtf8(); };
    const QByteArray utf8 = co_await runOnWorker(std::move(write));
    co_return co_await VornalisCryptographyV2::encryptUtf8WithPasswordKey(utf8, key, true);
}

ProVaultOrchestrator::OpenedSharedVaults
ProVaultOrchestrator::openSharedVaults(const QList<ProSharedVaultRemoteData>& records, const Base64KeyPair& keyPair,
                                       const QString& context, bool offline, bool strict) const
{
    OpenedSharedVaults opened;
    for (const ProSharedVaultRemoteData& record : records) {
        std::exception_ptr failure;
        try {
            std::shared_ptr<ProSharedVault> sharedVault = proSharedVaultServices().fromRemoteData(record, keyPair);
            if (!sharedVault) {
                throw std::logic_error("The shared vault could not be opened");
            }
            opened.vaults.emplace_back(record.id, std::move(sharedVault));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            continue;
        }
        if (strict) {
            std::rethrow_exception(failure);
        }
        if (isA<SharedVaultSecretKeyDecryptionError>(failure) && !offline) {
            opened.failures.push_back(failure);
            continue;
        }
        // A shared vault whose content does not open is reported and listed; the user stays a member
        // (the next download may open it, and leaving would lose access for good).
        reportExceptionInBackground(failure, context);
        if (offline && !isA<UnableToDecryptProSharedVaultException>(failure)) {
            opened.failures.push_back(std::make_exception_ptr(DecryptionException()));
        } else {
            opened.failures.push_back(asFamilyFailure(failure));
        }
    }
    return opened;
}

// --- Opening ----------------------------------------------------------------------------------------

QCoro::Task<NonFatalErrors> ProVaultOrchestrator::initVaultData(bool refreshBrowserExtensions)
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    NonFatalErrors failures;
    bool needsPasswordBackup = false;
    bool tookBack = false;
    // Read before the download, which removes the file when the organisation no longer allows its
    // data on this device: these changes were kept while it did, and are sent all the same.
    const std::shared_ptr<ProUnsentChanges> unsent = co_await readUnsentChanges();
    requireNotLockedSince(epoch);
    // Before the shared vaults are opened: a share an earlier session lost is taken back below.
    co_await readSharesToPlace();
    requireNotLockedSince(epoch);
    {
        auto guard = co_await m_synchroMutex.lock();
        requireNotLockedSince(epoch);
        auto api = m_proApi;
        std::shared_ptr<DownloadedVault> downloaded = co_await downloadVault(false, true);
        requireNotLockedSince(epoch);
        const ProDataResponse& response = downloaded->response;
        OpenedSharedVaults opened =
            openSharedVaults(response.sharedVaults, downloaded->content->sharingKeyPair, kInitContext, false, false);
        failures = std::move(opened.failures);
        m_sharedVaultOrchestrators = std::move(opened.vaults);
        m_lastUpdatedAt = response.lastUpdatedAt;
        m_allowedOffline = response.allowedOffline;
        m_allowedToExport = response.allowedToExport;
        m_content = downloaded->content;
        // The server's content, now the offline copy too, holds every identifier an upload carried.
        if (m_content->lastElementIndex >= m_idsHandedOut) {
            m_idsHandedOut = 0;
        }
        if (unsent) {
            adoptUnsentChanges(*unsent);
        }
        m_halfDoneSharesUnjudged = false;
        // The kept changes a session that opened the vault offline made to the originals of its
        // lost shares stand over those shares, as that session's judgement would have let them; a
        // deleted original takes its share back wherever the server placed it, even where the
        // shares file could not keep that session's record.
        for (const auto& [id, deleted] : unjudgedSharesOfChangedOriginals()) {
            if (m_originalsChangedWhileLost.contains(id) || deleted) {
                m_originalsChangedUnjudged[id] = m_originalsChangedUnjudged[id] || deleted;
            }
        }
        tookBack = takeBackHalfDoneUnshares();
        m_hiddenUntilJudged = sharesHiddenUntilSetAsideTaken();
        m_originalsChangedUnjudged.clear();
        reserveIdsOfLostOriginals();
        rebuildFullState();
        needsPasswordBackup = response.needsPasswordBackup;
    }
    co_await keepSharesToPlace();
    // Outside the synchronisation lock: the registration uploads the vault itself.
    std::exception_ptr backupFailure;
    try {
        if (needsPasswordBackup || co_await hasMismatchedPublicPasswordBackupKey()) {
            co_await registerPasswordBackupForCurrentDevice();
        }
    } catch (...) {
        backupFailure = std::current_exception();
    }
    if (backupFailure) {
        // The vault is open: a backup that could not be deposited is told, not fatal.
        reportExceptionInBackground(backupFailure, kInitContext);
        failures.push_back(asFamilyFailure(backupFailure));
    }
    if ((unsent && !unsent->isEmpty()) || tookBack) {
        // The changes an earlier session kept go to the server now that it answers.
        co_await sendKeptChanges(kInitContext);
    }
    if (refreshBrowserExtensions) {
        browserExtensionBroadcast().refreshAllVaultsInBrowserExtensions();
    }
    co_return failures;
}

QCoro::Task<NonFatalErrors> ProVaultOrchestrator::initVaultDataOffline(RawProVaultOfflineCacheContent cache)
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    auto guard = co_await m_synchroMutex.lock();
    requireNotLockedSince(epoch);
    // The masked challenge fields take no part in the decryption.
    std::shared_ptr<RawProVaultContent> content = co_await decryptContent(cache.encryptedDataWithoutChallenge);
    requireNotLockedSince(epoch);
    const std::shared_ptr<ProUnsentChanges> unsent = co_await readUnsentChanges();
    requireNotLockedSince(epoch);
    OpenedSharedVaults opened =
        openSharedVaults(cache.sharedVaults, content->sharingKeyPair, kInitOfflineContext, true, false);
    m_sharedVaultOrchestrators = std::move(opened.vaults);
    m_lastUpdatedAt = cache.lastUpdatedAt;
    m_allowedToExport = cache.allowedToExport;
    m_allowedOffline = true;
    m_content = content;
    if (unsent) {
        adoptUnsentChanges(*unsent);
    }
    m_halfDoneSharesUnjudged = true;
    co_await readSharesToPlace();
    requireNotLockedSince(epoch);
    // An un-share's copy an upload may have carried stays paired with its shared vault until the
    // server says whether it holds it. Where this content (older than that upload) has not handed
    // its identifier out, no element made meanwhile may take it: judged the copy, that element would
    // finish the un-share, and the shared vault would go with the credential.
    for (const auto& [sharedVaultId, copy] : m_keptUnshareCopies) {
        m_content->takeUnusedId(copy);
    }
    // So with every identifier an upload this copy missed may have left on the server.
    m_content->takeUnusedId(QString::number(m_idsHandedOut));
    reserveIdsOfLostOriginals();
    const auto& placements = m_content->sharedVaultParentMap;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        // A lost share the copy never placed would show out of its folder, and may be taken back.
        const bool unplacedShare =
            m_sharesLostAtLock.contains(id) && !(placements && placements->contains(QString::number(id)));
        if (unplacedShare
            || ((m_sharesLostAtLock.contains(id) || m_keptUnshareCopies.contains(id))
                && deletionOfCopy(id, *sharedVault))) {
            m_hiddenUntilJudged.insert(id);
        }
    }
    rebuildFullState();
    browserExtensionBroadcast().refreshAllVaultsInBrowserExtensions();
    co_return opened.failures;
}

QCoro::Task<std::shared_ptr<ProVaultOrchestrator::DownloadedVault>>
ProVaultOrchestrator::downloadVault(bool onConflictPath, bool writeOfflineCopy)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    std::exception_ptr failure;
    auto downloaded = std::make_shared<DownloadedVault>();
    try {
        downloaded->response = co_await api->getVaultData();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await handleRevocation(failure, onConflictPath);
        std::rethrow_exception(failure);
    }
    const ProDataResponse& response = downloaded->response;
    const QByteArray utf8 = co_await decryptSnapshot(response.encryptedData);
    std::optional<QCoro::Task<void>> writingCopy;
    if (writeOfflineCopy) {
        // The copy is written while the content is read.
        writingCopy.emplace(ProVaultOfflineCache::updateFullOfflineCache(
            response.allowedOffline, response.allowedToExport, response.lastUpdatedAt, response.encryptedData,
            response.sharedVaults, vaultIndex()));
    }
    downloaded->content = co_await readContent(utf8);
    if (writingCopy) {
        co_await std::move(*writingCopy);
    }
    co_return downloaded;
}

QCoro::Task<void> ProVaultOrchestrator::handleRevocation(std::exception_ptr failure, bool onConflictPath)
{
    auto self = shared_from_this();
    if (isA<RevokedByAdminException>(failure)) {
        // A device its administrator deactivated may hold nothing of the vault: its copy and the
        // changes kept beside it go (an open vault still holds them), and until the server takes
        // this device back, a change lives only in memory, which a lock loses. Said so first: the
        // shares file then keeps the shares whose placement only memory holds from now on.
        m_unsent.keepInMemoryOnly();
        co_await dropOfflineDataOfDeactivatedDevice(vaultIndex(), m_content != nullptr);
        m_allowedOffline = false;
        publishUnsentChanges();
    } else if (isA<ProDeviceRevokedException>(failure)) {
        if (onConflictPath && onProVaultRevokedUIEffect) {
            co_await onProVaultRevokedUIEffect();
        }
        co_await deleteProVaultFromVaultListAndLocalData(vaultIndex());
    }
}

// --- Uploading ------------------------------------------------------------------------------------

void ProVaultOrchestrator::applyPendingEvents(RawProVaultContent& content, const QList<VornalisEvent>& events,
                                              QList<VornalisEvent>& poison, const IdRemapping* recognised,
                                              IdRemapping* remapped) const
{
    IdRemapping remapping;
    for (const VornalisEvent& event : events) {
        if (recognised && createsElement(event)) {
            const QString id = event.asCreationEvent()->elId;
            if (recognised->contains(id)) {
                // Made by an upload whose answer was lost: not a second time, nor again where
                // another device deleted it since. The changes that follow it apply to it.
                remapping.insert(id, recognised->value(id));
                continue;
            }
            // An identifier `content` has not handed out yet is nobody else's: it stays, and the
            // changes that name it still mean this element. Renaming it would lose that where
            // `content` is older than the queue (an offline copy the disk did not let be updated):
            // a kept change of an element that copy lacks would land on this one.
            if (!content.takeUnusedId(id)) {
                remapping.insert(id, content.nextElementID());
            }
        }
        try {
            content.applyEvent(event, remapping);
        } catch (...) {
            // One event that cannot be applied must not hold back every later upload.
            reportExceptionInBackground(std::current_exception(), kSynchroContext);
            poison.append(event);
        }
    }
    if (remapped) {
        *remapped = std::move(remapping);
    }
}

IdRemapping ProVaultOrchestrator::recognisedCreations(const RawProVaultContent& content,
                                                      const QList<VornalisEvent>& queue) const
{
    return m_unansweredUploads.recognisedIn(
        queue, [&content](EventKind kind, const QString& id) { return content.createdElement(kind, id); });
}

void ProVaultOrchestrator::showPendingChanges()
{
    if (!m_content) {
        return;
    }
    QList<VornalisEvent> poison;
    applyPendingEvents(*m_content, m_pendingEvents, poison, nullptr);
    removeFromQueue(poison);
}

void ProVaultOrchestrator::removeFromQueue(const QList<VornalisEvent>& events)
{
    // The events were taken from the front of the queue (only a synchronisation removes events,
    // and they run one at a time); later events stay.
    forgetCopiesCarriedBack(events);
    for (const VornalisEvent& event : events) {
        const qsizetype at = m_pendingEvents.indexOf(event);
        if (at >= 0) {
            m_pendingEvents.removeAt(at);
        }
    }
}

QCoro::Task<void> ProVaultOrchestrator::launchProVaultSynchro(bool onlyIfNeededAfterOfflineChanges)
{
    auto self = shared_from_this();
    {
        auto guard = co_await m_synchroMutex.lock();
        co_await synchroniseUnderLock(onlyIfNeededAfterOfflineChanges);
        // Only once the vault took the copies: a vault that cannot be sent (its master password
        // changed elsewhere) keeps every change made before the un-share with the un-share.
        co_await sendEditsOfEmptiedSharedVaults();
    }
    // The vault that un-shares emptied their shared vaults into is on the server: they can go.
    const std::optional<std::exception_ptr> unshareRefused = co_await finishSharedVaultDeletions();
    co_await retryPendingPasswordBackups();
    if (unshareRefused) {
        // An un-share the server would not finish was taken back: this synchronisation failed for
        // it. Whatever the user reads next says why, once (takeUnsaidUnshareRefusal).
        std::rethrow_exception(*unshareRefused);
    }
}

QCoro::Task<void> ProVaultOrchestrator::retryPendingPasswordBackups()
{
    auto self = shared_from_this();
    if (!m_passwordBackupsPending || !m_content || !m_proApi->hasMasterPassword()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await registerPasswordBackups();
        m_passwordBackupsPending = false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The synchronisation itself succeeded: the backups wait for the next one.
        reportExceptionInBackground(failure, kSynchroContext);
    }
}

QCoro::Task<void> ProVaultOrchestrator::sendAwaitedCopies()
{
    auto self = shared_from_this();
    // Whether a copy moved into the shared vault still waits in its queue; the ones sent (or
    // dropped with their shared vault) are forgotten.
    auto awaiting = [this](std::int64_t id) {
        const std::shared_ptr<ProSharedVault> target = sharedVault(id);
        const QList<VornalisEvent> queued = target ? target->unsentEvents() : QList<VornalisEvent>{};
        QList<VornalisEvent>& copies = m_copiesAwaited[id];
        copies.removeIf([&queued](const VornalisEvent& copy) { return !queued.contains(copy); });
        if (copies.isEmpty()) {
            m_copiesAwaited.erase(id);
            return false;
        }
        return true;
    };
    QList<std::int64_t> targets;
    for (const auto& [id, copies] : m_copiesAwaited) {
        targets.append(id);
    }
    for (const std::int64_t id : targets) {
        if (awaiting(id)) {
            co_await launchProSharedVaultSynchro(id);
            awaiting(id);
        }
    }
}

QCoro::Task<void> ProVaultOrchestrator::synchroniseUnderLock(bool onlyIfNeededAfterOfflineChanges)
{
    auto self = shared_from_this();
    if (onlyIfNeededAfterOfflineChanges && m_pendingEvents.isEmpty()) {
        co_return;
    }
    const std::shared_ptr<RawProVaultContent> content = m_content;
    auto api = m_proApi;
    if (!content || !api->hasMasterPassword()) {
        co_return; // locked: there is nothing to send
    }
    const std::uint64_t epoch = m_lockEpoch;
    if (m_halfDoneSharesUnjudged) {
        // The user saw the credential once, in the vault, and changed it: this upload takes that
        // change, and the judgement then undoes the share the server did not make (or, for a
        // deletion, whichever side it kept).
        for (const auto& [id, deleted] : unjudgedSharesOfChangedOriginals()) {
            m_originalsChangedUnjudged[id] = m_originalsChangedUnjudged[id] || deleted;
        }
    }
    std::exception_ptr copiesFailure;
    try {
        co_await sendAwaitedCopies();
    } catch (...) {
        copiesFailure = std::current_exception();
    }
    if (copiesFailure) {
        // The shared vault met first that the device was deactivated or revoked: as the vault's
        // upload would have.
        co_await handleRevocation(copiesFailure, true);
        std::rethrow_exception(copiesFailure);
    }
    requireNotLockedSince(epoch);
    QList<VornalisEvent> applied = m_pendingEvents;
    QList<VornalisEvent> poison;
    applyPendingEvents(*content, applied, poison, nullptr);
    removeFromQueue(poison);
    for (const VornalisEvent& event : poison) {
        applied.removeOne(event);
    }
    if (!m_lastUpdatedAt) {
        throw std::logic_error("No version of the vault was downloaded before this upload");
    }
    const QString basedOn = *m_lastUpdatedAt;
    const std::shared_ptr<Upload> upload = co_await prepareUpload(content);
    requireNotLockedSince(epoch);
    const QString encrypted = upload->encrypted;
    std::exception_ptr failure;
    QString stamp;
    try {
        stamp = co_await uploadRemembered(basedOn, content, upload, applied, {}, epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    requireNotLockedSince(epoch);
    if (!failure) {
        m_lastUpdatedAt = stamp;
        removeFromQueue(applied);
        m_unansweredUploads.keepOnly(m_pendingEvents);
        co_await copyAfterAcceptedChange(ProVaultOfflineCache::updateProVaultOfflineCache(
            m_allowedOffline.value_or(false), stamp, encrypted, vaultIndex()));
        co_await keepUnsentChanges();
        co_return;
    }
    if (!isA<OutdatedDataException>(failure)) {
        // A device revoked while its vault is open: the screens leave the vault before it goes.
        co_await handleRevocation(failure, true);
        std::rethrow_exception(failure);
    }
    co_await resolveConflict(epoch);
}

QCoro::Task<void> ProVaultOrchestrator::keepBeforeUpload(bool remembering)
{
    auto self = shared_from_this();
    if (remembering || m_unsent.behindOnDisk()) {
        co_await keepUnsentChanges();
    }
    // The file keeps an older state of the queues (the disk refused to write it again): what this
    // upload made would be made again, or undone, when the next start replays it. The changes wait
    // in memory, as their outcome said, until the file can be written.
    if (const std::exception_ptr behind = m_unsent.behindOnDisk()) {
        std::rethrow_exception(behind);
    }
    // Where nothing else keeps the queue, the shares file alone pairs an un-share's copy with its
    // shared vault: carried by an upload, then left on the server beside it (the deletion refused,
    // a kill before the copy is taken back), the copy would show twice at the next unlock. The
    // upload waits until the disk takes the pair.
    if (remembering && !m_unsent.kept() && unsharePairsBehindOnDisk()) {
        const std::optional<std::exception_ptr> refused = co_await keepSharesToPlace();
        if (refused && unsharePairsBehindOnDisk()) {
            std::rethrow_exception(*refused);
        }
    }
    // The identifiers this upload may leave on the server, for a vault opened from its offline
    // copy before the server is reached again. Refused, they are only reported: the upload goes.
    if (m_idsHandedOut > (m_sharesOnDisk ? m_sharesOnDisk->handedOut : 0)) {
        co_await keepSharesToPlace();
    }
}

QCoro::Task<void> ProVaultOrchestrator::keepBeforeUploadSince(bool remembering, std::uint64_t epoch)
{
    auto self = shared_from_this();
    std::exception_ptr unkept;
    try {
        co_await keepBeforeUpload(remembering);
    } catch (...) {
        unkept = std::current_exception();
    }
    requireNotLockedSince(epoch);
    if (unkept) {
        std::rethrow_exception(unkept);
    }
}

QCoro::Task<QString> ProVaultOrchestrator::uploadRemembered(QString basedOn,
                                                            std::shared_ptr<const RawProVaultContent> content,
                                                            std::shared_ptr<Upload> upload, QList<VornalisEvent> queued,
                                                            IdRemapping uploadedIds, std::uint64_t epoch)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    const bool remembering =
        m_unansweredUploads.remember(queued, uploadedIds, [&content](EventKind kind, const QString& id) {
            return content->createdElement(kind, id);
        });
    if (m_allowedOffline.value_or(false)) {
        m_idsHandedOut = std::max(m_idsHandedOut, content->lastElementIndex);
    }
    // Kept before the upload leaves: a process killed while it waits knows it at the next start.
    std::exception_ptr unkept;
    try {
        co_await keepBeforeUploadSince(remembering, epoch);
    } catch (...) {
        unkept = std::current_exception();
    }
    if (unkept) {
        if (remembering && epoch == m_lockEpoch) {
            m_unansweredUploads.forgetLast(); // it never left
        }
        std::rethrow_exception(unkept);
    }
    std::exception_ptr failure;
    QString stamp;
    try {
        stamp = co_await api->updateVaultData(basedOn, upload->encrypted, upload->stats.json());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return stamp;
    }
    if (remembering && isA<OutdatedDataException>(failure) && epoch == m_lockEpoch) {
        // The server answered that it holds a newer version: it took nothing of this upload.
        m_unansweredUploads.forgetLast();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> ProVaultOrchestrator::resolveConflict(std::uint64_t epoch)
{
    auto self = shared_from_this();
    std::shared_ptr<DownloadedVault> downloaded = co_await downloadVault(true, false);
    requireNotLockedSince(epoch);
    const ProDataResponse& response = downloaded->response;
    m_allowedOffline = response.allowedOffline;
    m_allowedToExport = response.allowedToExport;
    const std::shared_ptr<RawProVaultContent> fresh = downloaded->content;

    QList<VornalisEvent> replayed = m_pendingEvents;
    if (!replayed.isEmpty()) {
        QList<VornalisEvent> poison;
        const IdRemapping recognised = recognisedCreations(*fresh, replayed);
        for (const VornalisEvent& deletion : copiesOfEarlierUnsharesIn(*fresh, recognised)) {
            fresh->applyEvent(deletion);
        }
        // Opened from the offline copy, a lost share not judged yet whose shared vault that copy
        // holds empty (or not at all) is opened from the server's data: the changes made to its
        // original meanwhile go to the credential the server holds there. One taken back stays
        // closed.
        const std::set<std::int64_t> unjudged = m_halfDoneSharesUnjudged ? unjudgedShares() : std::set<std::int64_t>{};
        QList<ProSharedVaultRemoteData> unopened;
        for (const ProSharedVaultRemoteData& record : response.sharedVaults) {
            const std::shared_ptr<ProSharedVault> held = sharedVault(record.id);
            if (unjudged.contains(record.id) && !m_sharesTakenBack.contains(record.id)
                && !m_unsent.sharedVaultsToDelete().contains(record.id)
                && (!held || (!held->soleCredential() && held->unsentEvents().isEmpty()))) {
                unopened.append(record);
            }
        }
        OpenedSharedVaults opened = openSharedVaults(unopened, fresh->sharingKeyPair, kSynchroContext, false, false);
        for (auto& [id, vault] : opened.vaults) {
            addSharedVault(std::move(vault));
        }
        const std::vector<CarriedEdit> carried = editsForStandingShares(*fresh, replayed);
        replayed = withEditsCarried(std::move(replayed), carried);
        m_pendingEvents = withEditsCarried(std::move(m_pendingEvents), carried);
        giveToSharedVaults(carried);
        IdRemapping remapping;
        applyPendingEvents(*fresh, replayed, poison, &recognised, &remapping);
        removeFromQueue(poison);
        for (const VornalisEvent& event : poison) {
            replayed.removeOne(event);
        }
        // The statistics of what is sent: the downloaded content with the replayed changes.
        const std::shared_ptr<Upload> upload = co_await prepareUpload(fresh);
        requireNotLockedSince(epoch);
        const QString encrypted = upload->encrypted;
        const QString stamp =
            co_await uploadRemembered(response.lastUpdatedAt, fresh, upload, replayed, remapping, epoch);
        requireNotLockedSince(epoch);
        m_lastUpdatedAt = stamp;
        noteUnsharesUndoneElsewhere(*fresh, remapping);
        m_content = fresh;
        for (auto& [emptied, copyId] : m_unshareCopies) {
            // The un-shares' copies are known under the identifiers the replay gave them.
            copyId = remapping.value(copyId, copyId);
        }
        removeFromQueue(replayed);
        m_unansweredUploads.keepOnly(m_pendingEvents);
        co_await copyAfterAcceptedChange(
            ProVaultOfflineCache::updateFullOfflineCache(m_allowedOffline.value_or(false), m_allowedToExport, stamp,
                                                         encrypted, response.sharedVaults, vaultIndex()));
        co_await keepUnsentChanges();
        co_return;
    }
    // Newer data and nothing of ours to add: adopt the server's version, shared vaults included
    // (all of them open, or nothing changes). A shared vault whose own changes wait for its pass
    // stays as it is, with them: its pass merges them with the server's copy.
    OpenedSharedVaults opened =
        openSharedVaults(response.sharedVaults, fresh->sharingKeyPair, kSynchroContext, false, true);
    m_lastUpdatedAt = response.lastUpdatedAt;
    for (auto& [id, adopted] : opened.vaults) {
        const std::shared_ptr<ProSharedVault> held = sharedVault(id);
        if (held && !held->unsentEvents().isEmpty()) {
            adopted = held;
        }
    }
    m_sharedVaultOrchestrators = std::move(opened.vaults);
    for (const std::int64_t emptied : m_unsent.sharedVaultsToDelete()) {
        removeSharedVault(emptied);
    }
    noteUnsharesUndoneElsewhere(*fresh, {});
    m_content = fresh;
    co_await ProVaultOfflineCache::updateFullOfflineCache(m_allowedOffline.value_or(false), m_allowedToExport,
                                                          response.lastUpdatedAt, response.encryptedData,
                                                          response.sharedVaults, vaultIndex());
    co_await keepUnsentChanges();
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::pushingChange(std::function<QCoro::Task<void>()> push, bool outcomeRead)
{
    auto self = shared_from_this();
    // On this device first, where the organisation allows it: a push cut short by a lock, a quit or
    // a kill then loses nothing.
    const bool kept = co_await keepUnsentChanges();
    std::exception_ptr failure;
    try {
        auto pushing = push();
        co_await std::move(pushing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (outcomeRead && !isA<ProDeviceRevokedException>(failure) && !isA<VaultLockedException>(failure)) {
        // An un-share taken back that nothing said yet (met by this push behind a later failure,
        // or by a synchronisation nobody awaited): this change's outcome says it, once.
        failure = withUnsaidUnshareRefusal(std::move(failure), kSynchroContext);
    }
    if (!failure) {
        co_return ChangeFate::sent();
    }
    // The changes the push did not get to show all the same (a move whose copy could not be sent
    // shows its source gone too): applying a queued change again is harmless.
    showPendingChanges();
    // A revocation of this device took the vault off it, and a lock dropped the changes that only
    // memory kept: nothing of the change is left.
    if (isA<ProDeviceRevokedException>(failure) || (isA<VaultLockedException>(failure) && !kept)) {
        std::rethrow_exception(failure);
    }
    // Kept on disk before the push, the changes may have gone with the push's refusal since; a
    // disk that refused them says why only memory keeps them.
    const bool onlyInMemory = !(kept && m_unsent.kept());
    const ChangeFate fate = ChangeFate::keptAfter(failure, onlyInMemory);
    co_return onlyInMemory ? fate.withDiskRefusal(m_unsent.refusal()) : fate;
}

QCoro::Task<ChangeFate> ProVaultOrchestrator::synchroniseChanges(bool full, bool outcomeRead)
{
    auto self = shared_from_this();
    auto pushing = pushingChange(
        [self, full] { return full ? self->launchFullSynchro() : self->launchProVaultSynchroThenRefreshState(); },
        outcomeRead);
    auto rebuilt = rebuiltAfter(std::move(pushing));
    co_return co_await std::move(rebuilt);
}

QCoro::Task<void> ProVaultOrchestrator::pushSpaceOf(QString elementId)
{
    auto self = shared_from_this();
    if (ElementIDX::isShared(elementId)) {
        co_await launchProSharedVaultSynchro(requireSharedVault(elementId)->id());
    } else {
        co_await launchProVaultSynchro(false);
        co_await judgeSharesOnceTheServerAnswers();
    }
}

QCoro::Task<void> ProVaultOrchestrator::judgeSharesOnceTheServerAnswers()
{
    auto self = shared_from_this();
    // Shares lost before this session are judged as soon as a change reaches the server, as a full
    // synchronisation judges them. Left for later, a kill first would forget which originals the
    // user changed while their shares were hidden, and a share would stand over those changes.
    if (m_halfDoneSharesUnjudged) {
        co_await takeBackHalfDoneUnsharesOnServer();
    }
}

QCoro::Task<void> ProVaultOrchestrator::launchProVaultSynchroThenRefreshState()
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await launchProVaultSynchro(false);
        co_await judgeSharesOnceTheServerAnswers();
    } catch (...) {
        failure = std::current_exception();
    }
    rebuildFullState();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ProVaultOrchestrator::takeBackHalfDoneUnsharesOnServer()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    bool tookBack = false;
    {
        auto guard = co_await m_synchroMutex.lock();
        requireNotLockedSince(epoch);
        // An upload makes the vault's content the server's, or meets the newer one and takes it
        // with its shared vaults.
        co_await synchroniseUnderLock(false);
        requireNotLockedSince(epoch);
        if (!m_halfDoneSharesUnjudged) {
            co_return;
        }
        co_await forgetHiddenSharedVaultsGoneFromServer();
        requireNotLockedSince(epoch);
        m_halfDoneSharesUnjudged = false;
        tookBack = takeBackHalfDoneUnshares();
        m_hiddenUntilJudged = sharesHiddenUntilSetAsideTaken();
        m_originalsChangedUnjudged.clear();
        rebuildFullState();
    }
    if (tookBack) {
        // Judged once: this synchronisation sends what the take-backs queued.
        co_await launchFullSynchro(false);
    }
}

QCoro::Task<void> ProVaultOrchestrator::launchFullSynchro(bool onlyIfNeededAfterOfflineChanges)
{
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await launchProVaultSynchro(onlyIfNeededAfterOfflineChanges);
        std::vector<QCoro::Task<void>> passes;
        passes.reserve(m_sharedVaultOrchestrators.size());
        for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
            passes.push_back(launchProSharedVaultSynchro(id));
        }
        auto waiting = runWindowed(std::move(passes));
        co_await std::move(waiting);
        if (m_halfDoneSharesUnjudged) {
            co_await takeBackHalfDoneUnsharesOnServer();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    rebuildFullState();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ProVaultOrchestrator::launchProSharedVaultSynchro(std::int64_t sharedVaultId)
{
    auto self = shared_from_this();
    const std::shared_ptr<ProSharedVault> shared = sharedVault(sharedVaultId);
    if (!shared) {
        throw std::logic_error("No opened shared vault has this id");
    }
    const std::uint64_t epoch = m_lockEpoch;
    auto api = m_proApi;
    auto keepQueues = [self, epoch](bool remembering) { return self->keepBeforeUploadSince(remembering, epoch); };
    co_await shared->synchroniseSharedVault(api, m_passwordOccurrences, keepQueues);
    requireNotLockedSince(epoch);
    co_await copyAfterAcceptedChange(ProVaultOfflineCache::updateProSharedVaultOfflineCache(
        m_allowedOffline.value_or(false), shared->getCachableSharedVaultData(), vaultIndex()));
    co_await keepUnsentChanges();
    const QList<ProSharedVaultRecipientWithEmail> recipients =
        co_await api->getRecipientsForSharedVaults(sharedVaultId);
    requireNotLockedSince(epoch);
    setNbRecipients(sharedVaultId, int(recipients.size()));
}

} // namespace vornalis
