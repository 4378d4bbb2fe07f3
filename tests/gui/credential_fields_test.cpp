// Every field of the internet-account and secure-code forms gets a value of its own, on creation
// and then on edition, and each value is found in the stored element's field of the same name: two
// fields swapped anywhere between the form and the vault would show. In English and French.
#include "clipboard_gui_fixture.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "form_typing.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/new_totp_scan_screen.h"
#include "gui/credentials/secure_code_form.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vornalis::test {
namespace {

// Drives the internet-account and secure-code forms through clicks and key presses, then reads the
// result back from the list states. openVault() must run first in a test: it fills the members
// that the other helpers and the final checks compare against. Each test then makes two passes
// over a table of values: while the identifier is empty the pass creates the element, and the
// identifier read back sends the next pass to the edition screen of that same element. Both passes
// share the typing, the saving and the comparison.
class CredentialFieldsTest : public ClipboardGuiTest {
protected:
    // The vault "Test" with a folder "Work" besides the root, open on its screen.
    void openVault()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        vault = createVaultThroughStory();
        // Awaited, so that the folder is in the state read just below; the callback with
        // ADD_FAILURE fails the test if it is ever called.
        await(storyCreateFolder(
            QStringLiteral("Work"), kRootFolderId, [] { ADD_FAILURE(); }, [] {}));
        // The root is not counted in this list, hence 1 and not 2. The check also guards first()
        // on an empty list. ASSERT macros need a function returning void, so this helper hands its
        // results over through members.
        ASSERT_EQ(folderListState().value().size(), 1);
        workId = folderListState().value().first()->id;
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
    }

    // Entries are matched on their displayed text, so callers pass a text of the running language,
    // taken from texts(). The first match is triggered and ends the walk; no match records a
    // failure without stopping the test.
    void chooseInMenu(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    // The folder picker of a form, through the keyboard, on the folder "Work".
    void pickWork(FolderPickerField* field)
    {
        ASSERT_NE(field, nullptr);
        field->field()->setFocus();
        key(Qt::Key_Return);
        auto* picker = waitForDialog<FolderPickerDialog>();
        ASSERT_NE(picker, nullptr);
        // Row 1 is checked before it is selected: another order of the rows fails here instead of
        // silently picking another folder.
        ASSERT_EQ(picker->folderAt(1)->id, workId);
        picker->list()->setCurrentIndex(picker->list()->model()->index(1, 0));
        // Return goes to the widget that has the focus, so the list takes it once its current row
        // is set.
        picker->list()->setFocus();
        key(Qt::Key_Return);
        // The next Return is meant for what lies under the picker, so it waits until the picker is
        // no longer the top dialog. The pointer is only compared here, never followed.
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() != picker; }));
        key(Qt::Key_Return); // confirms the folder
        ASSERT_TRUE(waitFor([&] { return field->folderId() == workId; }));
    }
    // The key entry screen, opened from "Add a field", answers `key`.
    void giveKey(InternetAccountForm* form, const QString& key)
    {
        click(form->addFieldButton());
        ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
        chooseInMenu(form->addFieldMenu(), texts().totp_label());
        auto* entry = waitForScreen<NewTotpScanScreen>();
        ASSERT_NE(entry, nullptr);
        typeText(key);
        // Qualified because the parameter `key` hides the fixture's method of that name.
        GuiTest::key(Qt::Key_Return);
        // The optional is tested before its secret is read, since it is empty until the entry
        // screen has answered.
        ASSERT_TRUE(waitFor([&] { return form->totp() && form->totp()->secret == key; }));
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    // Not owned: the navigator received the screen. Kept to check that saving comes back to this
    // very screen and not to a new one.
    VaultScreen* vaultScreen = nullptr;
    QString workId;
};

