// The credential list's add menu, in English and French: its five entries in order, opened and
// closed by keyboard; a folder made through "Add a folder" (the name required, the parent offered
// once the vault has folders) and an account moved into it with the folder picker; a shared
// folder form that is cancelled changes nothing.
#include "gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/folder_dialogs.h"
#include "gui/credentials/folder_picker.h"
#include "gui/kit/speed_dial.h"
#include "gui/sharing/shared_folder_form.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>

namespace vornalis::test {
namespace {

// Each test calls openVault first, because it fills the vault, screen and add members that
// chooseEntry and rowOf rely on. The test parameter is the locale name. Expected labels are read
// from texts(), so the same test body serves both languages.
class AddMenuTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void openVault()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        vault = createPersonalVault(QStringLiteral("Test"));
        // The account is seeded as an event, without going through a form, so its id is known in
        // advance: the move test finds it again by "3_0". Its parent is the root, so it starts
        // outside any folder.
        vault->addEvent(InternetAccountCreationEvent{.elId = QStringLiteral("3_0"),
                                                     .name = QStringLiteral("Mail"),
                                                     .urls = {QStringLiteral("https://example.com")},
                                                     .login = QStringLiteral("me"),
                                                     .pwd = QStringLiteral("pw"),
                                                     .parentID = kRootFolderId,
                                                     .date = DateTime::now()});
        await(vault->launchDeviceSynchroThenRefreshState());
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        screen = waitForScreen<VaultScreen>();
        ASSERT_NE(screen, nullptr);
        // Leaves the syncing state behind before a test acts, so that a running synchronisation
        // does not change the list under it.
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        add = qobject_cast<SpeedDialButton*>(button(screen, texts().add_menu_name()));
        ASSERT_NE(add, nullptr);
    }
    // Opens the menu by keyboard and runs the entry with that name.
    void chooseEntry(const QString& label)
    {
        add->setFocus();
        key(Qt::Key_Space);
        ASSERT_TRUE(add->isOpen());
        // The label is checked before each press, so an entry that already has the focus needs no
        // key. From the first entry, "Add a folder", the third, takes two presses. Six presses
        // exceed the five entries, so a missing label ends at the assertion below instead of
        // looping forever.
        for (int i = 0; i < 6 && focused()->accessibleName() != label; ++i) {
            key(Qt::Key_Down);
        }
        ASSERT_EQ(focused()->accessibleName(), label);
        key(Qt::Key_Return);
        EXPECT_FALSE(add->isOpen());
    }
    int rowOf(const QString& name) const
    {
        CredentialsView* list = credentialsOf(screen);
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            if (list->model()->rowAt(i)->element->name == name) {
                return i;
            }
        }
        // Callers can wait on `>= 0` for a row to appear. The number holds only for the model as
        // it is now, so ask again after a change.
        return -1;
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    // Not owned here: openVault hands the screen to the navigator, and the button is found inside
    // that screen.
    VaultScreen* screen = nullptr;
    SpeedDialButton* add = nullptr;
};

TEST_P(AddMenuTest, TheMenuOffersItsFiveEntriesAndClosesByKeyboard)
{
    openVault();
    const AppLocalizations& t = texts();
    add->setFocus();
    // Return opens the menu here, while chooseEntry uses Space, so both keys are covered.
    key(Qt::Key_Return);
    ASSERT_TRUE(add->isOpen());
    QStringList labels;
    for (QAbstractButton* entry : add->entryButtons()) {
        labels.append(entry->accessibleName());
        EXPECT_TRUE(entry->isVisible());
        EXPECT_GE(entry->mapTo(window.get(), QPoint(0, 0)).x(), 0) << "cut at the window's left edge";
    }
    // List equality checks order and count together: a swapped, missing or sixth entry fails.
    EXPECT_EQ(labels,
              (QStringList{t.add_an_account(), t.add_secure_code(), t.add_folder(), t.create_shared_folder(),
                           t.import_list_of_credentials()}));
    shot(QStringLiteral("61_add_menu"));
    // Escape closes the menu, not the vault, and gives the keyboard back to the button.
    key(Qt::Key_Escape);
    EXPECT_FALSE(add->isOpen());
    EXPECT_EQ(navigator()->top(), screen);
    EXPECT_EQ(focused(), add);
}

