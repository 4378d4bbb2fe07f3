// The passwords of a personal vault's internet accounts (counts and history) and the records the
// export is written from, read from an open vault with personal and shared elements.
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_engine_fixture.h"

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

// A personal shared vault as its parent vault sees it: a fixed log, owned or not.
class FixedSharedVault : public PersoSharedVault {
public:
    // The log and the ownership flag are set once here and have no setter, so a test that needs
    // other shared events has to build a new object.
    FixedSharedVault(std::vector<VornalisEvent> events, bool owner) : m_events(std::move(events)), m_owner(owner) {}
    std::vector<VornalisEvent> allSharedVaultEvents() const override { return m_events; }
    bool isOwner() const override { return m_owner; }

private:
    std::vector<VornalisEvent> m_events;
    bool m_owner;
};

// Three moments in ascending order. T1 is the date of each account made by accountCreated, while
// T2 and T3 are left for later password edits, so a history in the right order reads T1, T2, T3.
const DateTime kHistoryT1 = DateTime::parse(QStringLiteral("2024-01-01T10:00:00.000Z"));
const DateTime kHistoryT2 = DateTime::parse(QStringLiteral("2024-02-01T10:00:00.000Z"));
const DateTime kHistoryT3 = DateTime::parse(QStringLiteral("2024-03-01T10:00:00.000Z"));

// Name and login are derived from the id, so expected records can be worked out by hand: "1_0"
// gives "Account 1_0" and "login 1_0". Without a parent argument the account lies at the root.
VornalisEvent accountCreated(const QString& id, const QString& password, const QStringList& urls = {},
                             const QString& parent = kRootFolderId)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = QStringLiteral("Account ") + id,
                                        .urls = urls,
                                        .login = QStringLiteral("login ") + id,
                                        .pwd = password,
                                        .parentID = parent,
                                        .date = kHistoryT1};
}
// No date is given, unlike for accounts. The tests use codes in the export, whose records carry no
// date.
VornalisEvent codeCreated(const QString& id, const QString& value, const QString& parent = kRootFolderId)
{
    return SecureCodeCreationEvent{.elId = id, .name = QStringLiteral("Code ") + id, .code = value, .parentID = parent};
}
VornalisEvent passwordEdited(const QString& id, const QString& password, const DateTime& date)
{
    return InternetAccountPasswordEditionEvent{.elId = id, .pwd = password, .date = date};
}

// Builds vaults whose state comes from three logs: the personal queue and one log for each of the
// two shared vaults. Tests that need a personal log alone call createVault directly instead.
class PersoAccountPasswordsTest : public PersoEngineTest {
protected:
    // An open vault holding `personal` and two shared vaults: "1_8" owned by this user, "1_9" not.
    std::shared_ptr<PersoVaultOrchestrator> openVault(const std::vector<VornalisEvent>& personal,
                                                      const std::vector<VornalisEvent>& owned = {},
                                                      const std::vector<VornalisEvent>& notOwned = {})
    {
        auto vault = createVault(1);
        // The events go straight into the queue rather than through addEvent, and the state takes
        // them in at the initWithEvents call that ends this helper.
        for (const VornalisEvent& event : personal) {
            vault->content()->eventQueue.append(event);
        }
        // These ids must match the keys of the orchestrator map below: the personal log says that
        // the shared vault exists, and the map supplies its content.
        vault->content()->eventQueue.append(SharedVaultCreationEvent{.elId = QStringLiteral("1_8")});
        vault->content()->eventQueue.append(SharedVaultCreationEvent{.elId = QStringLiteral("1_9")});
        // Both shared logs open with this name. The export uses it as the folder of an element
        // that lies at the top of the shared vault.
        const VornalisEvent named = SharedVaultNameEditionEvent{.name = QStringLiteral("Shared")};
        std::vector<VornalisEvent> ownedLog{named};
        ownedLog.insert(ownedLog.end(), owned.begin(), owned.end());
        std::vector<VornalisEvent> otherLog{named};
        otherLog.insert(otherLog.end(), notOwned.begin(), notOwned.end());
        // This must come before initWithEvents, because the callers expect the shared elements in
        // the state as soon as the helper returns, for example in the password counts.
        vault->sharedVaultOrchestrators() = {
            {QStringLiteral("1_8"), std::make_shared<FixedSharedVault>(ownedLog, true)},
            {QStringLiteral("1_9"), std::make_shared<FixedSharedVault>(otherLog, false)}};
        vault->initWithEvents();
        return vault;
    }
};

