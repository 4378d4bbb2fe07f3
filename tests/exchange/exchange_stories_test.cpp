// The import and export stories on a personal vault against the fake personal server.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/import_export/csv_import.h"
#include "business_logic/stories/csv/exchange_stories.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/pdf_export_writer.h"
#include "perso/perso_engine_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/test_files.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace vornalis {
namespace {

// What the callbacks of one story run saw.
struct StoryCalls {
    // Callback names are kept in the order they ran, so one comparison checks which callbacks ran,
    // how often and in what sequence.
    QStringList calls;
    // Set by onSuccess alone; it stays empty when the import failed or was cancelled.
    std::optional<ImportReport> report;
    // Set by onError alone, and null otherwise.
    std::exception_ptr error;
};

// Fixture for running the import and export stories on a real vault object with scripted dialogs.
// runImport and runExport wait for a story to finish and return what its callbacks saw, while
// vaultElements shows what ended up in the vault.
class ExchangeStories : public test::PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        installDataImportRoutine(std::make_shared<ImportDataRoutine>());
        // The fixture and FileDialogs share this object, so a test sets answer before a run and
        // reads the seen values after it.
        dialogs = std::make_shared<test::ScriptedFileDialogs>();
        FileDialogs::install(dialogs);
        installQtPdfExportWriter();
        vault = createVault(1);
        vaultList->registerPersoVault(vault);
        // The stories take no vault argument, so the vault has to be registered and made current
        // before any of them runs.
        appState->setCurrentVault(1, false);
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to
        // write into a folder that was not created.
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        // What SetUp and the tests install is global and would leak into the next test. The hook
        // is cleared here as well because a failed ASSERT can leave a test before its own reset.
        FileDialogs::install(nullptr);
        PdfExportWriter::install(nullptr);
        file_io::setBeforeReplaceHookForTests({});
        PersoEngineTest::TearDown();
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return test::writeTestFile(QDir(files.path()), name, bytes);
    }

    // An empty path plays the user closing the file dialog, and pickerFails plays a dialog that
    // could not open at all.
    StoryCalls runImport(std::optional<QString> path, bool deleteFile = false, bool pickerFails = false)
    {
        StoryCalls seen;
        // pick and confirm are named locals for a reason: a coroutine lambda reads its captures
        // from the lambda object, which therefore has to outlive the suspended coroutine. Both
        // live until the await below has returned.
        auto pick = [path, pickerFails]() -> QCoro::Task<std::optional<PickFileResult>> {
            if (pickerFails) {
                // As this lambda is a coroutine, the exception is stored in the task and comes out
                // where the story awaits it, not where it calls pick.
                throw std::runtime_error("no portal");
            }
            std::optional<PickFileResult> out;
            if (path) {
                out = PickFileResult{*path};
            }
            co_return out;
        };
        auto confirm = [&seen, deleteFile]() -> QCoro::Task<bool> {
            seen.calls.append(QStringLiteral("confirmFileDeletion"));
            const bool answer = deleteFile;
            co_return answer;
        };
        // The callbacks write to seen by reference, which is valid because await returns after the
        // story has ended. The callbacks for an unreadable file and for a failed deletion are left
        // at their defaults here.
        test::await(storyOnImportPressed([&seen] { seen.calls.append(QStringLiteral("onNoFileSelected")); },
                                         [&seen] { seen.calls.append(QStringLiteral("onEncodingError")); },
                                         [&seen](ImportReport report, SaveOutcome) {
                                             seen.calls.append(QStringLiteral("onSuccess"));
                                             seen.report = report;
                                         },
                                         pick, confirm,
                                         [&seen](std::exception_ptr error) {
                                             seen.calls.append(QStringLiteral("onError"));
                                             seen.error = error;
                                         }));
        return seen;
    }

    // No format plays the user cancelling the format choice. The story has no success callback, so
    // a successful export leaves chooseExportFormat as the sole entry in calls.
    StoryCalls runExport(std::optional<ExportFormat> format)
    {
        StoryCalls seen;
        auto choose = [&seen, format]() -> QCoro::Task<std::optional<ExportFormat>> {
            seen.calls.append(QStringLiteral("chooseExportFormat"));
            const std::optional<ExportFormat> answer = format;
            co_return answer;
        };
        test::await(storyExportVault(
            QStringLiteral("Export"), [&seen] { seen.calls.append(QStringLiteral("onNoFileSelected")); },
            [&seen](std::exception_ptr error) {
                seen.calls.append(QStringLiteral("onError"));
                seen.error = error;
            },
            [&seen] { seen.calls.append(QStringLiteral("onExportForbidden")); }, choose));
        return seen;
    }

    // Lists folders, then accounts, then codes, each kind in the order the state holds it. An
    // account shows its parent's id, not the folder's name, so tests can tell which folder it
    // landed in.
    QStringList vaultElements() const
    {
        QStringList out;
        const auto state = vault->unlockedState();
        for (const FolderState& folder : state->folders) {
            out.append(QStringLiteral("folder ") + folder.name);
        }
        for (const InternetAccountState& account : state->internetAccounts) {
            out.append(QStringLiteral("account ") + account.name + QStringLiteral(" in ") + account.parentID);
        }
        for (const SecureCodeState& code : state->secureCodes) {
            out.append(QStringLiteral("code ") + code.name);
        }
        return out;
    }

    std::shared_ptr<test::ScriptedFileDialogs> dialogs;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    // QTemporaryDir deletes the folder and its contents when the fixture is destroyed, so exported
    // files do not outlive the test.
    QTemporaryDir files;
};

