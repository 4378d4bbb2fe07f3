#include "business_logic/business_state/shared_vault/pro_shared_vault_orchestrator.h"

#include "business_logic/business_state/pro_vault/vault_stats.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vornalis {

namespace {

template <class State, class DTO>
QList<State> sharedElementStates(std::int64_t sharedVaultId, const QList<DTO>& records)
{
    QList<State> out;
    out.reserve(records.size());
    for (const DTO& record : records) {
        State state = State::fromDTO(record);
        state.id = stateID(sharedVaultId, record.id);
        state.parentID = stateID(sharedVaultId, record.parentID);
        out.append(std::move(state));
    }
    return out;
}

// The queued changes applied again to the content the server sent: each creation takes the next
// identifier after the server's counter, and what follows it in the queue follows the new identifier.
// A creation the server holds already (`recognised`) keeps the identifier it has there and is not
// made again.
// The identifier a creation makes, without the shared vault's prefix.
QString createdBareId(const CreationEvent& creation)
{
    return creation.elId.mid(creation.elId.lastIndexOf(QLatin1Char('/')) + 1);
}

IdRemapping replayOnServerContent(RawProSharedVaultContent& content, const QList<VornalisEvent>& events,
                                  const IdRemapping& recognised)
{
    const std::int64_t base = content.lastElementID;
    std::int64_t created = 0;
    IdRemapping remapping;
    for (const VornalisEvent& event : events) {
        if (const std::optional<CreationEvent> creation = event.asCreationEvent()) {
            const QString bare = createdBareId(*creation);
            if (recognised.contains(bare)) {
                remapping.insert(bare, recognised.value(bare));
                continue;
            }
            remapping.insert(bare, QString::number(base + created + 1));
            ++created;
        }
        content.applyEvent(event, remapping);
    }
    content.lastElementID = base + created;
    return remapping;
}

// A queued change applied to the content shown; one that does not apply is shown at the next pass,
// which refuses it with its reason.
void showQueued(RawProSharedVaultContent& shown, const VornalisEvent& event, const IdRemapping& remapping)
{
    try {
        shown.applyEvent(event, remapping);
    } catch (...) {
        // Refused by the next pass.
    }
}

} // namespace

ProSharedVaultOrchestrator::ProSharedVaultOrchestrator(std::int64_t id, QString name, bool isManager,
                                                       QString lastUpdatedAt, QString secretKey,
                                                       RawProSharedVaultContent content, QString encryptedKey)
    : m_id(id),
      m_name(std::move(name)),
      m_isManager(isManager),
      m_lastUpdatedAt(std::move(lastUpdatedAt)),
      m_secretKey(std::move(secretKey)),
      m_content(content),
      m_serverContent(std::move(content)),
      m_encryptedKey(std::move(encryptedKey))
{
}

QByteArray ProSharedVaultOrchestrator::keyBytes() const { return QByteArray::fromBase64(m_secretKey.toLatin1()); }

RawProSharedVaultContent ProSharedVaultOrchestrator::decryptRecord(const ProSharedVaultRemoteData& record) const
{
    const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(record.encryptedData, keyBytes());
    if (!clear.authenticationSuccess || !clear.value) {
        throw UnableToDecryptProSharedVaultException(record.id, record.name);
    }
    return RawProSharedVaultContent::fromJson(json::parse(*clear.value));
}

std::shared_ptr<ProSharedVaultOrchestrator>
ProSharedVaultOrchestrator::fromRemoteData(const ProSharedVaultRemoteData& record, const Base64KeyPair& sharingKeyPair)
{
    QString secretKey;
    try {
        secretKey = VornalisCryptographyV2::decryptWithPrivateKey(record.encryptedKey, sharingKeyPair);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(),
                                    QStringLiteral("ProSharedVaultOrchestrator.fromRemoteData secret key decryption"));
        throw SharedVaultSecretKeyDecryptionError(QString::number(record.id));
    }
    auto opened = std::make_shared<ProSharedVaultOrchestrator>(
        record.id, record.name, record.isManager, record.lastUpdatedAt, secretKey,
        RawProSharedVaultContent::empty(std::nullopt), record.encryptedKey);
    RawProSharedVaultContent content = opened->decryptRecord(record);
    opened->m_content = content;
    opened->m_serverContent = std::move(content);
    return opened;
}