TEST_F(PersoAccountPasswordsTest, PasswordCountsFollowEachPublishedState)
{
    // "same" is held by 1_0 and 1_1 in the personal log and by 1_1_0 in the owned shared vault,
    // which makes 2 + 1 = 3. "Same" differs in case and is counted apart.
    auto vault = openVault({accountCreated("1_0", "same"), accountCreated("1_1", "same"), accountCreated("1_2", ""),
                            accountCreated("1_3", "Same")},
                           {accountCreated("1_1_0", "same")});
    EXPECT_EQ(vault->getPasswordOccurencesCount(QStringLiteral("same")), 3); // the shared account counts
    EXPECT_EQ(vault->getPasswordOccurencesCount(QStringLiteral("Same")), 1);
    // Account 1_2 does have an empty password, yet it is neither counted nor given a key in the
    // map. Otherwise all accounts without a password would look like reuses of one another.
    EXPECT_EQ(vault->getPasswordOccurencesCount(QString()), 0);
    EXPECT_FALSE(vault->passwordOccurrences().contains(QString()));

    // The edit moves 1_0 from "same" to "other", so the count drops from 3 to 2: an account counts
    // for its current password, not for its former ones.
    vault->content()->eventQueue.append(passwordEdited(QStringLiteral("1_0"), QStringLiteral("other"), kHistoryT2));
    vault->initWithEvents();
    EXPECT_EQ(vault->getPasswordOccurencesCount(QStringLiteral("same")), 2);

    // Locked, then open again from its file: the counts are those of the new state.
    vault->sharedVaultOrchestrators() = {};
    sync(vault);
    vault->lock();
    // A locked vault answers 0 instead of throwing, even for a password that is in its log.
    EXPECT_EQ(vault->getPasswordOccurencesCount(QStringLiteral("other")), 0);
    test::await(vault->authWithoutPassword());
    EXPECT_EQ(vault->getPasswordOccurencesCount(QStringLiteral("other")), 1);
    // Of the three holders, 1_0 was edited and the shared account left with the emptied
    // orchestrator map, so 1_1 alone remains.
    EXPECT_EQ(vault->getPasswordOccurencesCount(QStringLiteral("same")), 1);
}

TEST_F(PersoAccountPasswordsTest, HistoryListsTheNonEmptyPasswordsOfOneAccountOldestFirst)
{
    auto vault = createVault(1);
    vault->addEvent(accountCreated("1_0", "first"));
    vault->content()->eventQueue.append(passwordEdited(QStringLiteral("1_0"), QStringLiteral("second"), kHistoryT2));
    // A second account in the same log, whose password must stay out of the history of 1_0.
    vault->addEvent(accountCreated("1_1", "someone else's"));
    sync(vault); // these are indexed now; the next two stay queued
    // Clearing the password is an edit too, but it must leave no entry. It shares its date with
    // the next edit, so the history has to drop it for being empty and not for its date.
    vault->content()->eventQueue.append(passwordEdited(QStringLiteral("1_0"), QString(), kHistoryT3));
    vault->content()->eventQueue.append(passwordEdited(QStringLiteral("1_0"), QStringLiteral("third"), kHistoryT3));

    // The last two edits were queued without a call to initWithEvents, and "third" is still
    // expected: the history has to cover queued events as well as indexed ones. The creation
    // supplies the first entry.
    const QList<PasswordHistoryEntry> history = vault->getPasswordEditionHistory(QStringLiteral("1_0"));
    EXPECT_EQ(history,
              (QList<PasswordHistoryEntry>{{QStringLiteral("1_0"), QStringLiteral("first"), kHistoryT1},
                                           {QStringLiteral("1_0"), QStringLiteral("second"), kHistoryT2},
                                           {QStringLiteral("1_0"), QStringLiteral("third"), kHistoryT3}}));
    vault->lock();
    // Locked, the history is an empty list, whereas generateExport throws in the same situation.
    EXPECT_TRUE(vault->getPasswordEditionHistory(QStringLiteral("1_0")).isEmpty());
}

TEST_F(PersoAccountPasswordsTest, HistoryOfASharedAccountComesFromItsSharedVaultAlone)
{
    // The same inner id in the personal log and in the other shared vault must not mix in.
    auto vault =
        openVault({accountCreated("1_1_0", "personal namesake")},
                  {accountCreated("1_1_0", "shared first"), passwordEdited("1_1_0", "shared second", kHistoryT2)},
                  {accountCreated("1_1_0", "elsewhere")});
    // The part before the slash selects the shared vault and the rest is the id inside it. The
    // entries returned carry the inner id "1_1_0", without the prefix.
    const QList<PasswordHistoryEntry> history = vault->getPasswordEditionHistory(QStringLiteral("1_8/1_1_0"));
    EXPECT_EQ(history,
              (QList<PasswordHistoryEntry>{{QStringLiteral("1_1_0"), QStringLiteral("shared first"), kHistoryT1},
                                           {QStringLiteral("1_1_0"), QStringLiteral("shared second"), kHistoryT2}}));
    EXPECT_ANY_THROW(vault->getPasswordEditionHistory(QStringLiteral("1_7/1_1_0"))); // not loaded
}

