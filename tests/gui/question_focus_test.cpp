// Every question of the window, in one table with the choice it starts on (the one that deletes,
// revokes, grants and discloses nothing where a choice does) and how its acting choice is drawn (red
// only where it destroys something). Walks through the window, in English and French, open each
// question as its caller does, mostly from the keyboard: it opens with a visible focus on that
// choice, which assistive technologies are told has the keyboard, and closes with the keyboard back
// on the control that opened it (or, when that control went with its screen, on the screen's main
// field). The table holds every question the code knows, each asked at one place of the code, and
// every dialog of the window either asks one or offers no choice between actions: a question added
// without its row fails. The import's question comes after the desktop's own file dialog, where the
// file's name was typed and completed; a question over a dialog gives the keyboard back inside that
// dialog. The start-up's own windows open with the keyboard on their control. A list row says it is
// focused only while the list has the keyboard.
#include "accessible_focus.h"
#include "clipboard_gui_fixture.h"
#include "org_vault_gui_support.h"
#include "payments_gui_support.h"
#include "unfold_in_list.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/pairing_code_state.h"
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/stories/app_update/app_rating.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "gui/browser/browser_setup_screens.h"
#include "gui/contacts/contact_list_view.h"
#include "gui/contacts/contact_tile_actions.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credential_menus.h"
#include "gui/credentials/credentials.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/menu_flows.h"
#include "gui/credentials/selection_bar.h"
#include "gui/devices/device_lists.h"
#include "gui/devices/device_pairing_screens.h"
#include "gui/devices/devices.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/export_vault_flow.h"
#include "gui/exchange/import_credentials_screen.h"
#include "gui/payments/payment_tiles.h"
#include "gui/settings/settings_screens.h"
#include "gui/settings/vault_password_screen.h"
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/sharing/pro_shared_vault_screens.h"
#include "gui/sharing/sharing.h"
#include "gui/shell/app_update_dialogs.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/questions.h"
#include "gui/startup/app_links_ui.h"
#include "gui/startup/folder_in_use_window.h"
#include "gui/startup/start_error_view.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_tab_bar.h"
#include "support/fake_org_server.h"
#include "support/test_files.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QAccessible>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <chrono>
#include <map>
#include <set>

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

// How a question draws its confirming choice: as any other choice, orange (it hands something over
// or changes someone's rights) or red (it deletes, revokes or loses something).
enum class ConfirmDrawn { plain, orange, red };

// The table of every question of the window: the choice it starts on, which changes nothing where a
// choice deletes, revokes, grants or discloses, and how its confirming choice is drawn.
struct QuestionSafeChoice {
    Question question;
    std::function<QString(const AppLocalizations&)> label;
    ConfirmDrawn confirm;
    // The title it shows, where the table holds it; its choices are then written in capitals.
    std::function<QString(const AppLocalizations&)> title = {};
};

const std::vector<QuestionSafeChoice>& questionSafeChoices()
{
    using T = const AppLocalizations&;
    const auto cancel = [](T t) { return t.dialog_cancel(); };
    const auto cancelWord = [](T t) { return appLocale().toUpper(t.cancel()); };
    const auto ok = [](T t) { return t.ok(); };
    static const std::vector<QuestionSafeChoice> table = {
        {Question::leaveChangedForm, [](T t) { return t.browser_setup_stay().toUpper(); }, ConfirmDrawn::red},
        {Question::lockLosingUnsentChanges, [](T t) { return appLocale().toUpper(t.unsent_changes_keep_vault_open()); },
         ConfirmDrawn::red, [](T t) { return t.unsent_changes_lock_title(); }},
        {Question::quitLosingUnsentChanges, [](T t) { return appLocale().toUpper(t.unsent_changes_keep_app_open()); },
         ConfirmDrawn::red, [](T t) { return t.unsent_changes_quit_title(); }},
        {Question::closeLosingUnsentChanges, [](T t) { return t.close_keep_window_open(); }, ConfirmDrawn::red,
         [](T t) { return t.close_unsent_changes_title(); }},
        {Question::useOneTimePasswordLink, [](T t) { return t.link_ok(); }, ConfirmDrawn::plain},
        {Question::shareCredential, ok, ConfirmDrawn::plain},
        {Question::shareFolder, ok, ConfirmDrawn::plain},
        {Question::continueDespiteOutdatedDevices, cancel, ConfirmDrawn::red},
        {Question::deleteCredential, cancel, ConfirmDrawn::red},
        {Question::deleteSharedCredential, cancel, ConfirmDrawn::red},
        {Question::deleteFolder, cancel, ConfirmDrawn::red},
        {Question::deleteSharedFolder, cancel, ConfirmDrawn::red},
        {Question::unshareCredential, cancel, ConfirmDrawn::red},
        {Question::leaveSharedCredential, cancel, ConfirmDrawn::red},
        {Question::leaveSharedFolder, cancel, ConfirmDrawn::red},
        {Question::deleteOneTimePasswordKey, cancel, ConfirmDrawn::red},
        {Question::deleteSelection, cancel, ConfirmDrawn::red},
        {Question::moveToFolder, ok, ConfirmDrawn::plain},
        {Question::openInsecureLink, cancelWord, ConfirmDrawn::orange},
        {Question::leaveBrowserSetup, [](T t) { return t.browser_setup_stay().toUpper(); }, ConfirmDrawn::plain},
        {Question::revokeBrowser, cancel, ConfirmDrawn::red},
        {Question::deleteImportedFile, [](T t) { return t.import_keep_file(); }, ConfirmDrawn::red},
        {Question::exportFormat, [](T) { return QStringLiteral("XLSX"); }, ConfirmDrawn::plain},
        {Question::entrustDataBackup, cancel, ConfirmDrawn::orange},
        {Question::revokeDataBackup, cancel, ConfirmDrawn::red},
        {Question::giveMasterPasswordBackup, cancel, ConfirmDrawn::orange},
        {Question::revokeMasterPasswordBackup, cancel, ConfirmDrawn::red},
        {Question::confirmContactIdentity, cancel, ConfirmDrawn::orange},
        {Question::contactAppVersion, [](T t) { return t.contact_version_new(); }, ConfirmDrawn::plain},
        {Question::deleteContact, cancel, ConfirmDrawn::red},
        {Question::removeVaultPassword, cancel, ConfirmDrawn::red},
        {Question::deactivateForgottenPasswordProcedure, cancel, ConfirmDrawn::red},
        {Question::deleteVault, cancel, ConfirmDrawn::red},
        {Question::suggestVaultPassword, [](T t) { return t.define_master_password(); }, ConfirmDrawn::plain},
        {Question::removeVaultFromList, cancel, ConfirmDrawn::red},
        {Question::removeOrganisationVaultFromList, cancel, ConfirmDrawn::red},
        {Question::deletePaymentItem, cancel, ConfirmDrawn::red},
        {Question::quitPairing, [](T t) { return t.quit_pairing_stay(); }, ConfirmDrawn::plain},
        {Question::revokePersonalDevice, cancel, ConfirmDrawn::red},
        {Question::revokeOrganisationDevice, cancel, ConfirmDrawn::red},
        {Question::removeOwnership, cancel, ConfirmDrawn::orange},
        {Question::makeOwner, cancel, ConfirmDrawn::orange},
        {Question::excludeMember, cancel, ConfirmDrawn::red},
        {Question::leaveSharedVault, cancel, ConfirmDrawn::red},
        {Question::removeOrganisationOwnership, cancelWord, ConfirmDrawn::orange},
        {Question::makeOrganisationOwner, cancelWord, ConfirmDrawn::orange},
        {Question::excludeOrganisationMember, cancelWord, ConfirmDrawn::red},
        {Question::leaveOrganisationSharedVault, cancelWord, ConfirmDrawn::red},
        {Question::giveOrganisationAccess, cancelWord, ConfirmDrawn::orange},
        {Question::appUpdate, [](T t) { return t.update_now(); }, ConfirmDrawn::plain},
        {Question::appRating, [](T t) { return t.rating_rate(); }, ConfirmDrawn::plain},
    };
    return table;
}

