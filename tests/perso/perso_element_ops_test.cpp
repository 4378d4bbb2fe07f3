// Element operations: the exact events each one writes, where it writes them, whether it
// synchronises, and the state folded afterwards.
#include "business_logic/external_models/model_errors.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_to_ui_model/credential_tree_queries.h"
#include "perso/perso_element_ops_fixture.h"

namespace vornalis::test {
namespace {

// Gives the first element with the identifier, or null. The pointer goes into the list it was
// given, so with a state fetched on the spot, use it within the expression that fetched the state.
template <typename T>
const T* opsFind(const QList<T>& list, const QString& id)
{
    for (const T& element : list) {
        if (element.id == id) {
            return &element;
        }
    }
    return nullptr;
}

// One operation with what it must leave behind. The rows run on the same vault one after the
// other, so a row may build on the elements and values left by those before it.
struct OpsRow {
    QString name;
    // Called by the loop, not when the table is built: what its lambda reads, such as the current
    // state, is read at its turn.
    AnyOperation run;
    // Compared without dates, with the whole tail of the personal log: an extra event fails the
    // row as a missing one does.
    std::vector<VornalisEvent> expected;
    // Whether the operation itself sends its events, seen from the queue being empty once it ends.
    bool synchronised;
    std::function<void(const PersoVaultStateUnlocked&)> check;
};

const DateTime kOpsExpiry = DateTime::fromParts(2030, 4, 30);

// A password edit leaves its event queued; this one also sends it and returns its fate. The
// arguments are taken by value because the coroutine can go on after a wait, when the caller's own
// may be gone.
QCoro::Task<ChangeFate> editPasswordAndSend(std::shared_ptr<PersoVaultOrchestrator> vault, QString id, QString password)
{
    co_await vault->editInternetAccountPassword(id, password);
    co_return co_await vault->synchroniseChangesOf(id);
}

} // namespace

// Seeds six elements, then runs the table: creations, field edits, deletions. The order matters,
// since identifiers count up with each creation and the deletions come last, after the edits that
// need the elements.
TEST_F(ElementOpsTest, EveryPersonalOperationWritesItsEventsAndFoldsThem)
{
    // Seed: a folder holding a secure code, an account, a connector account, an IBAN and a card.
    await(vault->createFolder("Home", kRootFolderId));
    // Identifiers follow the order of the calls: the folder took pid(0), this code takes pid(1),
    // the account pid(2), the connector account pid(3), the IBAN pid(4) and the card pid(5). The
    // rows name them so and create from pid(6) on; another seed would shift them.
    await(vault->createSecureCode({.name = "Door", .code = "1111", .parentID = pid(0)}));
    await(vault->createInternetAccount({.name = "Mail",
                                        .login = "me",
                                        .password = "pw",
                                        .urls = {"https://mail.example"},
                                        .parentID = kRootFolderId}));
    // The address is that of the fake partner, which the deletion row near the end will call.
    await(vault->createConnectorAccount({.name = "Shop", .login = "user-1", .password = "pw-1", .url = partnerUrl()}));
    await(vault->createIban({.ibanTitle = "Bank", .ibanNumber = "FR76", .bic = "BICX", .holderName = "Ann"}));
    await(vault->createCreditCard({.cardTitle = "Card",
                                   .cardNumber = "4111",
                                   .nameOnCard = "ANN",
                                   .expiryDate = kOpsExpiry,
                                   .cvv = std::nullopt,
                                   .postalCode = "75001"}));
    ASSERT_EQ(state()->folders.size(), 1);
    const TotpUrlDescriptor totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    JsonObjectList data{JsonObject(json::parse(QByteArray(R"({"key":"mail","value":"a@b.c"})")))};

    const std::vector<OpsRow> rows = {
        {"createSecureCode",
         [&] { return vault->createSecureCode({.name = "Pin", .code = "1234", .note = "n", .parentID = pid(0)}); },
         {SecureCodeCreationEvent{.elId = pid(6), .name = "Pin", .code = "1234", .parentID = pid(0), .note = "n"}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.secureCodes, pid(6))->parentID, pid(0)); }},
        {"createInternetAccount",
         [&] {
             // Each field has a value of its own, so that two swapped on the way to the event
             // would show.
             return vault->createInternetAccount({.name = "Bank",
                                                  .login = "ann",
                                                  .password = "pw2",
                                                  .urls = {"https://b.example"},
                                                  .note = "x",
                                                  .totp = totp,
                                                  .parentID = pid(0)});
         },
         {InternetAccountCreationEvent{.elId = pid(7),
                                       .name = "Bank",
                                       .urls = {"https://b.example"},
                                       .login = "ann",
                                       .pwd = "pw2",
                                       .note = "x",
                                       .totp = totp,
                                       .parentID = pid(0)}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.internetAccounts, pid(7))->totp, totp); }},
        {"createConnectorAccount always at the top level",
         [&] {
             // The request names no parent, yet the event carries the top-level folder, unlike the
             // other accounts, whose parent is given.
             return vault->createConnectorAccount(
                 {.name = "Shop 2", .login = "u2", .password = "p2", .url = partnerUrl(), .accountData = data});
         },
         {ConnectorAccountCreationEvent{.elId = pid(8),
                                        .name = "Shop 2",
                                        .url = partnerUrl(),
                                        .login = "u2",
                                        .pwd = "p2",
                                        .parentID = kRootFolderId,
                                        .accountData = data}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.connectorAccounts, pid(8))->accountData, data); }},
        {"createFolder",
         [&] { return vault->createFolder("Sub", pid(0)); },
         {FolderCreationEvent{.elId = pid(9), .name = "Sub", .parentID = pid(0)}},
         true,
         [&](const auto& s) { EXPECT_EQ(s.listFoldersWithParentID(pid(0)).size(), 1); }},
        {"createIban",
         [&] {
             return vault->createIban(
                 {.ibanTitle = "Savings", .ibanNumber = "FR00", .bic = "BIC", .holderName = "Bob"});
         },
         {IbanCreationEvent{
             .elId = pid(10), .ibanTitle = "Savings", .ibanNumber = "FR00", .bic = "BIC", .holderName = "Bob"}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.ibans, pid(10))->holderName, "Bob"); }},
        {"createCreditCard keeps the digits of the number",
         [&] {
             // Spaces and hyphens go: "4111 1111-1111 1111" becomes the sixteen digits
             // "4111111111111111" before the event is made. Editing the number later does not do
             // this: that row keeps "4111 2222" with its space.
             return vault->createCreditCard({.cardTitle = "Visa",
                                             .cardNumber = "4111 1111-1111 1111",
                                             .nameOnCard = "ANN",
                                             .expiryDate = kOpsExpiry,
                                             .cvv = "123",
                                             .postalCode = "75001"});
         },
         {CreditCardCreationEvent{.elId = pid(11),
                                  .cardTitle = "Visa",
                                  .cardNumber = "4111111111111111",
                                  .nameOnCard = "ANN",
                                  .expiryDate = kOpsExpiry,
                                  .postalCode = "75001",
                                  .cvv = "123"}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.creditCards, pid(11))->cardNumber, "4111111111111111"); }},

        {"editSecureCodeName",
         [&] { return vault->editSecureCodeName(pid(1), "Front"); },
         {SecureCodeNameEditionEvent{.elId = pid(1), .name = "Front"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.secureCodes, pid(1))->name, "Front"); }},
        {"editSecureCodeCode",
         [&] { return vault->editSecureCodeCode(pid(1), "2222"); },
         {SecureCodeCodeEditionEvent{.elId = pid(1), .code = "2222"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.secureCodes, pid(1))->code, "2222"); }},
        {"editSecureCodeNote",
         [&] { return vault->editSecureCodeNote(pid(1), "kept"); },
         {SecureCodeNoteEditionEvent{.elId = pid(1), .note = "kept"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.secureCodes, pid(1))->note, "kept"); }},
        {"editInternetAccountName",
         [&] { return vault->editInternetAccountName(pid(2), "Mailbox"); },
         {InternetAccountNameEditionEvent{.elId = pid(2), .name = "Mailbox"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.internetAccounts, pid(2))->name, "Mailbox"); }},
        {"editInternetAccountNote",
         [&] { return vault->editInternetAccountNote(pid(2), std::nullopt); },
         {InternetAccountNoteEditionEvent{.elId = pid(2), .note = std::nullopt}},
         false,
         [&](const auto& s) { EXPECT_FALSE(opsFind(s.internetAccounts, pid(2))->note); }},
        {"editInternetAccountTotp sets it",
         [&] { return vault->editInternetAccountTotp(pid(2), totp); },
         {InternetAccountTotpEditionEvent{.elId = pid(2), .totp = totp}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.internetAccounts, pid(2))->totp, totp); }},
        {"editInternetAccountTotp absent removes it",
         [&] { return vault->editInternetAccountTotp(pid(2), std::nullopt); },
         {InternetAccountTotpEditionEvent{.elId = pid(2), .totp = std::nullopt}},
         false,
         [&](const auto& s) { EXPECT_FALSE(opsFind(s.internetAccounts, pid(2))->totp); }},
        {"editInternetAccountLogin",
         [&] { return vault->editInternetAccountLogin(pid(2), "me2"); },
         {InternetAccountLoginEditionEvent{.elId = pid(2), .login = "me2"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.internetAccounts, pid(2))->login, "me2"); }},
        {"editInternetAccountPassword with synchronisation",
         [&] { return editPasswordAndSend(vault, pid(2), "pw3"); },
         {InternetAccountPasswordEditionEvent{.elId = pid(2), .pwd = "pw3"}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.internetAccounts, pid(2))->password, "pw3"); }},
        {"editInternetAccountUrls drops the bare scheme",
         [&] {
             return vault->editInternetAccountUrls(pid(2), {"https://", "https://m.example", "https://"});
         },
         {InternetAccountUrlsEditionEvent{.elId = pid(2), .urls = {"https://m.example"}}},
         false,
         [&](const auto& s) {
             // The next row starts from this single address: adding it again gives a list of two,
             // as an addition does not look for duplicates. Its event carries the full list, not
             // the added address alone.
             EXPECT_EQ(opsFind(s.internetAccounts, pid(2))->urls, QStringList{"https://m.example"});
         }},
        {"addInternetAccountUrl adds a present address again and synchronises",
         [&] { return vault->addInternetAccountUrl(pid(2), "https://m.example"); },
         {InternetAccountUrlsEditionEvent{.elId = pid(2), .urls = {"https://m.example", "https://m.example"}}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.internetAccounts, pid(2))->urls.size(), 2); }},
        {"editConnectorAccountName",
         [&] { return vault->editConnectorAccountName(pid(3), "Store"); },
         {ConnectorAccountNameEditionEvent{.elId = pid(3), .name = "Store"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.connectorAccounts, pid(3))->name, "Store"); }},
        {"editConnectorAccountNote",
         [&] { return vault->editConnectorAccountNote(pid(3), "n"); },
         {ConnectorAccountNoteEditionEvent{.elId = pid(3), .note = "n"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.connectorAccounts, pid(3))->note, "n"); }},
        {"editConnectorAccountData",
         [&] { return vault->editConnectorAccountData(pid(3), data); },
         {ConnectorAccountDataEditionEvent{.elId = pid(3), .accountData = data}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.connectorAccounts, pid(3))->accountData, data); }},
        {"editIbanTitle",
         [&] { return vault->editIbanTitle(pid(4), "Main"); },
         {IbanTitleEditionEvent{.elId = pid(4), .ibanTitle = "Main"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.ibans, pid(4))->ibanTitle, "Main"); }},
        {"editIbanNumber",
         [&] { return vault->editIbanNumber(pid(4), "FR76 1"); },
         {IbanNumberEditionEvent{.elId = pid(4), .ibanNumber = "FR76 1"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.ibans, pid(4))->ibanNumber, "FR76 1"); }},
        {"editIbanHolderName",
         [&] { return vault->editIbanHolderName(pid(4), "Bea"); },
         {IbanHolderNameEditionEvent{.elId = pid(4), .holderName = "Bea"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.ibans, pid(4))->holderName, "Bea"); }},
        {"editIbanBic",
         [&] { return vault->editIbanBic(pid(4), "BICY"); },
         {IbanBicEditionEvent{.elId = pid(4), .bic = "BICY"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.ibans, pid(4))->bic, "BICY"); }},
        {"editCreditCardTitle",
         [&] { return vault->editCreditCardTitle(pid(5), "Gold"); },
         {CreditCardTitleEditionEvent{.elId = pid(5), .cardTitle = "Gold"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.creditCards, pid(5))->cardTitle, "Gold"); }},
        {"editCreditCardNumber keeps the number as typed",
         [&] { return vault->editCreditCardNumber(pid(5), "4111 2222"); },
         {CreditCardNumberEditionEvent{.elId = pid(5), .cardNumber = "4111 2222"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.creditCards, pid(5))->cardNumber, "4111 2222"); }},
        {"editCreditCardNameOnCard",
         [&] { return vault->editCreditCardNameOnCard(pid(5), "BEA"); },
         {CreditCardNameOnCardEditionEvent{.elId = pid(5), .nameOnCard = "BEA"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.creditCards, pid(5))->nameOnCard, "BEA"); }},
        {"editCreditCardExpiryDate",
         [&] { return vault->editCreditCardExpiryDate(pid(5), DateTime::fromParts(2031, 1, 31)); },
         {CreditCardExpiryDateEditionEvent{.elId = pid(5), .expiryDate = DateTime::fromParts(2031, 1, 31)}},
         false,
         [&](const auto& s) {
             EXPECT_EQ(opsFind(s.creditCards, pid(5))->expiryDate, DateTime::fromParts(2031, 1, 31));
         }},
        {"editCreditCardCVV",
         [&] { return vault->editCreditCardCVV(pid(5), "999"); },
         {CreditCardCvvEditionEvent{.elId = pid(5), .cvv = "999"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.creditCards, pid(5))->cvv, "999"); }},
        {"editCreditCardPostalCode",
         [&] { return vault->editCreditCardPostalCode(pid(5), "69001"); },
         {CreditCardPostalCodeEditionEvent{.elId = pid(5), .postalCode = "69001"}},
         false,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.creditCards, pid(5))->postalCode, "69001"); }},
        {"editFolderName",
         [&] { return vault->editFolderName(pid(0), "House"); },
         {FolderEditionEvent{.elId = pid(0), .name = "House"}},
         true,
         [&](const auto& s) { EXPECT_EQ(opsFind(s.folders, pid(0))->name, "House"); }},
        {"deleteSecureCode",
         [&] { return vault->deleteSecureCode(pid(1)); },
         {SecureCodeDeletionEvent{.elId = pid(1)}},
         true,
         [&](const auto& s) { EXPECT_FALSE(opsFind(s.secureCodes, pid(1))); }},
        {"deleteInternetAccount without synchronisation",
         [&] { return vault->queueDeleteInternetAccount(pid(2)); },
         {InternetAccountDeletionEvent{.elId = pid(2)}},
         false,
         [&](const auto& s) { EXPECT_FALSE(opsFind(s.internetAccounts, pid(2))); }},
        {"deleteConnectorAccount, after the partner",
         [&] { return vault->deleteConnectorAccount(*opsFind(state()->connectorAccounts, pid(3))); },
         {ConnectorAccountDeletionEvent{.elId = pid(3)}},
         true,
         [&](const auto& s) {
             // The partner must have been asked once over the whole table, at its own address
             // followed by the deletion path: no earlier row contacts it, neither the creations
             // nor the edits of connector accounts.
             EXPECT_FALSE(opsFind(s.connectorAccounts, pid(3)));
             EXPECT_EQ(partnerRequests, QStringList{"/partner/delete-account-and-data"});
         }},
        {"deleteIban",
         [&] { return vault->deleteIban(pid(4)); },
         {IbanDeletionEvent{.elId = pid(4)}},
         true,
         [&](const auto& s) { EXPECT_FALSE(opsFind(s.ibans, pid(4))); }},
        {"deleteCreditCard",
         [&] { return vault->deleteCreditCard(pid(5)); },
         {CreditCardDeletionEvent{.elId = pid(5)}},
         true,
         [&](const auto& s) { EXPECT_FALSE(opsFind(s.creditCards, pid(5))); }},
    };

    for (const OpsRow& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // The log read here includes events still in the queue, so that edits not yet sent can be
        // compared as well.
        const std::size_t before = vault->allVaultEvents().size();
        await(row.run());
        EXPECT_EQ(undatedPersonalSince(before), undated(row.expected));
        // Checked before the save below. Edits pile up in the queue until a row that synchronises:
        // the password row sends the edits of the rows above it along with its own, and must find
        // nothing left.
        EXPECT_EQ(vault->content()->eventQueue.isEmpty(), row.synchronised);
        if (!row.synchronised) {
            // An edit left unsynchronised shows once saved, as its form saves it.
            await(vault->saveChanges());
        }
        row.check(*state());
    }
    // The edits left unsynchronised went out with the later synchronisations.
    sync(vault);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
}