TEST_F(PersoAccountPasswordsTest, ExportHoldsWhatTheUserOwnsInItsRecordForm)
{
    // The input covers the special cases of the record form: a folder name containing a slash, an
    // empty URL between two filled ones, a connector account with an empty URL, and one code in
    // each shared vault, owned and not owned.
    auto vault = openVault(
        {FolderCreationEvent{.elId = QStringLiteral("1_20"), .name = QStringLiteral("Top"), .parentID = kRootFolderId},
         FolderCreationEvent{
             .elId = QStringLiteral("1_21"), .name = QStringLiteral("a/b"), .parentID = QStringLiteral("1_20")},
         accountCreated("1_0", "pw",
                        {QStringLiteral("https://a.example"), QString(), QStringLiteral("https://b.example")},
                        QStringLiteral("1_21")),
         codeCreated("1_1", "1234"),
         ConnectorAccountCreationEvent{.elId = QStringLiteral("1_2"),
                                       .name = QStringLiteral("Bank"),
                                       .url = QString(),
                                       .login = QStringLiteral("id42"),
                                       .pwd = QStringLiteral("cpw"),
                                       .note = QStringLiteral("n"),
                                       .parentID = QStringLiteral("1_20"),
                                       .date = kHistoryT1}},
        {codeCreated("1_1_0", "owned")}, {codeCreated("1_1_1", "not mine")});

    // The result goes by kind and not by log order: the connector account was created before the
    // shared code is read, yet its record comes last.
    const QList<ExportStructure> exported = vault->generateExport();
    // Fields are name, URLs, login, password, note and folder path. A code puts its value in the
    // password field. The internet account loses its empty URL, while the connector account keeps
    // a list with one empty string. In the path, the slash of "a/b" becomes a backslash so that it
    // can't be taken for a separator. "not mine" is absent because its vault reports isOwner as
    // false.
    const QList<ExportStructure> expected{
        {QStringLiteral("Account 1_0"),
         {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")},
         QStringLiteral("login 1_0"),
         QStringLiteral("pw"),
         QString(),
         QStringLiteral("Top/a\\b")},
        {QStringLiteral("Code 1_1"), {}, QString(), QStringLiteral("1234"), QString(), QString()},
        // At the top of a shared vault: the folder is the shared vault itself.
        {QStringLiteral("Code 1_1_0"), {}, QString(), QStringLiteral("owned"), QString(), QStringLiteral("Shared")},
        {QStringLiteral("Bank"),
         {QString()},
         QStringLiteral("id42"),
         QStringLiteral("cpw"),
         QStringLiteral("n"),
         QStringLiteral("Top")},
    };
    EXPECT_EQ(exported, expected);

    vault->lock();
    EXPECT_THROW(vault->generateExport(), VaultLockedException);
}

TEST(GeneratePathTest, FolderPathsFromTheTopLevelDown)
{
    // Sets just the three fields that matter for a path: id, name and parent.
    const auto folder = [](const char* id, const char* name, const char* parent) {
        FolderState f;
        f.id = QString::fromUtf8(id);
        f.name = QString::fromUtf8(name);
        f.parentID = QString::fromUtf8(parent);
        return f;
    };
    // 1_3 points to a parent that is not in the list, and 1_4 and 1_5 are each other's parent, so
    // neither chain ever reaches the root "0_0".
    const QList<FolderState> folders{folder("1_1", "Top", "0_0"), folder("1_2", "a/b", "1_1"),
                                     folder("1_3", "Orphan", "1_404"), folder("1_4", "Loop", "1_5"),
                                     folder("1_5", "Back", "1_4")};
    // The path includes the folder asked for. For "1_2" the parent gives "Top", then a slash and
    // the escaped name follow: "Top/a\b". For "1_3" the missing parent gives an empty path, which
    // leaves "/Orphan" with its leading slash. "1_1" has no such slash, because the root adds no
    // level.
    const struct {
        const char* parent;
        const char* path;
    } cases[] = {
        {"0_0", ""},         {"1_404", ""},      {"1_1", "Top"},
        {"1_2", "Top/a\\b"}, {"1_3", "/Orphan"}, // an ancestor missing from the list has an empty path
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generatePath(QString::fromUtf8(c.parent), folders), QString::fromUtf8(c.path)) << c.parent;
    }
    // An id that is not found yields an empty path and no error, even when the list is empty.
    EXPECT_EQ(generatePath(QStringLiteral("1_1"), {}), QString());
    // A parent cycle in a damaged log ends instead of looping.
    EXPECT_TRUE(generatePath(QStringLiteral("1_4"), folders).startsWith(QLatin1Char('/')));
}

} // namespace
