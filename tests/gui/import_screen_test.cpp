// Importing a file into the open vault from its screen: the file chosen in the desktop's dialog
// (faked), the elements and folders in the list, the question about deleting the file, every failure
// shown to the user in words, and the browsers' export help with its copy buttons.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/exchange/import_credentials_screen.h"
#include "gui/kit/clipboard_button.h"
#include "gui/l10n/exception_messages.h"
#include "gui/shell/loading_overlay.h"
#include "gui/startup/qt_sensitive_clipboard.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/test_files.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QPushButton>

#include <stdexcept>

namespace vornalis::test {
namespace {

// The desktop's file dialog: answers the path the test chose (none: cancelled), or fails.
class PickingFileDialogs final : public FileDialogs {
public:
    // Answers as a cancelled save dialog would; these tests only choose a file to read.
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QStringList) override
    {
        const std::optional<QString> none;
        co_return none;
    }
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override
    {
        // Noted before the failure below, so a test can check what the screen asked for even when
        // the dialog fails.
        seenTitle = title;
        seenExtensions = extensions;
        if (fails) {
            // Thrown inside the coroutine, so the exception reaches the caller when it awaits the
            // task, as a real failure of the dialog would.
            throw std::runtime_error("the portal is gone");
        }
        const std::optional<QString> out = answer;
        co_return out;
    }

    // Stays set after the pick: the tests read the path again to see whether the file is still on
    // the disk.
    std::optional<QString> answer;
    bool fails = false;
    QString seenTitle;
    QStringList seenExtensions;
};

// The display text of each top-level row, in the order of the list. A folder and the account in it
// both count as rows here.
QStringList rowTexts(CredentialsView* view)
{
    QStringList names;
    for (int i = 0; i < view->model()->rowCount(); ++i) {
        names.append(view->model()->index(i).data().toString());
    }
    return names;
}

// The parameter is the locale name, and only TEST_P tests have one. The TEST_F tests share this
// class, so no helper here may call GetParam(); that is why openVault() takes the locale as an
// argument.
class ImportScreenTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The vault "Test" open on its screen, the file dialog faked.
    VaultScreen* openVault(const QLocale& locale = QLocale(QLocale::English))
    {
        startApp(locale);
        waitForScreen<VaultListScreen>();
        // The story leaves the new vault current and unlocked. Locking it at once lets the click
        // below open it from the list, as a user would.
        createPersonalVault(QStringLiteral("Test"))->lock();
        click(button(navigator()->top(), QStringLiteral("Test")));
        auto* screen = waitForScreen<VaultScreen>();
        // Waits out a synchronization still running after the opening, so that it does not mix
        // with the import's own. EXPECT is used because ASSERT cannot return from a function that
        // has a result.
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        dialogs = std::make_shared<PickingFileDialogs>();
        // The test keeps a share in the installed dialogs, which is how it sets the next answer
        // and reads the title and extensions asked for.
        FileDialogs::install(dialogs);
        return screen;
    }
    // Through the add menu's entry, by keyboard.
    ImportCredentialsScreen* openImport()
    {
        // button() has already recorded the failure when it finds nothing, so the null is simply
        // passed on for the caller's ASSERT_NE.
        QAbstractButton* add = button(navigator()->top(), texts().add_menu_name());
        if (add == nullptr) {
            return nullptr;
        }
        tabTo(add);
        key(Qt::Key_Space);
        // The last entry of the menu, one step up from the first.
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        // Checks the entry before pressing Return: if the menu's order changes, the test stops
        // here with the name of the focused entry instead of starting some other action.
        if (focused()->accessibleName() != texts().import_list_of_credentials()) {
            ADD_FAILURE() << "the import entry is not the menu's last: " << focused()->accessibleName().toStdString()
                          << " " << focused()->metaObject()->className();
            return nullptr;
        }
        key(Qt::Key_Return);
        return waitForScreen<ImportCredentialsScreen>();
    }
    // Answers the path of the new file, ready to be given as the dialog's answer. The folder is
    // apart from the application's data directory.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return writeTestFile(QDir(files.path()), name, bytes);
    }
    // Presses the button with the keyboard, as a person would.
    void pressChoose(ImportCredentialsScreen* screen)
    {
        // The focus is set directly because key() sends to whatever widget has it; the button can
        // thus be pressed again after a failed import, wherever the focus went.
        screen->chooseFileButton()->setFocus();
        key(Qt::Key_Return);
    }

    // Removed with the test object, after TearDown() has closed the window, along with the files
    // an import kept.
    QTemporaryDir files;
    // Null until openVault() has run, so a test must open the vault before it sets an answer.
    std::shared_ptr<PickingFileDialogs> dialogs;
};