const QuestionSafeChoice* questionSafeChoiceOf(Question question)
{
    for (const QuestionSafeChoice& row : questionSafeChoices()) {
        if (row.question == question) {
            return &row;
        }
    }
    return nullptr;
}

// One question as the window opens it.
struct QuestionOpening {
    Question question;
    // Opens the question as its caller does; answers where the keyboard goes back once it closes.
    std::function<QWidget*()> open;
    // How the user leaves the question: Return on its safe choice, or Escape where Return would go
    // on (the safe choice of a question that changes nothing is to go on).
    Qt::Key closeWith = Qt::Key_Return;
    // What follows, once the keyboard is back (nothing, or the way back to the screen it started on).
    std::function<void()> then = {};
};

const QString kQuestionsAlice = QStringLiteral("alice@org.example");
const QString kQuestionsBob = QStringLiteral("bob@org.example");
const QString kQuestionsCarol = QStringLiteral("carol@org.example");
const QString kQuestionsMasterPassword = QStringLiteral("Organisation master password 1!");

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
        settle();
        return screen;
    }
    void settle()
    {
        waitFor([] { return synchronizationState().value() != SyncState::syncing && !loadingState().value().shown; },
                10000);
        QTest::qWait(20);
    }
    void showWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < credentials->model()->rowCount(); ++row) {
            if (credentials->model()->rowAt(row)->element->name == name) {
                return row;
            }
        }
        return -1;
    }
    CredentialPtr elementNamed(const QString& name) const
    {
        const int row = rowOf(name);
        return row < 0 ? nullptr : credentials->model()->rowAt(row)->element;
    }
    // The keyboard on the list's row `name`, then its menu by Shift+F10 and the entry `label`.
    void chooseInRowMenu(const QString& name, const QString& label)
    {
        QListView* list = credentials->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(credentials->model()->index(rowOf(name)));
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
    // The keyboard on `control`, where a question its action asks gives it back.
    QWidget* keyboardOn(QWidget* control)
    {
        if (control) {
            control->setFocus(Qt::TabFocusReason);
        }
        return control;
    }
    // Chooses the entry `label` of the menu a tool button holds, the keyboard on that button.
    QWidget* chooseInButtonMenu(QToolButton* menuButton, const QString& label, QMenu* menu = nullptr)
    {
        if (!menuButton) {
            return nullptr;
        }
        menu = menu ? menu : menuButton->findChild<QMenu*>();
        if (!menu) {
            return nullptr;
        }
        keyboardOn(menuButton);
        for (QAction* action : menu->actions()) {
            if (action->text() == label && action->isEnabled()) {
                action->trigger();
                return menuButton;
            }
        }
        ADD_FAILURE() << "no entry " << label.toStdString();
        return nullptr;
    }
    void backToVaultScreen()
    {
        navigator()->popUntil([](Screen* s) { return qobject_cast<VaultScreen*>(s) != nullptr; });
    }

    // Opens the question, checks the choice it starts on as seen and as assistive technologies are
    // told, how its confirming choice is drawn, then leaves it and checks where the keyboard went.
    void ask(const QuestionOpening& opening)
    {
        const QuestionSafeChoice* expected = questionSafeChoiceOf(opening.question);
        ASSERT_NE(expected, nullptr) << "not in the table";
        QPointer<QWidget> back = opening.open();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(back, nullptr);
        InWindowDialog* asking = nullptr;
        ASSERT_TRUE(waitFor([&] { return (asking = root()->topDialog()) != nullptr; }));
        ASSERT_EQ(asking->question() ? questionKey(*asking->question()) : QStringLiteral("none"),
                  questionKey(opening.question));
        auto* safe = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(safe, nullptr) << "the keyboard is on " << focusHolderName(QApplication::focusWidget());
        EXPECT_TRUE(asking->isAncestorOf(safe));
        EXPECT_EQ(safe->accessibleName(), expected->label(texts()));
        expectKeyboardOn(safe, "as the question opens");
        if (asking->dialogName() == QLatin1String("confirmation_dialog")) {
            // Its two choices: cancelling, then confirming.
            const QList<QPushButton*> choices = asking->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(choices.size(), 2);
            const QString drawn = choices[1]->property("role").toString();
            const QString expectedRole = expected->confirm == ConfirmDrawn::red ? QStringLiteral("danger")
                : expected->confirm == ConfirmDrawn::orange                     ? QStringLiteral("warning")
                                                                                : QString();
            EXPECT_EQ(drawn, expectedRole) << "the confirming choice " << choices[1]->text().toStdString();
            EXPECT_TRUE(choices[0]->property("role").toString().isEmpty());
            if (expected->title) {
                EXPECT_EQ(asking->accessibleName(), expected->title(texts()));
                EXPECT_TRUE(showsText(asking, expected->title(texts())));
                for (QPushButton* choice : choices) {
                    EXPECT_EQ(choice->text(), appLocale().toUpper(choice->text())) << "written in capitals";
                }
            }
        }
        key(opening.closeWith);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != asking; }));
        expectKeyboardOn(back, "as the question closes");
        if (opening.then) {
            opening.then();
        }
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr && !root()->isLoaderShown(); }));
    }
    void askEach(const std::vector<QuestionOpening>& openings)
    {
        for (const QuestionOpening& opening : openings) {
            SCOPED_TRACE(questionKey(opening.question).toStdString());
            ask(opening);
            if (HasFatalFailure()) {
                return;
            }
        }
    }

    // --- The questions of a personal vault ------------------------------------------------------

    std::vector<QuestionOpening> personalVaultQuestions(VaultScreen* screen, QTemporaryDir* files);
    std::vector<QuestionOpening> passwordQuestions();
    // Shares the account or folder `name` as its menu does, the name shown to recipients kept.
    bool shareForReal(const QString& name)
    {
        const bool folder = name == QStringLiteral("Work");
        chooseInRowMenu(name, texts().menu_share());
        if (!waitFor([&] { return root()->topDialog() != nullptr; })) {
            return false;
        }
        tabTo(button(root()->topDialog(), texts().ok()));
        key(Qt::Key_Return);
        if (!waitFor([&] { return root()->topDialog() && focused() && focused()->inherits("QLineEdit"); })) {
            return false;
        }
        key(Qt::Key_Return);
        return waitFor(
            [&] {
                const CredentialPtr element = elementNamed(name);
                return element
                    && (folder ? static_cast<const FolderState&>(*element).isSharedVault
                               : element->isOneElementSharedVault)
                    && !root()->isLoaderShown() && root()->topDialog() == nullptr;
            },
            30000);
    }

    // --- The questions of contacts and of a shared vault's members --------------------------------

    // Alice, whose vault is open, and Bob, two personal vaults that trust each other; "Team" is
    // shared with Bob, "Board" with Bob as an owner too.
    void startWithContacts();
    std::vector<QuestionOpening> contactQuestions();
    QString bobRelationship;
    QString teamId;
    QString boardId;

    // --- The questions of an organisation vault --------------------------------------------------

    void startWithOrganisation();
    std::vector<QuestionOpening> organisationQuestions();
    FakeOrgServer org;
    std::int64_t orgIndex = 0;
    std::int64_t teamProId = 0;
    std::int64_t boardProId = 0;

    CredentialsView* credentials = nullptr;
};

