// Folding a personal vault's event log (and its shared vaults' logs) into the unlocked state.
#include "business_logic/business_state/perso_vault/fold_errors.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

using namespace vornalis;

namespace {

// Small builders turn a few arguments into events, and the tests string those events into
// in-memory logs and hand them to `fold`, which makes the state in one call. Log order is the main
// input: many expectations pin the position of an element in its list as well as its values.
// Shared logs travel separately, keyed by shared vault id, and their elements come out with that
// id as a prefix, as in "1_1/1_1_0". The fixture installs a recording reporter for each test,
// which is how skipped events become visible.
DateTime at(int minute) { return DateTime::fromParts(2024, 3, 1, 10, minute); }

// Parent ids are given as the log holds them, without a shared vault prefix, even when the event
// goes into a shared log; the fold adds the prefix to both the id and the parent.
VornalisEvent code(const QString& id, const QString& name, const QString& parent = kRootFolderId,
                   std::optional<QString> note = std::nullopt)
{
    return SecureCodeCreationEvent{
        .elId = id, .name = name, .code = QStringLiteral("1234"), .parentID = parent, .note = note};
}

// The note is always filled in, so a test that clears it has something to clear. The date is fixed
// at minute 0 and plays no part in which event wins.
VornalisEvent account(const QString& id, const QString& name, QStringList urls = {},
                      const QString& parent = kRootFolderId)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = urls,
                                        .login = QStringLiteral("me"),
                                        .pwd = QStringLiteral("pw"),
                                        .note = QStringLiteral("n"),
                                        .parentID = parent,
                                        .date = at(0)};
}

VornalisEvent folder(const QString& id, const QString& name, const QString& parent = kRootFolderId)
{
    return FolderCreationEvent{.elId = id, .name = name, .parentID = parent};
}

// The keys of `shared` must match the `elId` of a `SharedVaultCreationEvent` in `events` for the
// vault to get an entry in `sharedVaults`. Left out, there are no shared logs and only the
// personal log counts.
std::shared_ptr<const PersoVaultStateUnlocked> fold(const std::vector<VornalisEvent>& events,
                                                    const SharedVaultEventLogs& shared = {})
{
    return PersoVaultStateUnlocked::initWithEvents(events, shared);
}

// Works on any list whose elements have an `id`. Order and repeats are kept, so comparing the
// result checks the position and the count of elements as well as their presence.
QStringList ids(const auto& list)
{
    QStringList out;
    for (const auto& element : list) {
        out.append(element.id);
    }
    return out;
}

// The reporter is installed before each test and the service locator is emptied after it, so
// services registered for one test don't reach the next.
class PersoFold : public ::testing::Test {
protected:
    void SetUp() override { reporter = test::RecordingReporter::install(); }
    void TearDown() override { ServiceLocator::instance().reset(); }
    std::shared_ptr<test::RecordingReporter> reporter;
};

} // namespace

TEST_F(PersoFold, EmptyLogGivesEmptyState)
{
    const auto state = fold({});
    EXPECT_TRUE(state->isUnlocked());
    EXPECT_TRUE(state->creditCards.isEmpty() && state->ibans.isEmpty() && state->devices.isEmpty());
    EXPECT_TRUE(state->folders.isEmpty() && state->secureCodes.isEmpty() && state->internetAccounts.isEmpty());
    EXPECT_TRUE(state->connectorAccounts.isEmpty() && state->trustedContacts.isEmpty());
    EXPECT_TRUE(state->sharedVaults.empty() && state->sharedVaultFolders.empty());
}

