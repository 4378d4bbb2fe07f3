/*
 * Answers the JSON requests of browser extensions: it reads the kind under "request", runs it
 * against the unlocked vaults and returns the result or an error code. The text entry point first
 * offers a request to a direct writer, which takes the vault list alone, and passes the rest to
 * the dispatcher. Vault trees are kept as written text between requests and reused while the
 * vault's state object stays the same. Account changes share one path that runs them as a story
 * and turns the outcome into an answer. Exceptions are reported here, and the extension receives
 * only a code.
 */
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/neighbours/vault_unlock.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/clipboard/secure_clipboard.h"
#include "business_logic/platform_and_web_services/http/http_basic.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/generators/vornalis_password_generator.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/stories/browser_extension/browser_ui_events.h"
#include "business_logic/stories/browser_extension/vault_tree_for_be.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_to_ui_model/account_strength.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <type_traits>

namespace vornalis {

namespace {

const QString kHandlerContext = QStringLiteral("handleBrowserExtensionMessages");
const QString kBrowserRootFolderId = QStringLiteral("0_0");
constexpr int kGeneratedPasswordLength = 18;

namespace request_kinds {
// These texts are the protocol with the extensions: dispatch compares them with the received kind,
// and a kind that matches none is answered with an error. A new kind needs a name here and a
// branch there.
const char* const unlockVault = "unlockVault";
const char* const lockVault = "lockVault";
const char* const getVaultListContent = "getVaultListContent";
const char* const getAccountCredentials = "getAccountCredentials";
const char* const copyPassword = "copyPassword";
const char* const getAccountTotp = "getAccountTotp";
const char* const getHttpBasicAuthenticatedUrl = "getHttpBasicAuthenticatedUrl";
const char* const generateStrongPassword = "generateStrongPassword";
const char* const createAccountInVault = "createAccountInVault";
const char* const updateAccountInVault = "updateAccountInVault";
const char* const addUrlToAccount = "addUrlToAccount";
} // namespace request_kinds

// The answer carries a short code, as in {"error":"contract_error"}, and no exception text; the
// details go to the error report.
Json errorAnswer(const char* code)
{
    Json answer = Json::object();
    answer["error"] = code;
    return answer;
}

Json successAnswer(bool success)
{
    Json answer = Json::object();
    answer["success"] = success;
    return answer;
}

// Null for an unknown index as well as for a locked vault, so callers treat the two alike and need
// no test of their own.
std::shared_ptr<PersoVaultOrchestrator> unlockedPersonalVault(std::int64_t vaultIndex)
{
    std::shared_ptr<PersoVaultOrchestrator> vault = personalVault(vaultIndex);
    return vault && vault->isUnlocked() ? vault : nullptr;
}

std::shared_ptr<ProVaultOrchestrator> unlockedProVault(std::int64_t vaultIndex)
{
    std::shared_ptr<ProVaultOrchestrator> vault = vaultListOrchestrator().proVault(vaultIndex);
    return vault && vault->isUnlocked() ? vault : nullptr;
}

// Being marked noreturn, it can close a function that has to return a value, as in
// writeInUnlockedVault, and lets requestedAccount go on knowing that a vault was found.
[[noreturn]] void throwNoVault(std::int64_t vaultIndex)
{
    throw std::runtime_error(QStringLiteral("No vault with id %1").arg(vaultIndex).toStdString());
}

// Returns a copy of the first account with this id, so the caller can keep it across a suspension
// while the vault publishes new states. A vault without an unlocked state gives none, the same as
// an unknown id.
template <typename Vault>
std::optional<InternetAccountState> accountIn(const Vault& vault, const QString& accountId)
{
    if (const auto state = vault.unlockedState()) {
        for (const InternetAccountState& account : state->internetAccounts) {
            if (account.id == accountId) {
                return account;
            }
        }
    }
    return std::nullopt;
}

// The account a request names, in the unlocked organisation or personal vault of that index. A
// locked vault counts as absent.
InternetAccountState requestedAccount(const Json& request)
{
    const std::int64_t vaultId = json::readIntNoFraction(request, "vaultId");
    const QString accountId = json::readString(request, "accountId");
    std::optional<InternetAccountState> account;
    // The organisation vault wins when both kinds have an unlocked vault of this index. The
    // personal one is then not searched, even if the account is missing from the first.
    if (auto pro = unlockedProVault(vaultId)) {
        account = accountIn(*pro, accountId);
    } else if (auto perso = unlockedPersonalVault(vaultId)) {
        account = accountIn(*perso, accountId);
    } else {
        throwNoVault(vaultId);
    }
    if (!account) {
        throw std::runtime_error(
            QStringLiteral("No account with id %1 in vault %2").arg(accountId).arg(vaultId).toStdString());
    }
    return *account;
}

// Restarts the delay of every unlocked vault in the list, not just of the one a request names.
// Locked vaults are passed over.
void resetAutolockOfUnlockedVaults()
{
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (description.isPro()) {
            if (auto vault = unlockedProVault(description.index())) {
                vault->resetAutolockDelay();
            }
        } else if (auto vault = unlockedPersonalVault(description.index())) {
            vault->resetAutolockDelay();
        }
    }
}

// The written tree of each unlocked vault, for as long as the vault publishes the same state. A
// published state never changes (a change publishes a new one), and the tree is made of that
// state alone, so a tree written for it stays right while it is the vault's state. An entry whose
// state is no longer alive is dropped; a lock drops the state.
struct WrittenTree {
    // Weak, so that the cache does not keep the content of a locked vault alive, and can tell when
    // that content is gone.
    std::weak_ptr<const void> state;
    std::shared_ptr<const std::string> childrenJson;
};
using WrittenTreeKey = std::pair<bool, std::int64_t>; // organisation vault?, vault index

// The map has no lock of its own, so everything that reaches it has to run on the same thread.
std::map<WrittenTreeKey, WrittenTree>& writtenTrees()
{
    static std::map<WrittenTreeKey, WrittenTree> trees;
    return trees;
}

template <typename State>
std::shared_ptr<const std::string> writtenTreeOf(WrittenTreeKey key, const std::shared_ptr<const State>& state)
{
    WrittenTree& tree = writtenTrees()[key];
    // An expired pointer locks to null, which differs from any live state, so a new state that
    // happens to reuse the address of an old one is not mistaken for it.
    if (!tree.childrenJson || tree.state.lock() != state) {
        auto text = std::make_shared<std::string>();
        appendSortedItems(*text, computeFoldersAndAccountsForBE(state->internetAccounts, state->folders));
        // The entry is replaced only once the text is complete. If building the tree throws, the
        // previous pair of state and text stays consistent.
        tree = WrittenTree{state, std::move(text)};
    }
    return tree.childrenJson;
}

} // namespace