TEST_F(ExchangeStories, ImportsAFileIntoTheVaultThenDeletesItOnlyWhenAsked)
{
    // Both rounds use the same vault: the first keeps the file and the second deletes it, which
    // also shows what a repeated import does.
    for (const bool deleteFile : {false, true}) {
        SCOPED_TRACE(deleteFile);
        // The capital extension, the byte-order mark and the CR LF ends all have to be handled.
        // The second data row has nothing but a password, so it is skipped, and it is row 3
        // because the header counts as row 1.
        const QString path = writeFile(QStringLiteral("passwords.CSV"),
                                       QByteArrayLiteral("\xEF\xBB\xBFurl,username,password,folder\r\n"
                                                         "https://a.example,ann,pw,Web\r\n,,lonely,\r\n"));
        const StoryCalls seen = runImport(path, deleteFile);
        // The question about deletion has to come after onSuccess, when the elements are already
        // in the vault.
        EXPECT_EQ(seen.calls, (QStringList{"onSuccess", "confirmFileDeletion"}));
        ASSERT_TRUE(seen.report);
        EXPECT_EQ(seen.report->taken, 1);
        ASSERT_EQ(seen.report->skipped.size(), 1);
        EXPECT_EQ(seen.report->skipped.first().row, 3);
        EXPECT_EQ(QFile::exists(path), !deleteFile);
        EXPECT_FALSE(loadingState().value().shown);
        EXPECT_EQ(synchronizationState().value(), SyncState::success);
    }
    // Each import made its own elements; the folder was reused the second time.
    const QString folderId = vault->unlockedState()->folders.first().id;
    // Accounts are not merged with existing ones, so two imports leave two of them under a single
    // folder. The file has no name column, and the accounts are named a.example after the host of
    // their URL.
    EXPECT_EQ(vaultElements(),
              (QStringList{"folder Web", "account a.example in " + folderId, "account a.example in " + folderId}));
}

