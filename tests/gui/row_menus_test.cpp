// The credentials list's row menus, the folder picker and the selection bar, in English and in
// French, driven with the keyboard as a person without a mouse would: which entries each kind of row
// offers, moving an account and a folder with the picker (the refused folders greyed out and out of
// reach), and selecting then deleting or moving two accounts of which one fails.
#include "gui_fixture.h"
#include "row_menu_keys.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/neighbours/vault_element_operations.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credential_menus.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/selection_bar.h"
#include "gui/l10n/exception_messages.h"
#include "gui/sharing/shared_folder_form.h"
#include "gui/sharing/sharing.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "views/fake_vault_operations.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace vornalis::test {
namespace {

// --- Which entries each kind of row offers -------------------------------------------------

std::shared_ptr<const CredentialElementState> menuTableAccount(const QString& id, bool sharedAlone)
{
    // The id is part of the case: the table uses plain ids such as 3_0 for the user's own elements
    // and ids with a prefix, such as sv1/3_0, for elements of a shared vault. `sharedAlone` marks
    // a credential that is a shared vault by itself.
    auto account = std::make_shared<InternetAccountState>();
    account->id = id;
    account->name = QStringLiteral("Mail");
    account->parentID = kRootFolderId;
    account->isOneElementSharedVault = sharedAlone;
    return account;
}

std::shared_ptr<const CredentialElementState> menuTableFolder(const QString& id, bool sharedVaultRoot)
{
    // The flag separates the shared vault itself (sv1/0_0 in the table) from an ordinary folder
    // inside it (sv1/1_0): the two get different menus although both ids carry the prefix.
    auto folder = std::make_shared<FolderForDisplay>();
    folder->id = id;
    folder->name = QStringLiteral("Work");
    folder->parentID = kRootFolderId;
    folder->isSharedVault = sharedVaultRoot;
    return folder;
}

// "Label" for an entry, "~Label" when disabled, "| Label" after the divider.
QString describeEntries(const QList<MenuItem>& items)
{
    // One line of text holds the order, the labels, the disabled entries and the divider, so a
    // single comparison covers them all. The divider mark comes first: a disabled destructive
    // entry would read "| ~Label". No entries give an empty text.
    QStringList out;
    for (const MenuItem& item : items) {
        out.append((item.destructive ? QStringLiteral("| ") : QString())
                   + (item.enabled ? QString() : QStringLiteral("~")) + menuEntryLabel(item.entry));
    }
    return out.join(QStringLiteral(", "));
}

class MenuEntriesTest : public GuiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuEntriesTest, EachRowOffersWhatTheUserMayDoWithIt)
{
    // The language is set before any label is read, because the strings below are copies and would
    // not follow a later change.
    setAppLocale(QLocale(QString::fromLatin1(GetParam())));
    const AppLocalizations& t = l10n();
    const QString move = t.menu_move(), select = t.menu_select(), unselect = t.menu_unselect();
    const QString share = t.menu_share(), unshare = t.menu_unshare(), rename = t.menu_rename();
    // Delete carries the divider mark here, and the two "leave" entries get it in the table: these
    // are the destructive entries.
    const QString del = QStringLiteral("| ") + t.delete_label();
    const QString edit = t.menu_edit();
    struct Case {
        const char* what;
        std::shared_ptr<const CredentialElementState> element;
        RowMenuFacts facts;
        QStringList expected; // empty: the row has no menu
    };
    // The defaults describe the common row: a folder that may be shared, no selection mode, no
    // edition screen. For example facts(true, false, true, false, true) is an owner's unselected
    // row that can also be edited.
    const auto facts = [](bool owner, bool selected, bool canShareFolder = true, bool selectionMode = false,
                          bool canEdit = false) {
        RowMenuFacts f;
        f.owner = owner;
        f.selected = selected;
        f.canShareFolder = canShareFolder;
        f.selectionMode = selectionMode;
        f.canEdit = canEdit;
        return f;
    };
    // Some rules the cases pin down: a credential inside a shared folder has no Share entry; a
    // recipient gets a "leave" entry where an owner gets Delete; selection mode takes the menu
    // from a credential but not from a folder; a folder that cannot be shared shows Share greyed
    // out. An ordinary folder lists Rename before Move, while a shared vault has Move first.
    const QList<Case> cases = {
        {"ordinary credential",
         menuTableAccount(QStringLiteral("3_0"), false),
         facts(true, false),
         {move, select, share, del}},
        {"ordinary credential, selected",
         menuTableAccount(QStringLiteral("3_0"), false),
         facts(true, true),
         {move, unselect, share, del}},
        {"ordinary credential with an edition screen",
         menuTableAccount(QStringLiteral("3_0"), false),
         facts(true, false, true, false, true),
         {edit, move, select, share, del}},
        {"credential in a shared folder the user owns",
         menuTableAccount(QStringLiteral("sv1/3_0"), false),
         facts(true, false),
         {move, select, del}},
        {"credential in a shared folder of another owner",
         menuTableAccount(QStringLiteral("sv1/3_0"), false),
         facts(false, false),
         {}},
        {"credential shared alone, its owner",
         menuTableAccount(QStringLiteral("sv2/3_0"), true),
         facts(true, false, true, false, true),
         {edit, move, select, unshare, del}},
        {"credential shared alone, a recipient",
         menuTableAccount(QStringLiteral("sv2/3_0"), true),
         facts(false, true, true, false, true),
         {move, unselect, QStringLiteral("| ") + t.menu_leave_credential()}},
        {"credential in selection mode",
         menuTableAccount(QStringLiteral("3_0"), false),
         facts(true, false, true, true),
         {}},
        {"folder", menuTableFolder(QStringLiteral("1_0"), false), facts(true, false), {rename, move, share, del}},
        {"folder holding a shared element",
         menuTableFolder(QStringLiteral("1_0"), false),
         facts(true, false, false),
         {rename, move, QStringLiteral("~") + share, del}},
        {"folder in selection mode",
         menuTableFolder(QStringLiteral("1_0"), false),
         facts(true, false, true, true),
         {rename, move, share, del}},
        {"folder inside a shared vault of another owner",
         menuTableFolder(QStringLiteral("sv1/1_0"), false),
         facts(false, false),
         {}},
        {"folder inside a shared vault the user owns",
         menuTableFolder(QStringLiteral("sv1/1_0"), false),
         facts(true, false),
         {rename, move, share, del}},
        {"shared vault, its owner",
         menuTableFolder(QStringLiteral("sv1/0_0"), true),
         facts(true, false),
         {move, rename, del}},
        {"shared vault, a recipient",
         menuTableFolder(QStringLiteral("sv1/0_0"), true),
         facts(false, false),
         {move, QStringLiteral("| ") + t.menu_leave_shared_vault()}},
    };
    for (const Case& c : cases) {
        // The kind is worked out first and then decides the entries, as the two functions are
        // meant to be used together. The same facts go to both.
        const RowMenuKind kind = rowMenuKind(*c.element, c.facts);
        const QString shown = describeEntries(menuEntries(kind, *c.element, c.facts));
        EXPECT_EQ(shown, c.expected.join(QStringLiteral(", "))) << c.what;
        // A row without a menu must be of kind none, and a row with entries must not be. Comparing
        // the texts alone would not notice an empty menu of another kind.
        EXPECT_EQ(kind == RowMenuKind::none, c.expected.isEmpty()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuEntriesTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

// --- The menus, picker and selection bar on an open vault ----------------------------------

VornalisEvent menusAccountEvent(const QString& id, const QString& name, const QString& parent, const QString& password)
{
    // The address and login are the same for each account; what varies is what the tests look at:
    // the id, the name, the folder and the strength of the password.
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = QStringLiteral("me"),
                                        .pwd = password,
                                        .parentID = parent,
                                        .date = DateTime::now()};
}

// The open vault's real operations, except that the deletion and the move of one account fail
// with a failure of the application's family.
class OneFailingOperations : public FakeVaultOperations {
public:
    OneFailingOperations(std::shared_ptr<VaultElementOperations> real, QString failingId)
        : m_real(std::move(real)), m_failingId(std::move(failingId))
    {
    }
    // The id is taken by value because this is a coroutine: its own copy lives as long as the task
    // does, even when the caller's string is gone before the deletion resumes.
    QCoro::Task<void> queueDeleteInternetAccount(QString id) override
    {
        if (id == m_failingId) {
            // Inside a coroutine the exception does not leave the call itself. It is kept in the
            // task and thrown where the caller awaits it, as a failure of a real deletion would
            // be.
            throw TimeOutAPIException();
        }
        co_await m_real->queueDeleteInternetAccount(id);
    }
    QCoro::Task<void> queueMoveInternetAccount(QString id, QString parent) override
    {
        if (id == m_failingId) {
            throw TimeOutAPIException();
        }
        co_await m_real->queueMoveInternetAccount(id, parent);
    }
    // The synchronisations and the ownership question go to the real operations unchanged, so
    // after a partial failure the list is refreshed from the vault's true state.
    QCoro::Task<void> launchFullSynchro() override { return m_real->launchFullSynchro(); }
    QCoro::Task<void> launchSynchroThenRefreshState() override { return m_real->launchSynchroThenRefreshState(); }
    bool amIOwner(const QString& id) const override { return m_real->amIOwner(id); }

private:
    std::shared_ptr<VaultElementOperations> m_real;
    QString m_failingId;
};

// Hands out the same operations whatever vault is asked for, which is enough for a test with one
// vault open. `operations` has to be set before the finder is installed.
class OneFailingFinder : public VaultElementOperationsFinder {
public:
    std::shared_ptr<VaultElementOperations> operations;
    std::shared_ptr<VaultElementOperations> operationsOf(std::int64_t, bool) const override { return operations; }
};

// Each test calls openVault first: the helpers use the credentials view and the vault index that
// it fills in.
class RowMenusTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // A vault "Test" holding the folders Home and Work (with Sub inside it) and, at the top level,
    // the accounts Bank (a weak password) and Mail; its screen shown.
    void openVault()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        orchestrator = createPersonalVault(QStringLiteral("Test"));
        // The vault is locked again and then opened by a click on its name in the list, so the
        // vault screen is reached the way a user reaches it.
        orchestrator->lock();
        index = orchestrator->description().index;
        click(button(navigator()->top(), QStringLiteral("Test")));
        screen = waitForScreen<VaultScreen>();
        ASSERT_NE(screen, nullptr);
        // The synchronisation that may run when the vault opens is left to finish, so the events
        // below are not added in the middle of it.
        ASSERT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        // The ids are fixed because the tests refer to them: 1_0 is Work, 5_0 Sub, 6_0 Home, 2_0
        // Bank and 3_0 Mail. Sub names 1_0 as its parent, which puts it inside Work.
        orchestrator->addEvent(FolderCreationEvent{
            .elId = QStringLiteral("1_0"), .name = QStringLiteral("Work"), .parentID = kRootFolderId});
        orchestrator->addEvent(FolderCreationEvent{
            .elId = QStringLiteral("5_0"), .name = QStringLiteral("Sub"), .parentID = QStringLiteral("1_0")});
        orchestrator->addEvent(FolderCreationEvent{
            .elId = QStringLiteral("6_0"), .name = QStringLiteral("Home"), .parentID = kRootFolderId});
        orchestrator->addEvent(
            menusAccountEvent(QStringLiteral("2_0"), QStringLiteral("Bank"), kRootFolderId, QStringLiteral("a")));
        orchestrator->addEvent(menusAccountEvent(QStringLiteral("3_0"), QStringLiteral("Mail"), kRootFolderId,
                                                 QStringLiteral("t7#Lk9!qPz2@Vw8$")));
        // The events alone do not fill the list: this synchronisation rebuilds the state from
        // them, and the view follows it.
        await(orchestrator->launchDeviceSynchroThenRefreshState());
        credentials = credentialsOf(screen);
        // Five rows are the three folders and the two accounts; Sub counts although it lies inside
        // Work. The wait is needed because the view updates after the state has.
        ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 5; }));
    }

    int rowOf(const QString& name) const
    {
        // A name that is not in the list is recorded as a failure at once, and the negative row is
        // still returned so that the test can go on to report more.
        const int row = rowNamed(credentials, name);
        EXPECT_GE(row, 0) << "no row " << name.toStdString();
        return row;
    }
    void focusRow(const QString& name)
    {
        // Both steps are needed: key presses go to the focused widget, and the list opens the menu
        // for its current row.
        credentials->list()->setFocus();
        credentials->list()->setCurrentIndex(credentials->model()->index(rowOf(name)));
    }
    // Shift+F10 on the row: its menu pops up.
    QMenu* openMenuOf(const QString& name)
    {
        focusRow(name);
        return openRowMenuWithKeys(credentials->list());
    }
    static QStringList labelsOf(QMenu* menu)
    {
        // Separators are left out, so these lists check the entries and their order; the place of
        // the divider is checked by the table of menu entries above.
        QStringList labels;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                labels.append(action->text());
            }
        }
        return labels;
    }
    // Walks the menu with the arrow keys to the entry, then Enter.
    void chooseWithKeys(QMenu* menu, const QString& label) { test::chooseWithKeys(menu, label, window.get()); }
    // A widget holds the keyboard focus only while its window is active, so this comes before
    // steps that check the focus or move it with Tab after the window may have lost its
    // activation.
    void reactivate()
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Which picker rows can be chosen, by folder name.
    static QMap<QString, bool> pickerRows(FolderPickerDialog* picker)
    {
        // The rows are keyed by name, so the folders in a test need different names, as they have
        // here. A map has no memory of the picker's order; where the order matters the tests ask
        // for a row by its number.
        QMap<QString, bool> rows;
        auto* model = picker->list()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            rows.insert(picker->folderAt(i)->name, model->flags(model->index(i, 0)).testFlag(Qt::ItemIsEnabled));
        }
        return rows;
    }
    // From now on the account fails to be deleted or moved.
    void failingAccount(const QString& id)
    {
        // The real operations are fetched before the new finder is installed, so the wrapper has
        // the real ones to pass other accounts on to. It needs the index set by openVault, and it
        // lasts for the rest of the test.
        auto finder = std::make_shared<OneFailingFinder>();
        finder->operations =
            std::make_shared<OneFailingOperations>(vaultElementOperationsFinder().operationsOf(index, false), id);
        installVaultElementOperationsFinder(finder);
    }

    std::int64_t index = 0;
    std::shared_ptr<PersoVaultOrchestrator> orchestrator;
    // Both pointers are null until openVault has run. They lead to widgets of the open window,
    // which the fixture does not own.
    VaultScreen* screen = nullptr;
    CredentialsView* credentials = nullptr;
};

