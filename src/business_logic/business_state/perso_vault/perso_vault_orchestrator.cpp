#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/services/helpers/memory_release.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/server_events.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/pending_writes.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/services/strength/account_password_strength.h"
#include "business_to_ui_model/credential_tree_queries.h"

#include <algorithm>

namespace vornalis {

#ifndef VORNALIS_DEFAULT_MASTER_PASSWORD
#define VORNALIS_DEFAULT_MASTER_PASSWORD "0000"
#endif

const QString& defaultMasterPassword()
{
    static const QString value = QStringLiteral(VORNALIS_DEFAULT_MASTER_PASSWORD);
    return value;
}

std::shared_ptr<PersoVaultOrchestrator> PersoVaultOrchestrator::create(PersoVaultPublicDescription description)
{
    std::shared_ptr<PersoVaultOrchestrator> vault(new PersoVaultOrchestrator(std::move(description)));
    return vault;
}

std::shared_ptr<PersoVaultOrchestrator> PersoVaultOrchestrator::virgin(PersoVaultPublicDescription description)
{
    auto vault = create(std::move(description));
    vault->m_content = std::make_shared<RawPersoVaultContent>(RawPersoVaultContent::virgin());
    return vault;
}

PersoVaultOrchestrator::PersoVaultOrchestrator(PersoVaultPublicDescription description)
    : ValueNotifier<PersoVaultStatePtr>(std::make_shared<PersoVaultStateLocked>()),
      m_description(std::move(description))
{
    addListener([this] { onAccountListUpdate(); });
    addListener([] { appStateServices().vaultStateDidUpdate(); });
}

PersoVaultOrchestrator::~PersoVaultOrchestrator() = default;

bool PersoVaultOrchestrator::isUnlocked() const { return value() && value()->isUnlocked(); }

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultOrchestrator::unlockedState() const
{
    return std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(value());
}

std::vector<VornalisEvent> PersoVaultOrchestrator::allVaultEvents() const
{
    return m_content ? eventsInLogOrder(m_content->eventList, m_content->eventQueue) : std::vector<VornalisEvent>();
}

std::vector<VornalisEvent> PersoVaultOrchestrator::allSharedVaultEvents(const QString& sharedVaultElementId) const
{
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (id == sharedVaultElementId) {
            return sharedVault->allSharedVaultEvents();
        }
    }
    throw std::out_of_range("No shared vault with this element id");
}

namespace {

// Whether two folds show the same vault. A fold that met no new event shares the previous fold's
// lists, so this is mostly a comparison of list data pointers.
bool sameVaultPicture(const PersoVaultStateUnlocked& a, const PersoVaultStateUnlocked& b)
{
    return a.creditCards == b.creditCards && a.ibans == b.ibans && a.devices == b.devices && a.folders == b.folders
        && a.secureCodes == b.secureCodes && a.internetAccounts == b.internetAccounts
        && a.connectorAccounts == b.connectorAccounts && a.trustedContacts == b.trustedContacts
        && a.sharedVaults == b.sharedVaults && a.sharedVaultFolders == b.sharedVaultFolders;
}

} // namespace

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultOrchestrator::foldLogs()
{
    SharedVaultEventLogs sharedLogs;
    sharedLogs.reserve(m_sharedVaultOrchestrators.size());
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        sharedLogs.emplace_back(id, sharedVault->allSharedVaultEvents());
    }
    // Usually only the events queued since the previous fold are folded (see PersoVaultFolder),
    // and the log is read in place.
    return m_content ? m_folder.fold(*m_content, sharedLogs) : m_folder.fold(std::vector<VornalisEvent>(), sharedLogs);
}

PersoVaultOrchestrator::Surroundings PersoVaultOrchestrator::surroundings() const
{
    Surroundings around;
    around.sharedVaults.assign(m_sharedVaultOrchestrators.begin(), m_sharedVaultOrchestrators.end());
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        around.owned.push_back(sharedVault->isOwner());
        around.sharedEventCounts.push_back(sharedVault->eventCount());
    }
    if (m_content) {
        around.eventCount = m_content->eventList.size() + std::size_t(m_content->eventQueue.size());
    }
    around.trustedContacts = m_trustedContacts;
    return around;
}

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultOrchestrator::initWithEvents()
{
    auto state = foldLogs();
    m_publishedSurroundings = surroundings();
    setValue(state);
    return state;
}

void PersoVaultOrchestrator::publish(std::shared_ptr<const PersoVaultStateUnlocked> state)
{
    m_publishedSurroundings = surroundings();
    setValue(std::move(state));
    browserExtensionBroadcast().refreshAllVaultsInBrowserExtensions();
}

void PersoVaultOrchestrator::rebuildFullState()
{
    // A vault locked while an operation waited has nothing to show: publishing a fold of its
    // (absent) content would show an empty vault as open.
    if (!m_content) {
        return;
    }
    publish(foldLogs());
}