std::vector<QuestionOpening> QuestionFocusTest::personalVaultQuestions(VaultScreen* screen, QTemporaryDir* files)
{
    const auto list = [this] { return credentials->list(); };
    return {
        {Question::deleteCredential,
         [=, this]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Mail"), texts().delete_label());
             return list();
         }},
        {Question::deleteFolder,
         [=, this]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Work"), texts().delete_label());
             return list();
         }},
        // Some device of the vault may run a version too old to read a shared element: the share
        // asks that first, then whether to share.
        {Question::continueDespiteOutdatedDevices,
         [=, this]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Mail"), texts().menu_share());
             return list();
         }},
        {Question::shareCredential,
         [=, this]() -> QWidget* {
             // This device on a version that reads shared elements, as the server learns at the
             // next synchronisation.
             ServiceLocator::instance().registerVornalisApi(
                 std::make_shared<VornalisApi>(QStringLiteral("7.4.0"), server.baseUrl()));
             await(personalVault(currentVault().value()->index)->synchroniseChanges(true));
             settle();
             chooseInRowMenu(QStringLiteral("Mail"), texts().menu_share());
             return list();
         },
         Qt::Key_Escape},
        {Question::shareFolder,
         [=, this]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Work"), texts().menu_share());
             return list();
         },
         Qt::Key_Escape},
        // The entries of a shared element's menu, as its row offers them to an owner or a recipient.
        {Question::unshareCredential,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             startMenuFlow(RowMenuKind::sharedCredential, MenuEntry::unshare, elementNamed(QStringLiteral("Mail")));
             return back;
         }},
        {Question::leaveSharedCredential,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             startMenuFlow(RowMenuKind::sharedCredential, MenuEntry::leaveCredential,
                           elementNamed(QStringLiteral("Mail")));
             return back;
         }},
        {Question::leaveSharedFolder,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             startMenuFlow(RowMenuKind::sharedFolder, MenuEntry::leaveSharedVault,
                           elementNamed(QStringLiteral("Work")));
             return back;
         }},
        {Question::deleteSelection,
         [=, this]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Mail"), texts().menu_select());
             CredentialSelectionAppBar* bar = selectionBarOf(screen);
             if (!waitFor([&] { return bar->isVisible(); })) {
                 return nullptr;
             }
             tabTo(bar->deleteButton());
             key(Qt::Key_Space);
             return bar->deleteButton();
         },
         Qt::Key_Return,
         [=, this] {
             click(selectionBarOf(screen)->exitButton());
             EXPECT_TRUE(waitFor([&] { return !selectionBarOf(screen)->isVisible(); }));
         }},
        {Question::moveToFolder,
         [=, this]() -> QWidget* {
             chooseInRowMenu(QStringLiteral("Mail"), texts().menu_move());
             auto* picker = waitForDialog<FolderPickerDialog>();
             if (!picker) {
                 return nullptr;
             }
             // The keyboard starts on "Work", the first folder the account may go to.
             key(Qt::Key_Return);
             return picker->list();
         },
         Qt::Key_Escape,
         [=, this] {
             key(Qt::Key_Escape);
             expectKeyboardOn(list(), "back from the picker");
         }},
        {Question::leaveChangedForm,
         [=, this]() -> QWidget* {
             openInternetAccountCreation();
             auto* form = waitForScreen<InternetAccountCreationScreen>();
             if (!form) {
                 return nullptr;
             }
             typeText(QStringLiteral("Draft"));
             key(Qt::Key_Escape);
             return form->form()->nameField();
         },
         Qt::Key_Return, [=, this] { backToVaultScreen(); }},
        {Question::deleteOneTimePasswordKey,
         [=, this]() -> QWidget* {
             openInternetAccountCreation(TotpStories::extractDataFromUri(QUrl(QStringLiteral(
                 "otpauth://totp/Mail:me%40example.org?secret=JBSWY3DPEHPK3PXP&issuer=Mail&period=60"))));
             auto* creation = waitForScreen<InternetAccountCreationScreen>();
             if (!creation) {
                 return nullptr;
             }
             QAbstractButton* remove = creation->form()->totpDeleteButton();
             tabTo(remove);
             key(Qt::Key_Space);
             return remove;
         },
         Qt::Key_Return, [=, this] { backToVaultScreen(); }},
        {Question::openInsecureLink,
         [=, this]() -> QWidget* {
             const QString address = QStringLiteral("http://me:secret@127.0.0.1:9/");
             await(storyAddInternetAccount(
                 {.name = QStringLiteral("Router"),
                  .login = QStringLiteral("me"),
                  .password = QStringLiteral("t7#Lk9!qPz2@Vw8$"),
                  .urls = {address},
                  .parentID = QStringLiteral("0_0")},
                 [] { ADD_FAILURE() << "add failed"; }, [](auto&&...) {}));
             settle();
             const CredentialPtr router = elementNamed(QStringLiteral("Router"));
             auto* cards = router ? unfoldInList<InternetAccountTileContent>(screen, router->id) : nullptr;
             if (!cards) {
                 return nullptr;
             }
             QAbstractButton* open = button(cards, texts().open_url_in_browser());
             tabTo(open);
             key(Qt::Key_Space);
             return open;
         },
         Qt::Key_Return,
         [=, this] {
             credentials->list()->setFocus(Qt::TabFocusReason);
             key(Qt::Key_Escape);
         }},
        {Question::deleteImportedFile,
         [=, this]() -> QWidget* {
             auto dialogs = std::make_shared<CompletingFileDialogs>(window.get());
             dialogs->answer = writeTestFile(QDir(files->path()), QStringLiteral("mine.csv"),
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
         Qt::Key_Return,
         [=, this] {
             EXPECT_TRUE(QFile::exists(QDir(files->path()).filePath(QStringLiteral("mine.csv"))));
             EXPECT_TRUE(waitFor([&] { return rowOf(QStringLiteral("Bank")) >= 0; }));
             FileDialogs::install(nullptr);
         }},
        {Question::exportFormat,
         [=, this]() -> QWidget* {
             click(screen->settingsButton());
             auto* settings = waitForScreen<VaultSettingsScreen>();
             if (!settings) {
                 return nullptr;
             }
             QAbstractButton* exportData = button(settings, texts().export_data());
             tabTo(exportData);
             key(Qt::Key_Return);
             return waitForDialog<ExportFormatDialog>() ? exportData : nullptr;
         },
         Qt::Key_Escape, [=, this] { backToVaultScreen(); }},
        {Question::deleteVault,
         [=, this]() -> QWidget* {
             click(screen->settingsButton());
             auto* settings = waitForScreen<VaultSettingsScreen>();
             if (!settings) {
                 return nullptr;
             }
             QAbstractButton* deletion = button(settings, texts().delete_vault_on_device());
             tabTo(deletion);
             key(Qt::Key_Space);
             return deletion;
         },
         Qt::Key_Return, [=, this] { backToVaultScreen(); }},
        {Question::revokeBrowser,
         [=, this]() -> QWidget* {
             auto idle = std::make_shared<VornalisSocketServer>();
             AuthorizedSocketClient browser;
             browser.authorizationId = QStringLiteral("ext-idle");
             browser.name = QStringLiteral("Firefox");
             browser.creationDate = DateTime::now();
             idle->setValue(VornalisSocketServerState{{browser}, std::nullopt});
             ServiceLocator::instance().registerSocketServer(idle);
             navigator()->navigateTo(std::make_unique<BrowserExtensionListScreen>());
             auto* browsers = waitForScreen<BrowserExtensionListScreen>();
             if (!browsers) {
                 return nullptr;
             }
             QAbstractButton* revoke = button(browsers, texts().browser_revoke_tooltip());
             tabTo(revoke);
             key(Qt::Key_Space);
             return revoke;
         },
         Qt::Key_Return,
         [=, this] {
             EXPECT_FALSE(ServiceLocator::instance().requireSocketServer().value().authorizedSocketClients.isEmpty());
             backToVaultScreen();
         }},
        {Question::leaveBrowserSetup,
         [=, this]() -> QWidget* {
             navigator()->navigateTo(
                 std::make_unique<BrowserSetupScreen>(QStringLiteral("1234"), std::make_shared<SetupCompletion>()));
             auto* setup = waitForScreen<BrowserSetupScreen>();
             if (!setup) {
                 return nullptr;
             }
             QWidget* back = focused();
             key(Qt::Key_Escape);
             return back;
         },
         Qt::Key_Return, [=, this] { backToVaultScreen(); }},
        {Question::quitPairing,
         [=, this]() -> QWidget* {
             screen->selectTab(VaultTab::devices);
             auto* devices = screen->findChild<PersoDeviceListView*>();
             if (!devices || !waitFor([&] { return devices->connectButton()->isVisible(); })) {
                 return nullptr;
             }
             click(devices->connectButton());
             auto* pairing = waitForScreen<ConnectNewDeviceScreen>();
             if (!pairing) {
                 return nullptr;
             }
             key(Qt::Key_Return);
             if (!waitFor(
                     [&] { return std::holds_alternative<PairingCodeSuccess>(pairing->pairingState().value()); })) {
                 return nullptr;
             }
             QWidget* back = focused();
             key(Qt::Key_Escape);
             return back;
         },
         Qt::Key_Return,
         [=, this] {
             backToVaultScreen();
             screen->selectTab(VaultTab::credentials);
         }},
        {Question::revokePersonalDevice,
         [=, this]() -> QWidget* {
             persoDeviceListState().setValue(
                 {PersoDeviceState{1, QStringLiteral("Desk"), QStringLiteral("7.2.0"), {}},
                  PersoDeviceState{4, QStringLiteral("Phone"), QStringLiteral("7.2.0"), {}}});
             auto* devices = new PersoDeviceListView(screen);
             devices->setAutoFillBackground(true);
             devices->setGeometry(screen->rect());
             devices->show();
             QWidget* phone = devices->tileOf(4);
             auto* menuButton = phone ? phone->findChild<QToolButton*>(QStringLiteral("deviceMenu")) : nullptr;
             return chooseInButtonMenu(menuButton, texts().revoke_device(),
                                       menuButton ? menuButton->findChild<QMenu*>() : nullptr);
         },
         Qt::Key_Return,
         [=, this] {
             delete screen->findChild<PersoDeviceListView*>();
             persoDeviceListState().setValue({});
         }},
        {Question::revokeOrganisationDevice,
         [=, this]() -> QWidget* {
             ProAuthorizedDevice laptop;
             laptop.deviceName = QStringLiteral("Laptop");
             laptop.deviceId = QStringLiteral("device-1");
             laptop.deviceType = QStringLiteral("desktop");
             laptop.appVersion = QStringLiteral("7.2.0");
             laptop.createdAt = DateTime::fromParts(2026, 3, 7, 12);
             isLoadingProDevices().setValue(false);
             proDevicesError().setValue(false);
             proDevices().setValue({laptop});
             auto* devices = new ProDeviceListView(screen);
             devices->setAutoFillBackground(true);
             devices->setGeometry(screen->rect());
             devices->show();
             QWidget* tile = devices->tileOf(QStringLiteral("device-1"));
             auto* menuButton = tile ? tile->findChild<QToolButton*>(QStringLiteral("deviceMenu")) : nullptr;
             return chooseInButtonMenu(menuButton, texts().revoke_device(),
                                       menuButton ? menuButton->findChild<QMenu*>() : nullptr);
         },
         Qt::Key_Return,
         [=, this] {
             delete screen->findChild<ProDeviceListView*>();
             proDevices().setValue({});
         }},
        {Question::deletePaymentItem,
         [=, this]() -> QWidget* {
             await(storyAddCreditCard(
                 visaCard(QStringLiteral("123"), QStringLiteral("75001")), [] { ADD_FAILURE() << "card failed"; },
                 [](auto&&...) {}));
             settle();
             PaymentsView* payments = showPaymentsTab(navigator());
             if (!payments || creditCardListState().value().isEmpty()) {
                 return nullptr;
             }
             const QString id = creditCardListState().value().first()->id;
             PaymentActionMenu* menuButton = payments->list()->tile(id)->header()->menuButton();
             QMenu* menu = menuButton->openMenu();
             if (!menu) {
                 return nullptr;
             }
             menu->close();
             window->activateWindow();
             return chooseInButtonMenu(menuButton, texts().delete_label(), menu);
         },
         Qt::Key_Return,
         [=, this] {
             EXPECT_FALSE(creditCardListState().value().isEmpty());
             screen->selectTab(VaultTab::credentials);
         }},
        // Asked once over a new vault that has no master password.
        {Question::suggestVaultPassword,
         [=, this]() -> QWidget* {
             navigator()->navigateTo(std::make_unique<VaultScreen>(VaultScreenOptions{.promptPasswordSetup = true}));
             auto* fresh = waitForScreen<VaultScreen>();
             if (!fresh || fresh == screen || !waitFor([&] { return root()->topDialog() != nullptr; })) {
                 return nullptr;
             }
             return fresh->firstFocus();
         },
         Qt::Key_Escape, [=, this] { navigator()->popUntil([screen](Screen* s) { return s == screen; }); }},
        {Question::useOneTimePasswordLink,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             auto asking = confirmAddingTotpKeyToAccount(QStringLiteral("Mail"), QStringLiteral("me@example.org"));
             Q_UNUSED(asking);
             return back;
         },
         Qt::Key_Escape},
        {Question::appUpdate,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             auto showing = showAppUpdateDialog(QStringLiteral("7.1.5"), QStringLiteral("7.2.0"), false);
             Q_UNUSED(showing);
             return back;
         },
         Qt::Key_Escape},
        // Asked as a lock, the session's lock or quitting would lose changes that only memory
        // keeps (an organisation vault's, while its server is out of reach).
        {Question::lockLosingUnsentChanges,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             auto asking = confirmLockLosingUnsentChanges();
             Q_UNUSED(asking);
             return back;
         }},
        {Question::quitLosingUnsentChanges,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             auto asking = confirmQuitLosingUnsentChanges();
             Q_UNUSED(asking);
             return back;
         }},
        {Question::closeLosingUnsentChanges,
         [=, this]() -> QWidget* {
             QWidget* back = keyboardOn(list());
             auto asking = confirmCloseLosingUnsentChanges();
             Q_UNUSED(asking);
             return back;
         }},
        // Last, once "Mail" and "Work" are shared for real: deleting them deletes them for their
        // recipients too.
        {Question::deleteSharedCredential,
         [=, this]() -> QWidget* {
             if (!shareForReal(QStringLiteral("Mail"))) {
                 return nullptr;
             }
             chooseInRowMenu(QStringLiteral("Mail"), texts().delete_label());
             return list();
         }},
        {Question::deleteSharedFolder,
         [=, this]() -> QWidget* {
             if (!shareForReal(QStringLiteral("Work"))) {
                 return nullptr;
             }
             chooseInRowMenu(QStringLiteral("Work"), texts().delete_label());
             return list();
         }},
    };
}