TEST_P(ImportScreenTest, ACsvFileBecomesFoldersAndElementsAndMayThenBeDeleted)
{
    auto* vaultScreen = openVault(QLocale(QString::fromLatin1(GetParam())));
    ASSERT_NE(vaultScreen, nullptr);
    auto* screen = openImport();
    ASSERT_NE(screen, nullptr);
    // The button has the focus as soon as the screen shows, so Return alone is enough to choose a
    // file.
    EXPECT_EQ(focused(), screen->chooseFileButton());
    shot(QStringLiteral("50_import_screen"));

    // One account in a folder, one named after its address (port kept), and a row that cannot be
    // imported, which the user is told about.
    dialogs->answer = writeFile(QStringLiteral("Export.CSV"),
                                "name,url,username,password,note,folder\n"
                                "Mail,https://mail.example.com,me,p@ss,,Work\n"
                                ",https://shop.example.com:8443/login,me2,pw2,,\n"
                                "Lonely,,,,,\n");
    pressChoose(screen);
    // The import goes on in the event loop after the key press, so the dialog is waited for, not
    // looked up at once.
    auto* question = waitForDialog<InWindowDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(dialogs->seenTitle, texts().import_choose_file());
    // The lists are compared in order, so moving an extension fails this check as much as removing
    // one.
    EXPECT_EQ(
        dialogs->seenExtensions,
        (QStringList{QStringLiteral("csv"), QStringLiteral("xml"), QStringLiteral("xlsx"), QStringLiteral("json")}));
    // The data is in before the question, and the import screen has closed itself.
    EXPECT_EQ(toasts(), (QStringList{texts().import_done(), texts().import_rows_left_out(QStringLiteral("4"))}));
    EXPECT_EQ(navigator()->top(), vaultScreen);
    EXPECT_TRUE(showsText(question, texts().import_delete_file_question()));
    // The loader must be gone while the question is open, or it would stand between the user and
    // the answer.
    EXPECT_FALSE(root()->isLoaderShown());
    shot(QStringLiteral("51_import_delete_question"));

    click(button(question, texts().import_delete_file()));
    // The deletion follows the click asynchronously, so the file's absence is polled for.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(*dialogs->answer); }));
    auto* credentials = vaultScreen->findChild<CredentialsView*>();
    // Three rows: the folder Work, the account Mail in it, and the shop's account. Lonely adds
    // none.
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 3; }))
        << rowTexts(credentials).join(QLatin1Char(',')).toStdString();
    // Joined to look for the names without depending on their order. The shop's row shows that an
    // empty name becomes host and port, without the "/login" path.
    const QString rows = rowTexts(credentials).join(QLatin1Char('|'));
    EXPECT_TRUE(rows.contains(QStringLiteral("Work"))) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Mail"))) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("shop.example.com:8443"))) << rows.toStdString();
    shot(QStringLiteral("52_imported_list"));

    // "DO NOT DELETE FILE" keeps the file; the second import adds its elements again.
    root()->toasts()->clear();
    // A new screen has to be opened, since the first one closed itself after its import; `screen`
    // is not used again.
    auto* again = openImport();
    dialogs->answer =
        writeFile(QStringLiteral("again.csv"), "name,url,username,password\nBank,https://bank.example,me,pw\n");
    pressChoose(again);
    auto* second = waitForDialog<InWindowDialog>();
    ASSERT_NE(second, nullptr);
    // A single toast this time, because the file's one row is importable and nothing is left out.
    EXPECT_EQ(toasts(), QStringList{texts().import_done()});
    click(button(second, texts().import_keep_file()));
    EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_TRUE(QFile::exists(*dialogs->answer));
    // The three rows of the first import plus Bank.
    EXPECT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }));
}

// Applies to each TEST_P of the class, also the one further down: two tests in two languages make
// four runs. The TEST_F tests run once, in English.
INSTANTIATE_TEST_SUITE_P(Languages, ImportScreenTest, ::testing::Values("en", "fr_FR"));

