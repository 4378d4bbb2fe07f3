// The derived values of the credentials and payment tabs over a personal vault engine: they follow
// the current vault, its locking and its edits, and the search and filter roots.
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/folded_folders.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_to_ui_model/selected_credentials.h"
#include "views_state_fixture.h"

#include <nlohmann/json.hpp>

#include <map>

using namespace vornalis;
using namespace vornalis::test;

namespace {

// Names come in the tree's own order, so a comparison checks the order as well as the content.
// Folders are not among them: with Work and Empty in the vault, the result is just Door and Mail.
QStringList namesIn(const FolderTree& tree)
{
    QStringList names;
    for (const auto& element : tree.allElementsWhere([](const auto&) { return true; })) {
        names.append(element->name);
    }
    return names;
}

// Takes one vault through its stages in turn: registered but not current, current, searched and
// filtered, then locked. Each stage starts from the state the one before left behind.
TEST_F(ViewsStateTest, ListsAndTreesFollowTheCurrentVaultAndItsLock)
{
    // Mail lies inside Work, Door at the root, and Empty holds nothing. The tree's element count
    // is therefore 2, for the account and the code, while the folder list also has 2 entries and
    // the flat list 3.
    auto vault = openVault(1,
                           {folderEvent("1_1", "Work"), accountEvent("1_2", "Mail", "pw", "1_1"),
                            codeEvent("1_3", "Door"), folderEvent("1_4", "Empty")});
    EXPECT_TRUE(folderListState().value().isEmpty()) << "no current vault yet";
    // Without a current vault the tree is empty but still there, so it can be dereferenced without
    // a null check.
    EXPECT_EQ(filteredCredentials().value()->elementCount(), 0);

    setCurrentVault(1, false);
    EXPECT_EQ(folderListState().value().size(), 2);
    EXPECT_EQ(internetAccountListState().value().size(), 1);
    EXPECT_EQ(secureCodeListState().value().size(), 1);
    EXPECT_EQ(rootFolderTreeState().value()->elementCount(), 2);
    EXPECT_EQ(flatFolderListState().value().size(), 3) << "the root, then each folder";
    EXPECT_EQ(namesIn(*filteredCredentials().value()), (QStringList{"Door", "Mail"}));

    setSearch(QStringLiteral("mail"));
    EXPECT_EQ(namesIn(*filteredCredentials().value()), QStringList{"Mail"});
    EXPECT_EQ(rootFolderTreeState().value()->elementCount(), 2) << "the whole vault, whatever the search";
    // Search and filter apply together: the filter leaves Door, the text leaves Mail, and nothing
    // passes both. Once the search is emptied, Door comes back.
    setFilter({.showSecureCodes = true});
    EXPECT_TRUE(namesIn(*filteredCredentials().value()).isEmpty());
    setSearch(QString());
    EXPECT_EQ(namesIn(*filteredCredentials().value()), QStringList{"Door"});

    vault->lock();
    EXPECT_TRUE(folderListState().value().isEmpty());
    EXPECT_TRUE(internetAccountListState().value().isEmpty());
    EXPECT_TRUE(secureCodeListState().value().isEmpty());
    EXPECT_TRUE(connectorAccountListState().value().isEmpty());
    // The root entry stays in the flat list after a lock, so 1 is the empty state here, not 0.
    EXPECT_EQ(flatFolderListState().value().size(), 1);
    EXPECT_FALSE(credentialFilterState().value()->hasFilters()) << "a lock clears the filter";
    EXPECT_EQ(useInternetAccount(QStringLiteral("1_2")), nullptr);
    // The failed lookup returns null and is reported once. As the recorder has been running since
    // SetUp, the exact list also shows that no earlier step reported anything.
    EXPECT_EQ(reporter->messages(), QStringList{"No internet account with id 1_2"});
    EXPECT_EQ(reporter->contexts(), QStringList{"useInternetAccount"});
}

// Bank and Shop share a strong password, which lowers both to medium. Alone has the same text plus
// one letter, so it is no duplicate and stays strong, and the empty password gets no rating at
// all.
TEST_F(ViewsStateTest, AccountsAreRatedWithTheirDuplicatesInTheVault)
{
    const QString strong = QStringLiteral("correct horse battery staple 42!");
    openVault(1,
              {accountEvent("1_1", "Bank", strong), accountEvent("1_2", "Shop", strong),
               accountEvent("1_3", "Alone", strong + QStringLiteral("x")), accountEvent("1_4", "Empty", QString())});
    setCurrentVault(1, false);
    // Keyed by name so that the list's order does not matter; this relies on the four names being
    // different.
    std::map<QString, std::optional<Strength>> ratings;
    for (const auto& account : internetAccountListState().value()) {
        ratings[account->name] = account->strength;
    }
    EXPECT_EQ(ratings["Alone"], Strength::strong);
    EXPECT_EQ(ratings["Bank"], Strength::medium);
    EXPECT_EQ(ratings["Shop"], Strength::medium);
    EXPECT_EQ(ratings["Empty"], std::nullopt);
    EXPECT_EQ(useAccountCount(Strength::medium), 2);
    EXPECT_EQ(useAccountCount(Strength::weak), 0) << "an empty password is never counted";
    // A lookup by id must give the rating that takes duplicates into account, as the list does.
    EXPECT_EQ(findInternetAccount(QStringLiteral("1_1"))->strength, Strength::medium);
}

// A rating kept from the last list must still follow the duplicates of the vault.
TEST_F(ViewsStateTest, AnEditElsewhereInTheVaultChangesTheKeptRatings)
{
    const QString strong = QStringLiteral("correct horse battery staple 42!");
    auto vault = openVault(1, {accountEvent("1_1", "Bank", strong)});
    setCurrentVault(1, false);
    // Reading the rating before the edit matters: it puts a strong rating in place that the next
    // build could wrongly keep. Bank itself is not edited afterwards; it drops to medium just
    // because Shop arrives with the same password.
    EXPECT_EQ(useInternetAccount(QStringLiteral("1_1"))->strength, Strength::strong);
    vault->addEvent(accountEvent("1_2", "Shop", strong));
    vault->initWithEvents();
    EXPECT_EQ(useInternetAccount(QStringLiteral("1_1"))->strength, Strength::medium);
}

// Each step changes how many accounts share a password; the ratings kept from the step before must
// follow it, whichever account moved in the list, left it or changed its password.
TEST_F(ViewsStateTest, KeptRatingsFollowEveryChangeOfTheDuplicates)
{
    // Both passwords rate strong while a single account uses them, so a medium in the expected
    // maps means a shared password.
    const QString strong = QStringLiteral("correct horse battery staple 42!");
    const QString other = QStringLiteral("another quite long passphrase 17?");
    const DateTime when = DateTime::fromParts(2024, 3, 2, 10, 0);
    auto vault = openVault(1,
                           {accountEvent("1_1", "Bank", strong), accountEvent("1_2", "Shop", strong),
                            accountEvent("1_3", "Alone", other)});
    setCurrentVault(1, false);
    // Reads the list again on each call, so it shows the ratings of the moment and not a copy from
    // an earlier step.
    const auto ratings = [] {
        std::map<QString, std::optional<Strength>> out;
        for (const auto& account : internetAccountListState().value()) {
            out[account->name] = account->strength;
        }
        return out;
    };
    using Ratings = std::map<QString, std::optional<Strength>>;
    EXPECT_EQ(ratings(),
              (Ratings{{"Alone", Strength::strong}, {"Bank", Strength::medium}, {"Shop", Strength::medium}}));

    // The expected map is compared whole, so it also checks that a deleted account is gone and a
    // new one present.
    struct Step {
        const char* label;
        VornalisEvent event;
        Ratings expected;
    };
    // The steps build on each other and their order counts. Bank's deletion leaves Shop alone with
    // the first password. New then shares Alone's password, so those two fall to medium. When New
    // takes Shop's password, Alone recovers and Shop falls. Emptying Shop's password leaves New as
    // the single user of it, so New is strong and Shop has no rating.
    const std::vector<Step> steps{
        {"the first account leaves, the others move up",
         InternetAccountDeletionEvent{.elId = "1_1"},
         {{"Alone", Strength::strong}, {"Shop", Strength::strong}}},
        {"a new account shares a password",
         accountEvent("1_4", "New", other),
         {{"Alone", Strength::medium}, {"New", Strength::medium}, {"Shop", Strength::strong}}},
        {"a password changes to another's",
         InternetAccountPasswordEditionEvent{.elId = "1_4", .pwd = strong, .date = when},
         {{"Alone", Strength::strong}, {"New", Strength::medium}, {"Shop", Strength::medium}}},
        {"a password is emptied",
         InternetAccountPasswordEditionEvent{.elId = "1_2", .pwd = QString(), .date = when},
         {{"Alone", Strength::strong}, {"New", Strength::strong}, {"Shop", std::nullopt}}},
    };
    // No vault is reopened between steps, so each comparison runs against ratings computed for the
    // previous one.
    for (const Step& step : steps) {
        vault->addEvent(step.event);
        vault->initWithEvents();
        EXPECT_EQ(ratings(), step.expected) << step.label;
    }
}

// The lists point into the published state: another vault's update gives the same objects, and so
// does an edit that leaves the accounts alone, so a selection survives it; an edit of an account
// gives new objects, which a selection made before does not hold.
TEST_F(ViewsStateTest, ListsKeepTheirObjectsUntilTheirElementsChange)
{
    auto vault = openVault(1, {folderEvent("1_1", "Work"), accountEvent("1_2", "Mail", "pw")});
    setCurrentVault(1, false);
    // These comparisons are between pointers: equal means the very same object, not one with equal
    // content.
    const auto folderBefore = folderListState().value().first();
    const auto accountBefore = internetAccountListState().value().first();
    SelectedCredentials::select(accountBefore);

    // Announces a vault update although nothing in this vault has changed.
    vaultStateDidUpdate();
    EXPECT_EQ(folderListState().value().first(), folderBefore);
    EXPECT_EQ(internetAccountListState().value().first(), accountBefore);

    // The new code makes the vault rebuild its state and the code list grow, yet the untouched
    // account must keep its object, or the selection made above would be lost.
    vault->addEvent(codeEvent("1_3", "Door"));
    vault->initWithEvents();
    EXPECT_EQ(secureCodeListState().value().size(), 1);
    EXPECT_EQ(internetAccountListState().value().first(), accountBefore);
    EXPECT_TRUE(isCredentialSelected(accountBefore.get(), SelectedCredentials::valueNotifier().value()));

    vault->addEvent(InternetAccountNameEditionEvent{
        .elId = "1_2", .name = "Mails", .date = DateTime::fromParts(2024, 3, 2, 10, 0)});
    vault->initWithEvents();
    // The pointer taken before the edit is still held, so the old account stays alive and its
    // address cannot be reused by the new one.
    const auto accountAfter = internetAccountListState().value().first();
    EXPECT_NE(accountAfter, accountBefore);
    EXPECT_EQ(accountAfter->name, "Mails");
    // Renaming leaves the password and its number of users alone, so the new object must carry the
    // same rating.
    EXPECT_EQ(accountAfter->strength, accountBefore->strength);
    EXPECT_FALSE(isCredentialSelected(accountAfter.get(), SelectedCredentials::valueNotifier().value()));
    // The selection is reached through static functions, so it is cleared here to keep this
    // vault's account out of the next test.
    SelectedCredentials::reset();
}

// A shared vault's log as the vault holding it sees it.
class FixedLogSharedVault : public PersoSharedVault {
public:
    explicit FixedLogSharedVault(std::vector<VornalisEvent> events) : m_events(std::move(events)) {}
    // Returns a copy, so a caller cannot change the log, and each rebuild of the personal vault
    // reads the same events.
    std::vector<VornalisEvent> allSharedVaultEvents() const override { return m_events; }
    bool isOwner() const override { return true; }

private:
    std::vector<VornalisEvent> m_events;
};

// The personal accounts keep their place (and their objects) when shared accounts join the list:
// their ratings must still count the shared accounts' passwords.
TEST_F(ViewsStateTest, AccountsArrivingFromASharedVaultChangeTheRatingsOfTheirDuplicates)
{
    const QString strong = QStringLiteral("correct horse battery staple 42!");
    auto vault = openVault(1, {accountEvent("1_1", "Bank", strong)});
    setCurrentVault(1, false);
    // Establishes the strong rating while the vault holds no shared accounts; without this read
    // there would be no earlier rating to go stale.
    EXPECT_EQ(useInternetAccount(QStringLiteral("1_1"))->strength, Strength::strong);

    // The id 1_8 links the two halves: this event creates the shared vault's entry in the personal
    // log, and the map below uses the same id as the key for its orchestrator.
    vault->addEvent(SharedVaultCreationEvent{.elId = "1_8"});
    const std::vector<VornalisEvent> sharedLog{SharedVaultNameEditionEvent{.name = "Shared"},
                                               accountEvent("2_1", "Shop", strong)};
    // Must be in place before initWithEvents, which rebuilds the lists with the shared account
    // included.
    vault->sharedVaultOrchestrators() = {{QStringLiteral("1_8"), std::make_shared<FixedLogSharedVault>(sharedLog)}};
    vault->initWithEvents();
    std::map<QString, std::optional<Strength>> ratings;
    for (const auto& account : internetAccountListState().value()) {
        ratings[account->name] = account->strength;
    }
    // Shop's presence proves the shared log was read, and Bank's medium proves that duplicates are
    // counted across both vaults.
    EXPECT_EQ(ratings,
              (std::map<QString, std::optional<Strength>>{{"Bank", Strength::medium}, {"Shop", Strength::medium}}));
}

// Cards and IBANs are stored as separate lists but searched as one, in which the matching card
// comes before the matching IBAN.
TEST_F(ViewsStateTest, PaymentListsAndTheirSearch)
{
    auto vault = openVault(
        2,
        {CreditCardCreationEvent{.elId = "2_1",
                                 .cardTitle = "VISA Gold",
                                 .cardNumber = "4970 1012",
                                 .nameOnCard = "J",
                                 .expiryDate = DateTime::fromParts(2030, 1, 1, 0, 0),
                                 .postalCode = "75001",
                                 .cvv = std::nullopt},
         CreditCardCreationEvent{.elId = "2_2",
                                 .cardTitle = "Amex",
                                 .cardNumber = "3782",
                                 .nameOnCard = "J",
                                 .expiryDate = DateTime::fromParts(2030, 1, 1, 0, 0),
                                 .postalCode = "75001",
                                 .cvv = std::nullopt},
         IbanCreationEvent{
             .elId = "2_3", .ibanTitle = "Visa account", .ibanNumber = "FR76", .bic = "B", .holderName = "J"}});
    setCurrentVault(2, false);
    EXPECT_EQ(filteredPaymentListState().value().size(), 3);
    // The card was created with a space in its number, "4970 1012", and is read back without it.
    EXPECT_EQ(useCreditCard(QStringLiteral("2_1"))->cardNumber, "49701012");
    // Case is ignored: "Visa" finds both "VISA Gold" and "Visa account", and leaves out "Amex".
    storySetPaymentSearchQuery(QStringLiteral("Visa"));
    // A fatal assertion, because the next line reads index 1 and would run past the end of a
    // shorter list.
    ASSERT_EQ(filteredPaymentListState().value().size(), 2);
    EXPECT_EQ(filteredPaymentListState().value()[1]->name(), "Visa account");

    vault->lock();
    EXPECT_TRUE(creditCardListState().value().isEmpty());
    EXPECT_TRUE(ibanListState().value().isEmpty());
    EXPECT_TRUE(filteredPaymentListState().value().isEmpty());
    EXPECT_EQ(useIban(QStringLiteral("2_3")), nullptr);
}

// Adds a count of file replacements to the fixture, so that tests can tell a set that was stored
// again from one that was merely published again.
class FoldedFoldersTest : public ViewsStateTest {
protected:
    void SetUp() override
    {
        ViewsStateTest::SetUp();
        // The path is ignored, so a replacement of any file counts. Tests therefore set the
        // counter back to zero after their own preparation and before the calls they measure.
        file_io::setBeforeReplaceHookForTests([this](const QString&) { ++writes; });
    }
    void TearDown() override
    {
        // The folded set is static and outlives the fixture, so it is emptied here, while the app
        // state still exists, and the next test starts unfolded.
        FoldedFolders::valueNotifier().setValue({});
        ViewsStateTest::TearDown();
    }
    // Goes through the persistor instead of the notifier, so it shows what was stored and not what
    // is on display. The vault index is fixed, so tests using it must open their vault as 1.
    QSet<QString> stored() { return await(FoldingStatePersistor::getFoldingState(1)); }