// --- The password questions of a personal vault: its master password defined first -------------

std::vector<QuestionOpening> QuestionFocusTest::passwordQuestions()
{
    // The vault's password settings, the master password defined there first.
    const auto passwordScreen = [=, this]() -> VaultPasswordScreen* {
        if (auto* shown = qobject_cast<VaultPasswordScreen*>(navigator()->top())) {
            return shown;
        }
        auto* screen = qobject_cast<VaultScreen*>(navigator()->top());
        if (!screen) {
            return nullptr;
        }
        click(screen->settingsButton());
        auto* settings = waitForScreen<VaultSettingsScreen>();
        if (!settings) {
            return nullptr;
        }
        tabTo(button(settings, texts().vault_password_and_biometry()));
        key(Qt::Key_Return);
        auto* passwords = waitForScreen<VaultPasswordScreen>();
        const auto vault = personalVault(currentVault().value()->index);
        if (!passwords || vault->hasPassword()) {
            return passwords;
        }
        tabTo(button(passwords, texts().define_a_master_password()));
        key(Qt::Key_Return);
        auto* choose = waitForScreen<CreateMasterPasswordScreen>();
        if (!choose) {
            return nullptr;
        }
        const QList<QLineEdit*> fields = choose->findChildren<QLineEdit*>();
        if (fields.size() != 2) {
            return nullptr;
        }
        for (QLineEdit* field : fields) {
            tabTo(field);
            typeText(QStringLiteral("First-pass-4291!"));
        }
        key(Qt::Key_Return);
        if (waitForScreen<VaultPasswordScreen>() != passwords
            || !waitFor([&] { return vault->hasPassword() && !root()->isLoaderShown(); })) {
            return nullptr;
        }
        return passwords;
    };
    return {
        {Question::removeVaultPassword,
         [=, this]() -> QWidget* {
             VaultPasswordScreen* passwords = passwordScreen();
             if (!passwords) {
                 return nullptr;
             }
             QAbstractButton* remove = button(passwords, texts().remove_password_locking());
             tabTo(remove);
             key(Qt::Key_Space);
             return remove;
         }},
        // Bob holds a backup of the master password: the procedure is deactivated from his row.
        {Question::deactivateForgottenPasswordProcedure,
         [=, this]() -> QWidget* {
             auto bob = std::make_shared<TrustedContactState>();
             bob->id = QStringLiteral("bob-relationship");
             bob->name = QStringLiteral("Bob");
             bob->hasMyMasterPasswordBackup = true;
             trustedContactListState().setValue({bob});
             VaultPasswordScreen* passwords = passwordScreen();
             if (!passwords || !waitFor([&] { return showsText(passwords, QStringLiteral("Bob")); })) {
                 return nullptr;
             }
             QAbstractButton* deactivate = button(passwords, texts().deactivate_forgotten_password());
             tabTo(deactivate);
             key(Qt::Key_Space);
             return deactivate;
         },
         Qt::Key_Return,
         [this] {
             trustedContactListState().setValue({});
             backToVaultScreen();
         }},
    };
}