// One import screen serves all the cases, because a failed import leaves it open for another try.
// Each case must therefore start from cleared toasts and set both the dialog's failure and its
// answer.
TEST_F(ImportScreenTest, EveryFailureIsShownInWordsAndLeavesTheVaultUnchanged)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    auto* credentials = vaultScreen->findChild<CredentialsView*>();
    auto* screen = openImport();
    ASSERT_NE(screen, nullptr);
    const AppLocalizations& t = texts();

    struct Case {
        const char* what;
        std::optional<QByteArray> file; // none: the dialog is cancelled
        bool dialogFails;
        QString expected;
        const char* name;
    };
    // No file and an empty file are different cases: std::nullopt means nothing was picked, while
    // QByteArray() is a picked file of zero bytes. In the Windows-1252 text the byte E9 is an "é";
    // in UTF-8 it would have to be followed by continuation bytes, and the comma is not one, so
    // the text cannot be read as UTF-8.
    const QList<Case> cases{
        {"cancelled dialog", std::nullopt, false, t.import_no_file(), ""},
        {"failing dialog", std::nullopt, true, t.import_no_file(), ""},
        {"Windows-1252 text", QByteArray("name,url\nCaf\xe9,https://cafe.example\n"), false, t.import_encoding_error(),
         "latin.txt"},
        {"empty file", QByteArray(), false, t.csv_empty_exception(), "empty.csv"},
        {"no importable row", QByteArray("name,url,username,password\nLonely,,,\n"), false,
         t.nothing_to_import_exception(), "lonely.csv"},
        {"not a KeePass export", QByteArray("<?xml version=\"1.0\"?><Other/>"), false, t.not_keepass_file_exception(),
         "other.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the wait below would end at once on the previous case's toast.
        root()->toasts()->clear();
        dialogs->fails = c.dialogFails;
        dialogs->answer =
            c.file ? std::optional<QString>(writeFile(QString::fromLatin1(c.name), *c.file)) : std::nullopt;
        pressChoose(screen);
        ASSERT_TRUE(waitFor([&] { return !toasts().isEmpty(); }));
        EXPECT_EQ(toasts(), QStringList{c.expected});
        EXPECT_EQ(navigator()->top(), screen);
        EXPECT_EQ(root()->topDialog(), nullptr);
        EXPECT_FALSE(root()->isLoaderShown());
        // Only a file that was picked and then refused is expected to end in the failure state,
        // and it must still be on the disk. Without a file there is neither to check.
        if (c.file) {
            EXPECT_EQ(synchronizationState().value(), SyncState::failure);
            EXPECT_TRUE(QFile::exists(*dialogs->answer));
        }
    }
    // A broken XML file is named as unreadable, with the reader's reason.
    root()->toasts()->clear();
    dialogs->fails = false;
    // The elements are never closed, so the XML reader meets the end of the file too early. The
    // extension is again in upper case.
    dialogs->answer = writeFile(QStringLiteral("broken.XML"), "<KeePassFile><Root><Group>");
    pressChoose(screen);
    ASSERT_TRUE(waitFor([&] { return !toasts().isEmpty(); }));
    // Formatted with an empty reason, the sentence is the prefix of the real one, so the reader's
    // own wording is left open. This holds only while the reason comes last in the sentence.
    EXPECT_TRUE(toasts().constFirst().startsWith(t.import_file_unreadable(QString())))
        << toasts().join(',').toStdString();
    shot(QStringLiteral("53_import_failure"));
    // Checked once after all the failures: the vault began empty, so a single row left by a
    // half-done import would show.
    EXPECT_EQ(credentials->model()->rowCount(), 0);
}

TEST_F(ImportScreenTest, FoldersNestedTooDeeplyAreCutAndTheUserIsTold)
{
    ASSERT_NE(openVault(), nullptr);
    auto* screen = openImport();
    ASSERT_NE(screen, nullptr);
    // Builds "L1/L2/..." one level deeper than the limit: with a limit of 32, the loop ends at
    // L33.
    QByteArray path = "L1";
    for (int level = 2; level <= kMaxImportedFolderDepth + 1; ++level) {
        path += "/L" + QByteArray::number(level);
    }
    // The folder column comes first here and last in the earlier file, so columns have to be found
    // by their header names.
    dialogs->answer =
        writeFile(QStringLiteral("deep.csv"), "folder,name,url\n" + path + ",Deep,https://deep.example\n");
    pressChoose(screen);
    auto* question = waitForDialog<InWindowDialog>();
    ASSERT_NE(question, nullptr);
    // Too deep a folder does not stop the import: it is reported as done, then the cut is told.
    // The 32 is written out, so it must change along with kMaxImportedFolderDepth.
    EXPECT_EQ(toasts(),
              (QStringList{texts().import_done(),
                           texts().import_folders_cut_to_depth(QStringLiteral("1"), QStringLiteral("32"))}));
    click(button(question, texts().import_keep_file()));
    EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
}