// Also run by the socket server's vault change listener, so the text of a locked vault does not
// wait for the next list request to be released. An entry whose state was never set counts as
// expired and goes too.
void dropWrittenTreesOfGoneStates()
{
    std::erase_if(writtenTrees(), [](const auto& entry) { return entry.second.state.expired(); });
}

namespace {

enum class TreeForm { items, writtenText };

// Fills a vault record's tree and owned shared vaults when the vault is unlocked.
template <typename Record, typename Vault>
void fillUnlocked(Record& item, const std::shared_ptr<Vault>& vault, TreeForm form)
{
    // A locked or unknown vault leaves the record as it was constructed, with only the fields its
    // caller has set.
    if (!vault) {
        return;
    }
    if (const auto state = vault->unlockedState()) {
        item.isLocked = false;
        if (form == TreeForm::writtenText) {
            // The cache key is made from `item.id`, so the caller has to set the id before this
            // call. The record's type supplies the other half: organisation vault 3 has the key
            // (true, 3) and personal vault 3 the key (false, 3), and their trees do not mix.
            item.childrenJson = writtenTreeOf(WrittenTreeKey{std::is_same_v<Record, ProVaultForBE>, item.id}, state);
        } else {
            item.children = computeFoldersAndAccountsForBE(state->internetAccounts, state->folders);
        }
        item.ownedSharedVaultIds = vault->getOwnedSharedVaultIds();
    }
}

struct VaultListForBE {
    std::vector<PersoVaultForBE> perso;
    std::vector<ProVaultForBE> pro;
};

// Lists locked vaults too, with their names but without a tree, so the extension can offer to
// unlock them. The order of the vault list is kept within each of the two groups.
VaultListForBE vaultListForBE(TreeForm form)
{
    VaultListForBE list;
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (const ProVaultPublicDescription* pro = description.pro()) {
            ProVaultForBE item;
            item.id = pro->index;
            item.bankName = pro->config.bankName;
            item.userEmail = pro->email;
            fillUnlocked(item, unlockedProVault(pro->index), form);
            list.pro.push_back(std::move(item));
        } else if (const PersoVaultPublicDescription* perso = description.perso()) {
            PersoVaultForBE item;
            item.id = perso->index;
            item.name = perso->name;
            fillUnlocked(item, unlockedPersonalVault(perso->index), form);
            list.perso.push_back(std::move(item));
        }
    }
    return list;
}