// Locks and reopens between creations: the counter must come back with the vault, or the next
// element would take an identifier already in use.
TEST_F(ElementOpsTest, IdentifiersCountPerDeviceAndGoOnAfterReopening)
{
    await(vault->createFolder("A", kRootFolderId));
    await(vault->createFolder("B", kRootFolderId));
    // This is the index of the last element, not a count: two folders have 0 and 1.
    EXPECT_EQ(vault->content()->metadata.lastElementIndex, 1);
    vault->lock();
    await(vault->authWithoutPassword());
    await(vault->createSecureCode({.name = "C", .code = "1", .parentID = kRootFolderId}));
    QStringList ids;
    for (const auto& folder : state()->folders) {
        ids.append(folder.id);
    }
    ids.append(state()->secureCodes.at(0).id);
    // The folders keep 0 and 1, and the code made after reopening goes on with 2.
    EXPECT_EQ(ids, QStringList({pid(0), pid(1), pid(2)}));
}

// Relies on a task running as soon as it is called, up to its first wait. An operation that waited
// before queueing its event would let a later one pass before it.
TEST_F(ElementOpsTest, OperationsStartedTogetherQueueInCallOrderBeforeTheirFirstWait)
{
    // The queue may already hold events of the vault's creation, so positions below count from its
    // present length.
    const qsizetype queued = vault->content()->eventQueue.size();
    auto first = vault->createSecureCode({.name = "one", .code = "1", .parentID = kRootFolderId});
    auto second = vault->createFolder("two", kRootFolderId);
    // Edits the element of the first call, which has not been awaited: this works because that
    // call has already taken pid(0) and queued its creation.
    auto third = vault->editSecureCodeName(pid(0), "uno");
    // Nothing awaited yet: all three are queued, in call order.
    const QList<VornalisEvent>& queue = vault->content()->eventQueue;
    ASSERT_EQ(queue.size(), queued + 3);
    EXPECT_EQ(undated(queue.at(queued)),
              undated(SecureCodeCreationEvent{.elId = pid(0), .name = "one", .code = "1", .parentID = kRootFolderId}));
    EXPECT_EQ(queue.at(queued + 1).as<FolderCreationEvent>()->elId, pid(1));
    EXPECT_TRUE(queue.at(queued + 2).is<SecureCodeNameEditionEvent>());
    await(std::move(first));
    // Once the first one ends, the three show.
    ASSERT_EQ(state()->secureCodes.size(), 1);
    // Already the edited name, though the edit's own task has not been awaited yet.
    EXPECT_EQ(state()->secureCodes.at(0).name, "uno");
    // Tasks that may still be running are awaited before the test ends, so that they do not
    // outlive the vault they work on.
    await(std::move(second));
    await(std::move(third));
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
}