// Creating a code or account whose id is already present removes the old one and appends the new
// one: 1_0, 1_1, 1_0 folds to 1_1, 1_0. Folders, ibans and devices have no such check, so the same
// id or index twice gives two entries.
TEST_F(PersoFold, SecureCodeAndAccountCreationReplacesSameIdOtherCreationsDuplicate)
{
    const auto state = fold({
        code("1_0", "first"),
        code("1_1", "other"),
        code("1_0", "second"),
        account("1_2", "a"),
        account("1_3", "b"),
        account("1_2", "a2"),
        folder("1_4", "f"),
        folder("1_4", "f-again"),
        IbanCreationEvent{.elId = "1_5", .ibanTitle = "t"},
        IbanCreationEvent{.elId = "1_5", .ibanTitle = "t2"},
        DeviceAdditionEvent{.deviceIndex = 1, .name = "pc", .appVersion = "1.0", .date = at(1)},
        DeviceAdditionEvent{.deviceIndex = 1, .name = "pc2", .appVersion = "1.0", .date = at(2)},
    });
    EXPECT_EQ(ids(state->secureCodes), QStringList({"1_1", "1_0"}));
    EXPECT_EQ(state->secureCodes.last().name, "second");
    EXPECT_EQ(ids(state->internetAccounts), QStringList({"1_3", "1_2"}));
    EXPECT_EQ(state->internetAccounts.last().name, "a2");
    EXPECT_EQ(state->folders.size(), 2);
    EXPECT_EQ(state->ibans.size(), 2);
    EXPECT_EQ(state->devices.size(), 2);
    // The first device keeps its own date, which shows that the second addition with index 1 was
    // appended and didn't overwrite it.
    EXPECT_EQ(state->devices[0].creationDate, at(1));

    // A later edit changes both copies, a deletion removes both.
    const auto edited = fold(
        {folder("1_4", "f"), folder("1_4", "g"), FolderEditionEvent{.elId = "1_4", .name = "renamed", .date = at(0)}});
    // An assertion that stops the test is needed here because the next lines index into the list.
    ASSERT_EQ(edited->folders.size(), 2);
    EXPECT_EQ(edited->folders[0].name, "renamed");
    EXPECT_EQ(edited->folders[1].name, "renamed");
    EXPECT_TRUE(fold({folder("1_4", "f"), folder("1_4", "g"), FolderDeletionEvent{.elId = "1_4"}})->folders.isEmpty());
}

// Events apply in log order and their dates are not compared: the rename dated minute 10 comes
// after the one dated minute 50, so "queued" stays. An edit changes the element in place, so 1_0
// remains first, and an edit for an unknown id such as 9_9 changes nothing.
TEST_F(PersoFold, LaterEventWinsWhateverTheDatesAndEditsKeepPlace)
{
    const auto state = fold({
        account("1_0", "a"),
        account("1_1", "b"),
        InternetAccountNameEditionEvent{.elId = "1_0", .name = "indexed", .date = at(50)},
        InternetAccountNameEditionEvent{.elId = "1_0", .name = "queued", .date = at(10)},
        InternetAccountNameEditionEvent{.elId = "9_9", .name = "nobody", .date = at(10)},
    });
    EXPECT_EQ(ids(state->internetAccounts), QStringList({"1_0", "1_1"}));
    EXPECT_EQ(state->internetAccounts[0].name, "queued");
    EXPECT_EQ(state->internetAccounts[0].login, "me");
    // Folding leaves the strength unset, even though the account has a password.
    EXPECT_FALSE(state->internetAccounts[0].strength.has_value());
}