// Builds the same answer as appendVaultListContent, but as a Json value made from fresh trees,
// without the written text cache. The two have to keep the same keys and the same order of vaults.
Json vaultListContent()
{
    const VaultListForBE list = vaultListForBE(TreeForm::items);
    Json persoVaults = Json::array();
    for (const PersoVaultForBE& item : list.perso) {
        persoVaults.push_back(item.toMap());
    }
    Json proVaults = Json::array();
    for (const ProVaultForBE& item : list.pro) {
        proVaults.push_back(item.toMap());
    }
    Json answer = Json::object();
    answer["persoVaults"] = std::move(persoVaults);
    answer["proVaults"] = std::move(proVaults);
    return answer;
}

// {"persoVaults": [...], "proVaults": [...]} as text, appended.
void appendVaultListContent(std::string& out)
{
    const VaultListForBE list = vaultListForBE(TreeForm::writtenText);
    // Done after the list is built: by then each unlocked vault has an entry for its current
    // state, so what goes is left over from vaults that were locked or removed.
    dropWrittenTreesOfGoneStates();
    out += R"({"persoVaults":[)";
    for (std::size_t i = 0; i < list.perso.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        list.perso[i].appendJson(out);
    }
    out += R"(],"proVaults":[)";
    for (std::size_t i = 0; i < list.pro.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        list.pro[i].appendJson(out);
    }
    out += "]}";
}

// Runs the write in the unlocked organisation vault of that index, else in the unlocked personal
// one. A locked or unknown vault fails: a browser must not be told that a write it asked for was
// done when nothing was written.
template <typename Write>
QCoro::Task<ChangeFate> writeInUnlockedVault(std::int64_t vaultId, Write write)
{
    // `pro` stays in scope during the wait, so the vault object lives until the write has ended
    // even if it leaves the vault list meanwhile. `write` is generic because the two vault types
    // are unrelated here.
    if (auto pro = unlockedProVault(vaultId)) {
        auto writing = write(pro);
        co_return co_await std::move(writing);
    }
    if (auto perso = unlockedPersonalVault(vaultId)) {
        auto writing = write(perso);
        co_return co_await std::move(writing);
    }
    // Thrown inside a coroutine, so the exception appears where the task is awaited. In
    // browserWrite that is within the story, and the browser gets the error answer.
    throwNoVault(vaultId);
}

template <typename Vault>
QCoro::Task<ChangeFate> createAccountIn(std::shared_ptr<Vault> vault, QUrl address, std::optional<QString> login,
                                        std::optional<QString> password)
{
    // The check receives the optional values as they came, whereas a missing login or password is
    // stored below as empty text. A match creates nothing, so a browser that repeats its request
    // does not add a second account.
    if (vault->hasExistingSameAccount(address, login, password)) {
        co_return ChangeFate::noChange();
    }
    // An address without host gives an account without address rather than a broken one.
    const QStringList urls = address.host().isEmpty() ? QStringList() : QStringList{getSafeOrigin(address)};
    auto creating = vault->createInternetAccount({.name = address.host(),
                                                  .login = login.value_or(QString()),
                                                  .password = password.value_or(QString()),
                                                  .urls = urls,
                                                  .parentID = kBrowserRootFolderId});
    co_return co_await std::move(creating);
}

template <typename Vault>
QCoro::Task<ChangeFate> updateAccountIn(std::shared_ptr<Vault> vault, QString accountId,
                                        std::optional<QString> newLogin, std::optional<QString> newPassword)
{
    // Both edits are queued before the one synchronisation that follows them: the change is whole on
    // this device whatever the server does.
    const bool loginChanges = newLogin && !newLogin->isEmpty();
    // An empty text counts as no change, the same as a missing one, so a browser cannot blank a
    // login or a password this way. With a login of "" and a password of "x", only the password is
    // edited.
    const bool passwordChanges = newPassword && !newPassword->isEmpty();
    if (!loginChanges && !passwordChanges) {
        co_return ChangeFate::noChange();
    }
    if (loginChanges) {
        co_await vault->editInternetAccountLogin(accountId, *newLogin);
    }
    if (passwordChanges) {
        co_await vault->editInternetAccountPassword(accountId, *newPassword);
    }
    // One synchronisation covers both edits, and its fate is the one reported. An edit that throws
    // leaves this line unreached, and the story fails.
    auto sending = vault->synchroniseChangesOf(accountId);
    co_return co_await std::move(sending);
}