void PersoVaultOrchestrator::publishIfChanged()
{
    if (!m_content) {
        return;
    }
    // Publishing the same vault again would make every listener (the screens, each browser's copy
    // of the tree) redo its work for nothing: a synchronisation that brought nothing new, or the
    // write of changes a publication shows already. The personal part of a fold that met no new
    // event shares the previous fold's lists; the shared vaults' parts are compared by value.
    auto state = foldLogs();
    const auto shown = unlockedState();
    if (shown && sameVaultPicture(*shown, *state) && m_publishedSurroundings == surroundings()) {
        return;
    }
    publish(std::move(state));
}

QCoro::Task<void> PersoVaultOrchestrator::persist(bool undoWhenRefused)
{
    auto self = shared_from_this();
    // Counted from the request on, through the wait for an earlier write and the key derivation,
    // until the file is written: a program about to end waits for it.
    const PendingWrites::Token writing = PendingWrites::start();
    // Two writes at once (a synchronisation's and the one made at Quit) would each derive a key
    // for their own snapshot, and the older one could reach the disk last. One at a time, each
    // taking its snapshot when its turn comes, the file ends with the newest content.
    auto guard = co_await m_fileWriteMutex.lock();
    std::exception_ptr failure;
    try {
        co_await persistUnderLock();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && undoWhenRefused) {
        // Still under the lock: a write waiting for it must not take the refused changes with it.
        undoUnwrittenChanges();
        ++m_refusedWrites;
        m_lastRefusal = failure;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PersoVaultOrchestrator::persistUnderLock()
{
    auto self = shared_from_this();
    if (!m_content) {
        throw VaultLockedException(QStringLiteral("The vault has no content to write"));
    }
    // Everything the file is made of is taken now: a lock while the key is derived clears the
    // members, and the file must not be written with an empty password backup. The content is
    // written out on a worker from a copy (the events themselves are shared, not copied).
    const std::shared_ptr<RawPersoVaultContent> content = m_content;
    const auto snapshot = std::make_shared<const RawPersoVaultContent>(*m_content);
    const QString masterPassword = m_masterPassword;
    const QString encryptedMasterPasswordBackup = m_encryptedMasterPasswordBackup;
    // Nothing changed since the file was read or written: writing it again would cost a key
    // derivation and megabytes for the same content (a synchronisation that fails offline, right
    // after an unlock, comes here).
    if (m_fileState && m_fileState->masterPassword == masterPassword
        && m_fileState->encryptedMasterPasswordBackup == encryptedMasterPasswordBackup
        && m_fileState->content->sameAs(*snapshot)) {
        co_await perso_storage::setHasPassword(vaultIndex(), masterPassword != defaultMasterPassword());
        co_return;
    }
    // What the operation before the writing freed (an upload's encrypted copies, an import's rows)
    // goes back to the system first, before the key's block is taken and the copies of the content
    // are made. The key is derived then (unless one was derived ahead), with a new salt as for
    // every written text, and its 64 MiB block is gone before the content is serialised and sealed:
    // for a large vault the serialised content and its sealed copies would otherwise be held beside
    // the block.
    auto release = []() {
        releaseFreedMemoryNow();
        return true;
    };
    co_await runOnWorker(std::move(release));
    std::shared_ptr<const PasswordKey> key = takePreparedWriteKey(masterPassword);
    if (!key) {
        key = co_await VornalisCryptographyV2::derivePasswordKey(masterPassword,
                                                                 VornalisCryptographyV2::freshPasswordKeyParameters());
    }
    auto serialise = [snapshot]() { return snapshot->toUtf8(); };
    QByteArray contentUtf8 = co_await runOnWorker(std::move(serialise));
    QString line1 = co_await VornalisCryptographyV2::encryptUtf8WithPasswordKey(contentUtf8, key, false);
    // Each stage's input goes as soon as the next stage holds its result: for a large vault each
    // is a copy of the whole content. The file's text is the encrypted line itself, grown in place.
    contentUtf8 = QByteArray();
    {
        const QString fileText = PersoDataFileContent::joined(std::move(line1), encryptedMasterPasswordBackup);
        co_await perso_storage::writeVaultFile(vaultIndex(), fileText);
    }
    // The file's text and the copies it was made from are gone: their megabytes go back to the
    // system rather than staying in the heap while the vault sits open.
    releaseFreedMemoryInBackground();
    if (m_content == content) {
        rememberFileState(std::make_shared<const WrittenContent>(WrittenContent::of(*snapshot)), masterPassword,
                          encryptedMasterPasswordBackup);
    }
    co_await perso_storage::setHasPassword(vaultIndex(), masterPassword != defaultMasterPassword());
}

QCoro::Task<void> PersoVaultOrchestrator::prepareWriteKeys(int count)
{
    auto self = shared_from_this();
    const QString masterPassword = m_masterPassword;
    auto release = []() {
        releaseFreedMemoryNow();
        return true;
    };
    co_await runOnWorker(std::move(release));
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<const PasswordKey> key = co_await VornalisCryptographyV2::derivePasswordKey(
            masterPassword, VornalisCryptographyV2::freshPasswordKeyParameters());
        // Locked, or given another password, meanwhile: the key would open nothing of it.
        if (!m_content || m_masterPassword != masterPassword) {
            co_return;
        }
        m_preparedWriteKeys.push_back(PreparedWriteKey{masterPassword, std::move(key)});
    }
}

std::shared_ptr<const PasswordKey> PersoVaultOrchestrator::takePreparedWriteKey(const QString& masterPassword)
{
    while (!m_preparedWriteKeys.empty()) {
        PreparedWriteKey prepared = std::move(m_preparedWriteKeys.back());
        m_preparedWriteKeys.pop_back();
        if (prepared.masterPassword == masterPassword) {
            return std::move(prepared.key);
        }
    }
    return nullptr;
}

void PersoVaultOrchestrator::rememberFileState(std::shared_ptr<const WrittenContent> content,
                                               const QString& masterPassword, const QString& backup)
{
    m_fileState = FileState{std::move(content), masterPassword, backup};
}

PersoVaultOrchestrator::WrittenContent PersoVaultOrchestrator::WrittenContent::of(const RawPersoVaultContent& content)
{
    WrittenContent out;
    out.eventList.reserve(content.eventList.size());
    out.eventList.assign(content.eventList.begin(), content.eventList.end());
    out.eventQueue = content.eventQueue;
    out.metadata = content.metadata;
    return out;
}

bool PersoVaultOrchestrator::WrittenContent::sameAs(const RawPersoVaultContent& content) const
{
    return metadata == content.metadata && eventQueue == content.eventQueue
        && std::equal(eventList.begin(), eventList.end(), content.eventList.begin(), content.eventList.end(),
                      [](const auto& written, const auto& now) {
                          return written.first == now.first && written.second == now.second;
                      });
}

QCoro::Task<void> PersoVaultOrchestrator::writeQueuedChanges()
{
    auto self = shared_from_this();
    if (m_content) {
        co_await persist();
    }
}

void PersoVaultOrchestrator::lock()
{
    m_content.reset();
    m_fileState.reset();
    m_preparedWriteKeys.clear();
    m_masterPassword.clear();
    m_needsBiometryRefresh = false;
    m_sharedVaultOrchestrators = {};
    m_trustedContacts = {};
    m_encryptedMasterPasswordBackup.clear();
    m_passwordOccurrences = {};
    m_passwordOccurrencesCounted = false;
    clearPasswordStrengthCache();
    m_countedAccounts = {};
    m_folder.reset();
    m_publishedSurroundings = {};
    setValue(std::make_shared<PersoVaultStateLocked>());
    appStateServices().resetFilter();
    appStateServices().setSearch(QString());
    browserExtensionBroadcast().refreshAllVaultsInBrowserExtensions();
    // The vault's content and states, tens of megabytes for a large vault, were freed above.
    releaseFreedMemoryInBackground();
}

void PersoVaultOrchestrator::addEvent(VornalisEvent event)
{
    if (!m_content) {
        throw VaultLockedException();
    }
    m_content->eventQueue.append(std::move(event));
}

QString PersoVaultOrchestrator::nextElementID()
{
    if (!m_content) {
        throw VaultLockedException();
    }
    PersoVaultMetadata& metadata = m_content->metadata;
    ++metadata.lastElementIndex;
    return QString::number(metadata.currentDeviceIndex) + QLatin1Char('_') + QString::number(metadata.lastElementIndex);
}

bool PersoVaultOrchestrator::hasExistingSameAccount(const QUrl& url, const std::optional<QString>& login,
                                                    const std::optional<QString>& password) const
{
    const auto state = unlockedState();
    if (!state) {
        throw VaultLockedException(QStringLiteral("hasExistingSameAccount on a locked vault"));
    }
    return hasAccountWithSameOrigin(state->internetAccounts, url, login, password);
}

bool PersoVaultOrchestrator::amIOwner(const QString& elementId) const
{
    if (!ElementIDX::isShared(elementId)) {
        return true;
    }
    const QString sharedVaultId = ElementIDX::parentSharedVaultID(elementId);
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (id == sharedVaultId) {
            return sharedVault->isOwner();
        }
    }
    return false;
}

QStringList PersoVaultOrchestrator::getOwnedSharedVaultIds() const
{
    QStringList owned;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (sharedVault->isOwner()) {
            owned.append(id);
        }
    }
    return owned;
}

} // namespace vornalis
