// Where the keyboard goes after each action, read as assistive technologies are told it, in English
// and in French: back on the vault list, on the vault just locked or just refused (never on the
// first one, where a second Return would open another vault); Tab from each vault to its menu
// button; the sync button keeps the keyboard while it synchronises; Escape leaves the selection of
// credentials with the keyboard on the list; after an edit, a share or an un-share, the keyboard is
// on the row acted on; the accesses of a shared folder open on a control that has a name.
#include "accessible_focus.h"
#include "clipboard_gui_fixture.h"
#include "org_vault_gui_support.h"
#include "row_menu_keys.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/sync_button.h"
#include "gui/settings/settings_screens.h"
#include "gui/sharing/pro_shared_vault_screens.h"
#include "gui/sharing/sharing.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_org_server.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace vornalis::test {
// A namespace of its own: the test files are compiled in batches.
namespace focus_after_action {
namespace {

const QString kEmail = QStringLiteral("alice@org.example");
const QString kMasterPassword = QStringLiteral("Organisation master password 1!");

// The text of the row assistive technologies are told has the list's keyboard; empty when none.
// The headless platform runs no assistive technology, which a list tells of its rows coming and
// going: the list's accessible view hears that its rows changed, as it would then, before its row
// is read.
QString accessibleRow(QAbstractItemView* list)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    if (!view || !view->tableInterface()) {
        return {};
    }
    QAccessibleTableModelChangeEvent rowsChanged(list, QAccessibleTableModelChangeEvent::ModelReset);
    view->tableInterface()->modelChange(&rowsChanged);
    QAccessibleInterface* row = view->focusChild();
    return row && row != view ? row->text(QAccessible::Name) : QString();
}

class FocusAfterActionTest : public ClipboardGuiTest {
protected:
    void settle()
    {
        QTest::qWait(20);
        waitFor([&] { return !root()->isLoaderShown() && synchronizationState().value() != SyncState::syncing; },
                10000);
        QTest::qWait(50);
    }

    // --- The vault list ---------------------------------------------------------------------------

    // The tile of the vault whose name (an organisation vault's: its e-mail) it shows.
    QPushButton* tileOf(const QString& shown)
    {
        auto* list = qobject_cast<VaultListScreen*>(navigator()->top());
        for (auto* tile : list ? list->findChildren<QPushButton*>() : QList<QPushButton*>()) {
            if (tile->property("role").isValid() && tile->accessibleName().contains(shown)) {
                return tile;
            }
        }
        ADD_FAILURE() << "no vault " << shown.toStdString() << " listed";
        return nullptr;
    }

    // Enrols an organisation vault and sets its master password, as its first unlock asks; its
    // screen shows.
    void enrolOrganisationVault()
    {
        server.registerProServer(org.baseUrl());
        test::enrolOrganisationVault(org, kEmail);
        auto* choose = waitForScreen<CreateMasterPasswordScreen>();
        ASSERT_NE(choose, nullptr);
        const QList<QLineEdit*> fields = choose->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 2);
        for (QLineEdit* field : fields) {
            tabTo(field);
            typeText(kMasterPassword);
        }
        key(Qt::Key_Return);
        ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
        settle();
    }

    // --- An open personal vault -------------------------------------------------------------------

    // The vault "Test" open on its screen, holding the accounts Apple, Mail and Zoo, and Notes
    // shared on its own.
    void openVaultWithAccounts()
    {
        auto* opened = openNewVaultScreen(&vault);
        ASSERT_NE(opened, nullptr);
        screen = opened;
        for (const char* name : {"Apple", "Mail", "Notes", "Zoo"}) {
            await(storyAddInternetAccount(
                {.name = QString::fromLatin1(name),
                 .login = QStringLiteral("me@example.org"),
                 .password = QStringLiteral("pw-%1").arg(QString::fromLatin1(name)),
                 .parentID = kRootFolderId},
                [] { ADD_FAILURE(); }, [] {}));
        }
        QString notes;
        for (const auto& account : internetAccountListState().value()) {
            if (account->name == QStringLiteral("Notes")) {
                notes = account->id;
            }
        }
        EXPECT_TRUE(
            await(SharedVaultMethods::setupSharedVaultWithUniqueElement(
                      vault, PersoSharedCredentialKind::internetAccount, notes, kRootFolderId, QStringLiteral("Test")))
                .isSent());
        settle();
        credentials = credentialsOf(screen);
        ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }));
    }

    int rowOf(const QString& name) const
    {
        const int row = rowNamed(credentials, name);
        EXPECT_GE(row, 0) << "no row " << name.toStdString();
        return row;
    }
    // The keyboard on the row, as the arrow keys leave it there.
    void focusRow(const QString& name)
    {
        QListView* list = credentials->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(credentials->model()->index(rowOf(name)));
        ASSERT_TRUE(accessibleRow(list).startsWith(name + QStringLiteral(", ")));
    }
    // Shift+F10 on the row, then the arrow keys to the entry and Return.
    void chooseInRowMenu(const QString& name, const QString& entry)
    {
        focusRow(name);
        chooseWithKeys(openRowMenuWithKeys(credentials->list()), entry, window.get());
    }
    // Presses the question's button that goes on (any but its cancel button).
    void goOnInQuestion()
    {
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
        InWindowDialog* dialog = root()->topDialog();
        for (auto* candidate : dialog->findChildren<QPushButton*>()) {
            if (candidate->isVisibleTo(dialog)
                && candidate->text().compare(texts().dialog_cancel(), Qt::CaseInsensitive) != 0) {
                click(candidate);
                return;
            }
        }
        ADD_FAILURE() << "no button goes on";
    }
    void expectKeyboardOnRow(const QString& name, const std::string& when)
    {
        expectKeyboardOn(credentials->list(), when);
        EXPECT_TRUE(accessibleRow(credentials->list()).startsWith(name + QStringLiteral(", ")))
            << when << ": assistive technologies are told the row \""
            << accessibleRow(credentials->list()).toStdString() << "\"";
    }

    FakeOrgServer org;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen* screen = nullptr;
    CredentialsView* credentials = nullptr;
};