// Once the import is kept, only a failure to delete the file says so; any other failure after it
// is told as what it is. The file is never offered for deletion while the server does not hold its
// elements: it is their only other copy.
TEST_F(ExchangeStories, AfterAKeptImportOnlyTheFilesDeletionFailureSaysItAndNoQuestionWhileUnsent)
{
    struct Case {
        const char* what;
        bool serverAway;
        // The answer to the question, given the file's path; may fail or take the file away.
        std::function<bool(const QString& path)> answer;
        QStringList calls;
        // Whether the file exists after the story. It is false in the second case because the
        // answer itself removed the file.
        bool fileLeft;
    };
    const QList<Case> cases{
        {"the question itself fails",
         false,
         [](const QString&) -> bool { throw std::runtime_error("the dialog could not open"); },
         {"onSuccess", "confirmFileDeletion", "onError"},
         true},
        {"the file cannot be deleted",
         false,
         [](const QString& path) {
             QFile::remove(path); // gone already: its deletion fails
             return true;
         },
         {"onSuccess", "confirmFileDeletion", "onFileNotDeleted"},
         false},
        {"the server is away", true, [](const QString&) { return true; }, {"onSuccess"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFile(QStringLiteral("kept.csv"),
                                       QByteArrayLiteral("url,username,password\n"
                                                         "https://a.example,ann,pw\n"));
        // The server's state is set in each round, so a case does not depend on what the one
        // before it left behind.
        c.serverAway ? serverDown() : serverUp();
        QStringList calls;
        std::optional<SaveOutcome> outcome;
        auto pick = [path]() -> QCoro::Task<std::optional<PickFileResult>> {
            co_return std::optional<PickFileResult>(PickFileResult{path});
        };
        // confirm records its name before it asks for the answer, so the call is seen even when
        // the answer throws.
        auto confirm = [&calls, &c, path]() -> QCoro::Task<bool> {
            calls.append(QStringLiteral("confirmFileDeletion"));
            const bool answer = c.answer(path);
            co_return answer;
        };
        // All callbacks are given here, so a failed deletion shows up as onFileNotDeleted instead
        // of going to a default.
        test::await(storyOnImportPressed([&calls] { calls.append(QStringLiteral("onNoFileSelected")); },
                                         [&calls] { calls.append(QStringLiteral("onEncodingError")); },
                                         [&calls, &outcome](ImportReport, SaveOutcome saved) {
                                             calls.append(QStringLiteral("onSuccess"));
                                             outcome = saved;
                                         },
                                         pick, confirm,
                                         [&calls](std::exception_ptr) { calls.append(QStringLiteral("onError")); },
                                         [&calls](QString) { calls.append(QStringLiteral("onUnreadableFile")); },
                                         [&calls] { calls.append(QStringLiteral("onFileNotDeleted")); }));
        EXPECT_EQ(calls, c.calls);
        // onSuccess must have run even with the server away, since the import is kept locally. The
        // check also guards the dereference below.
        ASSERT_TRUE(outcome);
        // The outcome passed to onSuccess tells whether the server holds the elements: false while
        // it is away, which is when the deletion question must not be asked.
        EXPECT_EQ(outcome->synchronised, !c.serverAway);
        EXPECT_EQ(QFile::exists(path), c.fileLeft);
        // Two of the cases leave the file in place, so it is removed before the next round writes
        // its own.
        QFile::remove(path);
    }
    // The last case leaves the server down, so it is brought back before the fixture is torn down.
    serverUp();
    reporter->reports.clear(); // the failures are reported, as they should be
}

TEST_F(ExchangeStories, EveryFailedImportTellsTheUserAndChangesNothing)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> bytes; // none: no file chosen
        // An empty name together with bytes means a chosen path at which no file exists.
        QString name;
        QString expectedCall;
        bool pickerFails = false;
    };
    // In useless.csv both rows hold just a password, so the file parses but yields no record, and
    // that counts as a failure instead of an import of nothing.
    const QList<Case> cases{
        {"no file chosen", std::nullopt, {}, "onNoFileSelected"},
        {"the file dialog failed", std::nullopt, {}, "onNoFileSelected", true},
        {"Windows-1252 text", QByteArrayLiteral("name,url\nCaf\xE9,https://a.example\n"), "old.txt", "onEncodingError"},
        {"CSV without a header row",
         QByteArrayLiteral("Mail,https://m.example,ann,pw\nBank,https://b.example,bob,pw2\n"), "noheader.csv",
         "onError"},
        {"no usable row", QByteArrayLiteral("name,url,password\n,,a\n,,b\n"), "useless.csv", "onError"},
        {"not KeePass", QByteArrayLiteral("<Other/>"), "export.XML", "onError"},
        {"broken JSON", QByteArrayLiteral("[{"), "export.json", "onError"},
        {"missing file", QByteArray(), "", "onError"},
    };
    // The queue is measured before the loop because setting up the vault may have queued events of
    // its own.
    const qsizetype queued = vault->content()->eventQueue.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<QString> path;
        if (c.bytes) {
            // gone.csv is not written anywhere in this test, so reading it fails after the dialog
            // has already answered.
            path = c.name.isEmpty() ? files.filePath(QStringLiteral("gone.csv")) : writeFile(c.name, *c.bytes);
        }
        const int reports = int(reporter->reports.size());
        const StoryCalls seen = runImport(path, false, c.pickerFails);
        // Comparing the whole list proves that exactly one callback ran, so the user gets one
        // message and no question about deleting the file.
        EXPECT_EQ(seen.calls, QStringList{c.expectedCall});
        EXPECT_FALSE(loadingState().value().shown);
        if (c.expectedCall == QStringLiteral("onError")) {
            EXPECT_TRUE(seen.error);
            // The error is both passed to the callback and reported once; a second report of the
            // same failure would break this count.
            EXPECT_EQ(int(reporter->reports.size()), reports + 1);
            EXPECT_EQ(reporter->contexts().last(), QStringLiteral("storyOnImportPressed"));
        }
        // A failed state is expected once a file was chosen. Cases without a file skip this check.
        if (c.bytes) {
            EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        }
    }
    EXPECT_TRUE(vaultElements().isEmpty());
    // An unchanged queue shows that no event of a failed import is waiting to be sent later.
    EXPECT_EQ(vault->content()->eventQueue.size(), queued);
}