TEST_P(CredentialFieldsTest, EachTypedValueOfAnAccountIsStoredInTheFieldItWasTypedIn)
{
    openVault();
    struct Account {
        QString name, login, password, firstUrl, secondUrl, note, key;
    };
    // Values differ between fields and also between passes: a login that the edition failed to
    // store would still read "login-A" where "login-B" is expected.
    const std::vector<Account> accounts = {
        {"Title-A", "login-A", "password-A", "https://first-a.example", "https://second-a.example", "note-A",
         "JBSWY3DPEHPK3PXP"},
        {"Title-B", "login-B", "password-B", "https://first-b.example", "https://second-b.example", "note-B",
         "GEZDGNBVGY3TQOJQ"},
    };
    // Lives outside the loop, to carry the identifier from the creation to the edition.
    QString id;
    for (const Account& a : accounts) {
        SCOPED_TRACE(a.name.toStdString());
        InternetAccountForm* form = nullptr;
        if (id.isEmpty()) {
            openInternetAccountCreation();
            auto* screen = waitForScreen<InternetAccountCreationScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
            pickWork(form->folderField());
            // The form starts with one address field, so this entry brings it to two; the note
            // field has to be added as well before it can be typed in.
            click(form->addFieldButton());
            ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
            chooseInMenu(form->addFieldMenu(), texts().url_label());
            click(form->addFieldButton());
            ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
            chooseInMenu(form->addFieldMenu(), texts().note_label());
        } else {
            // No field is added and no folder picked here: the form opens with the two addresses
            // and the note stored by the first pass.
            openInternetAccountEdition(id);
            auto* screen = waitForScreen<InternetAccountEditionScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
            // The key is replaced: removed first (after the question), then given anew.
            click(form->totpDeleteButton());
            ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
            click(button(root()->topDialog(), texts().dialog_delete()));
            ASSERT_TRUE(waitFor([&] { return !form->totp().has_value(); }));
        }
        // Holds for both branches, and guards the two indexes used below.
        ASSERT_EQ(form->urlFields().size(), 2);
        retype(form->nameField(), a.name);
        retype(form->loginField(), a.login);
        retype(form->passwordField(), a.password);
        retype(form->urlFields()[0], a.firstUrl);
        retype(form->urlFields()[1], a.secondUrl);
        retype(form->noteField(), a.note);
        // Given after the text fields, so the values already typed must also survive the trip to
        // the key entry screen and back.
        giveKey(form, a.key);
        click(form->saveButton());
        ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
        // The name tells the new state from the previous one: on the second pass the list already
        // has one element, still called "Title-A" until the edition lands. A size of 1 also shows
        // that the edition added no second element.
        ASSERT_TRUE(waitFor([&] {
            const auto list = internetAccountListState().value();
            return list.size() == 1 && list.first()->name == a.name;
        }));
        const auto stored = internetAccountListState().value().first();
        id = stored->id;
        EXPECT_EQ(stored->login, a.login);
        EXPECT_EQ(stored->password, a.password);
        // List equality depends on order, so two swapped addresses fail.
        EXPECT_EQ(stored->urls, (QStringList{a.firstUrl, a.secondUrl}));
        EXPECT_EQ(stored->note, a.note);
        ASSERT_TRUE(stored->totp.has_value());
        EXPECT_EQ(stored->totp->secret, a.key);
        EXPECT_EQ(stored->parentID, workId) << "made in the folder picked; an edition leaves it there";
    }
}

TEST_P(CredentialFieldsTest, EachTypedValueOfASecureCodeIsStoredInTheFieldItWasTypedIn)
{
    openVault();
    struct Code {
        QString name, code, note;
    };
    // The same scheme as for accounts, with one code in place of the login, password, addresses
    // and key.
    const std::vector<Code> codes = {{"Title-A", "code-A", "note-A"}, {"Title-B", "code-B", "note-B"}};
    QString id;
    for (const Code& c : codes) {
        SCOPED_TRACE(c.name.toStdString());
        SecureCodeForm* form = nullptr;
        if (id.isEmpty()) {
            openSecureCodeCreation();
            auto* screen = waitForScreen<SecureCodeCreationScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
            pickWork(form->folderField());
            // Only the note has to be added; the name and code fields are typed in without any
            // such step.
            click(form->addFieldButton());
            ASSERT_TRUE(waitFor([&] { return form->addFieldMenu()->isVisible(); }));
            chooseInMenu(form->addFieldMenu(), texts().note_label());
        } else {
            openSecureCodeEdition(id);
            auto* screen = waitForScreen<SecureCodeEditionScreen>();
            ASSERT_NE(screen, nullptr);
            form = screen->form();
        }
        retype(form->nameField(), c.name);
        retype(form->codeField(), c.code);
        retype(form->noteField(), c.note);
        click(form->saveButton());
        ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
        // Waits for the name of this pass, as the list may still show the state from before the
        // save.
        ASSERT_TRUE(waitFor([&] {
            const auto list = secureCodeListState().value();
            return list.size() == 1 && list.first()->name == c.name;
        }));
        const auto stored = secureCodeListState().value().first();
        id = stored->id;
        EXPECT_EQ(stored->code, c.code);
        EXPECT_EQ(stored->note, c.note);
        EXPECT_EQ(stored->parentID, workId) << "made in the folder picked; an edition leaves it there";
    }
}

// Runs each test once per language. The suffix is the first two letters, "en_GB" giving "en"; test
// names must be unique, so two locales of one language would need a longer suffix.
INSTANTIATE_TEST_SUITE_P(Languages, CredentialFieldsTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
