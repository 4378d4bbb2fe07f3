#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_to_ui_model/credential_tree_queries.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vornalis {

std::function<QCoro::Task<void>()> ProVaultOrchestrator::onProVaultRevokedUIEffect;

std::shared_ptr<ProVaultOrchestrator> ProVaultOrchestrator::create(ProVaultPublicDescription description)
{
    return std::shared_ptr<ProVaultOrchestrator>(new ProVaultOrchestrator(std::move(description)));
}

ProVaultOrchestrator::ProVaultOrchestrator(ProVaultPublicDescription description)
    : ValueNotifier<ProVaultStatePtr>(std::make_shared<ProVaultStateLocked>()),
      m_description(std::move(description)),
      m_proApi(std::make_shared<VornalisProApi>(m_description, AppVersion::cached())),
      m_unsent(m_description.index)
{
    // The counts first, so that every value derived from the vault states sees them up to date.
    addListener([this] { onAccountListUpdate(); });
    addListener([] { appStateServices().vaultStateDidUpdate(); });
}

ProVaultOrchestrator::~ProVaultOrchestrator() = default;

bool ProVaultOrchestrator::isUnlocked() const { return value() && value()->isUnlocked(); }

std::shared_ptr<const ProVaultStateUnlocked> ProVaultOrchestrator::unlockedState() const
{
    return std::dynamic_pointer_cast<const ProVaultStateUnlocked>(value());
}

void ProVaultOrchestrator::requireUnlocked() const
{
    if (!isUnlocked() || !m_content) {
        throw VaultLockedException();
    }
}

void ProVaultOrchestrator::requireNotLockedSince(std::uint64_t epoch) const
{
    if (m_lockEpoch != epoch) {
        throw VaultLockedException(QStringLiteral("The vault was locked meanwhile"));
    }
}

std::vector<ProSharedVaultState> ProVaultOrchestrator::sharedVaultStates() const
{
    std::vector<ProSharedVaultState> states;
    states.reserve(m_sharedVaultOrchestrators.size());
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (!m_hiddenUntilJudged.contains(id)) {
            states.push_back(sharedVault->buildState());
        }
    }
    return states;
}

void ProVaultOrchestrator::rebuildFullState()
{
    // A vault locked while an operation waited has nothing to show.
    if (!m_content) {
        return;
    }
    // The same vault published again would have every listener (the screens, each browser's copy
    // of the tree) redo its work for nothing: a synchronisation that brought nothing new publishes
    // nothing and tells no browser.
    std::shared_ptr<const ProVaultStateUnlocked> state =
        ProVaultStateUnlocked::rebuild(*m_content, sharedVaultStates());
    const std::shared_ptr<const ProVaultStateUnlocked> shown = unlockedState();
    if (shown && shown->showsSameAs(*state)) {
        return;
    }
    setValue(std::move(state));
    browserExtensionBroadcast().refreshAllVaultsInBrowserExtensions();
}

void ProVaultOrchestrator::onAccountListUpdate()
{
    const auto state = unlockedState();
    if (!state) {
        return;
    }
    m_passwordOccurrences = passwordOccurrencesOf(state->internetAccounts);
}