// The listed operations must refuse before they take an identifier or write, and the vault must
// stay locked.
TEST_F(ElementOpsTest, NothingHappensOnALockedVault)
{
    await(vault->createFolder("A", kRootFolderId));
    vault->lock();
    // Kept as lambdas so that each call is made inside the check that expects its exception.
    const std::vector<AnyOperation> operations = {
        [&] { return vault->createSecureCode({.name = "c", .code = "1", .parentID = kRootFolderId}); },
        [&] { return vault->createIban({.ibanTitle = "t", .ibanNumber = "n", .bic = "b", .holderName = "h"}); },
        [&] { return vault->editSecureCodeName(pid(0), "x"); },
        [&] { return vault->editCreditCardCVV(pid(0), std::nullopt); },
        [&] { return vault->editFolderName(pid(0), "x"); },
        [&] { return vault->deleteSecureCode(pid(0)); },
        [&] { return vault->deleteIban(pid(0)); },
        [&] { return vault->moveSharedVaultIntoFolder(pid(0), kRootFolderId); },
        [&] { return vault->moveSecureCode(pid(0), kRootFolderId); },
        [&] { return vault->moveFolder(pid(0), kRootFolderId); },
        [&] { return vault->deleteFolder(pid(0)); },
        [&] { return vault->makeFolderShared(pid(0), "S", "me", kRootFolderId); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(await(operations[i]()), VaultLockedException);
    }
    // The URL addition alone gives up quietly.
    EXPECT_NO_THROW(await(vault->addInternetAccountUrl(pid(0), "https://x.example")));
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(vault->hasContent());
    await(vault->authWithoutPassword());
    // Still the folder's index: the refused creations took no identifier, so the next element will
    // get index 1.
    EXPECT_EQ(vault->content()->metadata.lastElementIndex, 0);
}

TEST_F(ElementOpsTest, AddingAnEmptyUrlWritesNothing)
{
    await(vault->createInternetAccount({.name = "a", .login = "l", .password = "p", .parentID = kRootFolderId}));
    const std::size_t before = vault->allVaultEvents().size();
    await(vault->addInternetAccountUrl(pid(0), QString()));
    EXPECT_EQ(vault->allVaultEvents().size(), before);
    // No element has this identifier here. On a locked vault the same operation returns without an
    // exception; on an open one it reports the unknown account.
    EXPECT_THROW(await(vault->addInternetAccountUrl("9_9", "https://x.example")), ModelStateError);
}

TEST_F(ElementOpsTest, ACreationWhileTheServerIsDownSucceedsAndIsKeptInTheFile)
{
    // Sends what the vault's creation may have queued, so that the queue later holds the new
    // element alone.
    sync(vault);
    // Nothing answers, or something other than the server answers in its place (a network's
    // sign-in page): neither tells the user anything about the change, which is written.
    const struct {
        const char* name;
        std::function<void()> apply;
    } failures[] = {
        {"the server out of reach", [this] { serverDown(); }},
        {"a page in place of the server's answer",
         [this] { server->injectOnce(QStringLiteral("get-perso-vault-events"), 200, "<html>Sign in first</html>"); }},
    };
    // Counts the codes over both cases, as they share one vault: the first case makes pid(0), the
    // second pid(1).
    qsizetype made = 0;
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        synchronizationState().setValue(SyncState::success);
        reporter->reports.clear();
        failure.apply();
        // The creation is done once it is in the file: its fate says it waits for the server,
        // with no reason for the user to read.
        const ChangeFate fate =
            await(vault->createSecureCode({.name = "offline", .code = "1", .parentID = kRootFolderId}));
        ++made;
        // Three separate facts: the change is not on the server, the server has not turned it
        // down, and it is in the file and not in memory alone.
        EXPECT_FALSE(fate.isSent());
        EXPECT_FALSE(fate.refusedByServer());
        EXPECT_FALSE(fate.onlyInMemory());
        ASSERT_EQ(state()->secureCodes.size(), made);
        EXPECT_EQ(state()->secureCodes.last().id, pid(int(made) - 1));
        // The vault file holds the queued creation: reopened, the vault still shows it and sends it.
        vault->lock();
        await(vault->authWithoutPassword());
        // One event, as the previous case sent its own before it ended. Creating the element took
        // one event, and the attempt to send it has neither removed nor doubled it.
        ASSERT_EQ(vault->content()->eventQueue.size(), 1);
        EXPECT_EQ(state()->secureCodes.size(), made);
        serverUp();
        sync(vault);
        EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    }
    // A second attempt creates a second element.
    await(vault->createSecureCode({.name = "offline", .code = "1", .parentID = kRootFolderId}));
    // Same name and same code as before, yet a new element: creations are not matched by their
    // content.
    EXPECT_EQ(state()->secureCodes.size(), made + 1);
}