    int writes = 0;
};

TEST_F(FoldedFoldersTest, OpeningDropsDeletedFoldersAndStoresTheCleanedSet)
{
    openVault(1, {folderEvent("1_1", "A"), folderEvent("1_2", "B"), folderEvent("1_3", "C")});
    // Folder 1_9 does not exist in the vault, so it is the entry that opening has to drop. 1_2
    // exists but was not folded and must not appear.
    await(FoldingStatePersistor::setFoldingState(1, {"1_1", "1_3", "1_9"}));
    setCurrentVault(1, false);
    writes = 0;

    await(FoldedFolders::initForCurrentVault());
    EXPECT_EQ(FoldedFolders::valueNotifier().value(), (QStringList{"1_1", "1_3"})) << "in the folder list's order";
    // The write is not awaited here, so the pause gives it time to reach the file. After the
    // second opening, the same pause gives an unwanted extra write time to show up.
    waitMilliseconds(50);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored(), (QSet<QString>{"1_1", "1_3"}));

    await(FoldedFolders::initForCurrentVault());
    waitMilliseconds(50);
    EXPECT_EQ(writes, 1) << "a set whose folders all exist is not written again";
}

TEST_F(FoldedFoldersTest, SwitchingTwiceRestoresTheSetAndWritesEachTime)
{
    openVault(1, {folderEvent("1_1", "A"), folderEvent("1_2", "B")});
    setCurrentVault(1, false);
    await(FoldedFolders::initForCurrentVault());
    writes = 0;

    FoldedFolders::switchFolderState("1_2");
    FoldedFolders::switchFolderState("1_1");
    // Newly folded ids are appended in the order of the calls, unlike on opening, where they
    // follow the folder list.
    EXPECT_EQ(FoldedFolders::valueNotifier().value(), (QStringList{"1_2", "1_1"}));
    FoldedFolders::switchFolderState("1_2");
    EXPECT_EQ(FoldedFolders::valueNotifier().value(), QStringList{"1_1"});
    waitMilliseconds(50);
    // Three switches made back to back give three writes: none is merged with another, even though
    // the last one undoes the first.
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(stored(), QSet<QString>{"1_1"}) << "the last published set is the one stored";

    // Folds every folder of the tree at once; 1_1 was already folded, so 1_2 is the one that joins
    // the stored set.
    FoldedFolders::bulkSetFoldingState(rootFolderTreeState().value()->allSubFolderIds());
    waitMilliseconds(50);
    EXPECT_EQ(stored(), (QSet<QString>{"1_1", "1_2"}));
}