QCoro::Task<void> ProVaultOrchestrator::lock()
{
    auto self = shared_from_this();
    // The vault closes at once: a fresh client takes over, and the old one ends its session in the
    // background (the request leaves with the old session; a new unlock meanwhile is not touched).
    std::shared_ptr<VornalisProApi> previous =
        std::exchange(m_proApi, std::make_shared<VornalisProApi>(m_proApi->description(), m_proApi->appVersion()));
    previous->setMasterPassword(std::nullopt);
    const bool hadSession = previous->deviceSession().has_value();
    std::optional<QCoro::Task<void>> disconnecting;
    if (hadSession) {
        disconnecting.emplace(previous->disconnect());
    }
    ++m_lockEpoch;
    rememberSharesLostAtLock();
    // A copy made in the vault is known by its identifier only once the server may hold it (the
    // upload that carried it lost its answer, under the identifier it gave it): the file of unsent
    // changes, where it keeps the queue, pairs it again at the next unlock. The unlock forgets a
    // copy the server turns out not to hold.
    for (auto pair = m_keptUnshareCopies.begin(); pair != m_keptUnshareCopies.end();) {
        const std::optional<QString> held = copyTheServerMayHold(pair->second);
        if (!held) {
            pair = m_keptUnshareCopies.erase(pair);
            continue;
        }
        pair->second = *held;
        ++pair;
    }
    m_contentKey.reset();
    m_pendingEvents.clear();
    m_unansweredUploads = {};
    m_unsent.forgetMemory();
    m_passwordOccurrences.clear();
    m_content.reset();
    m_sharedVaultOrchestrators.clear();
    m_sharedVaultsBeingDeleted.clear();
    m_unshareRefusals.clear();
    m_unshareCopies.clear();
    m_unsharedAsOnServer.clear();
    m_unsharesUndoneElsewhere.clear();
    m_hiddenUntilJudged.clear();
    m_originalsChangedUnjudged.clear();
    m_copiesAwaited.clear();
    publishUnsentChanges();
    setValue(std::make_shared<ProVaultStateLocked>());
    AppStateServices& app = appStateServices();
    app.resetProDevices();
    app.resetFilter();
    app.setSearch(QString());
    browserExtensionBroadcast().refreshAllVaultsInBrowserExtensions();
    if (disconnecting) {
        co_await std::move(*disconnecting);
    }
}

void ProVaultOrchestrator::lockOnAutolock()
{
    auto locking = lockAfterLastSend(); // runs on by itself; its failures are reported inside
    static_cast<void>(locking);
}

QCoro::Task<void> ProVaultOrchestrator::lockAfterLastSend()
{
    auto self = shared_from_this();
    const std::uint64_t epoch = m_lockEpoch;
    if (unsentChangesLostAtLock()) {
        std::exception_ptr failure;
        try {
            // Nobody reads this outcome: an un-share it finds refused is said once the vault opens.
            auto sending = synchroniseChanges(true, false);
            const ChangeFate fate = co_await std::move(sending);
            // What the send could not get through is counted below, once the lock drops it.
            failure = fate.failure();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            reportExceptionInBackground(failure, QStringLiteral("ProVaultOrchestrator.lockAfterLastSend"));
        }
        if (m_lockEpoch != epoch) {
            co_return;
        }
    }
    // Counted before the lock drops them: the user reads how many were lost, never nothing.
    const int dropped = unsentChangesLostAtLock() ? unsentChangeCount() : 0;
    auto locking = lock();
    if (dropped > 0) {
        addLog(QStringLiteral("lockAfterLastSend: %1 unsent changes dropped").arg(dropped));
        tellChangesDroppedAtLock(vaultIndex(), dropped);
    }
    co_await std::move(locking);
}

// As the file of unsent changes counts them, the queues of shared vaults being deleted included.
int ProVaultOrchestrator::unsentChangeCount() const { return unsentChangesNow().count(); }

void ProVaultOrchestrator::queueEvent(VornalisEvent event)
{
    requireUnlocked();
    m_pendingEvents.append(std::move(event));
    publishUnsentChanges();
}

void ProVaultOrchestrator::setMasterPassword(const QString& password)
{
    m_contentKey.reset();
    m_proApi->setMasterPassword(password);
}

void ProVaultOrchestrator::clearMasterPassword()
{
    m_contentKey.reset();
    m_proApi->setMasterPassword(std::nullopt);
}

bool ProVaultOrchestrator::hasMasterPassword() const { return m_proApi->hasMasterPassword(); }

bool ProVaultOrchestrator::checkPassword(const QString& candidate) const
{
    // A refused unlock candidate may be held while the vault is locked: only an open vault's own
    // password counts.
    return isUnlocked() && m_content && m_proApi->masterPasswordEquals(candidate);
}

void ProVaultOrchestrator::addSharedVault(std::shared_ptr<ProSharedVault> sharedVault)
{
    requireUnlocked();
    const std::int64_t id = sharedVault->id();
    for (auto& [registered, present] : m_sharedVaultOrchestrators) {
        if (registered == id) {
            present = std::move(sharedVault);
            return;
        }
    }
    m_sharedVaultOrchestrators.emplace_back(id, std::move(sharedVault));
}