// The deletion asks the partner first and writes its event after a confirmation; with another
// answer it must leave the log and the account as they were.
TEST_F(ElementOpsTest, APartnerThatDoesNotConfirmKeepsTheConnectorAccount)
{
    await(vault->createConnectorAccount({.name = "Shop", .login = "u", .password = "p", .url = partnerUrl()}));
    const ConnectorAccountState account = state()->connectorAccounts.at(0);
    const std::size_t before = vault->allVaultEvents().size();
    // Lower case as in the exception's text; the partner answers in upper case, so "PENDING" on
    // the wire gives "DeletionStatus.pending".
    for (const QByteArray& answer : {QByteArray("pending"), QByteArray("denied")}) {
        partnerAnswer = answer.toUpper();
        // Written out instead of a plain expectation of an exception because the text is checked
        // too. Another type of exception goes through and fails the test.
        try {
            await(vault->deleteConnectorAccount(account));
            ADD_FAILURE() << "the deletion went through";
        } catch (const CannotDeleteConnectorAccountException& e) {
            EXPECT_EQ(e.toString(),
                      "CannotDeleteConnectorAccountException DeletionStatus." + QString::fromUtf8(answer));
        }
    }
    EXPECT_EQ(vault->allVaultEvents().size(), before);
    EXPECT_EQ(state()->connectorAccounts.size(), 1);
}

