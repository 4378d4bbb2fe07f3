// Exporting the open vault: the format asked first (cancelling it asks nothing more), then the save
// dialog of the desktop (faked); the file written where the user chose, and every ending shown in
// words.
#include "gui_fixture.h"

#include "business_logic/external_models/vornalis_event.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/export_vault_flow.h"
#include "gui/exchange/pdf_export_writer.h"
#include "gui/startup/qt_file_dialogs.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

namespace vornalis::test {
namespace {

class ExportFlowTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        FileDialogs::install(nullptr);
        GuiTest::TearDown();
    }
    // Runs the export up to the format dialog.
    ExportFormatDialog* startExport()
    {
        root()->toasts()->clear();
        onExportDataPressed();
        return waitForDialog<ExportFormatDialog>();
    }
    // The export ended after asking for `saves` files in all.
    bool exportEnded(int saves)
    {
        return waitFor(
            [&] { return dialogs->saves == saves && root()->topDialog() == nullptr && !root()->isLoaderShown(); });
    }

    QTemporaryDir files;
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
};

TEST_P(ExportFlowTest, TheChosenFormatIsWrittenWhereTheUserSaysAndEveryOtherEndingIsShown)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    waitForScreen<VaultListScreen>();
    auto vault = createPersonalVault(QStringLiteral("Test"));
    vault->addEvent(InternetAccountCreationEvent{.elId = QStringLiteral("1_0"),
                                                 .name = QStringLiteral("Bank"),
                                                 .urls = {QStringLiteral("https://bank.example")},
                                                 .login = QStringLiteral("me"),
                                                 .pwd = QStringLiteral("pw"),
                                                 .parentID = QStringLiteral("0_0"),
                                                 .date = DateTime::now()});
    await(vault->launchDeviceSynchroThenRefreshState());
    FileDialogs::install(dialogs);
    installQtPdfExportWriter();

    // Cancelling the format asks for no file and shows nothing.
    auto* formats = startExport();
    ASSERT_NE(formats, nullptr);
    EXPECT_TRUE(showsText(formats, texts().export_choose_format()));
    EXPECT_NE(button(formats, QStringLiteral("CSV ") + texts().export_excel_note()), nullptr);
    shot(QStringLiteral("56_export_format"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(exportEnded(0));
    EXPECT_EQ(dialogs->saves, 0);
    EXPECT_TRUE(toasts().isEmpty());

    // A format and a path: the file is there, named and titled as the user saw it, and the user is
    // told where it went. A vault without a master password of its own asks for none.
    dialogs->answer = QDir(files.path()).filePath(QStringLiteral("mine.json"));
    click(button(startExport(), QStringLiteral("JSON")));
    ASSERT_TRUE(exportEnded(1));
    EXPECT_EQ(dialogs->seenTitle, texts().export_save_title());
    EXPECT_EQ(dialogs->seenExtensions, QStringList{QStringLiteral("json")});
    EXPECT_TRUE(dialogs->seenFileName.startsWith(QStringLiteral("Vornalis-export-")));
    QFile written(*dialogs->answer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray json = written.readAll();
    EXPECT_TRUE(json.contains("bank.example")) << json.toStdString();
    EXPECT_TRUE(waitFor([&] {
        return toasts() == QStringList{texts().export_written(QDir::toNativeSeparators(*dialogs->answer))};
    })) << toasts().join(',').toStdString();
    root()->toasts()->clear();

    // No file chosen.
    dialogs->answer.reset();
    click(button(startExport(), QStringLiteral("PDF")));
    ASSERT_TRUE(exportEnded(2));
    EXPECT_EQ(toasts(), QStringList{texts().import_no_file()});

    // A file that cannot be written (a folder in its place), and one in a folder that went away
    // once chosen: the file is named with the system's reason, in the window's language.
    const bool french = QString::fromLatin1(GetParam()).startsWith(QStringLiteral("fr"));
    const QString english = QStringLiteral("Cannot generate export: the file could not be written (%1):\n%2");
    const QString inFrench =
        QStringLiteral("Impossible de générer l'export\u00a0: le fichier n'a pas pu être écrit (%1)\u00a0:\n%2");
    const struct {
        QString path;
        QString englishReason;
        QString frenchReason;
    } notWritten[] = {
        {files.path(), QStringLiteral("is a folder"), QStringLiteral("c'est un dossier")},
        {QDir(files.path()).filePath(QStringLiteral("gone/export.xlsx")), QStringLiteral("no such file or folder"),
         QStringLiteral("fichier ou dossier introuvable")},
    };
    int saves = 2;
    for (const auto& refused : notWritten) {
        SCOPED_TRACE(refused.path.toStdString());
        root()->toasts()->clear();
        dialogs->answer = refused.path;
        click(button(startExport(), QStringLiteral("XLSX")));
        ASSERT_TRUE(exportEnded(++saves));
        const QString expected = french ? inFrench.arg(refused.frenchReason, refused.path)
                                        : english.arg(refused.englishReason, refused.path);
        EXPECT_TRUE(waitFor([&] { return toasts() == QStringList{expected}; })) << toasts().join(',').toStdString();
    }
}

// The desktop's save and open dialogs start in the user's documents folder, or at home when there
// is none, whatever folder the program was started from.
TEST_F(GuiTest, TheFileDialogsOpenInTheDocumentsFolderOrAtHome)
{
    QTemporaryDir home;
    QTemporaryDir startedIn;
    ASSERT_TRUE(home.isValid() && startedIn.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString savedCurrent = QDir::currentPath();
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toUtf8());
    QDir::setCurrent(startedIn.path());
    QWidget owner;
    QtFileDialogs dialogs(&owner);
    // The open dialog first: a dialog left alone starts where the previous one was left.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<std::optional<QString>>()>>> openings{
        {"open", [&] { return dialogs.pickFile(QStringLiteral("Import"), {QStringLiteral("csv")}); }},
        {"save",
         [&] {
             return dialogs.saveFile(QStringLiteral("Export"), QStringLiteral("Vornalis-export.csv"),
                                     {QStringLiteral("csv")});
         }},
    };
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    for (const bool withDocuments : {false, true}) {
        if (withDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        for (const auto& [kind, open] : openings) {
            SCOPED_TRACE(std::string(kind) + (withDocuments ? " with a documents folder" : " at home"));
            auto choosing = open();
            QFileDialog* dialog = nullptr;
            ASSERT_TRUE(waitFor([&] { return (dialog = owner.findChild<QFileDialog*>()) != nullptr; }));
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                      QDir(withDocuments ? documents : home.path()).canonicalPath());
            dialog->reject();
            EXPECT_EQ(await(std::move(choosing)), std::nullopt);
            QTest::qWait(1); // the closed dialog is deleted
        }
    }
    QDir::setCurrent(savedCurrent);
    qputenv("HOME", savedHome);
    if (savedConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ExportFlowTest, ::testing::Values("en", "fr_FR"));

} // namespace
} // namespace vornalis::test