void ProVaultOrchestrator::removeSharedVault(std::int64_t sharedVaultId)
{
    std::erase_if(m_sharedVaultOrchestrators,
                  [sharedVaultId](const auto& entry) { return entry.first == sharedVaultId; });
}

std::shared_ptr<ProSharedVault> ProVaultOrchestrator::sharedVault(std::int64_t id) const
{
    for (const auto& [sharedVaultId, sharedVault] : m_sharedVaultOrchestrators) {
        if (sharedVaultId == id) {
            return sharedVault;
        }
    }
    return nullptr;
}

namespace {

// The shared vault id of a shared element identifier ("sv12/3" and "12/3" both give 12).
std::optional<std::int64_t> sharedVaultIdOf(const QString& elementId)
{
    bool ok = false;
    const std::int64_t id = ElementIDX::parentSharedVaultID(elementId).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(id) : std::nullopt;
}

} // namespace

void ProVaultOrchestrator::setNbRecipients(std::int64_t sharedVaultId, int count)
{
    QMap<std::int64_t, int> counts = m_recipientCounts.value();
    counts.insert(sharedVaultId, count);
    m_recipientCounts.setValue(std::move(counts));
}

QCoro::Task<void> ProVaultOrchestrator::removeRecipientFromSharedVault(std::int64_t recipientId,
                                                                       std::int64_t sharedVaultId)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    co_await api->removeRecipientFromSharedVault(recipientId, sharedVaultId);
    setNbRecipients(sharedVaultId, m_recipientCounts.value().value(sharedVaultId, 2) - 1);
}

bool ProVaultOrchestrator::amIOwner(const QString& elementId) const
{
    if (!ElementIDX::isShared(elementId)) {
        return true;
    }
    const std::optional<std::int64_t> id = sharedVaultIdOf(elementId);
    const auto shared = id ? sharedVault(*id) : nullptr;
    return shared && shared->isManager();
}

QStringList ProVaultOrchestrator::getOwnedSharedVaultIds() const
{
    QStringList owned;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        if (sharedVault->isManager()) {
            owned.append(QString::number(id));
        }
    }
    return owned;
}

QString ProVaultOrchestrator::getSharedVaultName(const QString& elementId) const
{
    const std::optional<std::int64_t> id = sharedVaultIdOf(elementId);
    const auto shared = id ? sharedVault(*id) : nullptr;
    if (!shared) {
        throw std::logic_error("No opened shared vault holds this element");
    }
    return shared->name();
}

namespace {

// The duplicate counts of the content being sent: the vault's own accounts as they are in it, with
// those of the shared vaults.
VaultStats statsForUpload(const RawProVaultContent& content, const QStringList& sharedPasswords)
{
    QMap<QString, int> counts;
    for (const InternetAccountDTO& account : content.internetAccountList) {
        if (!account.password.isEmpty()) {
            ++counts[account.password];
        }
    }
    for (const QString& password : sharedPasswords) {
        if (!password.isEmpty()) {
            ++counts[password];
        }
    }
    return computeVaultStats(content.internetAccountList, int(content.secureCodeList.size()), counts);
}

} // namespace

QStringList ProVaultOrchestrator::sharedVaultPasswords() const
{
    QStringList passwords;
    for (const auto& [id, sharedVault] : m_sharedVaultOrchestrators) {
        for (const InternetAccountState& account : sharedVault->buildState().internetAccounts) {
            passwords.append(account.password);
        }
    }
    return passwords;
}