// A change a browser asks for, run as a story behind the overlay. The browser learns only whether
// the change was made: one kept on this device is made, whatever the server then did with it (the
// synchronisation indicator shows that), and a browser told otherwise would ask for it again. One
// this device refused to write is told in the window too, where the user can act on its reason;
// so is one that lives in memory only because the disk refused it, which the browser is told was
// not kept ("success" false: a lock or a quit before the server is reached loses it).
QCoro::Task<Json> browserWrite(QString name, std::function<QCoro::Task<ChangeFate>()> write)
{
    // Starts as an error and is overwritten only at the end of the story. A story that fails on
    // the way therefore answers {"error":"contract_error"} without further code. It is shared
    // because the story's lambda and this function both use it.
    auto answer = std::make_shared<Json>(errorAnswer("contract_error"));
    StoryFrameOptions options = backgroundStoryOptions(false);
    options.reportContext = kHandlerContext;
    auto story = runStory(
        std::move(name),
        [write, answer](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            // `saving` awaits the change and feeds the outcome examined below, so the outcome must
            // not be read before this line has finished.
            co_await run.saving(write());
            run.hideOverlay();
            // A change written to disk answers {"success":true} even if the server was not
            // reached. One held in memory only answers {"success":false}, whether or not the
            // window has a callback to tell the user.
            const bool kept = !run.outcome().notKeptOnDiskBecause;
            if (!kept && BrowserUIEvents::onBrowserChangeOnlyInMemory) {
                BrowserUIEvents::onBrowserChangeOnlyInMemory(run.outcome());
            }
            *answer = successAnswer(kept);
        },
        [](std::exception_ptr failure) {
            if (isRefusedWrite(failure) && BrowserUIEvents::onBrowserWriteRefused) {
                BrowserUIEvents::onBrowserWriteRefused(failure);
            }
        },
        std::move(options));
    co_await std::move(story);
    co_return *answer;
}

QCoro::Task<Json> unlockVault(Json request, std::function<void()> refresh)
{
    // A second unlock request during a running one is answered at once with an empty object and
    // opens no second prompt. The flag is set before anything that can fail or suspend.
    if (isUnlockInProgress()) {
        co_return Json::object();
    }
    setUnlockInProgress(true);
    try {
        const std::int64_t vaultId = json::readIntNoFraction(request, "vaultId");
        if (!BrowserUIEvents::onUnlockVaultBrowserRequest) {
            throw std::runtime_error("The window does not answer browser unlock requests");
        }
        auto unlocking = BrowserUIEvents::onUnlockVaultBrowserRequest(vaultId);
        co_await std::move(unlocking);
        // The answer is an empty object and does not say whether the vault was opened; the
        // extensions learn that from this refresh. It stays inside the try so that a failure here
        // clears the flag as well.
        refresh();
    } catch (...) {
        // Without this reset, one failed unlock would make all later requests return early. The
        // rethrow lets the handler report the failure and answer with an error.
        setUnlockInProgress(false);
        throw;
    }
    setUnlockInProgress(false);
    co_return Json::object();
}

QCoro::Task<Json> lockVault(Json request, std::function<void()> refresh)
{
    const std::int64_t vaultId = json::readIntNoFraction(request, "vaultId");
    if (!BrowserUIEvents::onLockVaultBrowserRequest) {
        throw std::runtime_error("The window does not answer browser lock requests");
    }
    auto locking = BrowserUIEvents::onLockVaultBrowserRequest(vaultId);
    co_await std::move(locking);
    // Comes after the lock has ended, so the refreshed lists already show the vault as it is then.
    refresh();
    co_return Json::object();
}

QCoro::Task<Json> copyPassword(Json request)
{
    // An unknown account or a locked vault throws here, before the clipboard is touched.
    const InternetAccountState account = requestedAccount(request);
    // A password copied for a browser is always removed from the clipboard after a while, whatever
    // the vault's preference.
    auto copying = SecureClipboard::set(account.password, true, true);
    co_await std::move(copying);
    co_return Json::object();
}