// Deleting and re-creating elements shifts the positions of those behind them. Mixing these steps
// with edits over 500 accounts and 750 folders checks that later events still find the right
// element by id after such shifts.
TEST_F(PersoFold, HundredsOfElementsKeepTheirEditsDeletionsAndRecreations)
{
    // Enough elements for the lists and their look-ups to grow several times over.
    std::vector<VornalisEvent> log;
    const auto id = [](int i) { return QStringLiteral("1_%1").arg(i); };
    for (int i = 0; i < 500; ++i) {
        log.push_back(account(id(i), QStringLiteral("a%1").arg(i)));
        log.push_back(folder(id(1000 + i), QStringLiteral("f%1").arg(i)));
    }
    // The first matching branch decides what happens to an account: 21 is deleted, 35 is made
    // again although it also divides by 7, and 7 is renamed. The folder step below is independent
    // of this, so folder 1498 gets a twin even though account 498 is deleted.
    for (int i = 0; i < 500; ++i) {
        if (i % 3 == 0) {
            log.push_back(InternetAccountDeletionEvent{.elId = id(i)});
        } else if (i % 5 == 0) {
            log.push_back(account(id(i), QStringLiteral("again%1").arg(i))); // made again: last in the list
        } else if (i % 7 == 0) {
            log.push_back(
                InternetAccountNameEditionEvent{.elId = id(i), .name = QStringLiteral("e%1").arg(i), .date = at(1)});
        }
        if (i % 2 == 0) {
            log.push_back(folder(id(1000 + i), QStringLiteral("twin%1").arg(i))); // a second folder, same id
        }
    }
    log.push_back(FolderEditionEvent{.elId = id(1498), .name = QStringLiteral("both"), .date = at(2)});
    const auto state = fold(log);

    // The expected lists are worked out by the same divisibility rules, without the fold.
    // Untouched and renamed accounts keep their creation order, while those made again are
    // gathered apart because they end up behind all the others.
    QStringList expectedIds;
    QStringList expectedNames;
    QStringList madeAgain;
    for (int i = 0; i < 500; ++i) {
        if (i % 3 == 0) {
            continue;
        }
        if (i % 5 == 0) {
            madeAgain.append(id(i));
            continue;
        }
        expectedIds.append(id(i));
        expectedNames.append(i % 7 == 0 ? QStringLiteral("e%1").arg(i) : QStringLiteral("a%1").arg(i));
    }
    EXPECT_EQ(ids(state->internetAccounts), expectedIds + madeAgain);
    QStringList names;
    // Only the accounts that kept their place are compared by name; the ones made again follow
    // them in the list.
    for (qsizetype i = 0; i < expectedIds.size(); ++i) {
        names.append(state->internetAccounts[i].name);
    }
    EXPECT_EQ(names, expectedNames);
    // 495 divides by 3 and was deleted, so 490 is the last account made again.
    EXPECT_EQ(state->internetAccounts.last().name, "again490");
    // 500 first folders plus 250 twins, one for each even number. The twin of folder i sits at 500
    // + i / 2.
    ASSERT_EQ(state->folders.size(), 750);
    // Id 1498 belongs to index 498 and to its twin at 500 + 249 = 749, so the single edit at the
    // end of the log must reach both.
    EXPECT_EQ(state->folders[498].name, "both");
    EXPECT_EQ(state->folders[749].name, "both");
    // The neighbouring twin, at 500 + 496 / 2, has another id and must keep its name.
    EXPECT_EQ(state->folders[748].name, "twin496");
}

// The bare scheme is dropped both when an account is created and when its URLs are edited,
// wherever it stands in the list. The other entries keep their order.
TEST_F(PersoFold, UrlListsLoseTheBareScheme)
{
    const auto state = fold({
        account("1_0", "a", {"https://", "", "https://x.org"}),
        account("1_1", "b"),
        InternetAccountUrlsEditionEvent{.elId = "1_1", .urls = {"https://y.org", "https://"}, .date = at(1)},
    });
    EXPECT_EQ(state->internetAccounts[0].urls, QStringList({"", "https://x.org"}));
    EXPECT_EQ(state->internetAccounts[1].urls, QStringList({"https://y.org"}));
}