TEST_P(RowMenusTest, EditFromTheMenuOpensTheAccountsForm)
{
    openVault();
    QMenu* menu = openMenuOf(QStringLiteral("Mail"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, texts().menu_edit());
    auto* edition = waitForScreen<InternetAccountEditionScreen>();
    ASSERT_NE(edition, nullptr);
}

TEST_P(RowMenusTest, MoveAnAccountThenAFolderWithThePicker)
{
    openVault();
    const AppLocalizations& t = texts();

    QMenu* menu = openMenuOf(QStringLiteral("Mail"));
    ASSERT_NE(menu, nullptr);
    // The whole list is compared, so an entry too many or in another place fails as well. Edit
    // comes first because an internet account has an edition screen.
    EXPECT_EQ(labelsOf(menu),
              (QStringList{t.menu_edit(), t.menu_move(), t.menu_select(), t.menu_share(), t.delete_label()}));
    shotWithPopup(QStringLiteral("30_credential_menu"), menu);
    chooseWithKeys(menu, t.menu_move());

    // The account's own folder (the root) is refused; the keyboard starts on the first other one.
    auto* picker = waitForDialog<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    const QString rootName = t.root_folder();
    EXPECT_EQ(picker->folderAt(0)->name, rootName);
    // For an account the one refused folder is where it already lies, since moving it there would
    // change nothing. Sub stays available although it lies inside another folder.
    EXPECT_EQ(pickerRows(picker),
              (QMap<QString, bool>{{rootName, false},
                                   {QStringLiteral("Home"), true},
                                   {QStringLiteral("Work"), true},
                                   {QStringLiteral("Sub"), true}}));
    EXPECT_EQ(focused(), picker->list());
    // Row 0 is the refused root, so the first row that can be chosen is row 1, Home.
    EXPECT_EQ(picker->list()->currentIndex().row(), 1);
    shot(QStringLiteral("31_folder_picker"));
    // A click on the refused row does nothing.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                      picker->list()->visualRect(picker->list()->model()->index(0, 0)).center());
    // Nothing can be waited for when nothing is supposed to happen, so the event loop gets a short
    // time in which a wrong reaction would show itself.
    QTest::qWait(50);
    EXPECT_EQ(root()->topDialog(), picker);
    reactivate();
    EXPECT_EQ(focused(), picker->list());
    EXPECT_EQ(picker->list()->currentIndex().row(), 1);
    key(Qt::Key_Return);
    // Between the picker's closing and the confirmation's opening there may be no dialog at all,
    // so the condition asks for a dialog that is there and is not the picker.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && root()->topDialog() != picker; }));
    EXPECT_TRUE(showsText(root()->topDialog(), t.pick_folder_question(QStringLiteral("Home"))));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.account_moved()); })) << toasts().join('|').toStdString();
    // The toast does not prove where the account went. Its parent must become 6_0, the id of Home.
    ASSERT_TRUE(waitFor([] {
        const auto mail = findInternetAccount(QStringLiteral("3_0"));
        return mail && mail->parentID == QStringLiteral("6_0");
    }));

    // A folder: its parent (the root), itself and its sub-folders are refused.
    menu = openMenuOf(QStringLiteral("Work"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labelsOf(menu), (QStringList{t.menu_rename(), t.menu_move(), t.menu_share(), t.delete_label()}));
    shotWithPopup(QStringLiteral("33_folder_menu"), menu);
    chooseWithKeys(menu, t.menu_move());
    picker = waitForDialog<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    // A folder placed in itself or in one of its own sub-folders would be cut off from the root,
    // so Work and Sub are refused along with the present parent. Home is the one choice left.
    EXPECT_EQ(pickerRows(picker),
              (QMap<QString, bool>{{rootName, false},
                                   {QStringLiteral("Home"), true},
                                   {QStringLiteral("Work"), false},
                                   {QStringLiteral("Sub"), false}}));
    // The arrow keys never rest on a refused folder.
    key(Qt::Key_Down);
    // With a single usable row, two presses downwards must leave the selection on Home and not let
    // it slip onto Work or Sub.
    key(Qt::Key_Down);
    EXPECT_TRUE(pickerRows(picker).value(picker->folderAt(picker->list()->currentIndex().row())->name));
    shot(QStringLiteral("34_folder_picker_moved_folder"));

    // Closing the picker changes nothing and says nothing.
    root()->toasts()->clear();
    // Escape leaves the picker without a choice. The toasts were emptied just before, so the empty
    // list below shows that neither a success nor a failure was announced.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    QTest::qWait(50);
    EXPECT_TRUE(toasts().isEmpty());

    menu = openMenuOf(QStringLiteral("Work"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, t.menu_move());
    picker = waitForDialog<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    key(Qt::Key_Return); // Home
    // The picker was opened with Home already current, so Return alone chose it and the
    // confirmation follows.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && root()->topDialog() != picker; }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.folder_moved()); })) << toasts().join('|').toStdString();
    // No error was handed to the error reporter during the moves or the closed picker.
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_P(RowMenusTest, SelectTwoAccountsAndDeleteThemWhileOneFails)
{
    openVault();
    const AppLocalizations& t = texts();
    CredentialSelectionAppBar* bar = selectionBarOf(screen);
    EXPECT_FALSE(bar->isVisible());

    // Selecting from the menu turns selection mode on, with that account selected.
    QMenu* menu = openMenuOf(QStringLiteral("Mail"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, t.menu_select());
    ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
    // The menu entry both turns the mode on and counts the account it was opened on, hence one and
    // not zero.
    EXPECT_EQ(bar->titleLabel()->text(), t.selected_count(QStringLiteral("1")));

    // "Unselect all" keeps the mode with nothing selected: only "Select all" stays enabled.
    click(bar->unselectAllButton());
    // The mode and the selection are separate: with zero accounts selected the bar stays, and the
    // actions that need at least one account are disabled.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->titleLabel()->text(), t.selected_count(QStringLiteral("0")));
    EXPECT_FALSE(bar->unselectAllButton()->isEnabled());
    EXPECT_FALSE(bar->moveButton()->isEnabled());
    EXPECT_FALSE(bar->deleteButton()->isEnabled());
    EXPECT_TRUE(bar->selectAllButton()->isEnabled());

    // Space ticks the focused account's checkbox; a folder row has none.
    focusRow(QStringLiteral("Bank"));
    // The count starts from zero after "Unselect all", so one press of Space on Bank and one on
    // Mail make two. Mail is ticked again by its own press, not by the earlier menu choice.
    key(Qt::Key_Space);
    focusRow(QStringLiteral("Mail"));
    key(Qt::Key_Space);
    EXPECT_EQ(bar->titleLabel()->text(), t.selected_count(QStringLiteral("2")));
    EXPECT_EQ(credentials->model()->index(rowOf(QStringLiteral("Mail"))).data(Qt::CheckStateRole), Qt::Checked);
    // An invalid value for this role is how a Qt model says that the row has no checkbox; an
    // unticked account would give Unchecked instead.
    EXPECT_FALSE(credentials->model()->index(rowOf(QStringLiteral("Work"))).data(Qt::CheckStateRole).isValid());
    shot(QStringLiteral("32_selection_bar"));

    // The bar by keyboard alone: Tab to "Delete selected items", Space, then confirm with Enter.
    failingAccount(QStringLiteral("2_0"));
    // The keyboard steps that follow need an active window. The failure was set up after the
    // selection and before the deletion, so the selection is made on the normal vault.
    reactivate();
    tabTo(bar->deleteButton());
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_TRUE(showsText(root()->topDialog(), t.delete_these_items(QStringLiteral("2"))));
    shot(QStringLiteral("35_delete_selection"));
    // The harmless "Cancel" has the focus first: Tab to "Delete", then Return.
    tabTo(button(root()->topDialog(), t.dialog_delete()));
    key(Qt::Key_Return);

    // The deletion of Bank failed: the success of the other, then Bank named with the reason.
    const QString reason = errorSentence(std::make_exception_ptr(TimeOutAPIException()));
    // The reason is built from the same exception type that the failing operations throw. The
    // whole list of toasts is compared, so the order counts and an additional toast would fail the
    // test.
    const QStringList expected{t.items_deleted(), t.cannot_delete_named_credential(QStringLiteral("Bank"), reason)};
    ASSERT_TRUE(waitFor([&] { return toasts() == expected; })) << toasts().join('|').toStdString();
    // The selection mode ends although one deletion failed, and the selection itself is cleared,
    // so Bank does not stay ticked.
    EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); }));
    EXPECT_FALSE(SelectedCredentials::valueNotifier().value().has_value());
    // Mail is really gone and Bank is really still there: the toasts are checked against the state
    // of the vault.
    EXPECT_EQ(findInternetAccount(QStringLiteral("3_0")), nullptr);
    EXPECT_NE(findInternetAccount(QStringLiteral("2_0")), nullptr);
    shot(QStringLiteral("36_partial_deletion"));
}

