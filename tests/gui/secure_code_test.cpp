// Secure codes through the whole application, in English and French: added from the list's add
// menu by keyboard (Enter moves on, the two required fields checked only on Save), opened from
// their row with the code hidden until shown and copied as a secret, edited from the row menu
// (Enter saves; no change closes without a toast), then deleted.
#include "clipboard_gui_fixture.h"
#include "row_menu_keys.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/secure_code_form.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/speed_dial.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vornalis::test {
namespace {

class SecureCodeTest : public ClipboardGuiTest {
protected:
    VaultScreen* openVault()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        vault = createVaultThroughStory();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        return waitForScreen<VaultScreen>();
    }
    ViewModelPtr<SecureCodeState> code(const QString& name) const
    {
        for (const auto& candidate : secureCodeListState().value()) {
            if (candidate->name == name) {
                return candidate;
            }
        }
        return nullptr;
    }
    int rowOf(CredentialsView* view, const QString& name) const { return rowNamed(view, name); }
    // Shift+F10 on the row, then the arrows to the entry and Enter.
    void chooseInRowMenu(CredentialsView* view, const QString& row, const QString& entry)
    {
        ASSERT_TRUE(waitFor([&] { return rowOf(view, row) >= 0; }));
        // A pop-up menu used before took the window's activation away on the headless platform.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view->list()->setFocus();
        view->list()->setCurrentIndex(view->model()->index(rowOf(view, row)));
        chooseWithKeys(openRowMenuWithKeys(view->list()), entry, window.get());
    }
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_P(SecureCodeTest, AddOpenRevealCopyEditAndDeleteACode)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    CredentialsView* list = credentialsOf(vaultScreen);

    // The add menu by keyboard: its second entry.
    auto* add = qobject_cast<SpeedDialButton*>(button(vaultScreen, texts().add_menu_name()));
    ASSERT_NE(add, nullptr);
    add->setFocus();
    key(Qt::Key_Space);
    ASSERT_TRUE(add->isOpen());
    ASSERT_EQ(add->entryButtons().size(), 5);
    EXPECT_EQ(focused(), add->entryButtons()[0]);
    key(Qt::Key_Down);
    EXPECT_EQ(focused()->accessibleName(), texts().add_secure_code());
    key(Qt::Key_Return);
    auto* creation = waitForScreen<SecureCodeCreationScreen>();
    ASSERT_NE(creation, nullptr);
    SecureCodeForm* form = creation->form();
    EXPECT_EQ(focused(), form->nameField());
    EXPECT_EQ(form->codeField()->echoMode(), QLineEdit::Password) << "a code is a secret";

    // Save with nothing typed: both fields say so, nothing is stored.
    click(form->saveButton());
    EXPECT_EQ(navigator()->top(), creation);
    EXPECT_TRUE(showsText(creation, texts().field_required()));
    EXPECT_EQ(focused(), form->nameField());
    EXPECT_TRUE(secureCodeListState().value().isEmpty());
    shot(QStringLiteral("63_secure_code_form_errors"));

    // Enter moves on in a creation; in the last field it saves, as Save does.
    typeText(QStringLiteral("Bike padlock"));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), form->codeField());
    EXPECT_EQ(navigator()->top(), creation);
    typeText(QStringLiteral("4071"));
    click(form->codeEye());
    EXPECT_EQ(form->codeField()->echoMode(), QLineEdit::Normal);
    shot(QStringLiteral("63_secure_code_form"));
    form->codeField()->setFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(toasts().contains(texts().code_created()));
    ASSERT_NE(code(QStringLiteral("Bike padlock")), nullptr);
    EXPECT_EQ(code(QStringLiteral("Bike padlock"))->code, QStringLiteral("4071"));
    EXPECT_FALSE(code(QStringLiteral("Bike padlock"))->note.has_value()) << "a note never shown is none";

    // Unfolded from its row: hidden, shown on demand, copied as a secret.
    ASSERT_TRUE(waitFor([&] { return rowOf(list, QStringLiteral("Bike padlock")) >= 0; }));
    list->list()->setFocus();
    list->list()->setCurrentIndex(list->model()->index(rowOf(list, QStringLiteral("Bike padlock"))));
    key(Qt::Key_Return);
    auto* tile = qobject_cast<SecureCodeTileContent*>(list->expandedContent());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(navigator()->top(), vaultScreen);
    EXPECT_TRUE(tile->isCodeHidden());
    EXPECT_EQ(tile->codeCard()->valueLabel()->text(), QStringLiteral("****"));
    EXPECT_EQ(tile->eyeButton()->accessibleName(), texts().show_label(texts().secure_code_label().toLower()));
    EXPECT_EQ(tile->noteCard(), nullptr);
    shot(QStringLiteral("64_secure_code_hidden"));
    click(tile->eyeButton());
    EXPECT_EQ(tile->codeCard()->valueLabel()->text(), QStringLiteral("4071"));
    shot(QStringLiteral("64_secure_code_shown"));
    click(tile->copyButton());
    EXPECT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("4071"); }));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QtSensitiveClipboard::kPasswordManagerHint),
              QByteArray("secret"));
    EXPECT_TRUE(toasts().contains(texts().copied_to_clipboard(texts().secure_code_label())));

    // Edited from the row menu: Enter saves; the same values close without a toast.
    const ViewModelPtr<SecureCodeState> added = code(QStringLiteral("Bike padlock"));
    chooseInRowMenu(list, QStringLiteral("Bike padlock"), texts().menu_edit());
    auto* edition = waitForScreen<SecureCodeEditionScreen>();
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->form()->nameField()->text(), QStringLiteral("Bike padlock"));
    EXPECT_EQ(edition->form()->folderField(), nullptr);
    EXPECT_EQ(focused(), edition->form()->nameField());
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_FALSE(toasts().contains(texts().code_edited()));

    openSecureCodeEdition(added->id);
    edition = waitForScreen<SecureCodeEditionScreen>();
    edition->form()->codeField()->setFocus();
    edition->form()->codeField()->selectAll();
    typeText(QStringLiteral("9921"));
    click(edition->form()->addFieldButton());
    QMenu* menu = edition->form()->addFieldMenu();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return edition->form()->isNoteShown(); }, 5000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    edition->form()->noteField()->setFocus();
    typeText(QStringLiteral("Blue lock"));
    shot(QStringLiteral("65_secure_code_edition"));
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().code_edited()); }));
    EXPECT_EQ(code(QStringLiteral("Bike padlock"))->code, QStringLiteral("9921"));
    EXPECT_EQ(code(QStringLiteral("Bike padlock"))->note, QStringLiteral("Blue lock"));

    // Deleted from the row menu, after its confirmation.
    chooseInRowMenu(list, QStringLiteral("Bike padlock"), texts().delete_label());
    auto* confirmation = waitForDialog<InWindowDialog>();
    ASSERT_NE(confirmation, nullptr);
    click(button(confirmation, texts().dialog_delete()));
    EXPECT_TRUE(waitFor([&] { return code(QStringLiteral("Bike padlock")) == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().credential_deleted()); }));
}

INSTANTIATE_TEST_SUITE_P(Languages, SecureCodeTest, ::testing::Values("en_GB", "fr_FR"));

} // namespace
} // namespace vornalis::test
