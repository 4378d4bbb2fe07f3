// With the keyboard alone, in English and in French: a new vault, an account with a generated
// password, its password copied, the vault locked, unlocked, and the account found by search.
#include "clipboard_gui_fixture.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/password_generator_sheet.h"
#include "gui/startup/qt_sensitive_clipboard.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace vornalis::test {
namespace {

using KeyboardAccountPathTest = ClipboardGuiTest;

TEST_P(KeyboardAccountPathTest, CreateAVaultAddAnAccountCopyLockUnlockAndSearch)
{
    startInParamLanguage();

    // A new vault "Test", by keyboard.
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    key(Qt::Key_Return); // "Add a vault" has the focus
    auto* kind = waitForScreen<CreateVaultScreen>();
    ASSERT_NE(kind, nullptr);
    tabTo(button(kind, texts().continue_label()));
    key(Qt::Key_Return);
    auto* way = waitForScreen<CreatePersoVaultScreen>();
    ASSERT_NE(way, nullptr);
    tabTo(button(way, texts().continue_label()));
    key(Qt::Key_Return);
    auto* creation = waitForScreen<CreateVirginVaultScreen>();
    ASSERT_NE(creation, nullptr);
    typeText(QStringLiteral("Test"));
    tabTo(creation->findChild<QCheckBox*>());
    key(Qt::Key_Space);
    tabTo(button(creation, texts().finish()));
    key(Qt::Key_Return);
    auto* vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    // The offer of a master password: later.
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    const std::int64_t index = currentVault().value()->index;
    auto orchestrator = personalVault(index);

    // "Add an account": a name, then the generator's first proposal, then Save.
    tabTo(button(vault, texts().add_menu_name()));
    key(Qt::Key_Space); // icon buttons take Space, as everywhere
    ASSERT_EQ(focused()->accessibleName(), texts().add_an_account()) << "the add menu opens on its first entry";
    key(Qt::Key_Return);
    auto* form = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(focused(), form->form()->nameField());
    typeText(QStringLiteral("Forum"));
    tabTo(form->form()->generatorButton());
    key(Qt::Key_Space);
    auto* sheet = waitForDialog<PasswordGeneratorSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return focused() == sheet->choiceRow(0); }));
    const QString generated = sheet->proposals()[0];
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->form()->passwordField()->text() == generated; }));
    tabTo(form->form()->saveButton());
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vault);
    ASSERT_TRUE(waitFor([&] { return !internetAccountListState().value().isEmpty(); }));

    // Its cards, unfolded in the list: the password copied from the keyboard.
    QGuiApplication::clipboard()->clear();
    auto* credentials = vault->findChild<CredentialsView*>();
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 1; }));
    tabTo(credentials->list());
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    auto* cards = qobject_cast<InternetAccountTileContent*>(credentials->expandedContent());
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(navigator()->top(), vault);
    tabTo(button(cards->passwordCard(), texts().copy_label(texts().password_label())));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == generated; }));

    // Lock (the back action, Alt+Left; Escape never locks), unlock from the list, and find the
    // account by search.
    key(Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(navigator()->top(), vault);
    key(Qt::Key_Left, Qt::AltModifier);
    list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(orchestrator->isUnlocked());
    ASSERT_EQ(focused(), button(list, QStringLiteral("Test")));
    key(Qt::Key_Return);
    vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    credentials = vault->findChild<CredentialsView*>();
    ASSERT_TRUE(waitFor([&] { return focused() == credentials->searchField(); }));
    typeText(QStringLiteral("for"));
    ASSERT_TRUE(waitFor([&] {
        return credentials->model()->rowCount() == 1
            && credentials->model()->index(0).data().toString() == QStringLiteral("Forum");
    }));
    typeText(QStringLiteral("zz"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 0; }));
    EXPECT_TRUE(reporter->reports.empty())
        << reporter->contexts().join(',').toStdString() << ": " << reporter->messages().join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyboardAccountPathTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