TEST_F(FoldedFoldersTest, WhatTheCredentialListIsMadeFromChangesOncePerChange)
{
    openVault(1,
              {folderEvent("1_1", "Work"), accountEvent("1_2", "Mail", "pw", "1_1"), codeEvent("1_3", "Door"),
               folderEvent("1_4", "Home")});
    setCurrentVault(1, false);
    int notices = 0;
    const auto listening = credentialListInputs().addListener([&] { ++notices; });
    // The rows run in order on the same state. Two spaces differ from the empty text, so listeners
    // get one notice, but they narrow nothing and the tree stays the same object. In the last row
    // the ids are the same two in reverse order; folding is compared as a set, so no notice is
    // due.
    const struct {
        const char* change;
        std::function<void()> make;
        int notices;
        bool sameTree;
    } changes[] = {
        {"a search that narrows the tree", [] { setSearch(QStringLiteral("mail")); }, 1, false},
        {"the same search again", [] { setSearch(QStringLiteral("mail")); }, 0, true},
        {"a filter", [] { setFilter({.showSecureCodes = true}); }, 1, false},
        {"the filter reset", [] { resetFilter(); }, 1, false},
        {"the search emptied", [] { setSearch(QString()); }, 1, false},
        {"a search of spaces", [] { setSearch(QStringLiteral("  ")); }, 1, true},
        {"a folder folded", [] { FoldedFolders::switchFolderState(QStringLiteral("1_1")); }, 1, true},
        {"a second folder folded", [] { FoldedFolders::switchFolderState(QStringLiteral("1_4")); }, 1, true},
        {"the same folders in another order",
         [] {
             FoldedFolders::valueNotifier().setValue({QStringLiteral("1_4"), QStringLiteral("1_1")});
         },
         0, true},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        // Holding the old tree keeps it alive during the change, so the pointer comparison below
        // cannot match by a reused address.
        const FolderTreePtr before = credentialListInputs().value().tree;
        // Cleared just before the change, so the count belongs to this row alone.
        notices = 0;
        change.make();
        EXPECT_EQ(notices, change.notices);
        const CredentialListInputs& inputs = credentialListInputs().value();
        // The combined value must agree with each of its sources after every change, including the
        // rows that expect no notice.
        EXPECT_EQ(inputs.tree, filteredCredentials().value());
        EXPECT_EQ(inputs.tree == before, change.sameTree);
        EXPECT_EQ(inputs.search, searchState().value());
        EXPECT_EQ(inputs.filter, credentialFilterState().value());
        EXPECT_EQ(inputs.folded, FoldedFolders::currentSet());
    }
    // The listener refers to the local counter, so it has to be removed before the test returns
    // and before the search is emptied below.
    credentialListInputs().removeListener(listening);
    setSearch(QString());
}