// An edit event without a value means "clear" for the notes of codes and accounts and for a card's
// cvv. For a connector account the same absence leaves the note as it was, so the two cases can't
// share one rule.
TEST_F(PersoFold, AbsentNotesClearExceptOnConnectorAccounts)
{
    const auto state = fold({
        code("1_0", "c", kRootFolderId, QStringLiteral("note")),
        SecureCodeNoteEditionEvent{.elId = "1_0", .date = at(1)},
        account("1_1", "a"),
        InternetAccountNoteEditionEvent{.elId = "1_1", .date = at(1)},
        ConnectorAccountCreationEvent{
            .elId = "1_2", .name = "k", .note = QStringLiteral("kept"), .parentID = kRootFolderId, .date = at(0)},
        ConnectorAccountNoteEditionEvent{.elId = "1_2", .date = at(1)},
        CreditCardCreationEvent{.elId = "1_3", .cardTitle = "card", .expiryDate = at(0), .cvv = QStringLiteral("123")},
        CreditCardCvvEditionEvent{.elId = "1_3", .date = at(1)},
    });
    EXPECT_FALSE(state->secureCodes[0].note.has_value());
    EXPECT_FALSE(state->internetAccounts[0].note.has_value());
    EXPECT_EQ(state->connectorAccounts[0].note, QStringLiteral("kept"));
    EXPECT_FALSE(state->creditCards[0].cvv.has_value());
}

// Deletion doesn't cascade: the code and the subfolder keep pointing at the folder that is gone.
// Listing by parent compares ids only, so it still finds the subfolder under 1_0 although no such
// folder exists.
TEST_F(PersoFold, DeletingAFolderLeavesItsContent)
{
    const auto state = fold(
        {folder("1_0", "f"), code("1_1", "c", "1_0"), folder("1_2", "sub", "1_0"), FolderDeletionEvent{.elId = "1_0"}});
    EXPECT_EQ(ids(state->folders), QStringList({"1_2"}));
    EXPECT_EQ(state->secureCodes[0].parentID, "1_0");
    EXPECT_EQ(state->listFoldersWithParentID("1_0").size(), 1);
}

// Contact events are matched by relationship id, and each changes its own part of the contact. A
// cancelled password backup returns its flag to false without touching the data backup flag, and
// the contact's own password backup is tracked separately from mine.
TEST_F(PersoFold, DevicesAndTrustedContacts)
{
    const auto state = fold({
        DeviceAdditionEvent{.deviceIndex = 1, .name = "a", .appVersion = "1", .date = at(1)},
        DeviceAdditionEvent{.deviceIndex = 2, .name = "b", .appVersion = "1", .date = at(2)},
        DeviceRemovalEvent{.index = 1},
        TrustedContactAdditionEvent{.contactRelationshipID = "r1", .name = "Ann", .secretKey = "k"},
        TrustedContactConfirmationEvent{.contactRelationshipID = "r1", .serverId = "s1"},
        MyDataBackup{.contactRelationshipID = "r1"},
        ContactPasswordBackup{.contactRelationshipID = "r1", .passwordBackupKey = "pk"},
        MyPasswordBackup{.contactRelationshipID = "r1"},
        MyPasswordBackupCancellation{.contactRelationshipID = "r1"},
        TrustedContactNameEditionEvent{.contactRelationshipID = "r1", .name = "Anne"},
    });
    ASSERT_EQ(state->devices.size(), 1);
    EXPECT_EQ(state->devices[0].index, 2);
    ASSERT_EQ(state->trustedContacts.size(), 1);
    const TrustedContactDTO& contact = state->trustedContacts[0];
    EXPECT_EQ(contact.name, "Anne");
    EXPECT_EQ(contact.serverVaultID, QStringLiteral("s1"));
    // The confirmation event both ends the pending invitation and supplies the server id checked
    // above.
    EXPECT_FALSE(contact.invitationPending);
    EXPECT_TRUE(contact.hasMyDataBackup);
    EXPECT_FALSE(contact.iHaveHisDataBackup);
    EXPECT_FALSE(contact.hasMyMasterPasswordBackup);
    EXPECT_TRUE(contact.iHaveHisMasterPasswordBackup);
    EXPECT_TRUE(fold({TrustedContactAdditionEvent{.contactRelationshipID = "r1"},
                      TrustedContactDropEvent{.contactRelationshipID = "r1"}})
                    ->trustedContacts.isEmpty());
}