TEST_P(AddMenuTest, AFolderIsCreatedAndAnAccountMovedIntoIt)
{
    openVault();
    const AppLocalizations& t = texts();
    chooseEntry(t.add_folder());
    auto* dialog = waitForDialog<FolderCreationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentField(), nullptr) << "no folder to choose but the root";
    EXPECT_EQ(focused(), dialog->nameField());
    // Enter with no name: required, and the dialog stays.
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(dialog, t.field_required()));
    EXPECT_FALSE(dialog->isClosed());
    typeText(QStringLiteral("Work"));
    shot(QStringLiteral("62_folder_dialog"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.folder_created()); }));
    // The toast does not prove that the list has been refreshed, so the row is waited for on its
    // own.
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("Work")) >= 0; }));

    // Now the vault has a folder: the next folder may go into it.
    chooseEntry(t.add_folder());
    dialog = waitForDialog<FolderCreationDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->parentField(), nullptr);
    shot(QStringLiteral("62_folder_dialog_parent"));
    click(button(dialog, t.dialog_cancel()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // The single toast is the first folder's; a second would mean that the cancelled dialog
    // created one too.
    EXPECT_EQ(toasts().count(t.folder_created()), 1);

    // The account moves into it through its menu and the picker.
    QString workId;
    // The folder's id is not known in advance, so it is looked up by name for the parent check at
    // the end.
    for (const auto& row : flatFolderListState().value()) {
        if (row.element->name == QStringLiteral("Work")) {
            workId = row.element->id;
        }
    }
    ASSERT_FALSE(workId.isEmpty());
    CredentialsView* list = credentialsOf(screen);
    list->list()->setFocus();
    // Shift+F10 asks for the menu of the current row, so Mail must be made current first.
    list->list()->setCurrentIndex(list->model()->index(rowOf(QStringLiteral("Mail"))));
    key(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    // The condition also stores the popup. A popup that is not a QMenu casts to null, and the wait
    // goes on.
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
    // A menu may open with no active action, hence the null check before its text is read.
    for (int i = 0; i < 10 && (!menu->activeAction() || menu->activeAction()->text() != t.menu_move()); ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    // A widget gets keyboard focus only in the active window, so the window is activated again
    // once the popup has gone.
    window->activateWindow();
    auto* picker = waitForDialog<FolderPickerDialog>();
    ASSERT_NE(picker, nullptr);
    picker->list()->setFocus();
    key(Qt::Key_Return); // the keyboard starts on the first folder it may choose: Work
    // Choosing the folder opens another dialog above the picker; the next Return answers that one.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() && root()->topDialog() != picker; }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(t.account_moved()); }));
    // Beyond the toast, the account's stored parent must be the id of Work.
    EXPECT_TRUE(waitFor([&] {
        const auto mail = findInternetAccount(QStringLiteral("3_0"));
        return mail && mail->parentID == workId;
    }));
}

TEST_P(AddMenuTest, ACancelledSharedFolderFormChangesNothing)
{
    openVault();
    chooseEntry(texts().create_shared_folder());
    auto* form = waitForDialog<PersoSharedVaultCreationForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->displayNameField()->text(), QStringLiteral("Test")) << "the vault's name is proposed";
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // An absence cannot be waited for, so a late toast or folder gets 50 ms to show up.
    QTest::qWait(50);
    EXPECT_TRUE(toasts().isEmpty());
    // One entry, the root, is what a vault without folders holds.
    EXPECT_EQ(flatFolderListState().value().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, AddMenuTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