QCoro::Task<Json> createAccount(Json request)
{
    const std::int64_t vaultId = json::readIntNoFraction(request, "vaultId");
    const std::optional<QString> url = json::readOptionalString(request, "url");
    const std::optional<QString> login = json::readOptionalString(request, "login");
    const std::optional<QString> password = json::readOptionalString(request, "password");
    // Without a "url" the address is an empty QUrl: its host is empty, so the new account gets an
    // empty name and no address.
    const QUrl address = url ? parseUnsafeUri(*url) : QUrl();
    // These lambdas are plain functions that return tasks. The vault, the address and the texts
    // are passed by value into the coroutines, so nothing refers to this request once the write is
    // suspended.
    auto writing = browserWrite(QStringLiteral("createAccountInVault"), [=] {
        return writeInUnlockedVault(vaultId,
                                    [=](auto vault) { return createAccountIn(vault, address, login, password); });
    });
    co_return co_await std::move(writing);
}

QCoro::Task<Json> updateAccount(Json request)
{
    const std::int64_t vaultId = json::readIntNoFraction(request, "vaultId");
    const std::optional<QString> newLogin = json::readOptionalString(request, "newLogin");
    const std::optional<QString> newPassword = json::readOptionalString(request, "newPassword");
    const QString accountId = json::readString(request, "accountId");
    auto writing = browserWrite(QStringLiteral("updateAccountInVault"), [=] {
        return writeInUnlockedVault(
            vaultId, [=](auto vault) { return updateAccountIn(vault, accountId, newLogin, newPassword); });
    });
    co_return co_await std::move(writing);
}

QCoro::Task<Json> addUrlToAccount(Json request)
{
    const std::optional<std::int64_t> vaultId = json::readOptionalInt(request, "vaultId");
    const std::optional<QString> url = json::readOptionalString(request, "url");
    const std::optional<QString> accountId = json::readOptionalString(request, "accountId");
    // Incomplete input is answered with {"success":false} here, without a story, an overlay or an
    // error report.
    if (!url || url->isEmpty() || !accountId || !vaultId) {
        co_return successAnswer(false);
    }
    // Keeps what stands before the first question mark, then what stands before the first hash, so
    // query values and fragments are not stored in the account. Both "a/b?x=1#top" and "a/b#top?x"
    // become "a/b"; a text with neither mark is kept whole.
    QString cut = url->section(QLatin1Char('?'), 0, 0);
    cut = cut.section(QLatin1Char('#'), 0, 0);
    const QString id = *accountId;
    const std::int64_t index = *vaultId;
    auto writing = browserWrite(QStringLiteral("addUrlToAccount"), [=] {
        return writeInUnlockedVault(index, [=](auto vault) { return vault->addInternetAccountUrl(id, cut); });
    });
    co_return co_await std::move(writing);
}

// Each branch returns, so a request moved into a handler is not read again. Only unlocking and
// locking receive `refresh`. Exceptions are left to the caller, which turns them into an error
// answer.
QCoro::Task<Json> dispatch(QString kind, Json request, std::function<void()> refresh)
{
    const std::string k = kind.toStdString();
    if (k == request_kinds::unlockVault) {
        auto handling = unlockVault(std::move(request), refresh);
        co_return co_await std::move(handling);
    }
    if (k == request_kinds::lockVault) {
        auto handling = lockVault(std::move(request), refresh);
        co_return co_await std::move(handling);
    }
    // Reached when handleBrowserExtensionMessages is called directly; the text entry point has
    // already answered this kind through the direct writer.
    if (k == request_kinds::getVaultListContent) {
        co_return vaultListContent();
    }
    if (k == request_kinds::getAccountCredentials) {
        const InternetAccountState account = requestedAccount(request);
        Json answer = Json::object();
        answer["login"] = json::write(account.login);
        answer["password"] = json::write(account.password);
        answer["passwordShield"] = strengthName(getAccountStatePasswordStrength(account)).toStdString();
        co_return answer;
    }
    if (k == request_kinds::copyPassword) {
        auto handling = copyPassword(std::move(request));
        co_return co_await std::move(handling);
    }
    if (k == request_kinds::getAccountTotp) {
        const InternetAccountState account = requestedAccount(request);
        // An account without a TOTP is treated as a failure: the extension gets the general error
        // code, not an empty code field.
        if (!account.totp) {
            throw std::runtime_error("No TOTP in account.");
        }
        const TotpStories::CurrentTotp current = TotpStories::generateTotp(*account.totp);
        Json answer = Json::object();
        answer["totp"] = json::write(current.code);
        answer["remainingSeconds"] = current.remainingSeconds;
        co_return answer;
    }
    if (k == request_kinds::getHttpBasicAuthenticatedUrl) {
        const QString url = json::readString(request, "url");
        const InternetAccountState account = requestedAccount(request);
        Json answer = Json::object();
        answer["authenticatedUrl"] = json::write(buildHttpBasicUrlString(url, account.login, account.password));
        co_return answer;
    }
    if (k == request_kinds::generateStrongPassword) {
        Json answer = Json::object();
        answer["generatedPassword"] =
            json::write(VornalisPasswordGenerator::generateRandomPassword(kGeneratedPasswordLength));
        co_return answer;
    }
    if (k == request_kinds::createAccountInVault) {
        auto handling = createAccount(std::move(request));
        co_return co_await std::move(handling);
    }
    if (k == request_kinds::updateAccountInVault) {
        auto handling = updateAccount(std::move(request));
        co_return co_await std::move(handling);
    }
    if (k == request_kinds::addUrlToAccount) {
        auto handling = addUrlToAccount(std::move(request));
        co_return co_await std::move(handling);
    }
    co_return errorAnswer("unknwown_request");
}