// One event that cannot be applied (a shared-vault event in the personal log, a payment card in a
// contact's shared log...) is reported and skipped; every other event still counts, so the vault
// can still be opened.
TEST_F(PersoFold, EventsThatCannotBeAppliedAreSkippedWithAReport)
{
    // `inSharedLog` selects the log that receives the bad event, since the same kind of event can
    // be valid in one log and refused in the other. `message` is the exact text expected in the
    // report.
    struct Case {
        const char* name;
        VornalisEvent bad;
        bool inSharedLog;
        QString message;
    };
    const std::vector<Case> cases = {
        {"shared event in personal log", SharedVaultNameEditionEvent{.name = "x"}, false,
         "Cannot add a shared vault event to a regular vault"},
        {"recipient in personal log", SharedVaultRecipientAdditionEvent{.idx = 2}, false,
         "Cannot add a shared vault event to a regular vault"},
        {"iban in shared log", IbanCreationEvent{.elId = "1_1_9"}, true, "Iban cannot be shared"},
        {"card in shared log", CreditCardDeletionEvent{.elId = "1_1_9"}, true, "Credit card cannot be shared"},
        {"device in shared log", DeviceAdditionEvent{.deviceIndex = 3}, true, "Cannot add device on a shared vault"},
        {"device removal in shared log", DeviceRemovalEvent{.index = 3}, true,
         "Cannot remove device on a shared vault"},
        {"contact in shared log", TrustedContactDropEvent{.contactRelationshipID = "r"}, true,
         "No trusted contacts on a shared vault"},
        {"shared vault in shared log", SharedVaultCreationEvent{.elId = "x"}, true,
         "Cannot create a shared vault in a shared vault"},
        {"drop in shared log", SharedVaultDropEvent{.elId = "x"}, true, "Cannot drop a shared vault in a shared vault"},
        {"backup in shared log", MyDataBackup{.contactRelationshipID = "r"}, true, "UnimplementedError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reporter serves all the cases, so earlier reports must go or the count of one below
        // would fail from the second case on.
        reporter->reports.clear();
        // Good events stand before and after the bad one in its log, so a fold that stopped at the
        // error, or threw away what it had already applied, would be noticed.
        std::vector<VornalisEvent> personal = {code("1_0", "before"), SharedVaultCreationEvent{.elId = "1_5"}};
        std::vector<VornalisEvent> shared = {SharedVaultNameEditionEvent{.name = "S"}, code("1_1_0", "shared before")};
        if (c.inSharedLog) {
            shared.push_back(c.bad);
        } else {
            personal.push_back(c.bad);
        }
        personal.push_back(code("1_1", "after"));
        shared.push_back(code("1_1_1", "shared after"));
        const auto state = fold(personal, {{"1_5", shared}});
        // Four codes must survive in each case: the personal ones first, then the shared ones with
        // their vault's prefix. This also shows that an error in the personal log doesn't keep the
        // shared log from being folded.
        EXPECT_EQ(ids(state->secureCodes), QStringList({"1_0", "1_1", "1_5/1_1_0", "1_5/1_1_1"}));
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, "PersoVaultStateUnlocked.initWithEvents");
        EXPECT_EQ(reporter->messages()[0], c.message);
        EXPECT_EQ(state->sharedVault("1_5")->name, "S");
    }
}

