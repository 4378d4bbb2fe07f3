// What a personal vault does with an import: the routine that reads the file adds its creation
// events with the vault's own identifiers, then the vault synchronises and shows them; a file that
// cannot be read stops everything but what was already added.
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_engine_fixture.h"

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

// Stands in for the file readers: adds a folder and an account in it, then a secure code, each
// under the next identifier; `failAfter` events, it throws as on a file it cannot read.
class ScriptedImportRoutine : public DataImportRoutine {
public:
    ImportReport importDataHelper(const QByteArray& bytes, const std::function<void(VornalisEvent)>& addEvent,
                                  const std::function<QList<FolderState>()>& folders,
                                  const std::function<QString()>& nextElementId, ImportType importType) override
    {
        ++runs;
        seenBytes = bytes;
        seenType = importType;
        for (const FolderState& folder : folders()) {
            seenFolders.append(folder.name);
        }
        const QString folderId = nextElementId();
        const std::vector<VornalisEvent> events{
            FolderCreationEvent{.elId = folderId, .name = QStringLiteral("Imported"), .parentID = kRootFolderId},
            InternetAccountCreationEvent{.elId = nextElementId(),
                                         .name = QStringLiteral("Mail"),
                                         .urls = {QStringLiteral("https://mail.example")},
                                         .login = QStringLiteral("me"),
                                         .pwd = QStringLiteral("pw"),
                                         .parentID = folderId,
                                         .date = DateTime::now()},
            SecureCodeCreationEvent{.elId = nextElementId(),
                                    .name = QStringLiteral("Door"),
                                    .code = QStringLiteral("1234"),
                                    .parentID = kRootFolderId},
        };
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (failAfter && static_cast<int>(i) == *failAfter) {
                throw UnknownError(QStringLiteral("The file cannot be read"));
            }
            addEvent(events[i]);
        }
        return ImportReport{2, {}};
    }

    std::optional<int> failAfter;
    int runs = 0;
    QByteArray seenBytes;
    std::optional<ImportType> seenType;
    QStringList seenFolders;
};

class PersoImportTest : public PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        routine = std::make_shared<ScriptedImportRoutine>();
        installDataImportRoutine(routine);
        vault = createVault(1);
        // One element numbered before the import, and a folder the routine can see.
        const QString existing = vault->nextElementID();
        vault->addEvent(
            FolderCreationEvent{.elId = existing, .name = QStringLiteral("Existing"), .parentID = kRootFolderId});
        sync(vault);
    }
    QStringList elementIds() const
    {
        QStringList ids;
        const auto state = vault->unlockedState();
        for (const FolderState& folder : state->folders) {
            ids.append(folder.id);
        }
        for (const InternetAccountState& account : state->internetAccounts) {
            ids.append(account.id + QLatin1Char('@') + account.parentID);
        }
        for (const SecureCodeState& code : state->secureCodes) {
            ids.append(code.id);
        }
        return ids;
    }
    int pulls() const { return server->callCount(QStringLiteral("get-perso-vault-events")); }

    std::shared_ptr<ScriptedImportRoutine> routine;
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_F(PersoImportTest, ImportedElementsTakeTheNextIdentifiersAndReachTheServer)
{
    test::await(vault->importDataFromFile(QByteArray("a,b,c"), ImportType::csv));

    EXPECT_EQ(routine->seenBytes, QByteArray("a,b,c"));
    EXPECT_EQ(routine->seenType, ImportType::csv);
    EXPECT_EQ(routine->seenFolders, QStringList{QStringLiteral("Existing")});
    EXPECT_EQ(elementIds(), (QStringList{"1_0", "1_1", "1_2@1_1", "1_3"}));
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());

    // The counter was written with the vault: after a reopening, numbering goes on after the import.
    vault->lock();
    test::await(vault->authWithoutPassword());
    EXPECT_EQ(vault->nextElementID(), QStringLiteral("1_4"));

    // Another device receives the imported elements.
    onDevice(deviceB);
    auto copy = pairedCopy(*vault, 1);
    sync(copy);
    EXPECT_EQ(copy->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(copy->unlockedState()->secureCodes.size(), 1);
}

TEST_F(PersoImportTest, AnUnreadableFileStopsBeforeSynchronisingAndKeepsWhatWasAdded)
{
    routine->failAfter = 1;
    const int before = pulls();
    EXPECT_THROW(test::await(vault->importDataFromFile(QByteArray("broken"), ImportType::json)), UnknownError);
    EXPECT_EQ(pulls(), before);
    EXPECT_EQ(elementIds(), QStringList{"1_0"}); // not rebuilt
    ASSERT_EQ(vault->content()->eventQueue.size(), 1);

    sync(vault); // the folder added before the failure goes with the next synchronisation
    EXPECT_EQ(elementIds(), (QStringList{"1_0", "1_1"}));

    routine->failAfter = 0;
    EXPECT_THROW(test::await(vault->importDataFromFile(QByteArray("broken"), ImportType::xlsx)), UnknownError);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
}

TEST_F(PersoImportTest, WithoutTheServerTheImportShowsAndWaitsInTheVaultFile)
{
    serverDown();
    // The import is done once its events are in the file; the upload waits for the server.
    EXPECT_FALSE(test::await(vault->importDataFromFile(QByteArray("x"), ImportType::keepass)).isSent());
    serverUp();
    EXPECT_EQ(elementIds(), (QStringList{"1_0", "1_1", "1_2@1_1", "1_3"}));

    vault->lock();
    test::await(vault->authWithoutPassword());
    EXPECT_EQ(vault->content()->eventQueue.size(), 3);
    sync(vault);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    EXPECT_EQ(elementIds(), (QStringList{"1_0", "1_1", "1_2@1_1", "1_3"}));
}

TEST_F(PersoImportTest, ALockedVaultRefusesTheImportWithoutReadingTheFile)
{
    vault->lock();
    EXPECT_THROW(test::await(vault->importDataFromFile(QByteArray("x"), ImportType::csv)), VaultLockedException);
    EXPECT_EQ(routine->runs, 0);
    EXPECT_THROW(vault->nextElementID(), VaultLockedException);
}

} // namespace
