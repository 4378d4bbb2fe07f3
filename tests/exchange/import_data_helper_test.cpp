// Turning the records of an imported file into folder and element creation events.
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/csv/import_data_helper.h"

#include <gtest/gtest.h>

namespace vornalis {
namespace {

// Builds a folder as the vault would hold it, with just the id, name and parent that these tests
// rely on. The parent "0_0" stands for the top level.
FolderState importFolder(const QString& id, const QString& name, const QString& parent)
{
    FolderState folder;
    folder.id = id;
    folder.name = name;
    folder.parentID = parent;
    return folder;
}

// One line per event: what the vault will show.
QString describe(const VornalisEvent& event)
{
    // as<>() gives null when the event is of another type, so the first branch that matches
    // describes it.
    if (const auto* f = event.as<FolderCreationEvent>()) {
        return QStringLiteral("folder %1 '%2' in %3").arg(f->elId, f->name, f->parentID);
    }
    if (const auto* a = event.as<InternetAccountCreationEvent>()) {
        return QStringLiteral("account %1 '%2' in %3 urls=[%4] login=%5 pwd=%6 note=%7 totp=%8")
            .arg(a->elId, a->name, a->parentID, a->urls.join(QLatin1Char('|')), a->login, a->pwd,
                 a->note.value_or(QStringLiteral("<none>")), a->totp ? a->totp->secret : QStringLiteral("<none>"));
    }
    if (const auto* c = event.as<SecureCodeCreationEvent>()) {
        return QStringLiteral("code %1 '%2' in %3 code=%4 note=%5")
            .arg(c->elId, c->name, c->parentID, c->code, c->note.value_or(QStringLiteral("<none>")));
    }
    // An event of a type not expected here still gets a line, so it shows up in the comparison
    // instead of vanishing.
    return event.toString();
}

// What one import produced: the described events in the order they were sent, and the report
// returned at the end.
struct ImportRun {
    QStringList events;
    ImportReport report;
};

// Runs importDataHelper with three callbacks: one collects the events, one supplies the vault's
// existing folders, and one hands out ids. An exception passes through to the caller and the
// collected events are lost with it, so a test that needs both must call the helper itself.
ImportRun runImport(const QByteArray& bytes, ImportType type, const QList<FolderState>& folders = {})
{
    ImportRun run;
    // New ids count up from 1_10, clear of the ids 1_1 to 1_5 that the tests give to existing
    // folders. Every run starts again at 10, so the expected lines can name ids, and they also fix
    // the order in which ids are drawn.
    int next = 10;
    run.report = importDataHelper(
        bytes, [&run](const VornalisEvent& e) { run.events.append(describe(e)); }, [&folders] { return folders; },
        [&next] { return QStringLiteral("1_%1").arg(next++); }, type);
    return run;
}

TEST(ImportDataHelper, CreatesEachFolderPathOnceThenTheElements)
{
    const ImportRun run = runImport(QByteArrayLiteral("folder,name,url,username,password,note\n"
                                                      "A/B,One,https://one.example,u1,p1,\n"
                                                      "A/C,Two,https://two.example,u2,p2,hello\n"
                                                      ",Pin,,,1234,card\n"
                                                      "A,,https://secure.example:8443/x,u3,p3,\n"
                                                      "A,,https://plain.example:443,u4,p4,\n"),
                                    ImportType::csv);
    // Folder A is shared by A/B and A/C and is created once, before its children, which need its
    // id as their parent. The last two accounts have no name and take it from their URL's host:
    // port 8443 stays in the name, while 443, the default for https, is dropped. Pin has no URL
    // and no username, so it becomes a secure code.
    EXPECT_EQ(run.events,
              (QStringList{
                  "folder 1_10 'A' in 0_0",
                  "folder 1_11 'B' in 1_10",
                  "folder 1_12 'C' in 1_10",
                  "account 1_13 'One' in 1_11 urls=[https://one.example] login=u1 pwd=p1 note=<none> totp=<none>",
                  "account 1_14 'Two' in 1_12 urls=[https://two.example] login=u2 pwd=p2 note=hello totp=<none>",
                  "code 1_15 'Pin' in 0_0 code=1234 note=card",
                  "account 1_16 'secure.example:8443' in 1_10 urls=[https://secure.example:8443/x] login=u3 pwd=p3 "
                  "note=<none> totp=<none>",
                  "account 1_17 'plain.example' in 1_10 urls=[https://plain.example:443] login=u4 pwd=p4 note=<none> "
                  "totp=<none>",
              }));
    // Five records taken and none left out; created folders are not part of the count.
    EXPECT_EQ(run.report, (ImportReport{5, {}}));
}

TEST(ImportDataHelper, ReusesTheVaultsOwnFoldersButNeverASharedOne)
{
    // Names alone don't decide a match. Of the two "Work" folders, 1_2 wins, as the parents of Sub
    // and New show. For "Team" neither candidate fits: sv1/1_4 is shared, and 1_5 lies under 1_9
    // instead of at the top level.
    const QList<FolderState> folders{
        importFolder("1_1", "Work", "0_0"),
        importFolder("1_2", "Work", "0_0"), // the later of two equal folders is taken
        importFolder("1_3", "Sub", "1_2"),
        importFolder("sv1/1_4", "Team", "0_0"),
        importFolder("1_5", "Team", "1_9"), // same name, other parent
    };
    const ImportRun run = runImport(QByteArrayLiteral("folder,name,url\nWork/Sub,A,https://a.example\n"
                                                      "Team,B,https://b.example\nWork/New,C,https://c.example\n"),
                                    ImportType::csv, folders);
    // Work/Sub exists in full, so account A goes straight into 1_3 without a folder event.
    // Work/New needs only its last level, created under 1_2, and Team gets a folder of its own.
    EXPECT_EQ(run.events,
              (QStringList{"folder 1_10 'Team' in 0_0", "folder 1_11 'New' in 1_2",
                           "account 1_12 'A' in 1_3 urls=[https://a.example] login= pwd= note=<none> totp=<none>",
                           "account 1_13 'B' in 1_10 urls=[https://b.example] login= pwd= note=<none> totp=<none>",
                           "account 1_14 'C' in 1_11 urls=[https://c.example] login= pwd= note=<none> totp=<none>"}));
}

TEST(ImportDataHelper, EmptySegmentsOfAFolderPathNameNoFolder)
{
    struct Case {
        QStringList paths; // one account per path, in this order
        QStringList folders;
        QStringList parents; // of the accounts
    };
    // Each case is a fresh run, so its first new folder is 1_10 and its second 1_11.
    const QString banque = QStringLiteral("folder 1_10 'Banque' in 0_0");
    const QString comptes = QStringLiteral("folder 1_11 'Comptes' in 1_10");
    // A path made of slashes alone names no folder, so its account lands at the top level.
    const std::vector<Case> cases{
        {{"/Banque"}, {banque}, {"1_10"}},
        {{"Banque/"}, {banque}, {"1_10"}},
        {{"Banque//Comptes"}, {banque, comptes}, {"1_11"}},
        {{"/Banque/Comptes/"}, {banque, comptes}, {"1_11"}},
        {{"/", "//"}, {}, {"0_0", "0_0"}},
        // Written either way, the same path is the same folder.
        {{"Banque", "/Banque", "Banque//Comptes", "Banque/Comptes"},
         {banque, comptes},
         {"1_10", "1_10", "1_11", "1_11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.join(QStringLiteral(" | ")).toStdString());
        QString csv = QStringLiteral("folder,name,url\n");
        for (qsizetype i = 0; i < c.paths.size(); ++i) {
            // The name carries the position of the path, A0, A1 and so on, which ties each account
            // to its expected parent below.
            csv += QStringLiteral("%1,A%2,https://a.example\n").arg(c.paths.at(i)).arg(i);
        }
        const ImportRun run = runImport(csv.toUtf8(), ImportType::csv);
        // Stops the test on a wrong count, since the checks below index into the list.
        ASSERT_EQ(run.events.size(), c.folders.size() + c.paths.size());
        EXPECT_EQ(run.events.mid(0, c.folders.size()), c.folders);
        for (qsizetype i = 0; i < c.paths.size(); ++i) {
            const QString account = run.events.at(c.folders.size() + i);
            // The space after the parent id ends it, so an id such as 1_1 could not pass for 1_10.
            EXPECT_TRUE(account.contains(QStringLiteral("'A%1' in %2 ").arg(i).arg(c.parents.at(i))))
                << account.toStdString();
        }
    }
}

TEST(ImportDataHelper, CapsTheDepthOfImportedFoldersAndSaysSo)
{
    // 34 levels: the 32nd folder's name holds the last three segments. Another record under the
    // same path lands in the same folder; a path of exactly 32 levels is not cut.
    QStringList deep;
    for (int level = 1; level <= 34; ++level) {
        deep.append(QStringLiteral("L%1").arg(level));
    }
    const QString deepPath = deep.join(QLatin1Char('/'));
    // Shares its first 31 levels with the deep path and differs only in the 32nd, whose name is
    // plain "L32".
    const QString exact = deep.mid(0, 32).join(QLatin1Char('/'));
    const QByteArray csv =
        QStringLiteral("folder,name,url\n%1,A,https://a.example\n%1,B,https://b.example\n%2,C,https://c.example\n")
            .arg(deepPath, exact)
            .toUtf8();
    const QByteArray json =
        QStringLiteral(
            R"([{"folder":"%1","name":"A","username":"","password":"","urls":["https://a.example"],"note":""},)"
            R"({"folder":"%1","name":"B","username":"","password":"","urls":["https://b.example"],"note":""},)"
            R"({"folder":"%2","name":"C","username":"","password":"","urls":["https://c.example"],"note":""}])")
            .arg(deepPath, exact)
            .toUtf8();
    // The same three records go in as CSV and as JSON, and the result must not depend on the
    // format.
    for (const auto& [bytes, type] : {std::pair{csv, ImportType::csv}, std::pair{json, ImportType::json}}) {
        SCOPED_TRACE(int(type));
        const ImportRun run = runImport(bytes, type);
        // The paths share 31 folders, and each has its own 32nd, which makes 33 folders; the three
        // accounts follow.
        ASSERT_EQ(run.events.size(), 33 + 3);
        // Level 0 is 'L1' with id 1_10 at the top level; from there each folder's parent is the
        // one created just before it, up to level 30, which is 'L31' with id 1_40 in 1_39.
        for (int level = 0; level < 31; ++level) {
            EXPECT_EQ(run.events.at(level),
                      QStringLiteral("folder 1_%1 'L%2' in %3")
                          .arg(10 + level)
                          .arg(level + 1)
                          .arg(level == 0 ? QStringLiteral("0_0") : QStringLiteral("1_%1").arg(9 + level)));
        }
        // Both folders of the 32nd level hang under L31. Their names differ, so the cut path and
        // the exact one must not be merged.
        EXPECT_EQ(run.events.at(31), QStringLiteral("folder 1_41 'L32/L33/L34' in 1_40"));
        EXPECT_EQ(run.events.at(32), QStringLiteral("folder 1_42 'L32' in 1_40"));
        EXPECT_TRUE(run.events.at(33).startsWith(QStringLiteral("account 1_43 'A' in 1_41")))
            << run.events.at(33).toStdString();
        EXPECT_TRUE(run.events.at(34).startsWith(QStringLiteral("account 1_44 'B' in 1_41")));
        EXPECT_TRUE(run.events.at(35).startsWith(QStringLiteral("account 1_45 'C' in 1_42")));
        // Counts folders, not records: A and B both use the cut path, but it is one folder.
        EXPECT_EQ(run.report.foldersCutToDepth, 1);
    }
}

TEST(ImportDataHelper, EmptyUrlPartsNeverNameAnElement)
{
    // A URL text that begins with a comma, URLs joined by ", ", and a text no URL reader makes
    // sense of: the element is named after a URL or the text, never after nothing.
    const ImportRun run =
        runImport(QByteArrayLiteral("name,url\n,\",https://a.example\"\n,\"https://b.example, https://c.example\"\n"
                                    ",a b:c d\n"),
                  ImportType::csv);
    // The empty part before the comma is dropped, so the first real URL gives the name. With two
    // URLs the first one's host is taken and both are kept. The last text has no host to take, so
    // the whole of it serves as the name and is also kept as the URL.
    EXPECT_EQ(
        run.events,
        (QStringList{"account 1_10 'a.example' in 0_0 urls=[https://a.example] login= pwd= note=<none> totp=<none>",
                     "account 1_11 'b.example' in 0_0 urls=[https://b.example|https://c.example] login= pwd= "
                     "note=<none> totp=<none>",
                     "account 1_12 'a b:c d' in 0_0 urls=[a b:c d] login= pwd= note=<none> totp=<none>"}));
}

TEST(ImportDataHelper, NamesNamelessElementsByTheirFirstEqualRecord)
{
    // Two titled entries come first, so the nameless ones are third and fourth. Those two are
    // equal in every field.
    const QByteArray keepass =
        QByteArrayLiteral("<KeePassFile><Root><Group><Name>Database</Name>"
                          "<Entry><String><Key>Title</Key><Value>T1</Value></String></Entry>"
                          "<Entry><String><Key>Title</Key><Value>T2</Value></String></Entry>"
                          "<Entry><String><Key>Password</Key><Value>same</Value></String></Entry>"
                          "<Entry><String><Key>Password</Key><Value>same</Value></String></Entry>"
                          "</Group></Root></KeePassFile>");
    const ImportRun run = runImport(keepass, ImportType::keepass);
    ASSERT_EQ(run.events.size(), 5);
    // The number is the 1-based place of the first equal record among the entries, with the group
    // not counted. The fourth entry equals the third, so both are called 3 although they stay two
    // separate accounts.
    EXPECT_TRUE(run.events.at(3).startsWith(QStringLiteral("account 1_13 'Compte Internet 3' in 1_10")));
    EXPECT_TRUE(run.events.at(4).startsWith(QStringLiteral("account 1_14 'Compte Internet 3' in 1_10")));

    // A nameless secure code gets "Code" and its number instead of the account wording; a record
    // that has a name keeps it.
    const ImportRun codes = runImport(
        QByteArrayLiteral(R"([{"folder":"","name":"","username":"","password":"1","urls":[],"note":""},)"
                          R"({"folder":"","name":"Named","username":"","password":"2","urls":[],"note":""}])"),
        ImportType::json);
    EXPECT_EQ(
        codes.events,
        (QStringList{"code 1_10 'Code 1' in 0_0 code=1 note=<none>", "code 1_11 'Named' in 0_0 code=2 note=<none>"}));
}

TEST(ImportDataHelper, KeepsOneTimePasswordKeysAndNeverLosesAnUnreadableOne)
{
    const ImportRun run =
        runImport(QByteArrayLiteral("name,url,totp,note\n"
                                    "Plain,https://a.example,JBSW Y3DP EHPK 3PXP,\n"
                                    "Link,https://b.example,otpauth://totp/B:me?secret=GEZDGNBV&digits=8,\n"
                                    "Odd,https://c.example,not a key!,kept\n"),
                  ImportType::csv);
    // The spaced key is kept as written, and from the otpauth link the secret is taken out. "not a
    // key!" can't be read as a key, so it is added to the note on a new line after "TOTP: ", below
    // the text that was already there.
    EXPECT_EQ(
        run.events,
        (QStringList{
            "account 1_10 'Plain' in 0_0 urls=[https://a.example] login= pwd= note=<none> totp=JBSW Y3DP EHPK 3PXP",
            "account 1_11 'Link' in 0_0 urls=[https://b.example] login= pwd= note=<none> totp=GEZDGNBV",
            "account 1_12 'Odd' in 0_0 urls=[https://c.example] login= pwd= note=kept\nTOTP: not a key! totp=<none>"}));
}

TEST(ImportDataHelper, AFileThatGivesNoElementFailsBeforeAnyEvent)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        ImportType type;
        QString inMessage;
    };
    // The header is row 1, so the first record left out is reported as row 2. The other two cases
    // leave no row to name, so they check the exception alone.
    const QList<Case> cases{
        {"every row left out", QByteArrayLiteral("name,url,password\n,,only a password\n,,again\n"), ImportType::csv,
         QStringLiteral("row 2: ")},
        {"empty JSON export", QByteArrayLiteral("[]"), ImportType::json, QString()},
        {"KeePass file without entries", QByteArrayLiteral("<KeePassFile><Root/></KeePassFile>"), ImportType::keepass,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the try block so that it can still be examined after the exception.
        QStringList events;
        try {
            // Called directly because runImport would lose the events when the helper throws. The
            // id source can return a constant, since no element should ever be created.
            importDataHelper(
                c.bytes, [&events](const VornalisEvent& e) { events.append(describe(e)); },
                [] { return QList<FolderState>{}; }, [] { return QStringLiteral("1_1"); }, c.type);
            // Reached only if the import returned normally.
            ADD_FAILURE() << "no failure";
        } catch (const NothingToImportException& e) {
            EXPECT_TRUE(e.message().value_or(QString()).contains(c.inMessage));
        }
        // The failure must come before the first event, or the vault would be left with folders
        // from an import that gave nothing.
        EXPECT_TRUE(events.isEmpty());
    }
    // Text that is not UTF-8 is refused for every text type, a byte-order mark is accepted.
    for (const ImportType type : {ImportType::csv, ImportType::keepass, ImportType::json}) {
        // The lone byte E9 is not valid UTF-8. The same CSV text is passed under all three types,
        // so the encoding has to be checked before the format is parsed; otherwise the KeePass and
        // JSON runs would fail with some other error.
        EXPECT_THROW(runImport(QByteArrayLiteral("name,url\ncaf\xE9,https://a.example\n"), type), ImportEncodingError);
    }
    // The mark has to be skipped before the header is read, or the first column would not be
    // called "name". C3 A9 is the valid UTF-8 form of the letter refused above.
    EXPECT_EQ(runImport(QByteArrayLiteral("\xEF\xBB\xBFname,url\ncaf\xC3\xA9,https://a.example\n"), ImportType::csv)
                  .report.taken,
              1);
}

TEST(ImportDataHelper, ReportsTheRowsTakenAndLeftOut)
{
    // One bad row does not stop the import: the row with only a password is left out, and B after
    // it is still taken.
    const ImportRun run = runImport(QByteArrayLiteral("name,url,password\r\nA,https://a.example,p\r\n,,lonely\r\n"
                                                      "B,https://b.example,q\r\n"),
                                    ImportType::csv);
    EXPECT_EQ(run.report.taken, 2);
    // Must hold before first() is called, which needs a list that is not empty.
    ASSERT_EQ(run.report.skipped.size(), 1);
    // Rows are counted from 1 with the header included: the header is 1, A is 2, and the row left
    // out is 3.
    EXPECT_EQ(run.report.skipped.first().row, 3);
}

} // namespace
} // namespace vornalis