// Four shared vaults cover the different outcomes: 1_1 is named and moved into a folder, 1_2 has
// content but no name, 1_3 has an empty log, and 9_9 has a log but no creation event in the
// personal log.
TEST_F(PersoFold, SharedVaultsFoldAfterThePersonalLog)
{
    const auto state = fold(
        {
            folder("1_0", "F"),
            SharedVaultCreationEvent{.elId = "1_1", .serverId = "srv1", .secretKey = "k"},
            SharedVaultCreationEvent{.elId = "1_2", .serverId = "srv2", .secretKey = "k"},
            SharedVaultCreationEvent{.elId = "1_3", .serverId = "srv3", .secretKey = "k"},
            // Placed after its creation in the log, yet its root folder lands in F.
            SharedVaultMoveToFolder{.sharedVaultId = "1_1", .elId = "9_9"},
            SharedVaultMoveToFolder{.sharedVaultId = "1_1", .elId = "1_0"},
        },
        {
            {"1_1",
             {SharedVaultNameEditionEvent{.name = "Family"},
              SharedVaultRecipientAdditionEvent{.idx = 1, .serverId = "me", .name = "Me"},
              SharedVaultRecipientAdditionEvent{.idx = 2, .serverId = "you", .name = "You"},
              SharedVaultRecipientRemovalEvent{.idx = 2}, GiveSharedVaultOwnershipEvent{.idx = 1},
              folder("1_1_0", "inner"), code("1_1_1", "c", "1_1_0"),
              SecureCodeMoveEvent{.elId = "1_1_1", .parentID = "0_0", .date = at(1)}}},
            {"1_2", {code("1_1_0", "unnamed vault's code")}},
            {"1_3", {}},
            {"9_9", {SharedVaultNameEditionEvent{.name = "Dropped"}}},
        });
    // Personal folders, then each shared vault's folders followed by its root.
    EXPECT_EQ(ids(state->folders), QStringList({"1_0", "1_1/1_1_0", "1_1/0_0", "1_2/0_0", "9_9/0_0"}));
    // Inside a shared log the root is 0_0 like in the personal one; the prefix turns it into the
    // vault's own root folder, 1_1/0_0.
    EXPECT_EQ(state->folders[1].parentID, "1_1/0_0");
    EXPECT_TRUE(state->folders[2].isSharedVault);
    EXPECT_EQ(state->folders[2].name, "Family");
    EXPECT_EQ(state->folders[2].parentID, "1_0"); // the later move wins
    // A vault with events but no name event gets "..." as its name, both on its root folder and on
    // its entry. Without a move, that folder sits at the personal root.
    EXPECT_EQ(state->folders[3].name, "...");
    EXPECT_EQ(state->folders[3].parentID, "0_0");
    EXPECT_EQ(state->secureCodes[0].id, "1_1/1_1_1");
    EXPECT_EQ(state->secureCodes[0].parentID, "1_1/0_0");

    ASSERT_EQ(state->sharedVaults.size(), 3u);
    EXPECT_EQ(state->sharedVaults[0].first, "1_1");
    EXPECT_EQ(state->sharedVaults[0].second.name, "Family");
    // Recipient 2 was added and then removed, so only recipient 1 is left.
    ASSERT_EQ(state->sharedVaults[0].second.recipients.size(), 1);
    EXPECT_EQ(state->sharedVaults[0].second.recipients[0].name, "Me");
    EXPECT_EQ(state->sharedVaults[1].second.name, "...");
    // An empty log adds nothing, not even a root folder; the entry keeps its creation values.
    EXPECT_EQ(state->sharedVaults[2].second.name, "");
    EXPECT_TRUE(state->sharedVaults[2].second.recipients.isEmpty());
    // A shared vault the personal log does not hold shows its elements but gets no entry.
    EXPECT_EQ(state->sharedVault("9_9"), nullptr);

    // The root folder of 1_1 is missing here because it was moved into 1_0. The roots of 1_2 and
    // 9_9 were never moved and stay at the top.
    EXPECT_EQ(ids(state->listFoldersWithParentID("0_0")), QStringList({"1_0", "1_2/0_0", "9_9/0_0"}));
    // The code was created in the inner folder and then moved to 0_0 within its own log, which is
    // the shared vault's root and not the personal one.
    EXPECT_EQ(ids(state->listCodesWithParentID("1_1/0_0")), QStringList({"1_1/1_1_1"}));
    EXPECT_TRUE(state->listInternetAccountsWithParentID("nowhere").isEmpty());
}

