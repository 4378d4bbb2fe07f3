// A vault whose settings say it never had a master password, and whose file the built-in password
// does not open: its data may be damaged, or the settings lost the mark of a password. The password
// dialog says the first for as long as it asks for the second, in English and in French. A file that
// cannot be opened at all says why in a dialog that stays until it is closed.
#include "gui_fixture.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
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

// A vault without a master password whose file cannot be opened at all: what is wrong stays on
// screen until the user has read it, never a toast that leaves on its own.
TEST_P(DamagedVaultPromptTest, AVaultFileThatCannotBeOpenedSaysWhyUntilTheUserHasReadIt)
{
    const bool french = QString::fromLatin1(GetParam()).startsWith(QStringLiteral("fr"));
    startApp(QLocale(QString::fromLatin1(GetParam())));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    auto vault = createPersonalVault(QStringLiteral("Test"));
    vault->lock();
    const QString file = dataDir.filePath(QStringLiteral("v6-vault%1.DATA.txt").arg(vault->vaultIndex()));
    struct Case {
        const char* name;
        std::function<void()> damage;
        QString said;
    };
    const std::vector<Case> cases{
        // Reduced to one line break: damaged data, not a file of a newer version.
        {"one line break",
         [&] {
             QFile::remove(file);
             QFile bytes(file);
             ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
             bytes.write("\n");
         },
         french ? QStringLiteral(
             "Impossible de déchiffrer vos données. Elles ont peut-être été corrompues. Veuillez contacter notre "
             "support.")
                : QStringLiteral("Your data cannot be decrypted, it might be corrupted. Please contact our support.")},
        {"a folder in its place",
         [&] {
             QFile::remove(file);
             ASSERT_TRUE(QDir().mkdir(file));
         },
         french ? QStringLiteral(
                      "Autre chose qu'un fichier (un dossier, par exemple) se trouve à la place de ce fichier\u00a0: "
                      "%1\nDéplacez-le hors du dossier de données, puis réessayez.")
                      .arg(file)
                : QStringLiteral(
                      "Something other than a file (a folder, for example) is in place of this file: %1\nMove it out "
                      "of the data folder, then try again.")
                      .arg(file)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        auto* list = waitForScreen<VaultListScreen>();
        ASSERT_NE(list, nullptr);
        click(button(list, QStringLiteral("Test")));
        auto* dialog = waitForDialog<InWindowDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(showsText(dialog, c.said));
        EXPECT_TRUE(showsText(dialog,
                              french ? QStringLiteral("Le coffre-fort ne peut pas être ouvert")
                                     : QStringLiteral("The vault cannot be opened")));
        EXPECT_FALSE(toasts().contains(c.said)) << "a toast leaves before the user has read it";
        QTest::qWait(200);
        EXPECT_EQ(root()->topDialog(), dialog);
        if (std::string(c.name) == "one line break") {
            shot(QStringLiteral("11_vault_file_damaged"));
        }
        click(button(dialog, texts().ok()));
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        EXPECT_FALSE(vault->isUnlocked());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DamagedVaultPromptTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