TEST_F(ExchangeStories, ExportsEachFormatAtomicallyForTheOwnerOnly)
{
    const QString folderId = vault->nextElementID();
    // The slash in this name is deliberate, since a slash also separates folder levels in an
    // export. The folder is created first because the account below names it as its parent.
    vault->addEvent(FolderCreationEvent{.elId = folderId, .name = QStringLiteral("a/b"), .parentID = kRootFolderId});
    // The password starts with an equals sign, which a spreadsheet would take for a formula, and
    // it still has to come back from the CSV export unchanged.
    vault->addEvent(InternetAccountCreationEvent{.elId = vault->nextElementID(),
                                                 .name = QStringLiteral("Mail"),
                                                 .urls = {QStringLiteral("https://mail.example")},
                                                 .login = QStringLiteral("ann"),
                                                 .pwd = QStringLiteral("=pw"),
                                                 .parentID = folderId,
                                                 .date = DateTime::now()});
    vault->addEvent(SecureCodeCreationEvent{.elId = vault->nextElementID(),
                                            .name = QStringLiteral("Door"),
                                            .code = QStringLiteral("1234"),
                                            .parentID = kRootFolderId});
    sync(vault);

    // Each format is recognised by its opening bytes: the byte-order mark for CSV, PK because an
    // xlsx file is a ZIP archive, and %PDF. In JSON the code Door comes first, with an empty
    // folder because it lies in the root.
    const QList<std::pair<ExportFormat, QByteArray>> formats{
        {ExportFormat::csv,
         QByteArrayLiteral("\xEF\xBB\xBF"
                           "folder,")},
        {ExportFormat::json, QByteArrayLiteral("[{\"folder\":\"\",\"name\":\"Door\"")},
        {ExportFormat::xlsx, QByteArrayLiteral("PK")},
        {ExportFormat::pdf, QByteArrayLiteral("%PDF")},
    };
    for (const auto& [format, start] : formats) {
        SCOPED_TRACE(exportFormatExtension(format).toStdString());
        const QString target = files.filePath(QStringLiteral("out.") + exportFormatExtension(format));
        // An existing target makes the export take the replacing path, and leftovers of the old
        // text would show in the check of the opening bytes.
        writeFile(QFileInfo(target).fileName(), QByteArrayLiteral("an older file, replaced whole"));
        dialogs->answer = target;
        const StoryCalls seen = runExport(format);
        EXPECT_EQ(seen.calls, QStringList{"chooseExportFormat"});
        EXPECT_EQ(dialogs->seenTitle, QStringLiteral("Export"));
        EXPECT_TRUE(dialogs->seenFileName.startsWith(QStringLiteral("Vornalis-export-")));
        EXPECT_TRUE(dialogs->seenFileName.endsWith(QLatin1Char('.') + exportFormatExtension(format)));
        EXPECT_EQ(dialogs->seenExtensions, QStringList{exportFormatExtension(format)});
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().startsWith(start));
        // The export holds passwords in plain text, so the test requires that no group or other
        // permission bit is set, even where an older file was replaced.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_FALSE(QFileInfo(target).permissions() & others);
        EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::ReadOwner);
        EXPECT_FALSE(loadingState().value().shown);
        EXPECT_EQ(synchronizationState().value(), SyncState::success);
    }
    // The CSV export reads back as the vault's elements, folder path and password as they are.
    EXPECT_EQ(parseCSV(QString::fromUtf8(file_io::readAll(files.filePath(QStringLiteral("out.csv"))))),
              (QList<CSVParseResult>{
                  CSVParseResultSecureCode{"", "", "Door", "1234"},
                  CSVParseResultInternetAccount{"a\\b", "", "Mail", {"https://mail.example"}, "ann", "=pw", {}}}));
    // One file per format makes four. A fifth would be a temporary file that was not renamed or
    // removed.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files).size(), 4); // no temporary file left behind
}