TEST_P(FocusAfterActionTest, BackOnTheVaultListTheKeyboardIsOnTheVaultJustLeftOrRefused)
{
    startInParamLanguage();
    window->resize(800, 600);
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    for (const char* name : {"Alpha", "Beta"}) {
        createPersonalVault(QString::fromLatin1(name))->lock();
    }
    // An organisation that keeps nothing on devices: with its server away, its vault cannot open.
    org.setAllowedOffline(false);
    enrolOrganisationVault();
    settle();
    click(button(navigator()->top(), texts().lock_vault()));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    settle();

    struct Case {
        const char* what;
        QString vault;
        std::function<void()> openAndLeave;
    };
    const QList<Case> cases = {
        {"a personal vault, locked with Ctrl+L", QStringLiteral("Beta"),
         [&] {
             key(Qt::Key_Return);
             ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
             settle();
             key(Qt::Key_L, Qt::ControlModifier);
         }},
        {"an organisation vault, locked", kEmail,
         [&] {
             key(Qt::Key_Return);
             ASSERT_NE(waitForDialog<PasswordDialog>(), nullptr);
             typeText(kMasterPassword);
             key(Qt::Key_Return);
             ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
             settle();
             key(Qt::Key_L, Qt::ControlModifier);
         }},
        {"an organisation vault that cannot open while its server is away", kEmail,
         [&] {
             org.setUnreachable(true);
             key(Qt::Key_Return);
             EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().unlock_no_connection()); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPushButton* tile = tileOf(c.vault);
        ASSERT_NE(tile, nullptr);
        tile->setFocus(Qt::TabFocusReason);
        c.openAndLeave();
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        settle();
        expectKeyboardOn(tileOf(c.vault), "back on the list");
    }
    shot(QStringLiteral("f3_vault_list_after_refusal"));
    // Back from the global settings, on the button that opened them.
    QAbstractButton* settings = button(navigator()->top(), texts().access_global_settings());
    ASSERT_NE(settings, nullptr);
    settings->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_NE(waitForScreen<SettingsScreen>(), nullptr);
    settle();
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    settle();
    expectKeyboardOn(settings, "back from the global settings");
    tileOf(kEmail)->setFocus(Qt::TabFocusReason);
    // A second Return tries the same vault again: it opens no other one.
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_FALSE(currentVault().value() && !currentVault().value()->isPro) << "a personal vault opened";
}

TEST_P(FocusAfterActionTest, TabGoesFromEachVaultToItsMenuButtonThenToTheNextVault)
{
    startInParamLanguage();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    const QStringList names{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    for (const QString& name : names) {
        createPersonalVault(name)->lock();
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        QPushButton* tile = tileOf(names[i]);
        ASSERT_NE(tile, nullptr);
        auto* menu = tile->findChild<QToolButton*>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->accessibleName(), texts().vault_menu(names[i]));
        tile->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        expectKeyboardOn(menu, "Tab from " + names[i].toStdString());
        if (i + 1 < names.size()) {
            key(Qt::Key_Tab);
            expectKeyboardOn(tileOf(names[i + 1]), "Tab from the menu button of " + names[i].toStdString());
        }
    }
}

TEST_P(FocusAfterActionTest, TheSyncButtonKeepsTheKeyboardWhileItSynchronises)
{
    openVaultWithAccounts();
    auto* sync = screen->findChild<SyncButton*>();
    ASSERT_NE(sync, nullptr);
    const int callsBefore = int(server.calls().size());
    sync->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return server.calls().size() > callsBefore; }));
    expectKeyboardOn(sync, "as it synchronises");
    settle();
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    expectKeyboardOn(sync, "once synchronised");
    EXPECT_EQ(sync->accessibleName(), texts().sync_success());
}

