// The first whole path a person walks, in English and in French, with the keyboard where a person
// would use it: an empty data directory, a new vault "Test", its master password, lock, unlock
// through the dialog (a wrong password, then the right one), the credentials list with elements
// added through the engine, the search, and lock back to the vault list.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace vornalis::test {
namespace {

class VaultPathTest : public GuiTest, public ::testing::WithParamInterface<const char*> {};

VornalisEvent accountEvent(const QString& id, const QString& name, const QString& parent, const QString& password)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = QStringLiteral("me"),
                                        .pwd = password,
                                        .parentID = parent,
                                        .date = DateTime::now()};
}

QStringList rowNames(CredentialsView* view)
{
    QStringList names;
    for (int i = 0; i < view->model()->rowCount(); ++i) {
        names.append(view->model()->index(i).data().toString());
    }
    return names;
}

TEST_P(VaultPathTest, CreateLockUnlockSearchAndLockAgain)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    const QString masterPassword = QStringLiteral("Correct-Horse-Battery-9");

    // An empty data directory opens on the welcome text, with the focus on "Add a vault".
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vornalis"));
    EXPECT_TRUE(showsText(list, texts().welcome()));
    shot(QStringLiteral("01_vault_list_empty"));
    EXPECT_EQ(focused(), button(list, texts().add_vault()));
    key(Qt::Key_Return);

    // Kind of vault, way of getting it, then the new vault's name and the terms, by keyboard alone.
    auto* kind = waitForScreen<CreateVaultScreen>();
    ASSERT_NE(kind, nullptr);
    shot(QStringLiteral("02_create_vault"));
    tabTo(button(kind, texts().continue_label()));
    key(Qt::Key_Return);
    auto* way = waitForScreen<CreatePersoVaultScreen>();
    ASSERT_NE(way, nullptr);
    shot(QStringLiteral("03_create_perso_vault"));
    tabTo(button(way, texts().continue_label()));
    key(Qt::Key_Return);
    auto* creation = waitForScreen<CreateVirginVaultScreen>();
    ASSERT_NE(creation, nullptr);
    auto* finish = button(creation, texts().finish());
    EXPECT_FALSE(finish->isEnabled());
    typeText(QStringLiteral("Test"));
    EXPECT_FALSE(finish->isEnabled()) << "the terms are not accepted yet";
    auto* terms = creation->findChild<QCheckBox*>();
    tabTo(terms);
    key(Qt::Key_Space);
    EXPECT_TRUE(finish->isEnabled());
    shot(QStringLiteral("04_create_virgin_vault"));
    tabTo(finish);
    key(Qt::Key_Return);

    // The new vault opens and offers to set a master password.
    auto* vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().vault_created(QStringLiteral("Test"))); }));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    shot(QStringLiteral("05_password_locking_prompt"));
    EXPECT_TRUE(showsText(root()->topDialog(), texts().password_locking_message()));
    key(Qt::Key_Return); // the focus is on "Define a master password"

    auto* choose = waitForScreen<CreateMasterPasswordScreen>();
    ASSERT_NE(choose, nullptr);
    const QList<QLineEdit*> fields = choose->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    typeText(masterPassword);
    tabTo(fields[1]);
    typeText(QStringLiteral("Correct-X"));
    EXPECT_TRUE(showsText(choose, texts().passwords_different()));
    shot(QStringLiteral("06_master_password_different"));
    fields[1]->clear();
    typeText(masterPassword);
    EXPECT_FALSE(showsText(choose, texts().passwords_different()));
    shot(QStringLiteral("07_master_password"));
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vault);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().password_saved()); }));
    const std::int64_t index = currentVault().value()->index;
    auto orchestrator = personalVault(index);
    ASSERT_TRUE(orchestrator && orchestrator->hasPassword());

    // Elements added through the engine show in the list, sorted, with their folder.
    orchestrator->addEvent(
        FolderCreationEvent{.elId = QStringLiteral("1_0"), .name = QStringLiteral("Work"), .parentID = kRootFolderId});
    orchestrator->addEvent(
        accountEvent(QStringLiteral("2_0"), QStringLiteral("Bank"), kRootFolderId, QStringLiteral("a")));
    orchestrator->addEvent(
        accountEvent(QStringLiteral("3_0"), QStringLiteral("Mail"), kRootFolderId, QStringLiteral("t7#Lk9!qPz2@Vw8$")));
    orchestrator->addEvent(accountEvent(QStringLiteral("4_0"), QStringLiteral("Intranet"), QStringLiteral("1_0"),
                                        QStringLiteral("hunter2")));
    await(orchestrator->launchDeviceSynchroThenRefreshState());
    auto* credentials = vault->findChild<CredentialsView*>();
    ASSERT_NE(credentials, nullptr);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }))
        << rowNames(credentials).join(',').toStdString();
    EXPECT_EQ(rowNames(credentials),
              (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Work • 1"),
                           QStringLiteral("Intranet")}));
    shot(QStringLiteral("08_credentials"));

    // Lock: back to the list, the vault locked.
    click(button(vault, texts().lock_vault()));
    list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(orchestrator->isUnlocked());
    shot(QStringLiteral("09_vault_list"));

    // Unlock through the dialog: a wrong password is said so and keeps the dialog open.
    auto* tile = button(list, QStringLiteral("Test"));
    ASSERT_EQ(focused(), tile);
    key(Qt::Key_Return);
    auto* dialog = waitForDialog<PasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    typeText(QStringLiteral("not it"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return showsText(dialog, texts().wrong_password()); })) << [&] {
        QStringList seen;
        for (auto* label : dialog->findChildren<QLabel*>()) {
            seen.append(label->text() + (label->isVisibleTo(dialog) ? QString() : QStringLiteral(" (hidden)")));
        }
        return seen.join(QStringLiteral(" | ")).toStdString()
            + " focus: " + (focused() ? focused()->metaObject()->className() : "none");
    }();
    EXPECT_FALSE(orchestrator->isUnlocked());
    shot(QStringLiteral("10_password_dialog_wrong"));
    dialog->findChild<QLineEdit*>()->clear();
    typeText(masterPassword);
    key(Qt::Key_Return);
    vault = waitForScreen<VaultScreen>();
    ASSERT_NE(vault, nullptr);
    EXPECT_TRUE(orchestrator->isUnlocked());
    credentials = vault->findChild<CredentialsView*>();
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }));

    // The search narrows the list once typing pauses; the folder of a match opens.
    EXPECT_EQ(focused(), credentials->searchField());
    typeText(QStringLiteral("intra"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2; }));
    EXPECT_EQ(rowNames(credentials), (QStringList{QStringLiteral("Work • 1"), QStringLiteral("Intranet")}));
    shot(QStringLiteral("11_search"));
    typeText(QStringLiteral("zzz"));
    ASSERT_TRUE(waitFor([&] { return showsText(credentials, texts().no_match()); }));

    // Escape clears the search; the back action (Alt+Left) locks and returns to the list.
    key(Qt::Key_Escape);
    EXPECT_TRUE(credentials->searchField()->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !showsText(credentials, texts().no_match()); }));
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_FALSE(orchestrator->isUnlocked());
    EXPECT_TRUE(reporter->reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, VaultPathTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

TEST_F(GuiTest, FrenchTextsThroughout)
{
    startApp(QLocale(QLocale::French, QLocale::France));
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(showsText(
        list,
        QStringLiteral("Bienvenue dans Vornalis, le coffre-fort de mots de passe pour les équipes et les familles.")));
    EXPECT_NE(button(list, QStringLiteral("Ajouter un coffre-fort")), nullptr);
}

} // namespace
} // namespace vornalis::test
