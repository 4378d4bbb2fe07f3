// What an organisation vault takes from the import and gives the export: imported elements become
// the vault's own creations and are uploaded; the export follows the organisation's policy and
// shows every element under its folder path.
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "pro_engine_fixture.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// Stands in for the file readers: one folder (or the existing folder of that name at the top
// level), an account in it and a code at the top level.
class OneFolderImport : public DataImportRoutine {
public:
    ImportReport importDataHelper(const QByteArray&, const std::function<void(VornalisEvent)>& addEvent,
                                  const std::function<QList<FolderState>()>& folders,
                                  const std::function<QString()>& nextElementId, ImportType) override
    {
        if (unreadable) {
            throw UnknownError(QStringLiteral("The file cannot be read"));
        }
        QString folderId;
        for (const FolderState& folder : folders()) {
            if (folder.name == QStringLiteral("Imported") && folder.parentID == kRootFolderId && !folder.isShared()) {
                folderId = folder.id;
            }
        }
        if (folderId.isEmpty()) {
            folderId = nextElementId();
            addEvent(
                FolderCreationEvent{.elId = folderId, .name = QStringLiteral("Imported"), .parentID = kRootFolderId});
        }
        addEvent(InternetAccountCreationEvent{.elId = nextElementId(),
                                              .name = QStringLiteral("Mail"),
                                              .urls = {QStringLiteral("https://mail.example"), QString()},
                                              .login = QStringLiteral("me"),
                                              .pwd = QStringLiteral("pw"),
                                              .parentID = folderId,
                                              .date = DateTime::now()});
        addEvent(SecureCodeCreationEvent{.elId = nextElementId(),
                                         .name = QStringLiteral("Door"),
                                         .code = QStringLiteral("1234"),
                                         .parentID = kRootFolderId});
        return ImportReport{2, {}};
    }
    bool unreadable = false;
};

class ProImportExportTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        routine = std::make_shared<OneFolderImport>();
        installDataImportRoutine(routine);
        index = enrol(kEmail);
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        opened = vault(index);
    }
    void TearDown() override
    {
        installDataImportRoutine(nullptr);
        ProEngineTest::TearDown();
    }

    std::shared_ptr<OneFolderImport> routine;
    std::int64_t index = 0;
    std::shared_ptr<ProVaultOrchestrator> opened;
};

TEST_F(ProImportExportTest, ImportedElementsAreUploadedAndExportedUnderTheirPaths)
{
    await(opened->importDataFromFile(QByteArray("file"), ImportType::csv));
    EXPECT_EQ(appState->syncState(), SyncState::success);
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    Json content = serverContent(kEmail, kPassword);
    EXPECT_EQ(namesOf(content), QStringList{QStringLiteral("Mail")});
    EXPECT_EQ(content.at("folderList").size(), 1u);
    // A second import reuses the folder.
    await(opened->importDataFromFile(QByteArray("file"), ImportType::csv));
    content = serverContent(kEmail, kPassword);
    EXPECT_EQ(content.at("folderList").size(), 1u);
    EXPECT_EQ(content.at("internetAccountList").size(), 2u);

    // A new vault learns the organisation's export policy with its first download.
    EXPECT_THROW(opened->generateExport(), ExportNotAllowedException);
    await(opened->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    const QList<ExportStructure> exported = opened->generateExport();
    ASSERT_EQ(exported.size(), 4);
    EXPECT_EQ(exported.at(0),
              (ExportStructure{QStringLiteral("Mail"),
                               {QStringLiteral("https://mail.example")},
                               QStringLiteral("me"),
                               QStringLiteral("pw"),
                               QString(),
                               QStringLiteral("Imported")}));
    EXPECT_EQ(exported.at(2),
              (ExportStructure{QStringLiteral("Door"), {}, QString(), QStringLiteral("1234"), QString(), QString()}));
}

TEST_F(ProImportExportTest, FailedImportsAndForbiddenExports)
{
    // A file that cannot be read adds nothing and leaves the indicator alone.
    routine->unreadable = true;
    EXPECT_ANY_THROW(await(opened->importDataFromFile(QByteArray("bad"), ImportType::keepass)));
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    EXPECT_NE(appState->syncState(), SyncState::failure);

    // An upload that fails for want of the server keeps the imported events and shows them: the
    // import is made, and its fate says that it waits for the server.
    routine->unreadable = false;
    server.injectOnce(QStringLiteral("update-vault-data"), 500, "{}");
    const ChangeFate fate = await(opened->importDataFromFile(QByteArray("file"), ImportType::csv));
    EXPECT_FALSE(fate.isSent());
    EXPECT_FALSE(fate.refusedByServer());
    EXPECT_TRUE(isA<ServerInternalErrorException>(fate.failure()));
    EXPECT_EQ(opened->pendingEvents().size(), 3);
    EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 1);

    // The organisation forbids exports: refused by the engine itself, not only by the screens.
    server.setAllowedToExport(false);
    await(opened->lock());
    ASSERT_TRUE(unlock(index, {kPassword}).opened);
    EXPECT_FALSE(opened->allowedToExport());
    EXPECT_THROW(opened->generateExport(), ExportNotAllowedException);
    await(opened->lock());
    EXPECT_THROW(opened->generateExport(), VaultLockedException);
}

} // namespace
} // namespace vornalis::test