TEST_P(RowMenusTest, MovingASelectionWhereOneFailsNamesItInsteadOfClaimingSuccess)
{
    openVault();
    const AppLocalizations& t = texts();
    CredentialSelectionAppBar* bar = selectionBarOf(screen);
    QMenu* menu = openMenuOf(QStringLiteral("Bank"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, t.menu_select());
    ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
    // "Select all" takes every account of the list, even those in folded folders.
    click(bar->selectAllButton());
    // Bank was already selected through the menu, so "Select all" adds Mail and gives two, not
    // three.
    EXPECT_EQ(bar->titleLabel()->text(), t.selected_count(QStringLiteral("2")));

    failingAccount(QStringLiteral("2_0"));
    reactivate();
    tabTo(bar->moveButton());
    key(Qt::Key_Space);
    auto* picker = waitForDialog<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    // Nothing is refused but the shared folders of others: every folder can be chosen.
    for (bool usable : pickerRows(picker)) {
        EXPECT_TRUE(usable);
    }
    // The root can be chosen for a selection, so the keyboard starts on row 0 and one press down
    // reaches Home. When a single account of the root is moved, the root is refused and the
    // keyboard starts on Home directly.
    key(Qt::Key_Down); // Home
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && root()->topDialog() != picker; }));
    key(Qt::Key_Return);

    const QString reason = errorSentence(std::make_exception_ptr(TimeOutAPIException()));
    const QStringList expected{t.items_moved(), t.cannot_move_named_credential(QStringLiteral("Bank"), reason)};
    ASSERT_TRUE(waitFor([&] { return toasts() == expected; })) << toasts().join('|').toStdString();
    // The first check may pass before a later toast arrives, so the list is compared again after a
    // short wait.
    QTest::qWait(50);
    EXPECT_EQ(toasts(), expected) << "a plain success replaced the failure";
    // Mail arrived in Home while Bank stayed at the root: the failure of one account does not undo
    // or stop the move of the other.
    EXPECT_EQ(findInternetAccount(QStringLiteral("3_0"))->parentID, QStringLiteral("6_0"));
    EXPECT_EQ(findInternetAccount(QStringLiteral("2_0"))->parentID, kRootFolderId);
}

