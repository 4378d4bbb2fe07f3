// Every question of the window, opened from the keyboard in English and French: it opens with a
// visible focus on the choice that deletes or loses nothing, which assistive technologies are told
// has the keyboard, and closes with the keyboard back on the control that opened it (or, when that
// control went with its screen, on the screen's main field). The import's question comes after the
// desktop's own file dialog, where the file's name was typed and completed; a question over a
// dialog gives the keyboard back inside that dialog. The start-up's own windows open with the
// keyboard on their control. A list row says it is focused only while the list has the keyboard.
#include "accessible_focus.h"
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "gui/browser/browser_setup_screens.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/export_vault_flow.h"
#include "gui/exchange/import_credentials_screen.h"
#include "gui/settings/settings_screens.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/startup/folder_in_use_window.h"
#include "gui/startup/start_error_view.h"
#include "support/test_files.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace vornalis::test {
namespace {

// The desktop's file dialog as a user who types the file's name leaves it: the dialog's window
// takes the keyboard, offers to complete the name in a pop-up, and is accepted while the pop-up is
// still open; the desktop gives the program's window the keyboard back before the pop-up goes with
// the dialog.
class CompletingFileDialogs final : public FileDialogs {
public:
    explicit CompletingFileDialogs(QWidget* window) : m_window(window) {}
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QStringList) override
    {
        const std::optional<QString> none;
        co_return none;
    }
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override
    {
        std::optional<QString> picked;
        auto* dialog = new QWidget(nullptr, Qt::Window);
        dialog->resize(400, 300);
        dialog->show();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog)) {
            ADD_FAILURE() << "the file dialog never takes the keyboard";
        }
        auto* completion = new QMenu(dialog);
        completion->addAction(QFileInfo(answer).fileName());
        completion->popup(dialog->mapToGlobal(QPoint(10, 10)));
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000)) {
            ADD_FAILURE() << "no completion offered";
        }
        dialog->hide();
        m_window->activateWindow();
        QTest::qWait(20);
        delete dialog;
        picked = answer;
        co_return picked;
    }

    QString answer;

private:
    QPointer<QWidget> m_window;
};

class QuestionFocusTest : public ClipboardGuiTest {
protected:
    void TearDown() override
    {
        FileDialogs::install(nullptr);
        ClipboardGuiTest::TearDown();
    }