// Follows a shared vault from creations to edits, a rename, a deletion and its move into a folder.
// The state shows its elements under combined identifiers, while its own log holds the inner ones.
TEST_F(ElementOpsTest, SharedElementsAreWrittenToTheirSharedVault)
{
    auto team = shared->add(*vault, "Team", true);
    const QString sv = shared->idOf(team); // pid(0)
    sync(vault);
    // Personal counter and log length before the shared work: a shared element takes its
    // identifier from its own vault and must leave both as they are.
    const std::int64_t personalCounter = vault->content()->metadata.lastElementIndex;
    const std::size_t personalBefore = vault->allVaultEvents().size();

    // A creation: the shared vault's identifier and inner parent, that shared vault synchronised.
    await(vault->createSecureCode({.name = "Wifi", .code = "pw", .parentID = sid(sv, kRootFolderId)}));
    await(vault->createFolder("Docs", sid(sv, kRootFolderId)));
    // Starts at 1 to pass over the name event written when the fake was made. Both parents are the
    // inner top level, without the shared vault's identifier.
    EXPECT_EQ(
        undated(team->events, 1),
        QStringList({undated(SecureCodeCreationEvent{
                         .elId = sharedInner(0), .name = "Wifi", .code = "pw", .parentID = kRootFolderId}),
                     undated(FolderCreationEvent{.elId = sharedInner(1), .name = "Docs", .parentID = kRootFolderId})}));
    EXPECT_EQ(shared->synchronised, QStringList({sv, sv}));
    EXPECT_EQ(vault->content()->metadata.lastElementIndex, personalCounter);
    // Stops here on null, as the next line reads through the pointer.
    ASSERT_TRUE(opsFind(state()->secureCodes, sid(sv, sharedInner(0))));
    EXPECT_EQ(opsFind(state()->secureCodes, sid(sv, sharedInner(0)))->parentID, sid(sv, kRootFolderId));

    // Field edits queue in the shared vault without synchronising it; renames synchronise it.
    shared->synchronised.clear();
    await(vault->editSecureCodeName(sid(sv, sharedInner(0)), "Guest wifi"));
    await(vault->editFolderName(sid(sv, sharedInner(1)), "Papers"));
    // The top-level folder of a shared vault stands for the vault itself: renaming it writes a
    // vault name event, which carries no element identifier, in place of a folder edition.
    await(vault->editFolderName(sid(sv, kRootFolderId), "Family"));
    await(vault->queueDeleteSecureCode(sid(sv, sharedInner(0))));
    // Events 0 to 2 are the name and the two creations, so the changes start at 3.
    EXPECT_EQ(undated(team->events, 3),
              QStringList({undated(SecureCodeNameEditionEvent{.elId = sharedInner(0), .name = "Guest wifi"}),
                           undated(FolderEditionEvent{.elId = sharedInner(1), .name = "Papers"}),
                           undated(SharedVaultNameEditionEvent{.name = "Family"}),
                           undated(SecureCodeDeletionEvent{.elId = sharedInner(0)})}));
    EXPECT_EQ(shared->synchronised, QStringList({sv, sv}));
    EXPECT_EQ(opsFind(state()->folders, sid(sv, kRootFolderId))->name, "Family");
    EXPECT_EQ(opsFind(state()->folders, sid(sv, sharedInner(1)))->name, "Papers");
    // The queued deletion already shows, without a save or a synchronisation after it.
    EXPECT_TRUE(state()->secureCodes.isEmpty());
    EXPECT_EQ(vault->allVaultEvents().size(), personalBefore); // nothing went to the personal log

    // A shared vault cannot go into a shared vault's folder; into a personal folder it can.
    await(vault->createFolder("Home", kRootFolderId));
    // Home is read as the first folder although the shared vault's folders are in the list too:
    // here the personal one comes ahead of them.
    const QString home = state()->folders.at(0).id;
    EXPECT_THROW(await(vault->moveSharedVaultIntoFolder(sv, sid(sv, sharedInner(1)))),
                 MoveSharedVaultInsideSharedVaultException);
    const std::size_t beforeMove = vault->allVaultEvents().size();
    // This call names the shared vault by its top-level folder, the refused one by its own
    // identifier. The event carries the plain identifier and goes to the personal log, not to the
    // shared vault's.
    await(vault->moveSharedVaultIntoFolder(sid(sv, kRootFolderId), home));
    EXPECT_EQ(undatedPersonalSince(beforeMove),
              QStringList{undated(SharedVaultMoveToFolder{.sharedVaultId = sv, .elId = home})});
    EXPECT_EQ(opsFind(state()->folders, sid(sv, kRootFolderId))->parentID, home);

    // An identifier of a shared vault that is not loaded is refused before anything is written.
    EXPECT_THROW(await(vault->createSecureCode({.name = "x", .code = "1", .parentID = "9_9/0_0"})),
                 SharedVaultMissingException);
}