TEST_P(ImportScreenTest, EachBrowserCardOpensItsExportStepsByKeyboard)
{
    openVault(QLocale(QString::fromLatin1(GetParam())));
    auto* screen = openImport();
    ASSERT_NE(screen, nullptr);
    const QList<PasswordManagerCard*> cards = screen->findChildren<PasswordManagerCard*>();
    // Cards and table entries are paired by position below, so the count is settled first. A new
    // password manager changes this number.
    ASSERT_EQ(cards.size(), 7);
    const QMap<PasswordManager, PasswordManagerData> managers = getPasswordManagersMap();
    int index = 0;
    // QMap iterates in the order of its keys, and the cards must have been added to the grid in
    // that same order.
    for (auto it = managers.cbegin(); it != managers.cend(); ++it, ++index) {
        SCOPED_TRACE(it.value().name.toStdString());
        PasswordManagerCard* card = cards.at(index);
        EXPECT_EQ(card->accessibleName(), it.value().name);
        tabTo(card);
        key(Qt::Key_Return);
        auto* dialog = waitForDialog<ExportPasswordFromAnotherManagerDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(showsText(dialog, texts().export_help_title()));
        QStringList links;
        // Steps of the link kind appear as copy buttons, the others as labels. Comparing the
        // complete lists also catches a button too many or out of order.
        for (auto* copy : dialog->findChildren<ClipboardButton*>()) {
            links.append(copy->text());
        }
        QStringList expectedLinks;
        for (const ManagerInstruction& step : it.value().instructions) {
            if (step.kind == ManagerInstruction::Kind::link) {
                expectedLinks.append(step.text);
            } else {
                EXPECT_TRUE(showsText(dialog, step.text)) << step.text.toStdString();
            }
        }
        EXPECT_EQ(links, expectedLinks);
        // The clipboard is tried on the first card only. That dialog is closed by its button and
        // the others by Escape, so both ways out are covered.
        if (index == 0) {
            shot(QStringLiteral("54_import_export_help"));
            QtSensitiveClipboard::installForApplication();
            // The link button copies the browser's address and says so.
            click(dialog->findChild<ClipboardButton*>());
            EXPECT_TRUE(waitFor([] {
                return QGuiApplication::clipboard()->text() == QStringLiteral("chrome://password-manager/settings");
            }));
            EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().copied_to_clipboard(texts().link_label())); }));
            click(button(dialog, texts().dialog_close()));
        } else {
            key(Qt::Key_Escape);
        }
        EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        EXPECT_EQ(navigator()->top(), screen);
    }
    // The installed clipboard is shared by the whole process, so it is taken out again before the
    // next test.
    SensitiveClipboard::install(nullptr);
    // The grid follows the order of the table: Chrome first, Opera last.
    EXPECT_EQ(cards.constFirst()->accessibleName(), texts().manager_chrome_desktop());
    EXPECT_EQ(cards.constLast()->accessibleName(), texts().manager_opera());
}

// Needs no window or vault: both languages are constructed directly, whatever the application's
// locale is.
TEST(ImportTexts, AreKeptLetterForLetterWithTheirSpaces)
{
    const AppLocalizationsEn en;
    const AppLocalizationsFr fr;
    EXPECT_EQ(fr.import_how_to_export(), QStringLiteral("Comment exporter mes identifiants au format CSV\u00a0?"));
    EXPECT_EQ(fr.import_delete_file_question(), QStringLiteral("Supprimer le fichier importé ?"));
    EXPECT_EQ(en.import_excel_warning(),
              QStringLiteral("Beware, if you use Excel to modify your file, in order to get a valid CSV, you need to "
                             "foloow those steps:"));
    EXPECT_EQ(fr.import_excel_format(),
              QStringLiteral("Dans le menu \"Format du Fichier\", sélectionnez \"CSV UTF-8 "
                             "(délimité par des virgules) (.csv)\""));
    // Nine characters: the seven of "KeePass", the no-break space and the colon.
    EXPECT_EQ(fr.import_keepass_advice().left(9), QStringLiteral("KeePass\u00a0:"));
    EXPECT_EQ(en.export_menu_line(),
              QStringLiteral("Export your passwords from the menu at the top of the password list with this icon :"));
    // A file with nothing to import has its own sentence in both languages.
    EXPECT_EQ(translateException(NothingToImportException(QStringLiteral("row 2: no URL")), en),
              QStringLiteral("The file holds nothing that can be imported."));
    // No reason is given here, while the English case above gives one; the user's sentence does
    // not include it.
    EXPECT_EQ(translateException(NothingToImportException(), fr),
              QStringLiteral("Le fichier ne contient rien qui puisse être importé."));
}

} // namespace
} // namespace vornalis::test
