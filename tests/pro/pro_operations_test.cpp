// Changes to an organisation vault's elements and folders against the fake server: where each event
// goes (the vault's queue or the shared vault holding the element), what is pushed, and the
// refusals (locked vault, offline moves, folders that cannot be shared).
#include "business_logic/business_state/app_state/connectivity.h"
#include "pro_engine_fixture.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// A shared vault opened in the organisation vault: it shows the elements it is given, numbers new
// ones from its own counter and records what it is handed.
class RecordingSharedVault : public ProSharedVault {
public:
    RecordingSharedVault(std::int64_t id, QString name) : m_id(id), m_name(std::move(name)) {}

    std::int64_t id() const override { return m_id; }
    QString name() const override { return m_name; }
    bool isManager() const override { return manager; }
    // Works on a copy of `shown` and fills in the root folder at each call: its identifier carries
    // the shared vault's number, and its parent is the organisation vault's root. Elements added
    // to `shown` therefore appear after the next rebuildFullState().
    ProSharedVaultState buildState() const override
    {
        ProSharedVaultState state = shown;
        state.rootFolder.id = stateID(m_id, kRootFolderId);
        state.rootFolder.name = m_name;
        state.rootFolder.parentID = kRootFolderId;
        state.rootFolder.isSharedVault = true;
        return state;
    }
    QList<PasswordHistoryEntry> passwordHistory() const override { return {}; }
    // Increments before it answers: a counter at 0 gives "1" first. A test that shows an account
    // under "1" must set the counter to 1, or the next new element would take the same identifier.
    QString nextElementID() override { return QString::number(++counter); }
    // Recorded and nothing more: the event is not applied to `shown`, so an element created here
    // does not appear in the state.
    void addPendingEvent(VornalisEvent event) override { pending.append(event); }
    QCoro::Task<void> synchroniseSharedVault(std::shared_ptr<VornalisProApi>, QMap<QString, int>,
                                             std::function<QCoro::Task<void>(bool)>) override
    {
        // Counted before the failure is thrown, so a failed pass counts too. `pending` is left as
        // it is even after success; tests clear it themselves when they want to see just the next
        // events.
        ++synchronisations;
        if (failure) {
            // Because of the co_return below, this function is a coroutine: the exception is kept
            // in the task and reaches whoever awaits it, not the plain call.
            std::rethrow_exception(failure);
        }
        co_return;
    }
    ProSharedVaultRemoteData getCachableSharedVaultData() const override { return {}; }

    // An internet account shown at `parent` (inner identifiers).
    void showAccount(const QString& innerId, const QString& name, const QString& parent = kRootFolderId)
    {
        InternetAccountState account;
        account.id = stateID(m_id, innerId);
        account.name = name;
        account.login = QStringLiteral("shared-login");
        account.password = QStringLiteral("shared-pw");
        account.parentID = stateID(m_id, parent);
        shown.internetAccounts.append(account);
    }

    // The elements buildState() reports, apart from the root folder, which it fills in itself.
    ProSharedVaultState shown;
    QList<VornalisEvent> pending;
    std::exception_ptr failure; // what a synchronisation pass fails with, when set
    // The last inner identifier handed out, separate from the organisation vault's own counter.
    int counter = 0;
    int synchronisations = 0;
    bool manager = true;

private:
    std::int64_t m_id;
    QString m_name;
};

// Goes through the API directly, so the server knows the shared vault but `vault` has not opened
// it yet. The texts "data" and "key" can be arbitrary, as RecordingSharedVault decrypts nothing.
std::int64_t createdOnServer(const std::shared_ptr<ProVaultOrchestrator>& vault, const QString& name)
{
    return await(vault->proApi()->createProSharedVault(QStringLiteral("data"), QStringLiteral("key"), name)).first;
}

QStringList tagsOf(const QList<VornalisEvent>& events)
{
    QStringList tags;
    for (const VornalisEvent& event : events) {
        // The size is passed along with the pointer, so the tag need not end with a null
        // character.
        tags.append(QString::fromLatin1(event.tag().data(), qsizetype(event.tag().size())));
    }
    return tags;
}

class ProOperationsTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        connectivity().setValue(true);
        index = enrol(kEmail);
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        opened = vault(index);
    }
    void TearDown() override
    {
        // Some tests go offline and may stop there; the connection is restored before the base
        // class cleans up, and for the next test.
        connectivity().setValue(true);
        ProEngineTest::TearDown();
    }
    // A shared vault made on the server and opened in the vault.
    std::shared_ptr<RecordingSharedVault> openShared(const QString& name)
    {
        // The server gives the identifier, so this comes first; the double is then built with it
        // and added, and the rebuild makes its root folder part of the state.
        const std::int64_t id = createdOnServer(opened, name);
        auto shared = std::make_shared<RecordingSharedVault>(id, name);
        opened->addSharedVault(shared);
        opened->rebuildFullState();
        return shared;
    }
    // Dereferenced without a check, so for an unlocked vault only; tests that lock the vault fetch
    // the identifiers they need beforehand.
    const ProVaultStateUnlocked& state() const { return *opened->unlockedState(); }
    // Looks at accounts first, then folders, and returns the identifier as the state shows it.
    // Codes and payment elements are not searched, and an empty string means no match.
    QString idOf(const QString& name) const
    {
        for (const InternetAccountState& account : state().internetAccounts) {
            if (account.name == name) {
                return account.id;
            }
        }
        for (const FolderState& folder : state().folders) {
            if (folder.name == name) {
                return folder.id;
            }
        }
        return {};
    }

    std::int64_t index = 0;
    std::shared_ptr<ProVaultOrchestrator> opened;
};