TEST_F(ElementOpsTest, AFailedSharedSynchronisationKeepsTheEventQueued)
{
    auto team = shared->add(*vault, "Team", true);
    const QString sv = shared->idOf(team);
    sync(vault);
    shared->failingSync.insert(sv);
    // A transport failure in place of the default exception: the latter counts as a refusal by the
    // server, this one as being out of reach. The fate keeps the exception but does not report a
    // refusal.
    shared->syncFailure = std::make_exception_ptr(HttpTransportException(
        QStringLiteral("POST"), QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("refused")));
    // The creation is kept: the synchronisation's failure does not make it fail.
    const ChangeFate fate =
        await(vault->createSecureCode({.name = "Wifi", .code = "pw", .parentID = sid(sv, kRootFolderId)}));
    EXPECT_TRUE(isA<HttpTransportException>(fate.failure()));
    EXPECT_FALSE(fate.refusedByServer());
    EXPECT_EQ(team->events.size(), 2u);
    EXPECT_EQ(state()->secureCodes.size(), 1); // folded again after the failure
}

// A synchronisation after a change that the server refuses for a reason of its own (the device
// revoked, the app too old) keeps the change written here and lets the user see the reason; a
// shared vault's own refusal too.
TEST_F(ElementOpsTest, AServerRefusalAfterAChangeIsTheFateOfTheChangeKept)
{
    // Empties the queue, so that its length is later the number of creations the server has
    // refused.
    sync(vault);
    const QString syncId = syncIdOf(*vault);
    struct Refusal {
        const char* name;
        std::function<void()> apply;
        std::function<bool(const std::exception_ptr&)> expected;
    };
    const std::vector<Refusal> refusals = {
        {"app too old", [&] { server->setMinimumAppVersion(QStringLiteral("99.0.0")); },
         [](const std::exception_ptr& e) { return isA<DeprecatedAppException>(e); }},
        {"device revoked",
         [&] {
             // Lifts the version limit of the first case, which would otherwise still be in force
             // and could answer in place of the revocation.
             server->setMinimumAppVersion(QString());
             server->revokeDeviceOnServer(syncId, int(vault->content()->metadata.currentDeviceIndex));
         },
         [](const std::exception_ptr& e) { return isA<PersoDeviceRevokedException>(e); }},
    };
    int made = 0;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.apply();
        const ChangeFate fate =
            await(vault->createSecureCode({.name = "kept", .code = "1", .parentID = kRootFolderId}));
        ++made;
        EXPECT_TRUE(refusal.expected(fate.failure()));
        EXPECT_TRUE(fate.refusedByServer()) << "the screens learn why the change is not sent";
        EXPECT_FALSE(fate.onlyInMemory()) << "the change is written here";
        EXPECT_EQ(state()->secureCodes.size(), made);
        vault->lock();
        await(vault->authWithoutPassword());
        // Grows from 1 to 2 over the cases: a refused creation stays queued and the second joins
        // it, as nothing is sent in between.
        EXPECT_EQ(vault->content()->eventQueue.size(), made) << "written here, waiting to be sent";
        EXPECT_EQ(state()->secureCodes.size(), made);
    }

    // The same rule for a shared vault, whose synchronisation throws the default exception here.
    // The personal vault's device is still revoked, but the fate tells of the shared vault's
    // failure.
    auto team = shared->add(*vault, "Team", true);
    const QString sv = shared->idOf(team);
    shared->failingSync.insert(sv);
    const ChangeFate fate =
        await(vault->createSecureCode({.name = "Wifi", .code = "pw", .parentID = sid(sv, kRootFolderId)}));
    EXPECT_TRUE(isA<SharedVaultMissingException>(fate.failure()));
    EXPECT_TRUE(fate.refusedByServer());
    EXPECT_EQ(team->events.size(), 2u);
}