// --- Contacts and the members of a shared vault ---------------------------------------------------

void QuestionFocusTest::startWithContacts()
{
    startInParamLanguage();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    makeAliceAndBob()->lock();
    auto* list = qobject_cast<VaultListScreen*>(navigator()->top());
    ASSERT_NE(list, nullptr);
    click(button(list, QStringLiteral("Alice")));
    ASSERT_TRUE(waitFor([] {
        const auto current = currentVault().value();
        return current && personalVault(current->index) && personalVault(current->index)->isUnlocked();
    }));
    auto perso = personalVault(currentVault().value()->index);
    await(perso->synchroniseChanges(true));
    for (const TrustedContactCache& contact : perso->trustedContacts()) {
        if (contact.name == QStringLiteral("Bob") && contact.serverId) {
            bobRelationship = contact.contactRelationshipId;
        }
    }
    ASSERT_FALSE(bobRelationship.isEmpty()) << "Bob's acceptance never reached Alice";
    teamId = await(SharedVaultMethods::createSharedVault(perso, QStringLiteral("Team"), QStringLiteral("Alice")));
    ASSERT_TRUE(await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(perso, teamId, bobRelationship)));
    boardId = await(SharedVaultMethods::createSharedVault(perso, QStringLiteral("Board"), QStringLiteral("Alice")));
    ASSERT_TRUE(await(SharedVaultMethods::inviteConfirmedTrustedContactToShareVault(perso, boardId, bobRelationship)));
    await(SharedVaultMethods::addRecipientOwnershipOnSharedVault(perso, boardId, 2));
    navigator()->popToRoot();
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    settle();
}