TEST_F(ProOperationsTest, CreationsArePushedAndEditionsWaitForTheCallersSynchronisation)
{
    await(opened->createFolder(QStringLiteral("Work"), kRootFolderId));
    const QString work = idOf(QStringLiteral("Work"));
    await(opened->createInternetAccount({.name = QStringLiteral("Mail"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .urls = {QStringLiteral("https://mail.example")},
                                         .parentID = work}));
    await(opened->createSecureCode({.name = QStringLiteral("Door"),
                                    .code = QStringLiteral("1234"),
                                    .note = QStringLiteral("back door"),
                                    .parentID = work}));
    // The code "Door" was uploaded too, yet just "Mail" is expected: namesOf() lists the internet
    // accounts.
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Mail")});
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    const QString mail = idOf(QStringLiteral("Mail"));
    EXPECT_EQ(state().listInternetAccountsWithParentID(work).size(), 1);

    // Two editions: queued, nothing sent until the caller synchronises.
    server.clearCalls();
    await(opened->editInternetAccountName(mail, QStringLiteral("Mailbox")));
    await(opened->editInternetAccountLogin(mail, QStringLiteral("me2")));
    EXPECT_EQ(tagsOf(opened->pendingEvents()),
              (QStringList{QStringLiteral("editInternetAccountName"), QStringLiteral("editInternetAccountLogin")}));
    EXPECT_EQ(server.callCount(QStringLiteral("update-vault-data")), 0);
    // One synchronisation sends both queued editions, the name and the login.
    await(opened->launchProVaultSynchroThenRefreshState());
    const Json content = serverContent(kEmail, kPassword);
    EXPECT_EQ(namesOf(content), QStringList{QStringLiteral("Mailbox")});
    EXPECT_EQ(content.at("internetAccountList").at(0).at("login").get<std::string>(), "me2");

    // An edition the caller pushes at once; a URL added to the list.
    await(opened->addInternetAccountUrl(mail, QStringLiteral("https://webmail.example")));
    await(opened->addInternetAccountUrl(mail, QString())); // nothing
    // Two URLs: the one given at creation and the webmail one. The empty URL would have made a
    // third. No synchronisation is asked for here, unlike after the name and login editions.
    EXPECT_EQ(serverContent(kEmail, kPassword).at("internetAccountList").at(0).at("urls").size(), 2u);

    // Payment elements live in the vault itself.
    await(opened->createIban({.ibanTitle = QStringLiteral("Bank"),
                              .ibanNumber = QStringLiteral("FR76"),
                              .bic = QStringLiteral("BIC"),
                              .holderName = QStringLiteral("Me")}));
    ASSERT_EQ(state().ibans.size(), 1);
    // Not awaited: it queues the edition, and the synchronisation on the next line sends it.
    opened->editIbanTitle(state().ibans.at(0).id, QStringLiteral("Main bank"));
    await(opened->launchProVaultSynchroThenRefreshState());
    EXPECT_EQ(state().ibans.at(0).ibanTitle, QStringLiteral("Main bank"));
    // Unlike the title edition, the deletion sends itself, so the server can be checked straight
    // after it.
    await(opened->deleteIban(state().ibans.at(0).id));
    EXPECT_TRUE(serverContent(kEmail, kPassword).at("ibanList").empty());
}

// A change's outcome is the change: a push that cannot reach the server, that the server fails or
// that it refuses keeps it shown and queued, and its fate says so (with the refusal as its reason).
// Either way it reaches the server once, when the server takes it again.
TEST_F(ProOperationsTest, AChangeWhosePushFailsIsKeptAndSentOnceTheServerIsBack)
{
    // Three ways for a push to fail: no answer, an answer with status 500, and an answer that
    // refuses this device. Just the last one is a refusal by the server.
    enum class Push { unreachable, serverError, deviceDeactivated };
    // The vault enrolled in SetUp; its device identifier lets the server revoke this very device
    // and authorise it again.
    const QString deviceId = vaultList->rawVaultList().proVaultList.last().deviceId;
    int round = 0;
    for (const Push push : {Push::unreachable, Push::serverError, Push::deviceDeactivated}) {
        SCOPED_TRACE(int(push));
        resetSyncIndicator();
        // A name per round, "Mail 1" to "Mail 3", so that the count on the server at the end of a
        // round concerns that round's account alone.
        const QString name = QStringLiteral("Mail %1").arg(++round);
        if (push == Push::unreachable) {
            server.setUnreachable(true);
        } else if (push == Push::serverError) {
            // Applies to a single request, so the later synchronisation gets a normal answer
            // without anything to undo.
            server.injectOnce(QStringLiteral("update-vault-data"), 500, "{}");
        } else {
            server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::revokedByAdmin);
        }
        const ChangeFate fate = await(opened->createInternetAccount({.name = name,
                                                                     .login = QStringLiteral("me"),
                                                                     .password = QStringLiteral("pw"),
                                                                     .parentID = kRootFolderId}));
        EXPECT_FALSE(fate.isSent());
        EXPECT_EQ(fate.refusedByServer(), push == Push::deviceDeactivated);
        EXPECT_EQ(isA<RevokedByAdminException>(fate.failure()), push == Push::deviceDeactivated);
        EXPECT_FALSE(idOf(name).isEmpty()) << "shown";
        // One and not more, because the previous round ended with an empty queue.
        EXPECT_EQ(opened->pendingEvents().size(), 1);

        // Both causes are lifted whichever the round used; for the others this changes nothing.
        server.setUnreachable(false);
        server.setDeviceStatus(kEmail, deviceId, FakeOrgServer::DeviceStatus::authorized);
        await(opened->synchroniseChanges(true));
        EXPECT_TRUE(opened->pendingEvents().isEmpty());
        // Exactly one: 0 would mean that the kept change was lost, 2 that it was sent twice.
        EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(name), 1);
    }

    // A move into a shared vault whose synchronisation fails is whole on this device: the copy
    // waits in the shared vault and the source's removal in the queue, neither sent half.
    const auto shared = openShared(QStringLiteral("Team"));
    // The failure touches the shared vault's pass alone, while the fake server still answers. The
    // deletion that stays queued below is thus held back by the move itself, not by a failed
    // upload.
    shared->failure = std::make_exception_ptr(
        HttpTransportException(QStringLiteral("POST"), QUrl(QStringLiteral("https://org.example")), std::nullopt));
    await(opened->moveInternetAccount(idOf(QStringLiteral("Mail 1")), stateID(shared->id(), kRootFolderId)));
    EXPECT_EQ(tagsOf(shared->pending), QStringList{QStringLiteral("createInternetAccount")});
    EXPECT_EQ(tagsOf(opened->pendingEvents()), QStringList{QStringLiteral("deleteInternetAccount")});
    // The source is hidden here as soon as its removal is queued. The copy does not show either,
    // since the double records events without applying them.
    EXPECT_TRUE(idOf(QStringLiteral("Mail 1")).isEmpty());
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)).count(QStringLiteral("Mail 1")), 1)
        << "the source stays until the copy is sent";
    reporter->reports.clear(); // the failed pushes are reported, as they should be
}