QCoro::Task<std::shared_ptr<ProVaultOrchestrator::Upload>>
ProVaultOrchestrator::prepareUpload(std::shared_ptr<const RawProVaultContent> content,
                                    std::shared_ptr<const PasswordKey> key)
{
    auto self = shared_from_this();
    if (!key) {
        key = co_await uploadKey();
    }
    struct Prepared {
        QByteArray utf8;
        Json stats;
        std::vector<CollectedReport> reports;
    };
    // Writing a large content and rating its passwords take a while: both run on a worker, whose
    // reports (a failed strength estimate) are sent from here.
    const QStringList sharedPasswords = sharedVaultPasswords();
    auto prepare = [content, sharedPasswords]() {
        ReportCollector collector;
        auto prepared = std::make_shared<Prepared>();
        prepared->utf8 = content->toUtf8();
        prepared->stats = statsForUpload(*content, sharedPasswords).toMap();
        prepared->reports = collector.take();
        return prepared;
    };
    const std::shared_ptr<Prepared> prepared = co_await runOnWorker(std::move(prepare));
    reportCollected(std::move(prepared->reports));
    auto upload = std::make_shared<Upload>();
    upload->encrypted = co_await VornalisCryptographyV2::encryptUtf8WithPasswordKey(prepared->utf8, key, true);
    upload->stats = JsonObject(std::move(prepared->stats));
    co_return upload;
}

bool ProVaultOrchestrator::hasExistingSameAccount(const QUrl& url, const std::optional<QString>& login,
                                                  const std::optional<QString>& password) const
{
    const auto state = unlockedState();
    if (!state) {
        throw VaultLockedException(QStringLiteral("hasExistingSameAccount on a locked vault"));
    }
    return hasAccountWithSameOrigin(state->internetAccounts, url, login, password);
}

QList<PasswordHistoryEntry> ProVaultOrchestrator::getPasswordEditionHistory(const QString& elementId) const
{
    QList<PasswordHistoryEntry> history;
    QString innerId = elementId;
    if (ElementIDX::isShared(elementId)) {
        const std::optional<std::int64_t> id = sharedVaultIdOf(elementId);
        const auto shared = id ? sharedVault(*id) : nullptr;
        if (!shared) {
            throw std::logic_error("No opened shared vault holds this element");
        }
        history = shared->passwordHistory();
        innerId = ElementIDX::elementIDInSharedVault(elementId);
    } else if (m_content) {
        history = m_content->passwordHistory;
    }
    QList<PasswordHistoryEntry> out;
    for (const PasswordHistoryEntry& entry : history) {
        if (entry.elementID == innerId && !entry.password.isEmpty()) {
            out.append(entry);
        }
    }
    return out;
}

// --- Forwarders ------------------------------------------------------------------------------------

QCoro::Task<void> ProVaultOrchestrator::checkDevice(QString code)
{
    auto api = m_proApi;
    co_await api->checkDevice(code);
}

QCoro::Task<QList<WebsiteConfig>> ProVaultOrchestrator::getUrlList()
{
    auto api = m_proApi;
    co_return co_await api->getUrlList();
}

QCoro::Task<QList<ProAuthorizedDevice>> ProVaultOrchestrator::getAuthorizedDevices()
{
    auto api = m_proApi;
    co_return co_await api->getAuthorizedDevices();
}

QCoro::Task<void> ProVaultOrchestrator::renameDevice(QString deviceId, QString newName)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    std::exception_ptr failure;
    try {
        co_await api->renameDevice(deviceId, newName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await handleRevocation(failure, true);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ProVaultOrchestrator::revokeDeviceAuthenticated(QString deviceId)
{
    auto self = shared_from_this();
    auto api = m_proApi;
    std::exception_ptr failure;
    try {
        co_await api->revokeAnyDeviceWhithFullAuthentication(deviceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await handleRevocation(failure, true);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QList<ProSharedVaultRecipientWithEmail>>
ProVaultOrchestrator::getRecipientsForSharedVaults(std::int64_t sharedVaultId)
{
    auto api = m_proApi;
    co_return co_await api->getRecipientsForSharedVaults(sharedVaultId);
}

QCoro::Task<QStringList> ProVaultOrchestrator::getMatchingEmailAddressesForSharing(QString search)
{
    auto api = m_proApi;
    co_return co_await api->getMatchingEmailAddressesForSharing(search);
}

std::shared_ptr<ProVaultOrchestrator> requireProVault(std::int64_t vaultIndex)
{
    std::shared_ptr<ProVaultOrchestrator> vault = vaultListServices().proVault(vaultIndex);
    if (!vault) {
        throw std::logic_error("No organisation vault has this index");
    }
    return vault;
}

} // namespace vornalis