    // The vault "Test" with the account "Mail" and the folder "Work", on its screen.
    VaultScreen* openVault()
    {
        VaultScreen* screen = openNewVaultScreen();
        if (!screen) {
            return nullptr;
        }
        await(storyAddInternetAccount(
            {.name = QStringLiteral("Mail"),
             .login = QStringLiteral("me@example.org"),
             .password = QStringLiteral("t7#Lk9!qPz2@Vw8$"),
             .urls = {QStringLiteral("https://mail.example.org")},
             .parentID = QStringLiteral("0_0")},
            [] { ADD_FAILURE() << "add failed"; }, [](auto&&...) {}));
        await(storyCreateFolder(
            QStringLiteral("Work"), QStringLiteral("0_0"), [] { ADD_FAILURE() << "folder failed"; }, [](auto&&...) {}));
        credentials = credentialsOf(screen);
        EXPECT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2; }));
        waitFor([] { return synchronizationState().value() != SyncState::syncing; });
        return screen;
    }
    // The keyboard on the list's row `name`, then its menu by Shift+F10 and the entry `label`.
    void chooseInRowMenu(const QString& name, const QString& label)
    {
        QListView* list = credentials->list();
        list->setFocus(Qt::TabFocusReason);
        for (int row = 0; row < credentials->model()->rowCount(); ++row) {
            if (credentials->model()->rowAt(row)->element->name == name) {
                list->setCurrentIndex(credentials->model()->index(row));
            }
        }
        key(Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
        for (int i = 0; i < 10 && (!menu->activeAction() || menu->activeAction()->text() != label); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == label) << label.toStdString();
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        // The headless platform does not give the window back its activation when a pop-up closes,
        // as a window manager does.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    CredentialsView* credentials = nullptr;
};

TEST_P(QuestionFocusTest, EveryQuestionStartsOnItsSafeChoiceAndGivesTheKeyboardBack)
{
    VaultScreen* screen = openVault();
    ASSERT_NE(screen, nullptr);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const AppLocalizations& t = texts();
    QTemporaryDir files;

    struct Question {
        const char* what;
        // Opens the question from the keyboard; answers where the keyboard goes back once it closes.
        std::function<QWidget*()> open;
        QString safeChoice;
        // How the user leaves the question: Return on its safe choice, or Escape.
        Qt::Key closeWith;
        // What follows, once the keyboard is back (nothing, or the way back to the vault screen).
        std::function<void()> then;
    };
    const std::vector<Question> questions = {
        {"deleting a credential from the list",
         [&]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Mail"), t.delete_label());
             return credentials->list();
         },
         t.dialog_cancel(),
         Qt::Key_Return,
         {}},
        {"leaving a changed form",
         [&]() -> QWidget* {
             openInternetAccountCreation();
             auto* form = waitForScreen<InternetAccountCreationScreen>();
             if (!form) {
                 return nullptr;
             }
             typeText(QStringLiteral("Draft"));
             key(Qt::Key_Escape);
             return form->form()->nameField();
         },
         t.browser_setup_stay().toUpper(), Qt::Key_Return,
         [&] { navigator()->popUntil([](Screen* s) { return qobject_cast<VaultScreen*>(s) != nullptr; }); }},
        {"a question over the folder picker",
         [&]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Mail"), t.menu_move());
             auto* picker = waitForDialog<FolderPickerDialog>();
             if (!picker) {
                 return nullptr;
             }
             // The keyboard starts on "Work", the first folder the account may go to.
             key(Qt::Key_Return);
             return picker->list();
         },
         t.ok(), Qt::Key_Escape,
         [&] {
             key(Qt::Key_Escape);
             expectKeyboardOn(credentials->list(), "back from the picker");
         }},
        {"the import's file",
         [&]() -> QWidget* {
             auto dialogs = std::make_shared<CompletingFileDialogs>(window.get());
             dialogs->answer = writeTestFile(QDir(files.path()), QStringLiteral("mine.csv"),
                                             "name,url,username,password\nBank,https://bank.example,me,pw\n");
             FileDialogs::install(dialogs);
             openImportCredentials();
             auto* import = waitForScreen<ImportCredentialsScreen>();
             if (!import) {
                 return nullptr;
             }
             import->chooseFileButton()->setFocus(Qt::TabFocusReason);
             key(Qt::Key_Return);
             if (!waitFor([&] { return qobject_cast<VaultScreen*>(navigator()->top()) && root()->topDialog(); })) {
                 return nullptr;
             }
             // The import's screen closed itself: the vault's main field takes the keyboard back.
             return screen->firstFocus();
         },
         t.import_keep_file(), Qt::Key_Return,
         [&] {
             EXPECT_TRUE(QFile::exists(QDir(files.path()).filePath(QStringLiteral("mine.csv"))));
             EXPECT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 3; }));
             FileDialogs::install(nullptr);
         }},
        {"the export's format",
         [&]() -> QWidget* {
             click(screen->settingsButton());
             auto* settings = waitForScreen<VaultSettingsScreen>();
             if (!settings) {
                 return nullptr;
             }
             QAbstractButton* exportData = button(settings, t.export_data());
             tabTo(exportData);
             key(Qt::Key_Return);
             return waitForDialog<ExportFormatDialog>() ? exportData : nullptr;
         },
         QStringLiteral("XLSX"), Qt::Key_Escape,
         [&] { navigator()->popUntil([](Screen* s) { return qobject_cast<VaultScreen*>(s) != nullptr; }); }},
        {"revoking a browser",
         [&]() -> QWidget* {
             auto idle = std::make_shared<VornalisSocketServer>();
             AuthorizedSocketClient browser;
             browser.authorizationId = QStringLiteral("ext-idle");
             browser.name = QStringLiteral("Firefox");
             browser.creationDate = DateTime::now();
             idle->setValue(VornalisSocketServerState{{browser}, std::nullopt});
             ServiceLocator::instance().registerSocketServer(idle);
             navigator()->navigateTo(std::make_unique<BrowserExtensionListScreen>());
             auto* list = waitForScreen<BrowserExtensionListScreen>();
             if (!list) {
                 return nullptr;
             }
             QAbstractButton* revoke = button(list, t.browser_revoke_tooltip());
             tabTo(revoke);
             key(Qt::Key_Space);
             return waitForDialog<InWindowDialog>() ? revoke : nullptr;
         },
         t.dialog_cancel(), Qt::Key_Return,
         [&] {
             EXPECT_FALSE(ServiceLocator::instance().requireSocketServer().value().authorizedSocketClients.isEmpty());
             navigator()->popUntil([](Screen* s) { return qobject_cast<VaultScreen*>(s) != nullptr; });
         }},
    };
    for (const Question& question : questions) {
        SCOPED_TRACE(question.what);
        ASSERT_EQ(navigator()->top(), screen);
        QPointer<QWidget> back = question.open();
        ASSERT_NE(back, nullptr);
        InWindowDialog* asking = nullptr;
        ASSERT_TRUE(waitFor([&] { return (asking = root()->topDialog()) != nullptr; }));
        auto* safe = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(safe, nullptr) << "the keyboard is on " << focusHolderName(QApplication::focusWidget());
        EXPECT_TRUE(asking->isAncestorOf(safe));
        EXPECT_EQ(safe->accessibleName(), question.safeChoice);
        expectKeyboardOn(safe, "as the question opens");
        key(question.closeWith);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != asking; }));
        expectKeyboardOn(back, "as the question closes");
        if (question.then) {
            question.then();
        }
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr && !root()->isLoaderShown(); }));
    }
    EXPECT_EQ(credentials->model()->rowCount(), 3) << "nothing was deleted";
}