TEST_F(FoldedFoldersTest, ADamagedStoredSetOpensUnfoldedAndIsReported)
{
    openVault(1, {folderEvent("1_1", "A")});
    // Puts a JSON string where a list of folders is expected, under vault 1's key, before the
    // folding state is first loaded.
    await(SimpleStorage::set(SimpleStorage::buildKeyForVault(1, QStringLiteral("FOLDED_FOLDERS")), Json("not a list")));
    setCurrentVault(1, false);
    await(FoldedFolders::initForCurrentVault());
    // The unreadable value counts as nothing folded and the opening still completes; the problem
    // shows up in the report instead.
    EXPECT_TRUE(FoldedFolders::valueNotifier().value().isEmpty());
    EXPECT_EQ(reporter->contexts(), QStringList{"FoldedFolders.initForCurrentVault"});
}

// The search runs when its text is set, on the interface thread: the list always answers the
// last text typed, also when the vault changes between keystrokes, and never an earlier one.
TEST_F(ViewsStateTest, TheListAlwaysAnswersTheLastTextTyped)
{
    auto vault = openVault(
        1, {accountEvent("1_1", "Mail", "pw"), accountEvent("1_2", "Mailbox", "pw"), codeEvent("1_3", "Door")});
    setCurrentVault(1, false);
    QStringList seen;
    // "m" and "ma" match both accounts, "mailb" just Mailbox. "d" does not extend the text before
    // it, so Door can be found only if the search starts from the whole vault and not from the
    // last result.
    for (const char* text : {"m", "ma", "mailb", "d"}) {
        setSearch(QString::fromLatin1(text));
        // The list is read right after the text is set, with no wait in between, so a result
        // delivered later would fail the comparison.
        seen.append(namesIn(*filteredCredentials().value()).join(QLatin1Char(',')));
    }
    EXPECT_EQ(seen, (QStringList{"Mail,Mailbox", "Mail,Mailbox", "Mailbox", "Door"}));

    setSearch(QStringLiteral("mailb"));
    // Mailbag is added last but listed before Mailbox, so the result follows the names and not the
    // order of creation. Shortening the text to "mail" then brings Mail back as well.
    vault->addEvent(accountEvent("1_4", "Mailbag", "pw"));
    vault->initWithEvents(); // a vault change recomputes the list with the text of the moment
    EXPECT_EQ(namesIn(*filteredCredentials().value()), (QStringList{"Mailbag", "Mailbox"}));
    setSearch(QStringLiteral("mail"));
    EXPECT_EQ(namesIn(*filteredCredentials().value()), (QStringList{"Mail", "Mailbag", "Mailbox"}));
}

} // namespace