std::vector<QuestionOpening> QuestionFocusTest::contactQuestions()
{
    const auto contacts = [this]() -> ContactListView* {
        auto* screen = qobject_cast<VaultScreen*>(navigator()->top());
        if (!screen) {
            return nullptr;
        }
        screen->selectTab(VaultTab::contacts);
        auto* tab = screen->findChild<ContactListView*>();
        return tab && waitFor([&] { return tab->list()->contacts()->rowOf(QStringLiteral("Bob")) >= 0; }) ? tab
                                                                                                          : nullptr;
    };
    // The entry `label` of Bob's menu, opened and chosen from the keyboard.
    const auto chooseInBobsMenu = [=, this](const QString& label) -> QWidget* {
        ContactListView* tab = contacts();
        if (!tab) {
            return nullptr;
        }
        tab->list()->setFocus(Qt::TabFocusReason);
        tab->list()->setCurrentIndex(
            tab->list()->contacts()->index(tab->list()->contacts()->rowOf(QStringLiteral("Bob"))));
        key(Qt::Key_Return);
        QMenu* menu = nullptr;
        if (!waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000)) {
            return nullptr;
        }
        for (int i = 0; i < 15 && (!menu->activeAction() || menu->activeAction()->text() != label); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        if (!menu->activeAction() || menu->activeAction()->text() != label) {
            ADD_FAILURE() << "no entry " << label.toStdString();
            menu->close();
            return nullptr;
        }
        QTest::keyClick(menu, Qt::Key_Return);
        waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
        window->activateWindow();
        return tab->list();
    };
    // Bob as his row stands once he holds the user's backups, and the user his: the entries that
    // revoke them or hand a recovery code over.
    const auto runOnBob = [=, this](ContactTileAction action) -> QWidget* {
        ContactListView* tab = contacts();
        if (!tab) {
            return nullptr;
        }
        TrustedContactState bob;
        bob.id = bobRelationship;
        bob.name = QStringLiteral("Bob");
        bob.hasMyDataBackup = true;
        bob.hasMyMasterPasswordBackup = true;
        bob.iHaveHisDataBackup = true;
        bob.iHaveHisMasterPasswordBackup = true;
        QWidget* back = keyboardOn(tab->list());
        auto running = runContactAction(action, bob, tab->list());
        Q_UNUSED(running);
        return back;
    };
    // The entry `label` of the menu of the row of `who` ("Bob", or the user) on the members screen
    // of the shared vault `elementId`.
    const auto chooseForMember = [=, this](const QString& elementId, const QString& who,
                                           const QString& label) -> QWidget* {
        openSharedVaultAccesses(elementId, std::nullopt);
        auto* members = waitForScreen<PersoSharedVaultInfosScreen>();
        if (!members || !waitFor([&] { return members->rowTexts().size() == 2; })) {
            return nullptr;
        }
        std::optional<std::int64_t> index;
        for (int row = 0; row < members->rowTexts().size(); ++row) {
            if (members->rowTexts()[row].startsWith(who)) {
                index = members->rowIndexes().value(row);
            }
        }
        QToolButton* menuButton = index ? members->menuButtonOf(*index) : nullptr;
        if (!menuButton) {
            ADD_FAILURE() << "no menu for " << who.toStdString();
            return nullptr;
        }
        QMenu* menu = members->openMenu(*index);
        if (!menu) {
            return nullptr;
        }
        menu->close();
        window->activateWindow();
        return chooseInButtonMenu(menuButton, label, menu);
    };
    const auto backToVault = [this] { backToVaultScreen(); };
    return {
        {Question::entrustDataBackup, [=, this] { return chooseInBobsMenu(texts().contact_entrust_data_backup()); }},
        {Question::giveMasterPasswordBackup,
         [=, this] { return chooseInBobsMenu(texts().contact_give_password_backup()); }},
        {Question::deleteContact, [=, this] { return chooseInBobsMenu(texts().delete_label()); }},
        {Question::revokeDataBackup, [=, this] { return runOnBob(ContactTileAction::cancelDataBackup); }},
        {Question::revokeMasterPasswordBackup,
         [=, this] { return runOnBob(ContactTileAction::cancelMasterPasswordBackup); }},
        {Question::confirmContactIdentity, [=, this] { return runOnBob(ContactTileAction::generateDataBackupCode); }},
        // Once the user confirmed that the person asking is Bob, the version of Bob's application.
        {Question::contactAppVersion,
         [=, this]() -> QWidget* {
             QWidget* back = runOnBob(ContactTileAction::generateMasterPasswordBackupCode);
             InWindowDialog* identity = waitForDialog<InWindowDialog>();
             if (!identity) {
                 return nullptr;
             }
             click(button(identity, appLocale().toUpper(texts().contact_identity_confirm(QStringLiteral("Bob")))));
             if (!waitFor([&] { return root()->topDialog() && root()->topDialog() != identity; })) {
                 return nullptr;
             }
             return back;
         },
         Qt::Key_Escape,
         [this] {
             waitFor([] { return !loadingState().value().shown; });
             root()->toasts()->clear();
         }},
        {Question::makeOwner,
         [=, this] { return chooseForMember(teamId, QStringLiteral("Bob"), texts().recipient_make_owner()); },
         Qt::Key_Return, backToVault},
        {Question::excludeMember,
         [=, this] { return chooseForMember(teamId, QStringLiteral("Bob"), texts().recipient_exclude()); },
         Qt::Key_Return, backToVault},
        {Question::removeOwnership,
         [=, this] { return chooseForMember(boardId, QStringLiteral("Bob"), texts().recipient_remove_ownership()); },
         Qt::Key_Return, backToVault},
        {Question::leaveSharedVault,
         [=, this] { return chooseForMember(boardId, QStringLiteral("Alice"), texts().recipient_leave()); },
         Qt::Key_Return, backToVault},
    };
}

// --- An organisation vault ----------------------------------------------------------------------

void QuestionFocusTest::startWithOrganisation()
{
    startInParamLanguage();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    server.registerProServer(org.baseUrl());
    const std::int64_t bobId = org.addAccount(kQuestionsBob);
    org.setSharingPublicKey(kQuestionsBob, VornalisCryptographyV2::generateEncryptionKeyPair().publicKey);
    org.addAccount(kQuestionsCarol);
    org.setSharingPublicKey(kQuestionsCarol, VornalisCryptographyV2::generateEncryptionKeyPair().publicKey);
    orgIndex = enrolOrganisationVault(org, kQuestionsAlice);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(unlockOrganisationVault(orgIndex, kQuestionsMasterPassword, kQuestionsMasterPassword));
    org.addAccount(kQuestionsAlice);
    await(proVault(orgIndex)->lock());
    ASSERT_TRUE(unlockOrganisationVault(orgIndex, kQuestionsMasterPassword, std::nullopt));
    const auto vault = proVault(orgIndex);
    teamProId = await(ProSharedVaultMethods::createSharedFolder(vault, QStringLiteral("Team")));
    await(ProSharedVaultMethods::inviteRecipientToSharedVault(vault, teamProId, kQuestionsBob));
    boardProId = await(ProSharedVaultMethods::createSharedFolder(vault, QStringLiteral("Board")));
    await(ProSharedVaultMethods::inviteRecipientToSharedVault(vault, boardProId, kQuestionsBob));
    await(ProSharedVaultMethods::updateRecipientRightsOnSharedVault(vault, bobId, boardProId, true));
    navigator()->popToRoot();
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    settle();
}