TEST_P(RowMenusTest, ShareAFolderThenRenameItAsTheSharedVaultsOwner)
{
    openVault();
    const AppLocalizations& t = texts();
    QMenu* menu = openMenuOf(QStringLiteral("Work"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, t.menu_share());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_TRUE(showsText(root()->topDialog(), t.share_folder_question(QStringLiteral("Work"))));
    key(Qt::Key_Return);
    // A personal vault asks the name shown to the recipients, starting from the vault's name.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && focused() && focused()->inherits("QLineEdit"); }));
    EXPECT_EQ(focused()->accessibleName(), t.shared_folder_display_name());
    // The focused widget is known here as a plain QWidget, so its text is read through the Qt
    // property of that name, without a cast to the field's own class.
    EXPECT_EQ(focused()->property("text").toString(), QStringLiteral("Test"));

    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.folder_now_shareable()); }, 30000))
        << toasts().join('|').toStdString();

    // The folder is now a shared vault that the user owns: its menu moves, renames and deletes it.
    ASSERT_TRUE(waitFor([&] {
        // The row is looked up again on each try because the list is rebuilt when the folder turns
        // into a shared vault. The cast holds because Work is a folder row.
        const int row = rowOf(QStringLiteral("Work"));
        const auto* line = credentials->model()->rowAt(row);
        return line && static_cast<const FolderState&>(*line->element).isSharedVault;
    }));
    menu = openMenuOf(QStringLiteral("Work"));
    ASSERT_NE(menu, nullptr);
    // Compared with its menu before sharing, Share is gone and Move now comes before Rename.
    EXPECT_EQ(labelsOf(menu), (QStringList{t.menu_move(), t.menu_rename(), t.delete_label()}));
    chooseWithKeys(menu, t.menu_rename());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && focused() && focused()->inherits("QLineEdit"); }));
    EXPECT_EQ(focused()->accessibleName(), t.folder_name_label());
    // The same name changes nothing and says nothing.
    root()->toasts()->clear();
    // The field opens with the present name in it, so Return at once confirms the name unchanged.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    QTest::qWait(50);
    EXPECT_TRUE(toasts().isEmpty());

    menu = openMenuOf(QStringLiteral("Work"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, t.menu_rename());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && focused() && focused()->inherits("QLineEdit"); }));
    // Select all comes first so that the typed name replaces the old one instead of being added to
    // it.
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("Team"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.folder_edited()); }, 30000))
        << toasts().join('|').toStdString();
    // The rows are searched by hand because rowOf records a failure each time the name is missing,
    // and "Team" may well be missing during the first tries.
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < credentials->model()->rowCount(); ++i) {
            if (credentials->model()->rowAt(i)->element->name == QStringLiteral("Team")) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_P(RowMenusTest, TheSharedFolderFormNeedsBothNamesAndCreatesTheSharedFolder)
{
    openVault();
    const AppLocalizations& t = texts();
    bool created = false;
    // The creation is started directly instead of through a menu. The success callback sets
    // `created`; the other callbacks do nothing, so a cancelled or failed creation shows up as the
    // wait below running out.
    storyCreatePersoSharedVaultFolder([](QString vaultName) { return showPersoSharedVaultCreationForm(vaultName); },
                                      [&created] { created = true; }, [] {}, [](std::exception_ptr) {});
    auto* form = waitForDialog<PersoSharedVaultCreationForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(focused(), form->folderNameField());
    // The display name is filled in from the open vault's name, so in this form the folder name is
    // the one that is missing.
    EXPECT_EQ(form->displayNameField()->text(), QStringLiteral("Test"));
    // Enter in the first field goes to the second; Enter there finishes, refused while a name is
    // missing.
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), form->displayNameField());
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(form, t.field_required()));
    // The refused form stays open, with what it holds, and is filled in below.
    EXPECT_EQ(root()->topDialog(), form);
    shot(QStringLiteral("39_shared_folder_form"));
    form->folderNameField()->setFocus();
    typeText(QStringLiteral("Family"));
    // Tab leads to the display name, the second field, where Return finishes the form; in the
    // first field Return would just move on.
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return created; }, 30000));
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < credentials->model()->rowCount(); ++i) {
            const auto& element = *credentials->model()->rowAt(i)->element;
            // The name is compared before the cast because the list also holds accounts, and the
            // cast is valid for a folder row alone.
            if (element.name == QStringLiteral("Family")) {
                return static_cast<const FolderState&>(element).isSharedVault;
            }
        }
        return false;
    }));
}