// The rows of `list` that tell assistive technologies they are focused, by their text.
QStringList rowsSaidFocused(QAbstractItemView* list)
{
    QStringList said;
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; rows && i < rows->childCount(); ++i) {
        QAccessibleInterface* row = rows->child(i);
        if (row && row->state().focused) {
            said.append(row->text(QAccessible::Name).section(QLatin1Char(','), 0, 0));
        }
    }
    return said;
}

// A list row says it is focused while the list has the keyboard, and no longer once the keyboard has
// gone elsewhere, even as the list is rebuilt meanwhile; the keyboard comes back to that row.
TEST_P(QuestionFocusTest, AListRowSaysItIsFocusedOnlyWhileTheListHasTheKeyboard)
{
    VaultScreen* screen = openVault();
    ASSERT_NE(screen, nullptr);
    QListView* list = credentials->list();
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < credentials->model()->rowCount(); ++row) {
            if (credentials->model()->rowAt(row)->element->name == name) {
                return row;
            }
        }
        return -1;
    };
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(credentials->model()->index(rowOf(QStringLiteral("Mail"))));
    // "Mail, folded": the row's name, then its state.
    const QStringList mail{QStringLiteral("Mail")};
    EXPECT_EQ(rowsSaidFocused(list), mail);

    key(Qt::Key_Tab);
    ASSERT_NE(focused(), list);
    EXPECT_EQ(rowsSaidFocused(list), QStringList()) << "the keyboard is on " << focusHolderName(focused());
    // A new element above it rebuilds the list meanwhile.
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Bank"),
         .login = QStringLiteral("me"),
         .password = QStringLiteral("t7#Lk9!qPz2@Vw8$"),
         .urls = {QStringLiteral("https://bank.example")},
         .parentID = QStringLiteral("0_0")},
        [] { ADD_FAILURE() << "add failed"; }, [](auto&&...) {}));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 3; }));
    EXPECT_EQ(rowsSaidFocused(list), QStringList());

    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), list);
    EXPECT_EQ(list->currentIndex().row(), rowOf(QStringLiteral("Mail"))) << "the keyboard is back on its row";
    EXPECT_EQ(rowsSaidFocused(list), mail);
    EXPECT_EQ(accessibleFocus(), list);
}

TEST_P(QuestionFocusTest, TheStartUpsOwnWindowsOpenWithTheKeyboardOnTheirControl)
{
    setAppLocale(QLocale(QString::fromLatin1(GetParam())));
    // The data folder the launch does not get: held by another process, that process not answering,
    // or its lock refused. Each window's OK ends the launch.
    DataFolderClaim notAnswering;
    notAnswering.outcome = DataFolderClaim::Outcome::notAnswering;
    DataFolderClaim refused;
    refused.outcome = DataFolderClaim::Outcome::refused;
    refused.refusal = DataFolderLockRefused(DataFolderLockRefused::Reason::noLocks,
                                            dataDir.filePath(QStringLiteral("v6-folder.lock")), ENOLCK);
    const std::vector<std::pair<const char*, std::function<FolderInUseWindow*()>>> lockRefusals = {
        {"a folder in use", [&] { return new FolderInUseWindow(dataDir.path()); }},
        {"a folder whose owner does not answer", [&] { return new FolderInUseWindow(notAnswering, dataDir.path()); }},
        {"a folder that cannot be locked", [&] { return new FolderInUseWindow(refused, dataDir.path()); }},
    };
    for (const auto& [what, make] : lockRefusals) {
        FolderInUseWindow* shown = make();
        const QPointer<FolderInUseWindow> guarded(shown);
        shown->show();
        shown->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown)) << what;
        expectKeyboardOn(button(shown, texts().ok()), what);
        shown->close();
        ASSERT_TRUE(waitFor([&] { return guarded.isNull(); })) << what;
    }

    // A start that fails (the vault list cannot be read): the page's details take the keyboard.
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("v6-vaults.json")));
    startInParamLanguage();
    auto* failure = qobject_cast<StartErrorView*>(window->centralWidget());
    ASSERT_NE(failure, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    expectKeyboardOn(failure->findChild<QPlainTextEdit*>(), "the failed start");
}

INSTANTIATE_TEST_SUITE_P(Languages, QuestionFocusTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