void ProSharedVaultOrchestrator::addPendingEvent(VornalisEvent event)
{
    showQueued(m_content, event, m_idRemapping);
    m_pendingEvents.append(std::move(event));
}

ProSharedVaultState ProSharedVaultOrchestrator::buildState() const
{
    ProSharedVaultState state;
    state.rootFolder.id = stateID(m_id, kRootFolderId);
    state.rootFolder.name = m_name;
    state.rootFolder.parentID = kRootFolderId;
    state.rootFolder.isSharedVault = true;
    state.folders = sharedElementStates<FolderState>(m_id, m_content.folderList);
    state.internetAccounts = sharedElementStates<InternetAccountState>(m_id, m_content.internetAccountList);
    state.connectorAccounts = sharedElementStates<ConnectorAccountState>(m_id, m_content.connectorAccountList);
    state.secureCodes = sharedElementStates<SecureCodeState>(m_id, m_content.secureCodeList);
    state.isOneElementVault = m_content.isOneElementVault.value_or(false);
    return state;
}

std::optional<SharedCredentialDTO> ProSharedVaultOrchestrator::soleCredential() const
{
    return soleCredentialOf(m_content);
}

std::optional<SharedCredentialDTO> ProSharedVaultOrchestrator::soleCredentialOnServer() const
{
    return soleCredentialOf(m_serverContent);
}

std::optional<SharedCredentialDTO> ProSharedVaultOrchestrator::soleCredentialOf(const RawProSharedVaultContent& c)
{
    if (!c.isOneElementVault.value_or(false)
        || c.internetAccountList.size() + c.secureCodeList.size() + c.connectorAccountList.size() != 1) {
        return std::nullopt;
    }
    if (!c.internetAccountList.isEmpty()) {
        return c.internetAccountList.first();
    }
    if (!c.secureCodeList.isEmpty()) {
        return c.secureCodeList.first();
    }
    return c.connectorAccountList.first();
}