// The counts of accounts per password follow each change instead of being made again: after every
// step they must still be those of the accounts shown.
TEST_F(ElementOpsTest, PasswordCountsStayThoseOfTheShownAccountsThroughEveryChange)
{
    // Shared accounts are counted together with personal ones, so a step creates one here and
    // others edit, move and delete across the two vaults.
    auto team = shared->add(*vault, "Team", true);
    const QString teamRoot = sid(shared->idOf(team), kRootFolderId);
    sync(vault);
    // Looks the name up when a step runs, because the identifiers are not known when the list of
    // steps is built. An unknown name fails the test and gives an empty identifier.
    const auto idOf = [this](const QString& name) {
        for (const InternetAccountState& account : state()->internetAccounts) {
            if (account.name == name) {
                return account.id;
            }
        }
        ADD_FAILURE() << "no account " << name.toStdString();
        return QString();
    };
    const auto create = [this](const QString& name, const QString& password, const QString& parent) {
        await(vault->createInternetAccount({.name = name, .login = "login", .password = password, .parentID = parent}));
    };
    // As the account's form saves it.
    const auto editPassword = [&](const QString& name, const QString& password) {
        await(vault->editInternetAccountPassword(idOf(name), password));
        await(vault->saveChanges());
    };
    // `same` and `other` are the numbers of accounts expected with the password of that name once
    // the step is done; they are totals, not differences.
    struct Step {
        const char* change;
        std::function<void()> run;
        int same;
        int other;
    };
    // The steps build on each other. After the first four, A, B and S have "same" and C has none:
    // 3 and 0. Editing A gives 2 and 1, taking it back 3 and 0. Filling C gives 3 and 1, emptying
    // B 2 and 1, editing S 1 and 2. Moving A changes neither count; deleting S leaves 1 and 1,
    // deleting C 1 and 0. The other device gives B "same", for 2 and 0, and reopening must find
    // those numbers again.
    const std::vector<Step> steps{
        {"a first account", [&] { create("A", "same", kRootFolderId); }, 1, 0},
        {"a second with the same password", [&] { create("B", "same", kRootFolderId); }, 2, 0},
        {"one without a password", [&] { create("C", "", kRootFolderId); }, 2, 0},
        {"one in a shared vault", [&] { create("S", "same", teamRoot); }, 3, 0},
        {"a password edited", [&] { editPassword("A", "other"); }, 2, 1},
        {"the edit taken back", [&] { editPassword("A", "same"); }, 3, 0},
        {"an empty password filled", [&] { editPassword("C", "other"); }, 3, 1},
        {"a password emptied", [&] { editPassword("B", ""); }, 2, 1},
        {"a shared account's password edited", [&] { editPassword("S", "other"); }, 1, 2},
        {"an account moved into the shared vault", [&] { await(vault->moveInternetAccount(idOf("A"), teamRoot)); }, 1,
         2},
        {"a shared account deleted", [&] { await(vault->deleteInternetAccount(idOf("S"))); }, 1, 1},
        {"a personal account deleted", [&] { await(vault->deleteInternetAccount(idOf("C"))); }, 1, 0},
        {"an edit from another device",
         [&] {
             const QString b = idOf("B");
             onDevice(deviceB);
             // A paired copy of the vault on a second device: it synchronises first to know the
             // account, then edits and sends.
             auto copy = pairedCopy(*vault, 1);
             sync(copy);
             await(editPasswordAndSend(copy, b, "same"));
             // Back on the first device, the synchronisation brings in an edit that did not go
             // through this vault's own operations, and the counts must follow it too.
             onDevice(deviceA);
             sync(vault);
         },
         2, 0},
        {"the whole log folded on reopening",
         [&] {
             // Here the counts cannot be carried on from the previous step: they come from folding
             // the log after the lock dropped the content.
             vault->lock();
             await(vault->authWithoutPassword());
         },
         2, 0},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(vault->getPasswordOccurencesCount("same"), step.same) << step.change;
        EXPECT_EQ(vault->getPasswordOccurencesCount("other"), step.other) << step.change;
        // Compares with a count made anew from the accounts shown, which also covers entries for
        // passwords other than those two.
        EXPECT_EQ(vault->passwordOccurrences(), passwordOccurrencesOf(state()->internetAccounts)) << step.change;
    }
}

} // namespace vornalis::test