TEST_F(ExchangeStories, AFailedExportLeavesNoPartialFileAndSaysSo)
{
    const QString target = writeFile(QStringLiteral("keep.csv"), QByteArrayLiteral("previous"));
    dialogs->answer = target;
    // The hook runs just before the new file would replace the target, so throwing there plays a
    // disk that fills up at the last step. The old content must still be whole.
    file_io::setBeforeReplaceHookForTests([](const QString&) { throw FileAccessError(QStringLiteral("disk full")); });
    const StoryCalls seen = runExport(ExportFormat::csv);
    EXPECT_EQ(seen.calls, (QStringList{"chooseExportFormat", "onError"}));
    EXPECT_EQ(file_io::readAll(target), QByteArrayLiteral("previous"));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{"keep.csv"});
    EXPECT_FALSE(loadingState().value().shown);
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_EQ(reporter->contexts().last(), QStringLiteral("storyExportVault"));
    // Without this reset the second half would fail through the hook and not through the folder
    // that went away.
    file_io::setBeforeReplaceHookForTests({});

    // A folder that went away after it was chosen: the failure names the file and the system's
    // error, for the window to say.
    const QString gone = files.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(gone));
    // The path is set while the folder exists and the folder is removed afterwards, as when it
    // disappears between the dialog and the write.
    dialogs->answer = QDir(gone).filePath(QStringLiteral("export.csv"));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    const StoryCalls refused = runExport(ExportFormat::csv);
    EXPECT_EQ(refused.calls, (QStringList{"chooseExportFormat", "onError"}));
    // A null result means that the story passed on an exception of another type, so the pointer is
    // checked before it is used.
    const auto* failure = exceptionAs<FileAccessError>(refused.error);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->file(), *dialogs->answer);
    // ENOENT is the system's answer for a path whose folder does not exist. Getting it here shows
    // that the number is carried through to the callback.
    EXPECT_EQ(failure->errorNumber(), ENOENT);
}

TEST_F(ExchangeStories, CancellingTheExportShowsNothingOrSaysNoFileWasChosen)
{
    // Records the overlay's visibility at each notification, so a brief flash is caught that a
    // check after the story would miss.
    QList<bool> overlay;
    const auto listener = loadingState().addListener([&overlay] { overlay.append(loadingState().value().shown); });
    // Cancelling the format choice ends the story early: the overlay is not shown and no save
    // dialog opens.
    StoryCalls seen = runExport(std::nullopt);
    EXPECT_EQ(seen.calls, QStringList{"chooseExportFormat"});
    EXPECT_TRUE(overlay.isEmpty());
    EXPECT_EQ(dialogs->saves, 0);

    // An empty answer plays the user closing the save dialog.
    dialogs->answer.reset();
    seen = runExport(ExportFormat::json);
    EXPECT_EQ(seen.calls, (QStringList{"chooseExportFormat", "onNoFileSelected"}));
    // The overlay appears once and is taken away again, so a cancelled dialog does not leave the
    // window blocked.
    EXPECT_EQ(overlay, (QList<bool>{true, false}));
    // Choosing no file is not a failure, so the state must not end as one.
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    EXPECT_TRUE(QDir(files.path()).entryList(QDir::Files).isEmpty());
    // The listener refers to the local overlay list, while loadingState() is shared with other
    // code. It has to be removed before the list goes out of scope, or a later change would write
    // to a dead object.
    loadingState().removeListener(listener);
}

} // namespace
} // namespace vornalis