QCoro::Task<void> ProSharedVaultOrchestrator::synchroniseSharedVault(std::shared_ptr<VornalisProApi> api,
                                                                     QMap<QString, int> passwordOccurrences,
                                                                     std::function<QCoro::Task<void>(bool)> keepQueues)
{
    // The orchestrator is held by its organisation vault, which may drop it while a pass waits.
    std::shared_ptr<ProSharedVaultOrchestrator> self = shared_from_this();
    auto guard = co_await m_passMutex.lock();

    std::optional<ProSharedVaultRemoteData> fetched;
    std::exception_ptr unreached;
    try {
        fetched = co_await api->getSharedVaultData(m_id);
    } catch (...) {
        unreached = std::current_exception();
    }
    if (unreached) {
        // The changes queued here show all the same, on the last copy the server gave.
        RawProSharedVaultContent shown = m_serverContent;
        shown.lastElementID = std::max(shown.lastElementID, m_content.lastElementID);
        for (const VornalisEvent& event : m_pendingEvents) {
            showQueued(shown, event, m_idRemapping);
        }
        m_content = std::move(shown);
        std::rethrow_exception(unreached);
    }
    const ProSharedVaultRemoteData& record = *fetched;
    // What this pass uploads: the changes queued up to now.
    const QList<VornalisEvent> sent = m_pendingEvents;
    RawProSharedVaultContent working = m_serverContent;
    if (record.lastUpdatedAt != m_lastUpdatedAt) {
        // Another member changed the shared vault: its copy replaces ours, and our changes are
        // replayed on it. The queue keeps its identifiers; the remapping follows it until it is empty.
        m_serverContent = decryptRecord(record);
        m_name = record.name;
        m_isManager = record.isManager;
        m_lastUpdatedAt = record.lastUpdatedAt;
        working = m_serverContent;
        const RawProSharedVaultContent& onServer = m_serverContent;
        const IdRemapping recognised = m_unansweredUploads.recognisedIn(
            sent, [&onServer](EventKind kind, const QString& id) { return onServer.createdElement(kind, id); });
        m_idRemapping = replayOnServerContent(working, sent, recognised);
    } else {
        for (const VornalisEvent& event : sent) {
            working.applyEvent(event, m_idRemapping);
        }
        // Identifiers handed out here since the last pass stay used.
        working.lastElementID = std::max(working.lastElementID, m_content.lastElementID);
    }
    // Creations made while the upload waits take identifiers above the ones it hands out.
    m_content.lastElementID = std::max(m_content.lastElementID, working.lastElementID);

    std::exception_ptr failure;
    bool remembering = false;
    bool left = false;
    if (!sent.isEmpty()) {
        try {
            const QString encrypted =
                VornalisCryptographyV2::encryptWithSecretKey(QString::fromUtf8(working.toUtf8()), keyBytes());
            const VaultStats stats =
                computeVaultStats(working.internetAccountList, int(working.secureCodeList.size()), passwordOccurrences);
            const RawProSharedVaultContent& uploaded = working;
            remembering =
                m_unansweredUploads.remember(sent, m_idRemapping, [&uploaded](EventKind kind, const QString& id) {
                    return uploaded.createdElement(kind, id);
                });
            // Kept before the upload leaves: a process killed while it waits knows it at the next start.
            co_await keepQueues(remembering);
            left = true;
            auto uploading = api->updateSharedVaultData(working.getContentDetailsForServerView().toMap(),
                                                        m_lastUpdatedAt, encrypted, m_id, stats.toMap());
            m_lastUpdatedAt = co_await std::move(uploading);
            m_serverContent = working;
            // Only what was sent leaves the queue: changes queued meanwhile wait for the next pass.
            m_pendingEvents.remove(0, std::min(m_pendingEvents.size(), sent.size()));
            m_unansweredUploads.keepOnly(m_pendingEvents);
            if (m_pendingEvents.isEmpty()) {
                m_idRemapping.clear();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (remembering && failure && (!left || isA<OutdatedDataException>(failure))) {
        // It never left, or the server answered that it holds a newer version: it took nothing of
        // this upload.
        m_unansweredUploads.forgetLast();
    }
    // Shown: the content as sent (or as it would have been), with what was queued meanwhile.
    m_content = std::move(working);
    for (qsizetype i = failure ? sent.size() : 0; i < m_pendingEvents.size(); ++i) {
        showQueued(m_content, m_pendingEvents.at(i), m_idRemapping);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ProSharedVaultOrchestrator::restoreUnsentEvents(QList<VornalisEvent> events, UnansweredUploads uploads)
{
    if (events.isEmpty()) {
        return;
    }
    // Their identifiers were handed out over a copy the server may have moved past since: the next
    // pass takes the server's copy as changed and replays the queue over it, its creations under
    // new identifiers unless an upload whose answer never came made them there. Until then they
    // show over the copy held.
    m_pendingEvents = events + m_pendingEvents;
    m_unansweredUploads = std::move(uploads);
    m_lastUpdatedAt.clear();
    for (const VornalisEvent& event : events) {
        showQueued(m_content, event, m_idRemapping);
        // The copy held may be the server's, behind the queue's creations: a change queued next must
        // not take one of their identifiers, or it would make or delete that element in their place.
        if (const std::optional<CreationEvent> creation = event.asCreationEvent()) {
            bool isNumber = false;
            const std::int64_t index = createdBareId(*creation).toLongLong(&isNumber);
            if (isNumber) {
                m_content.lastElementID = std::max(m_content.lastElementID, index);
            }
        }
    }
}

std::optional<VornalisEvent> ProSharedVaultOrchestrator::takeLastUnsentEvent()
{
    if (m_pendingEvents.isEmpty()) {
        return std::nullopt;
    }
    VornalisEvent last = m_pendingEvents.takeLast();
    // Shown again from the server's content with what stays queued, as a pass that cannot reach
    // the server shows it.
    RawProSharedVaultContent shown = m_serverContent;
    shown.lastElementID = std::max(shown.lastElementID, m_content.lastElementID);
    for (const VornalisEvent& event : m_pendingEvents) {
        showQueued(shown, event, m_idRemapping);
    }
    m_content = std::move(shown);
    return last;
}

ProSharedVaultRemoteData ProSharedVaultOrchestrator::getCachableSharedVaultData() const
{
    ProSharedVaultRemoteData record;
    record.id = m_id;
    record.name = m_name;
    record.isManager = m_isManager;
    record.encryptedData =
        VornalisCryptographyV2::encryptWithSecretKey(QString::fromUtf8(m_content.toUtf8()), keyBytes());
    record.encryptedKey = m_encryptedKey;
    record.lastUpdatedAt = m_lastUpdatedAt;
    return record;
}

} // namespace vornalis