TEST_P(RowMenusTest, SharingAnAccountFromAnOutdatedDeviceWarnsFirstAndDecliningChangesNothing)
{
    openVault();
    const AppLocalizations& t = texts();
    QMenu* menu = openMenuOf(QStringLiteral("Mail"));
    ASSERT_NE(menu, nullptr);
    chooseWithKeys(menu, t.menu_share());
    // This device runs a version older than 7.1.0: the warning of a personal vault stands in for
    // the plain confirmation.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_TRUE(showsText(root()->topDialog(), appLocale().toUpper(t.outdated_devices_title())));
    // The warning takes the place of the ordinary question: showing both would ask the user twice
    // about the same sharing.
    EXPECT_FALSE(showsText(root()->topDialog(), t.share_credential_question()));
    bool warned = false;
    for (QLabel* label : root()->topDialog()->findChildren<QLabel*>()) {
        // The end of the label is compared, not the whole, because the label may hold other text
        // in front of the warning.
        warned = warned || label->text().endsWith(t.outdated_devices_perso());
    }
    EXPECT_TRUE(warned);
    EXPECT_NE(button(root()->topDialog(), appLocale().toUpper(t.continue_anyway())), nullptr);
    shot(QStringLiteral("39_outdated_devices_warning"));
    root()->toasts()->clear();
    // Escape declines the warning. The wait afterwards gives a wrongly continued sharing time to
    // open its next dialog, the one for the display name.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    QTest::qWait(100);
    EXPECT_EQ(root()->topDialog(), nullptr) << "the display name was asked after declining";
    EXPECT_TRUE(toasts().isEmpty());
    // The account itself is checked too: it has not become a shared vault of its own.
    EXPECT_FALSE(credentials->model()->rowAt(rowOf(QStringLiteral("Mail")))->element->isOneElementSharedVault);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_P(RowMenusTest, DeletingFromTheMenuRefusesWhatHoldsAOneTimeKey)
{
    openVault();
    const AppLocalizations& t = texts();
    // Sub (inside Work) gets an account with a one-time-password key.
    orchestrator->addEvent(
        InternetAccountCreationEvent{.elId = QStringLiteral("7_0"),
                                     .name = QStringLiteral("Otp"),
                                     .urls = {QStringLiteral("https://otp.example")},
                                     .login = QStringLiteral("me"),
                                     .pwd = QStringLiteral("t7#Lk9!qPz2@Vw8$"),
                                     .totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV")),
                                     .parentID = QStringLiteral("5_0"),
                                     .date = DateTime::now()});
    await(orchestrator->launchDeviceSynchroThenRefreshState());
    // The new account makes the sixth row, although it lies two levels down, in Sub inside Work.
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 6; }));

    struct Case {
        const char* row;
        QString refusal; // the refusal's message, or nothing: the deletion is confirmed instead
    };
    // Work is refused because of an account two levels below it: Otp lies in Sub, and Sub in Work.
    // Home is empty and Mail has no one-time key, so these two are confirmed and deleted. The
    // refused rows come first, while all six rows are still there.
    const QList<Case> cases = {
        {"Otp", t.totp_deletion_refused()},
        {"Work", t.totp_folder_deletion_refused()},
        {"Home", QString()},
        {"Mail", QString()},
    };
    for (const Case& c : cases) {
        root()->toasts()->clear();
        QMenu* menu = openMenuOf(QString::fromLatin1(c.row));
        ASSERT_NE(menu, nullptr) << c.row;
        chooseWithKeys(menu, t.delete_label());
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; })) << c.row;
        // A refusal is a message with nothing to confirm: Return closes it, and the loop goes on
        // to the next row without looking for a toast.
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(showsText(root()->topDialog(), t.deletion_forbidden())) << c.row;
            EXPECT_TRUE(showsText(root()->topDialog(), c.refusal)) << c.row;
            key(Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; })) << c.row;
            continue;
        }
        // Of the two rows that get this far, Home is the folder and Mail the account; each has its
        // own question and its own success message.
        const bool isFolder = QString::fromLatin1(c.row) == QStringLiteral("Home");
        EXPECT_TRUE(showsText(root()->topDialog(), isFolder ? t.delete_folder_message() : t.delete_item_question()))
            << c.row;
        tabTo(button(root()->topDialog(), t.dialog_delete())); // past the focused "Cancel"
        key(Qt::Key_Return);
        const QString done = isFolder ? t.folder_deleted() : t.credential_deleted();
        ASSERT_TRUE(waitFor([&] { return toasts().contains(done); })) << c.row << toasts().join('|').toStdString();
    }
    // Otp and its folders stay; Home and Mail are gone.
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }));
    // Of the six rows, Home and Mail were deleted. The four left are Work, Sub, Otp and Bank.
    EXPECT_EQ(rowOf(QStringLiteral("Otp")) >= 0 && rowOf(QStringLiteral("Sub")) >= 0, true);
    EXPECT_TRUE(reporter->reports.empty());
}

// Each test runs once for each language, and the first two letters of the locale end its name:
// "en_GB" gives "en".
INSTANTIATE_TEST_SUITE_P(Languages, RowMenusTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
