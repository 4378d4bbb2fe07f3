// The import and export stories on an organisation vault: a file imported from the import screen
// reaches the organisation server, and the export asks the organisation's permission first.
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/stories/csv/exchange_stories.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "pro_engine_fixture.h"
#include "support/fake_file_dialogs.h"

#include <QFile>

namespace vornalis::test {
namespace {

// Adds the import routine and scripted file dialogs to the engine fixture, and starts each test
// with an open vault as the current one.
class ProExchangeStoryTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        // Comes first, because enrol and unlock need the services it installs; TearDown goes the
        // other way round.
        ProEngineTest::SetUp();
        installDataImportRoutine(std::make_shared<ImportDataRoutine>());
        dialogs = std::make_shared<ScriptedFileDialogs>();
        FileDialogs::install(dialogs);
        index = enrol(kEmail);
        // A fatal failure in SetUp keeps the test body from running, so no story starts on a
        // locked vault.
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        // The stories below take no vault index: this call is what points them at the vault.
        appState->setCurrentVault(index, true);
    }
    void TearDown() override
    {
        FileDialogs::install(nullptr);
        installDataImportRoutine(nullptr);
        ProEngineTest::TearDown();
    }
    // Locks and opens the vault again, so that it reads the organisation's current policy.
    void reopen()
    {
        await(vault(index)->lock());
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(unlock(index, {kPassword}).opened);
    }
    // Records the callbacks in call order, so the result shows the path taken:
    // "chooseExportFormat" alone for an export that went through, "onExportForbidden" alone for a
    // refused one.
    QStringList exportAs(ExportFormat format)
    {
        QStringList calls;
        auto choose = [&calls, format]() -> QCoro::Task<std::optional<ExportFormat>> {
            calls.append(QStringLiteral("chooseExportFormat"));
            const std::optional<ExportFormat> answer = format;
            co_return answer;
        };
        await(storyExportVault(
            QStringLiteral("Export"), [&calls] { calls.append(QStringLiteral("onNoFileSelected")); },
            [&calls](std::exception_ptr) { calls.append(QStringLiteral("onError")); },
            [&calls] { calls.append(QStringLiteral("onExportForbidden")); }, choose));
        return calls;
    }

    std::shared_ptr<ScriptedFileDialogs> dialogs;
    std::int64_t index = 0;
    // Apart from the device directories, so that imported and exported files do not mix with the
    // vault's own.
    QTemporaryDir files;
};

TEST_F(ProExchangeStoryTest, ImportedFileReachesTheServerAndExportsBackWhenAllowed)
{
    const QString source = files.filePath(QStringLiteral("passwords.csv"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("name,url,username,password,folder\nMail,https://mail.example,me,pw,Team\n");
    file.close();
    // Stays empty if the story ends through another callback, which the ASSERT below catches
    // before the value is read.
    std::optional<ImportReport> report;
    auto pick = [source]() -> QCoro::Task<std::optional<PickFileResult>> {
        const std::optional<PickFileResult> out = PickFileResult{source};
        co_return out;
    };
    auto keep = []() -> QCoro::Task<bool> { co_return false; };
    await(storyOnImportPressed([] { ADD_FAILURE() << "no file"; }, [] { ADD_FAILURE() << "encoding"; },
                               [&report](ImportReport r, SaveOutcome) { report = r; }, pick, keep,
                               [](std::exception_ptr) { ADD_FAILURE() << "import failed"; }));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->taken, 1);
    EXPECT_TRUE(vault(index)->pendingEvents().isEmpty());
    EXPECT_EQ(serverContent(kEmail, kPassword).at("internetAccountList").size(), 1u);

    reopen();
    dialogs->answer = files.filePath(QStringLiteral("out.json"));
    EXPECT_EQ(exportAs(ExportFormat::json), QStringList{"chooseExportFormat"});
    // Compared byte for byte, so key order and spacing count. The single url becomes a list of
    // one, and the note, which has no column in the CSV, comes out as an empty string.
    EXPECT_EQ(
        file_io::readAll(*dialogs->answer),
        QByteArrayLiteral(
            R"([{"folder":"Team","name":"Mail","username":"me","password":"pw","urls":["https://mail.example"],"note":""}])"));
}

TEST_F(ProExchangeStoryTest, WithoutThePermissionNoFormatIsEvenAskedFor)
{
    // Changes the server only; the open vault still has the policy it read earlier, hence the
    // reopen.
    server.setAllowedToExport(false);
    reopen();
    // A path is ready on purpose: if the story did open the save dialog, it would get an answer,
    // and the checks on `saves` and on the file would show it.
    dialogs->answer = files.filePath(QStringLiteral("out.csv"));
    EXPECT_EQ(exportAs(ExportFormat::csv), QStringList{"onExportForbidden"});
    EXPECT_EQ(dialogs->saves, 0);
    EXPECT_FALSE(QFile::exists(*dialogs->answer));
}

} // namespace
} // namespace vornalis::test