std::vector<QuestionOpening> QuestionFocusTest::organisationQuestions()
{
    const auto members = [this](std::int64_t folder) -> ProSharedVaultInfosScreen* {
        openSharedVaultAccesses(stateID(folder, kRootFolderId), std::nullopt);
        auto* screen = waitForScreen<ProSharedVaultInfosScreen>();
        return screen && waitFor([&] { return screen->menuButtonOf(kQuestionsBob) != nullptr; }) ? screen : nullptr;
    };
    const auto chooseForMember = [=, this](std::int64_t folder, const QString& email,
                                           const QString& label) -> QWidget* {
        ProSharedVaultInfosScreen* screen = members(folder);
        return screen ? chooseInButtonMenu(screen->menuButtonOf(email), label) : nullptr;
    };
    const auto backToVault = [this] { backToVaultScreen(); };
    return {
        {Question::makeOrganisationOwner,
         [=, this] { return chooseForMember(teamProId, kQuestionsBob, texts().pro_make_owner()); }, Qt::Key_Return,
         backToVault},
        {Question::excludeOrganisationMember,
         [=, this] { return chooseForMember(teamProId, kQuestionsBob, texts().pro_exclude_entry()); }, Qt::Key_Return,
         backToVault},
        {Question::removeOrganisationOwnership,
         [=, this] { return chooseForMember(boardProId, kQuestionsBob, texts().pro_remove_ownership()); },
         Qt::Key_Return, backToVault},
        {Question::leaveOrganisationSharedVault,
         [=, this] { return chooseForMember(boardProId, kQuestionsAlice, texts().pro_leave_entry()); }, Qt::Key_Return,
         backToVault},
        // Giving Carol access to "Team": the addresses found, one chosen, then the addition button.
        {Question::giveOrganisationAccess,
         [=, this]() -> QWidget* {
             ProSharedVaultInfosScreen* screen = members(teamProId);
             if (!screen || !waitFor([&] { return screen->addButton()->isVisible(); })) {
                 return nullptr;
             }
             click(screen->addButton());
             auto* addition = waitForScreen<ProSharedVaultRecipientAdditionScreen>();
             if (!addition) {
                 return nullptr;
             }
             typeText(kQuestionsCarol);
             if (!waitFor([&] { return addition->rowOf(kQuestionsCarol) != nullptr; })) {
                 ADD_FAILURE() << "Carol not found";
                 return nullptr;
             }
             click(addition->rowOf(kQuestionsCarol));
             if (!waitFor([&] { return addition->addSelectedButton()->isVisible(); })) {
                 return nullptr;
             }
             tabTo(addition->addSelectedButton());
             key(Qt::Key_Space);
             return addition->addSelectedButton();
         },
         Qt::Key_Return, backToVault},
        // Removing the vault from the list, as its tile's entry does.
        {Question::removeOrganisationVaultFromList,
         [=, this]() -> QWidget* {
             navigator()->popToRoot();
             auto* list = waitForScreen<VaultListScreen>();
             if (!list) {
                 return nullptr;
             }
             for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
                 if (description.pro()) {
                     QWidget* back = keyboardOn(list->firstFocus());
                     auto deleting = list->onDeleteVaultPressed(description);
                     Q_UNUSED(deleting);
                     return back;
                 }
             }
             return nullptr;
         }},
    };
}

// Every question of the window is in the table, once, and one of the walks below opens it; every
// question is asked at one place of the code only, and every dialog of the window either asks a
// question of the table or offers no choice between actions.
std::set<Question> openedQuestions(const std::vector<QuestionOpening>& openings)
{
    std::set<Question> keys;
    for (const QuestionOpening& opening : openings) {
        EXPECT_TRUE(keys.insert(opening.question).second)
            << "opened twice: " << questionKey(opening.question).toStdString();
    }
    return keys;
}

TEST_P(QuestionFocusTest, TheTableListsEveryQuestionOfTheWindowAndAWalkOpensEach)
{
    std::set<Question> inCode;
    for (const QuestionInfo& info : everyQuestion()) {
        inCode.insert(info.question);
    }
    std::set<Question> inTable;
    for (const QuestionSafeChoice& row : questionSafeChoices()) {
        EXPECT_TRUE(inTable.insert(row.question).second)
            << "twice in the table: " << questionKey(row.question).toStdString();
    }
    for (Question question : inCode) {
        EXPECT_TRUE(inTable.count(question)) << "a question not in the table: " << questionKey(question).toStdString();
    }
    EXPECT_EQ(inTable.size(), inCode.size());

    // The walks' questions, made without opening any.
    std::map<Question, int> walked;
    const std::vector<std::vector<QuestionOpening>> walks = {
        personalVaultQuestions(nullptr, nullptr),
        passwordQuestions(),
        contactQuestions(),
        organisationQuestions(),
        // Apart: the vault list's removal of a personal vault, and the rating of a store build.
        {{Question::removeVaultFromList, {}}, {Question::appRating, {}}}};
    for (const auto& walk : walks) {
        for (Question question : openedQuestions(walk)) {
            ++walked[question];
        }
    }
    for (Question question : inCode) {
        EXPECT_EQ(walked[question], 1) << "walks that open " << questionKey(question).toStdString();
    }
}

// The source of the window, where each question is asked and each dialog is defined.
QString windowSourceFolder()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("VORNALIS_TEST_DATA")) + QStringLiteral("/../../src/gui"));
}