TEST_F(ProOperationsTest, LockedAndOfflineRefusals)
{
    await(opened->createFolder(QStringLiteral("Work"), kRootFolderId));
    await(opened->createInternetAccount({.name = QStringLiteral("Mail"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .parentID = kRootFolderId}));
    const QString mail = idOf(QStringLiteral("Mail"));
    const QString work = idOf(QStringLiteral("Work"));

    // Offline: moves are refused before anything else; other changes wait in the queue.
    connectivity().setValue(false);
    // Both identifiers belong to the vault itself, so even a move that involves no shared vault
    // needs the connection.
    EXPECT_THROW(await(opened->moveInternetAccount(mail, work)), ForbiddenOperationWhenOffline);
    // The folder is already at the root: the connection is checked before asking whether the move
    // would change anything.
    EXPECT_THROW(await(opened->moveFolder(work, kRootFolderId)), ForbiddenOperationWhenOffline);
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    // Awaited without an exception: an edition made offline is accepted and stays in the queue.
    await(opened->editInternetAccountNote(mail, QStringLiteral("offline note")));
    EXPECT_EQ(opened->pendingEvents().size(), 1);
    connectivity().setValue(true);

    await(opened->lock());
    // A change on a locked vault would wait for the next unlock: every operation refuses it.
    EXPECT_THROW(await(opened->createSecureCode(
                     {.name = QStringLiteral("C"), .code = QStringLiteral("1"), .parentID = kRootFolderId})),
                 VaultLockedException);
    EXPECT_THROW(await(opened->editInternetAccountName(mail, QStringLiteral("N"))), VaultLockedException);
    // No card or IBAN has the identifier "9". The lock is what gets reported, so it is checked
    // before the element is looked up.
    EXPECT_THROW(opened->editCreditCardTitle(QStringLiteral("9"), QStringLiteral("T")), VaultLockedException);
    EXPECT_THROW(opened->editIbanTitle(QStringLiteral("9"), QStringLiteral("T")), VaultLockedException);
    EXPECT_THROW(await(opened->deleteFolder(work)), VaultLockedException);
    // The exception among these calls: on a locked vault it ends without an error, and the empty
    // queue checked at the end shows that it added nothing.
    EXPECT_NO_THROW(await(opened->addInternetAccountUrl(mail, QStringLiteral("https://x.example"))));
    connectivity().setValue(false);
    // The vault is now both locked and offline, and the offline refusal wins: a move checks the
    // connection before the lock.
    EXPECT_THROW(await(opened->moveSecureCode(mail, work)), ForbiddenOperationWhenOffline);
    // Covers the offline note as well: it had left the queue by now, and none of the calls on the
    // locked vault put anything in.
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
}

TEST_F(ProOperationsTest, ElementsOfASharedVaultGoToThatVault)
{
    await(opened->createInternetAccount({.name = QStringLiteral("Mine"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .parentID = kRootFolderId}));
    const auto shared = openShared(QStringLiteral("Team"));
    const std::int64_t sv = shared->id();
    shared->showAccount(QStringLiteral("1"), QStringLiteral("Theirs"));
    // Identifier "1" is taken by the account shown above, so the next new element gets "2".
    shared->counter = 1;
    // openShared() rebuilt the state before this account was added; without a second rebuild the
    // vault would not know it.
    opened->rebuildFullState();
    // Kept to prove that creating an element in the shared vault does not use up a number of the
    // organisation vault.
    const QString counterBefore = QString::number(opened->content()->lastElementIndex);

    // A new element in the shared vault's root: the shared vault's counter, its inner parent.
    await(opened->createSecureCode(
        {.name = QStringLiteral("Code"), .code = QStringLiteral("42"), .parentID = stateID(sv, kRootFolderId)}));
    ASSERT_EQ(shared->pending.size(), 1);
    // Gives a null pointer when the event is of another type, hence the assertion. It points into
    // `pending`, so it is read before another event is appended, which may move the list's
    // elements.
    const auto* creation = shared->pending.at(0).as<SecureCodeCreationEvent>();
    ASSERT_TRUE(creation);
    EXPECT_EQ(creation->elId, QStringLiteral("2"));
    // The parent was given as stateID(sv, kRootFolderId); the shared vault receives the bare root
    // identifier, without its own number.
    EXPECT_EQ(creation->parentID, kRootFolderId);
    EXPECT_EQ(shared->synchronisations, 1);
    EXPECT_EQ(QString::number(opened->content()->lastElementIndex), counterBefore);
    EXPECT_TRUE(opened->pendingEvents().isEmpty());

    // An edition of a shared element: its inner identifier, not synchronised.
    await(opened->editInternetAccountName(stateID(sv, QStringLiteral("1")), QStringLiteral("Renamed")));
    // Again the inner identifier, "1". The synchronisation count stays at 1, from the creation,
    // since an edition waits for its caller as in the vault itself.
    EXPECT_EQ(shared->pending.last().as<InternetAccountNameEditionEvent>()->elId, QStringLiteral("1"));
    EXPECT_EQ(shared->synchronisations, 1);

    // Into the shared vault: a copy there with a new identifier, then the source deleted here.
    shared->pending.clear();
    await(opened->moveInternetAccount(idOf(QStringLiteral("Mine")), stateID(sv, kRootFolderId)));
    ASSERT_EQ(tagsOf(shared->pending), QStringList{QStringLiteral("createInternetAccount")});
    const auto* copy = shared->pending.at(0).as<InternetAccountCreationEvent>();
    // Clearing `pending` does not reset the counter: the code took "2", so the copy takes "3".
    EXPECT_EQ(copy->elId, QStringLiteral("3"));
    EXPECT_EQ(copy->login, QStringLiteral("me"));
    EXPECT_EQ(copy->pwd, QStringLiteral("pw"));
    // With the copy synchronised, the deletion of the source was sent too, which leaves the vault
    // without accounts on the server.
    EXPECT_TRUE(namesOf(serverContent(kEmail, kPassword)).isEmpty());

    // Out of the shared vault: a copy in the vault's queue, the deletion for the shared vault.
    shared->pending.clear();
    await(opened->moveInternetAccount(stateID(sv, QStringLiteral("1")), kRootFolderId));
    // The copy is uploaded with the vault's own content, although the account had never been part
    // of it before.
    EXPECT_EQ(namesOf(serverContent(kEmail, kPassword)), QStringList{QStringLiteral("Theirs")});
    EXPECT_EQ(tagsOf(shared->pending), QStringList{QStringLiteral("deleteInternetAccount")});
    EXPECT_EQ(shared->pending.at(0).as<InternetAccountDeletionEvent>()->elId, QStringLiteral("1"));

    // An identifier naming no opened shared vault fails before anything is queued.
    EXPECT_THROW(await(opened->createFolder(QStringLiteral("X"), stateID(99, kRootFolderId))), std::logic_error);
}

TEST_F(ProOperationsTest, DeletingAFolderEmptiesItFromTheBottomUp)
{
    await(opened->createFolder(QStringLiteral("Top"), kRootFolderId));
    const QString top = idOf(QStringLiteral("Top"));
    await(opened->createFolder(QStringLiteral("Sub"), top));
    const QString sub = idOf(QStringLiteral("Sub"));
    await(opened->createInternetAccount({.name = QStringLiteral("Deep"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .parentID = sub}));
    await(opened->createSecureCode({.name = QStringLiteral("Code"), .code = QStringLiteral("1"), .parentID = top}));
    const QString deep = idOf(QStringLiteral("Deep"));

    // The server away keeps the deletions queued, in their order.
    server.clearCalls();
    // Keeps the deletions in the queue, where their order can be read; a reachable server would
    // have emptied it at once.
    server.setUnreachable(true);
    EXPECT_FALSE(await(opened->deleteFolder(top)).isSent());
    server.setUnreachable(false);
    QStringList order;
    for (const VornalisEvent& event : opened->pendingEvents()) {
        event.visit([&](const auto& e) {
            // The lambda is compiled for each event type, and the check leaves out those without
            // an `elId`, which would not compile otherwise.
            if constexpr (requires { e.elId; }) {
                order.append(QString::fromLatin1(event.tag().data(), qsizetype(event.tag().size())) + QLatin1Char(' ')
                             + e.elId);
            }
        });
    }
    // The code of Top, then Sub's content, Sub, and Top last.
    const QString code = opened->content()->secureCodeList.at(0).id;
    // A folder goes after everything it holds, so at no point in the queue does an element refer
    // to a parent already deleted.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("deleteSecureCode ") + code, QStringLiteral("deleteInternetAccount ") + deep,
                           QStringLiteral("deleteFolder ") + sub, QStringLiteral("deleteFolder ") + top}));
    EXPECT_EQ(server.callCount(QStringLiteral("update-vault-data")), 0);
    // The four deletions kept while the server was away go up together.
    await(opened->launchProVaultSynchroThenRefreshState());
    const Json content = serverContent(kEmail, kPassword);
    EXPECT_TRUE(content.at("folderList").empty());
    EXPECT_TRUE(content.at("internetAccountList").empty());
    EXPECT_TRUE(content.at("secureCodeList").empty());
}