// A log marked with `SharedVaultUniqueElementSet` yields no root folder. Its element takes the
// vault's place directly in the personal tree, and a flag on the element tells it apart from an
// ordinary one.
TEST_F(PersoFold, OneElementSharedVaultSitsInTheFolderHoldingIt)
{
    const std::vector<VornalisEvent> sharedLog = {SharedVaultUniqueElementSet{},
                                                  SharedVaultNameEditionEvent{.name = "-"},
                                                  account("1_1_0", "shared account", {}, "0_0")};
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        std::vector<VornalisEvent> personal = {folder("1_0", "F"), SharedVaultCreationEvent{.elId = "1_1"}};
        if (moved) {
            personal.push_back(SharedVaultMoveToFolder{.sharedVaultId = "1_1", .elId = "1_0"});
        }
        const auto state = fold(personal, {{"1_1", sharedLog}});
        EXPECT_EQ(ids(state->folders), QStringList({"1_0"}));
        ASSERT_EQ(state->internetAccounts.size(), 1);
        EXPECT_TRUE(state->internetAccounts[0].isOneElementSharedVault);
        EXPECT_EQ(state->internetAccounts[0].id, "1_1/1_1_0");
        // The parent is a personal folder id without a prefix: 1_0 when the vault was moved there,
        // 0_0 otherwise. Only the element's own id keeps the vault prefix.
        EXPECT_EQ(state->internetAccounts[0].parentID, moved ? "1_0" : "0_0");
        EXPECT_EQ(state->listInternetAccountsWithParentID(moved ? "1_0" : "0_0").size(), 1);
    }
}

// Dropping removes the vault from `sharedVaults` only. Creating 1_2 twice still leaves one entry,
// unlike folders, where a repeated id gives two.
TEST_F(PersoFold, DroppedSharedVaultLosesItsEntry)
{
    const auto state = fold({SharedVaultCreationEvent{.elId = "1_1"}, SharedVaultCreationEvent{.elId = "1_2"},
                             SharedVaultMoveToFolder{.sharedVaultId = "1_1", .elId = "1_0"},
                             SharedVaultDropEvent{.elId = "1_1"}, SharedVaultCreationEvent{.elId = "1_2"}});
    ASSERT_EQ(state->sharedVaults.size(), 1u);
    EXPECT_EQ(state->sharedVaults[0].first, "1_2");
    // The recorded placement outlives the drop, so an id found in `sharedVaultFolders` doesn't
    // prove that the vault still has an entry.
    EXPECT_EQ(state->sharedVaultFolders.at("1_1"), "1_0");
}

// The folders form a chain 1_0 > 1_1 > 1_2 with the shared vault in the last one, an empty folder,
// and two folders that are each other's parent.
TEST_F(PersoFold, HasSharedVaultChild)
{
    const auto state =
        fold({folder("1_0", "a"), folder("1_1", "b", "1_0"), folder("1_2", "c", "1_1"), folder("1_3", "empty"),
              folder("1_4", "loop1", "1_5"), folder("1_5", "loop2", "1_4"), SharedVaultCreationEvent{.elId = "1_9"},
              SharedVaultMoveToFolder{.sharedVaultId = "1_9", .elId = "1_2"}},
             {{"1_9", {SharedVaultNameEditionEvent{.name = "S"}}}});
    EXPECT_TRUE(state->hasSharedVaultChild("1_0")); // three folders down
    EXPECT_TRUE(state->hasSharedVaultChild("1_2"));
    EXPECT_FALSE(state->hasSharedVaultChild("1_3"));
    // 1_4 and 1_5 contain each other, so the search must end on a cycle and answer false instead
    // of going round forever.
    EXPECT_FALSE(state->hasSharedVaultChild("1_4"));
    EXPECT_TRUE(state->hasSharedVaultChild("0_0"));
    const auto top =
        fold({SharedVaultCreationEvent{.elId = "1_9"}}, {{"1_9", {SharedVaultNameEditionEvent{.name = "S"}}}});
    // A shared vault that was never moved counts as a child of the root, even when there are no
    // personal folders at all.
    EXPECT_TRUE(top->hasSharedVaultChild("0_0"));
}