// The steps every request with a kind goes through before it is handled: its log line (a
// generated password leaves none) and the restart of the running automatic-lock timers.
void beforeHandling(const QString& kind)
{
    if (kind != QLatin1String(request_kinds::generateStrongPassword)) {
        addLog(QStringLiteral("handleBrowserExtensionMessages ") + kind);
    }
    // Any request with a kind counts as activity, even one that is unknown or fails later, because
    // this runs before the kind is examined.
    resetAutolockOfUnlockedVaults();
}

// A kind that is not a string is written out as JSON, so that the log line can still show it: the
// number 42 is logged as "42".
QString kindOf(const Json& kindValue)
{
    return kindValue.is_string() ? json::toQString(kindValue) : json::dumpString(kindValue);
}

} // namespace

QCoro::Task<Json> handleBrowserExtensionMessages(Json request,
                                                 std::function<void()> refreshAllVaultsInBrowserExtensions)
{
    // With nlohmann's JSON, searching a value that is not an object finds nothing, so an array or
    // a bare number is also answered with "missing_request".
    const auto kindValue = request.find("request");
    if (kindValue == request.end()) {
        co_return errorAnswer("missing_request");
    }
    const QString kind = kindOf(*kindValue);
    beforeHandling(kind);
    Json answer;
    try {
        // A kind that is not a string is passed on as an empty name, which matches no branch and
        // gives the unknown request answer. The request is copied, not moved, because `kindValue`
        // points into it.
        auto handling =
            dispatch(kindValue->is_string() ? kind : QString(), request, refreshAllVaultsInBrowserExtensions);
        answer = co_await std::move(handling);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kHandlerContext);
        answer = errorAnswer("contract_error");
    }
    co_return answer;
}

QCoro::Task<QString> handleBrowserExtensionMessagesAsText(Json request,
                                                          std::function<void()> refreshAllVaultsInBrowserExtensions)
{
    std::string tree;
    // When this returns false it has neither logged nor restarted a timer, so the ordinary path
    // below does both exactly once for each request.
    if (writeBrowserExtensionLargeAnswer(request, tree)) {
        co_return QString::fromStdString(tree);
    }
    auto handling = handleBrowserExtensionMessages(std::move(request), refreshAllVaultsInBrowserExtensions);
    const Json answer = co_await std::move(handling);
    co_return json::dumpString(answer);
}

bool writeBrowserExtensionLargeAnswer(const Json& request, std::string& answer)
{
    const auto kindValue = request.find("request");
    if (kindValue == request.end() || *kindValue != request_kinds::getVaultListContent) {
        return false;
    }
    beforeHandling(kindOf(*kindValue));
    // The caller's string may already hold text. Its length is remembered so that a failure
    // removes only what was added here: with 10 characters present and a failure at 500, the
    // string goes back to 10 before the error answer is appended.
    const std::size_t start = answer.size();
    try {
        appendVaultListContent(answer);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kHandlerContext);
        answer.resize(start);
        answer += json::dumpString(errorAnswer("contract_error")).toStdString();
    }
    // True even after a failure, since the error answer has been written; false would make the
    // caller handle the request a second time.
    return true;
}

} // namespace vornalis