TEST_P(QuestionFocusTest, EachQuestionIsAskedAtOnePlaceAndEveryDialogIsKnown)
{
    const QString root = windowSourceFolder();
    ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/shell/questions.h"))) << root.toStdString();
    const QRegularExpression named(QStringLiteral("\\bQuestion::(\\w+)"));
    const QRegularExpression dialogClass(
        QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+InWindowDialog\\b"));
    std::map<QString, QStringList> places;
    QStringList dialogs;
    QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString fromRoot = QDir(root).relativeFilePath(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = dialogClass.globalMatch(text); it.hasNext();) {
            dialogs.append(it.next().captured(1));
        }
        if (fromRoot.startsWith(QStringLiteral("shell/questions."))) {
            continue;
        }
        for (auto it = named.globalMatch(text); it.hasNext();) {
            places[it.next().captured(1)].append(fromRoot);
        }
    }
    for (const QuestionInfo& info : everyQuestion()) {
        EXPECT_EQ(places[info.key].size(), 1)
            << info.key.toStdString() << " is asked at " << places[info.key].join(QStringLiteral(", ")).toStdString();
        places.erase(info.key);
    }
    for (const auto& [name, where] : places) {
        ADD_FAILURE() << "Question::" << name.toStdString() << " is no question: " << where.join(' ').toStdString();
    }
    // The dialogs that ask a question of the table (their keys set where they are built), and those
    // that offer no choice between actions: a form, a picker, a notice or a sheet of settings.
    const QStringList asking = {QStringLiteral("ConfirmationDialog"), QStringLiteral("ExportFormatDialog"),
                                QStringLiteral("AppUpdateDialog"), QStringLiteral("RatingDialog")};
    const QStringList notAsking = {QStringLiteral("InformationDialog"),
                                   QStringLiteral("TextEditionDialog"),
                                   QStringLiteral("FolderCreationDialog"),
                                   QStringLiteral("InternetAccountPicker"),
                                   QStringLiteral("CredentialFilters"),
                                   QStringLiteral("FolderPickerDialog"),
                                   QStringLiteral("PasswordGeneratorSheet"),
                                   QStringLiteral("ConnectorAccountAccountTitleDialog"),
                                   QStringLiteral("NoteDialog"),
                                   QStringLiteral("AlternativeSetupMethodDialog"),
                                   QStringLiteral("UrlDialog"),
                                   QStringLiteral("PasswordDialog"),
                                   QStringLiteral("DownloadProgressDialog"),
                                   QStringLiteral("ExportNotAllowedDialog"),
                                   QStringLiteral("ExportPasswordFromAnotherManagerDialog"),
                                   QStringLiteral("TrustedContactPicker"),
                                   QStringLiteral("SupportInfoDialog"),
                                   QStringLiteral("OnBoardBiometryView"),
                                   QStringLiteral("PersoSharedVaultCreationForm")};
    QStringList unknown;
    for (const QString& dialog : dialogs) {
        if (!asking.contains(dialog) && !notAsking.contains(dialog)) {
            unknown.append(dialog);
        }
    }
    EXPECT_TRUE(unknown.isEmpty()) << "dialogs neither asking a question of the table nor known to ask none: "
                                   << unknown.join(QStringLiteral(", ")).toStdString();
}

TEST_P(QuestionFocusTest, EveryQuestionOfAPersonalVaultStartsOnItsSafeChoiceAndGivesTheKeyboardBack)
{
    VaultScreen* screen = openVault();
    ASSERT_NE(screen, nullptr);
    showWindow();
    QTemporaryDir files;
    for (const QuestionOpening& opening : personalVaultQuestions(screen, &files)) {
        SCOPED_TRACE(questionKey(opening.question).toStdString());
        ASSERT_EQ(navigator()->top(), screen);
        ask(opening);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_GE(rowOf(QStringLiteral("Mail")), 0) << "nothing was deleted";
    EXPECT_GE(rowOf(QStringLiteral("Work")), 0) << "nothing was deleted";
    // The vault itself, as its tile on the vault list removes it.
    ask({Question::removeVaultFromList, [this]() -> QWidget* {
             navigator()->popToRoot();
             auto* list = waitForScreen<VaultListScreen>();
             if (!list) {
                 return nullptr;
             }
             QWidget* back = keyboardOn(list->firstFocus());
             auto deleting = list->onDeleteVaultPressed(vaultListOrchestrator().value().first());
             Q_UNUSED(deleting);
             return back;
         }});
    EXPECT_EQ(vaultListOrchestrator().value().size(), 1);
}

TEST_P(QuestionFocusTest, TheMasterPasswordsQuestionsStartOnTheirSafeChoice)
{
    VaultScreen* screen = openVault();
    ASSERT_NE(screen, nullptr);
    showWindow();
    askEach(passwordQuestions());
}

TEST_P(QuestionFocusTest, TheQuestionsOfContactsAndOfMembersStartOnTheirSafeChoice)
{
    startWithContacts();
    ASSERT_FALSE(HasFatalFailure());
    showWindow();
    askEach(contactQuestions());
    // Bob is still a contact, and still a member of both shared vaults.
    auto perso = personalVault(currentVault().value()->index);
    bool bob = false;
    for (const TrustedContactCache& contact : perso->trustedContacts()) {
        bob = bob || contact.name == QStringLiteral("Bob");
    }
    EXPECT_TRUE(bob);
}

TEST_P(QuestionFocusTest, TheQuestionsOfAnOrganisationVaultStartOnTheirSafeChoice)
{
    org.setBankConfig(QStringLiteral("Acme Bank"), std::nullopt, false);
    startWithOrganisation();
    ASSERT_FALSE(HasFatalFailure());
    showWindow();
    const QStringList changes = {QStringLiteral("add-recipient-to-shared-vault"),
                                 QStringLiteral("update-recipient-rights-on-shared-vault"),
                                 QStringLiteral("remove-recipient-from-shared-vault")};
    std::map<QString, int> before;
    for (const QString& route : changes) {
        before[route] = org.callCount(route);
    }
    askEach(organisationQuestions());
    for (const QString& route : changes) {
        EXPECT_EQ(org.callCount(route), before[route]) << "nothing was granted nor taken: " << route.toStdString();
    }
}

class RatingQuestionTest : public QuestionFocusTest {
protected:
    std::shared_ptr<VornalisCorePlatform> makePlatform(const QString& dir, const QString& keychainService) override
    {
        return linuxPlatformOn<StoreBuild>(dir, keychainService);
    }
};

TEST_P(RatingQuestionTest, TheRatingQuestionStartsOnRating)
{
    VaultScreen* screen = openVault();
    ASSERT_NE(screen, nullptr);
    showWindow();
    // An existing vault opened again, in a run that may ask a user of many runs last asked long ago.
    ask({Question::appRating,
         [&, this]() -> QWidget* {
             click(button(screen, texts().lock_vault()));
             auto* list = waitForScreen<VaultListScreen>();
             if (!list) {
                 return nullptr;
             }
             AppRating::resetForTests();
             const auto now =
                 std::chrono::duration_cast<std::chrono::microseconds>(timeSource().now().time_since_epoch());
             const DateTime longAgo =
                 DateTime::fromMicrosecondsSinceEpoch(now.count() - std::int64_t(60) * 24 * 3600 * 1000000, false);
             await(AppRatingPersistor::set(AppRatingPrefs{8, longAgo, longAgo}));
             click(button(list, QStringLiteral("Test")));
             auto* opened = waitForScreen<VaultScreen>();
             if (!opened || !waitFor([&] { return root()->topDialog() != nullptr; })) {
                 return nullptr;
             }
             return opened->firstFocus();
         },
         Qt::Key_Escape});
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
INSTANTIATE_TEST_SUITE_P(Languages, RatingQuestionTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