TEST_P(FocusAfterActionTest, EscapeLeavesTheSelectionWithTheKeyboardOnTheList)
{
    openVaultWithAccounts();
    const AppLocalizations& t = texts();
    // Where the keyboard is as Escape is pressed.
    struct Case {
        const char* what;
        std::function<QWidget*()> place;
    };
    const QList<Case> cases = {
        {"on the list", [&] { return static_cast<QWidget*>(credentials->list()); }},
        {"on the selection bar's button", [&] { return selectionBarOf(screen)->selectAllButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooseInRowMenu(QStringLiteral("Mail"), t.menu_select());
        ASSERT_TRUE(waitFor([] { return SelectedCredentials::valueNotifier().value().has_value(); }));
        ASSERT_TRUE(selectionBarOf(screen)->isVisible());
        c.place()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Escape);
        EXPECT_FALSE(SelectedCredentials::valueNotifier().value().has_value()) << "still selecting";
        EXPECT_FALSE(selectionBarOf(screen)->isVisible());
        EXPECT_TRUE(screen->appBar()->isVisible());
        EXPECT_EQ(navigator()->top(), screen);
        EXPECT_TRUE(vault->isUnlocked()) << "Escape locked the vault";
        expectKeyboardOnRow(QStringLiteral("Mail"), "after Escape");
    }
}

TEST_P(FocusAfterActionTest, AfterAnEditAShareOrAnUnshareTheKeyboardIsOnTheRowActedOn)
{
    openVaultWithAccounts();
    const AppLocalizations& t = texts();
    struct Case {
        const char* what;
        QString row;
        QString entry;
        std::function<void()> answer;
    };
    const QList<Case> cases = {
        {"an edit", QStringLiteral("Mail"), t.menu_edit(),
         [&] {
             auto* edition = waitForScreen<InternetAccountEditionScreen>();
             ASSERT_NE(edition, nullptr);
             QLineEdit* login = edition->form()->loginField();
             login->setFocus(Qt::TabFocusReason);
             login->selectAll();
             typeText(QStringLiteral("other@example.org"));
             click(edition->form()->saveButton());
             ASSERT_EQ(waitForScreen<VaultScreen>(), screen);
         }},
        {"a share", QStringLiteral("Mail"), t.menu_share(),
         [&] {
             goOnInQuestion();
             // The name the recipients see of the user, as proposed.
             ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
             key(Qt::Key_Return);
             ASSERT_TRUE(waitFor([&] { return toasts().contains(t.credential_shared()); }));
         }},
        {"an un-share", QStringLiteral("Notes"), t.menu_unshare(),
         [&] {
             goOnInQuestion();
             ASSERT_TRUE(waitFor([&] { return toasts().contains(t.credential_unshared()); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooseInRowMenu(c.row, c.entry);
        c.answer();
        settle();
        expectKeyboardOnRow(c.row, "after the change");
    }
    EXPECT_TRUE(credentials->model()->rowAt(rowOf(QStringLiteral("Mail")))->element->isOneElementSharedVault);
    EXPECT_FALSE(credentials->model()->rowAt(rowOf(QStringLiteral("Notes")))->element->isOneElementSharedVault);
}

TEST_P(FocusAfterActionTest, TheAccessesOfASharedFolderOpenOnANamedControl)
{
    startInParamLanguage();
    window->resize(800, 600);
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    enrolOrganisationVault();
    auto organisation = proVault(vaultListOrchestrator().rawVaultList().proVaultList.last().index);
    const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(organisation, QStringLiteral("Team")));
    settle();

    // As the shared folder's access button does.
    openSharedVaultAccesses(stateID(sv, kRootFolderId), std::nullopt);
    auto* members = waitForScreen<ProSharedVaultInfosScreen>();
    ASSERT_NE(members, nullptr);
    QWidget* first = accessibleFocus();
    ASSERT_NE(first, nullptr) << "assistive technologies are told nothing has the keyboard";
    EXPECT_FALSE(first->accessibleName().isEmpty()) << "as the members load: " << focusHolderName(first);
    ASSERT_TRUE(waitFor([&] { return members->addButton()->isVisible(); }));
    expectKeyboardOn(members->addButton(), "once the members show");
}

INSTANTIATE_TEST_SUITE_P(Languages, FocusAfterActionTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace focus_after_action
} // namespace vornalis::test
