// A vault whose settings say it never had a master password, and whose file the built-in password
// does not open: its data may be damaged, or the settings lost the mark of a password. The password
// dialog says the first for as long as it asks for the second, in English and in French.
#include "gui_fixture.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>

namespace vornalis::test {
namespace {

class DamagedVaultPromptTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The vault `name` with the master password `password`, locked, whose settings then lost the
    // mark of that password (as a settings file put back to its defaults would).
    std::shared_ptr<PersoVaultOrchestrator> vaultWhoseSettingsForgotItsPassword(const QString& name,
                                                                               const QString& password)
    {
        auto vault = createPersonalVault(name);
        await(vault->registerPassword(password));
        EXPECT_TRUE(vault->hasPassword());
        vault->lock();
        await(perso_storage::setHasPassword(vault->vaultIndex(), false));
        return vault;
    }

    static QLabel* labelShowing(QWidget* within, const QString& text)
    {
        for (auto* label : within->findChildren<QLabel*>()) {
            if (label->isVisibleTo(within) && label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }
};

TEST_P(DamagedVaultPromptTest, TheDialogSaysTheDataMayBeDamagedForAsLongAsItAsksForThePassword)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    const QString password = QStringLiteral("Forgotten-mark-7731!");
    auto vault = vaultWhoseSettingsForgotItsPassword(QStringLiteral("Test"), password);
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    click(button(list, QStringLiteral("Test")));

    // The question and the notice, the notice above the field that stays for the password.
    auto* dialog = waitForDialog<PasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    const QString damaged = texts().corrupted_vault_data_exception();
    EXPECT_TRUE(showsText(dialog, texts().type_master_password()));
    QLabel* notice = labelShowing(dialog, damaged);
    ASSERT_NE(notice, nullptr) << "the dialog does not say that the data may be damaged";
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_LT(notice->mapTo(dialog, QPoint(0, notice->height())).y(), field->mapTo(dialog, QPoint(0, 0)).y());
    EXPECT_EQ(notice->accessibleName(), damaged);
    EXPECT_FALSE(toasts().contains(damaged)) << "a toast leaves before the user has answered";
    shot(QStringLiteral("10_password_dialog_damaged"));

    // A wrong password is said under the field; the notice stays.
    ASSERT_TRUE(waitFor([&] { return focused() == field; }));
    typeText(QStringLiteral("not it"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return showsText(dialog, texts().wrong_password()); }));
    EXPECT_EQ(labelShowing(dialog, damaged), notice);

    // The password the settings forgot still opens the vault.
    field->clear();
    typeText(password);
    key(Qt::Key_Return);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_TRUE(vault->isUnlocked());
}

INSTANTIATE_TEST_SUITE_P(Languages, DamagedVaultPromptTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