TEST_F(ProOperationsTest, FoldersMoveIntoASharedVaultWithTheirContent)
{
    const auto shared = openShared(QStringLiteral("Team"));
    const std::int64_t sv = shared->id();
    await(opened->createFolder(QStringLiteral("Work"), kRootFolderId));
    const QString work = idOf(QStringLiteral("Work"));
    // Made before the account, yet its event comes after the account's below: the copy takes a
    // folder's elements first and its sub-folders next, whatever the order of creation.
    await(opened->createFolder(QStringLiteral("Inner"), work));
    await(opened->createInternetAccount({.name = QStringLiteral("Mail"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .parentID = work}));

    await(opened->moveFolder(work, stateID(sv, kRootFolderId)));
    // The shared vault got the folder, then its account and sub-folder under the new folder.
    EXPECT_EQ(tagsOf(shared->pending),
              (QStringList{QStringLiteral("createFolder"), QStringLiteral("createInternetAccount"),
                           QStringLiteral("createFolder")}));
    // The double counts from 0, so the new folder is "1", the account "2" and the sub-folder "3".
    // The last two must name "1" as parent, since the old identifier of Work means nothing in the
    // shared vault.
    const QString newFolder = shared->pending.at(0).as<FolderCreationEvent>()->elId;
    EXPECT_EQ(shared->pending.at(1).as<InternetAccountCreationEvent>()->parentID, newFolder);
    EXPECT_EQ(shared->pending.at(2).as<FolderCreationEvent>()->parentID, newFolder);
    // Three events, one pass: the whole tree is queued before the shared vault is synchronised.
    EXPECT_EQ(shared->synchronisations, 1);
    // The vault itself lost the folder and what it held.
    const Json content = serverContent(kEmail, kPassword);
    EXPECT_TRUE(content.at("folderList").empty());
    EXPECT_TRUE(content.at("internetAccountList").empty());
}

TEST_F(ProOperationsTest, SharingAFolderAndPlacingSharedVaults)
{
    // Not built here: an organisation shared vault made by the shared-vault services.
    class CreatingServices : public NoProSharedVaultServices {
    public:
        // Both parameters are taken by value: they live in the coroutine and remain usable after
        // the wait for the server.
        QCoro::Task<std::int64_t> createSharedFolder(std::shared_ptr<ProVaultOrchestrator> vault, QString name) override
        {
            auto creating = vault->proApi()->createProSharedVault(QStringLiteral("data"), QStringLiteral("key"), name);
            const std::int64_t id = (co_await std::move(creating)).first;
            created = std::make_shared<RecordingSharedVault>(id, name);
            // Added before the identifier is returned, so that the caller can reach the new shared
            // vault through it.
            vault->addSharedVault(created);
            co_return id;
        }
        // Null until createSharedFolder() has run; kept so that the test can read what the new
        // shared vault was handed.
        std::shared_ptr<RecordingSharedVault> created;
    };
    auto services = std::make_shared<CreatingServices>();
    // Installed before the folder is shared, as makeFolderShared() gets its new shared vault from
    // these services.
    installProSharedVaultServices(services);

    await(opened->createFolder(QStringLiteral("Parent"), kRootFolderId));
    const QString parent = idOf(QStringLiteral("Parent"));
    await(opened->createFolder(QStringLiteral("Shared me"), parent));
    const QString folder = idOf(QStringLiteral("Shared me"));
    await(opened->createFolder(QStringLiteral("Sub"), folder));
    const QString sub = idOf(QStringLiteral("Sub"));
    // Two accounts in the same sub-folder, to check that their copies get different identifiers.
    for (const char* name : {"One", "Two"}) {
        await(opened->createInternetAccount({.name = QString::fromLatin1(name),
                                             .login = QStringLiteral("me"),
                                             .password = QStringLiteral("pw"),
                                             .parentID = sub}));
    }

    await(opened->makeFolderShared(folder, QStringLiteral("Shared me"), parent));
    const auto& created = services->created;
    ASSERT_TRUE(created);
    const std::int64_t sv = created->id();
    // No creation for "Shared me" itself: the root of the shared vault takes its place. The first
    // folder created is therefore Sub, directly at that root.
    ASSERT_EQ(tagsOf(created->pending),
              (QStringList{QStringLiteral("createFolder"), QStringLiteral("createInternetAccount"),
                           QStringLiteral("createInternetAccount")}));
    EXPECT_EQ(created->pending.at(0).as<FolderCreationEvent>()->parentID, kRootFolderId);
    const QString copiedSub = created->pending.at(0).as<FolderCreationEvent>()->elId;
    EXPECT_EQ(created->pending.at(1).as<InternetAccountCreationEvent>()->parentID, copiedSub);
    EXPECT_NE(created->pending.at(1).as<InternetAccountCreationEvent>()->elId,
              created->pending.at(2).as<InternetAccountCreationEvent>()->elId);
    EXPECT_EQ(created->synchronisations, 1);
    // The folder is gone from the vault, and the shared vault is shown where it was.
    const Json content = serverContent(kEmail, kPassword);
    // Three folders were made; "Shared me" and Sub left with the sharing, and Parent remains.
    EXPECT_EQ(content.at("folderList").size(), 1u);
    EXPECT_TRUE(content.at("internetAccountList").empty());
    // The map goes from the shared vault's number, written as text, to the identifier of the
    // folder that shows it.
    EXPECT_EQ(content.at("sharedVaultParentMap").at(QString::number(sv).toStdString()).get<std::string>(),
              parent.toStdString());

    // A folder with a shared vault placed below it cannot be shared; nor can one inside a shared vault.
    EXPECT_THROW(await(opened->makeFolderShared(parent, QStringLiteral("Parent"), kRootFolderId)),
                 CannotShareAFolderAlreadyContainingASharedFolder);
    EXPECT_THROW(
        await(opened->makeFolderShared(stateID(sv, copiedSub), QStringLiteral("Sub"), stateID(sv, kRootFolderId))),
        std::runtime_error);
    // A shared vault is never placed inside another one; placing it works offline.
    EXPECT_THROW(await(opened->moveSharedVaultIntoFolder(stateID(sv, kRootFolderId), stateID(sv, copiedSub))),
                 MoveSharedVaultInsideSharedVaultException);
    connectivity().setValue(false);
    await(opened->queueMoveSharedVaultIntoFolder(stateID(sv, kRootFolderId), kRootFolderId));
    // A single event: the refused sharings and the refused placement above left nothing in the
    // queue.
    EXPECT_EQ(tagsOf(opened->pendingEvents()), QStringList{QStringLiteral("moveSharedVaultIntoFolder")});
}

TEST_F(ProOperationsTest, RenamingTheRootOfASharedVaultRenamesTheSharedVault)
{
    class RenamingServices : public NoProSharedVaultServices {
    public:
        // Notes the call and changes neither the server nor the double, so the test sees just
        // where the rename was sent.
        QCoro::Task<void> renameSharedVault(std::shared_ptr<ProVaultOrchestrator>, std::int64_t id,
                                            QString name) override
        {
            renamed.append(QString::number(id) + QLatin1Char(':') + name);
            co_return;
        }
        QStringList renamed;
    };
    auto services = std::make_shared<RenamingServices>();
    installProSharedVaultServices(services);
    const auto shared = openShared(QStringLiteral("Team"));
    const std::int64_t sv = shared->id();

    // The root's identifier is recognised and the rename goes to the services; no folder edition
    // is queued for it.
    await(opened->editFolderName(stateID(sv, kRootFolderId), QStringLiteral("Crew")));
    EXPECT_EQ(services->renamed, QStringList{QString::number(sv) + QStringLiteral(":Crew")});
    EXPECT_TRUE(shared->pending.isEmpty());
    // The double shows no folder "3": the shared vault's number in the identifier is enough to
    // choose where the event goes.
    await(opened->editFolderName(stateID(sv, QStringLiteral("3")), QStringLiteral("Sub")));
    ASSERT_EQ(tagsOf(shared->pending), QStringList{QStringLiteral("editFolder")});
    EXPECT_EQ(shared->pending.at(0).as<FolderEditionEvent>()->elId, QStringLiteral("3"));
    // From the second rename alone. A folder's new name is synchronised at once, unlike an
    // account's.
    EXPECT_EQ(shared->synchronisations, 1);
}

} // namespace
} // namespace vornalis::test
