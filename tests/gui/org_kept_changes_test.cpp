// Changes an organisation vault keeps on this device until its server takes them, at their edges,
// as the window says them. Kept under a master password that was changed on another device since:
// they wait aside, and every unlock asks for the former password until it is given, the focus in
// its field; closed, nothing is lost; a wrong one is said wrong; the former one opens them and they
// are sent, once. Refused by the disk while the server is away: the outcome says the disk's reason
// and that only memory keeps them, a browser is told they were not kept, and a lock asks first.
// Dropped because an administrator deactivated the device: the window says how many, once. In
// English and French.
#include "org_vault_gui_test.h"

#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/offline_warning.h"
#include "gui/vaults/vault_list_screen.h"
#include "support/refused_writes.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace vornalis::test {
namespace {

const QString kKeptEmail = QStringLiteral("alice@org.example");
const QString kFormerPassword = QStringLiteral("Organisation master password 1!");
const QString kNewPassword = QStringLiteral("Changed on another device 2!");
const QString kKeptName = QStringLiteral("Made while the server was away");

class OrgKeptChangesTest : public OrgVaultGuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The organisation vault, enrolled, opened once more so that its offline copy is written, and
    // shown on its screen.
    void openVault()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        server.registerProServer(org.baseUrl());
        index = enrolOrganisationVault(org, kKeptEmail);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(unlockOrganisationVault(index, kFormerPassword, kFormerPassword));
        await(proVault(index)->lock());
        ASSERT_TRUE(unlockOrganisationVault(index, kFormerPassword, std::nullopt));
        showVaultScreen();
    }

    void lockWithButton()
    {
        click(button(vaultScreen, texts().lock_vault()));
        ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
        settle();
    }

    // The vault's tile on the vault list, clicked.
    void clickVaultTile()
    {
        auto* list = waitForScreen<VaultListScreen>();
        ASSERT_NE(list, nullptr);
        for (auto* tile : list->findChildren<QPushButton*>()) {
            if (tile->property("role").toString() == QLatin1String("proVault")) {
                click(tile);
                return;
            }
        }
        ADD_FAILURE() << "no organisation vault on the list";
    }
    // The unlock's password dialog, opened from the vault list.
    PasswordDialog* openUnlockDialog()
    {
        clickVaultTile();
        return waitForDialog<PasswordDialog>();
    }

    // The password typed where the focus is (the dialog's field), then Return.
    void typePassword(PasswordDialog* dialog, const QString& password)
    {
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_EQ(focused(), field);
        field->clear();
        typeText(password);
        key(Qt::Key_Return);
    }

    // The question for the former master password, once the unlock's own dialog has gone.
    PasswordDialog* formerPasswordQuestion()
    {
        PasswordDialog* question = nullptr;
        const bool asked = waitFor([&] {
            question = qobject_cast<PasswordDialog*>(root()->topDialog());
            return question && showsText(question, texts().kept_changes_former_password_notice());
        });
        EXPECT_TRUE(asked) << "the former master password is not asked";
        return asked ? question : nullptr;
    }

    // The master password as another device changes it: the server's vault is written again under
    // the new one.
    void changePasswordOnAnotherDevice()
    {
        const DecryptionResult clear =
            await(VornalisCryptographyV2::decryptWithPassword(org.vaultData(kKeptEmail), kFormerPassword));
        ASSERT_TRUE(clear.value.has_value());
        org.setVaultData(kKeptEmail, FakeOrgServer::makeVaultData(kNewPassword, *clear.value));
    }

    QStringList namesOnServer() { return accountNamesOnServer(kKeptEmail, kNewPassword); }
};

TEST_P(OrgKeptChangesTest, ChangesKeptUnderTheFormerMasterPasswordAreAskedForUntilItIsGiven)
{
    openVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    org.setUnreachable(true);
    makeAccount(kKeptName);
    ASSERT_FALSE(HasFatalFailure());
    lockWithButton();
    org.setUnreachable(false);
    changePasswordOnAnotherDevice();
    ASSERT_FALSE(HasFatalFailure());

    // Opened with the new password, the window tells what waits and asks for the former password,
    // the focus in its field. Closed, the vault opens without them.
    typePassword(openUnlockDialog(), kNewPassword);
    ASSERT_FALSE(HasFatalFailure());
    auto* question = formerPasswordQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(showsText(question, t.kept_changes_former_password_title()));
    EXPECT_EQ(focused(), question->findChild<QLineEdit*>());
    shot(QStringLiteral("96_org_former_password_question"));
    key(Qt::Key_Escape);
    vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    settle();
    EXPECT_TRUE(accountsNamed(kKeptName).isEmpty());
    EXPECT_FALSE(namesOnServer().contains(kKeptName));
    EXPECT_TRUE(QFile::exists(VornalisFiles::getFile(ProVaultSetAsideUnsentChangesPersistor::fileName(index, 1))));

    // Asked again at the next unlock: a wrong password is said wrong, the former one opens them.
    lockWithButton();
    typePassword(openUnlockDialog(), kNewPassword);
    ASSERT_FALSE(HasFatalFailure());
    question = formerPasswordQuestion();
    ASSERT_NE(question, nullptr);
    typePassword(question, QStringLiteral("Not the former password"));
    EXPECT_TRUE(waitFor([&] { return showsText(question, t.wrong_password()); }));
    EXPECT_EQ(root()->topDialog(), question);
    typePassword(question, kFormerPassword);
    vaultScreen = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultScreen, nullptr);
    settle();
    EXPECT_TRUE(toasts().contains(t.kept_changes_opened())) << toasts().join('|').toStdString();
    EXPECT_EQ(accountsNamed(kKeptName).size(), 1);
    EXPECT_EQ(namesOnServer().count(kKeptName), 1);

    // Nothing is asked any more, nothing is sent twice.
    lockWithButton();
    typePassword(openUnlockDialog(), kNewPassword);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_EQ(namesOnServer().count(kKeptName), 1);
}

// The master password changed on another device while the vault is open here: the server refuses
// the password this vault holds once, and it is not offered again (each refusal counts towards
// blocking the account on every device). The changes made meanwhile are kept and the window says
// why they are not sent; the new password, then the former one they were kept under, sends them.
TEST_P(OrgKeptChangesTest, AnOpenVaultWhosePasswordChangedElsewhereKeepsItsChangesAndSaysWhy)
{
    openVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    ASSERT_TRUE(org.changeMasterPasswordElsewhere(kKeptEmail, kFormerPassword, kNewPassword));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        org.expireAllSessions();
        root()->toasts()->clear();
        makeAccount(QStringLiteral("Kept %1").arg(i));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(toasts().contains(t.kept_changes_password_changed_elsewhere())) << toasts().join('|').toStdString();
    }
    EXPECT_FALSE(org.isPasswordBlocked(kKeptEmail));

    // Kept under the former password, they are asked for once the new one opens the vault.
    lockWithButton();
    typePassword(openUnlockDialog(), kNewPassword);
    ASSERT_FALSE(HasFatalFailure());
    auto* question = formerPasswordQuestion();
    ASSERT_NE(question, nullptr);
    typePassword(question, kFormerPassword);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    settle();
    const QStringList onServer = namesOnServer();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(onServer.count(QStringLiteral("Kept %1").arg(i)), 1) << onServer.join('|').toStdString();
    }
}

TEST_P(OrgKeptChangesTest, ADiskThatRefusesTheChangesSaysWhyAndALockAsksBeforeLosingThem)
{
    openVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    org.setUnreachable(true);
    RefusedWrites refused;

    // Saved in memory only: the success, then the disk's reason and what a lock or a quit does.
    const struct {
        int error;
        QString reason;
    } refusals[] = {{ENOSPC, t.system_reason_no_space()}, {EROFS, t.system_reason_read_only()}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.error);
        refused.refuse(ProVaultUnsentChangesPersistor::fileName(index), refusal.error);
        makeAccount(QStringLiteral("In memory %1").arg(refusal.error));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(toasts().contains(t.account_created())) << toasts().join('|').toStdString();
        EXPECT_TRUE(toasts().contains(t.kept_in_memory_disk_refused(refusal.reason)))
            << toasts().join('|').toStdString();
        EXPECT_FALSE(toasts().contains(t.saved_until_server_reached()));
        EXPECT_TRUE(vaultScreen->findChild<OfflineWarning*>()->isVisibleTo(vaultScreen));
    }
    shot(QStringLiteral("97_org_change_kept_in_memory_disk_refused"));

    // A browser's change is told not kept; the window says why.
    root()->toasts()->clear();
    const Json answer = await(handleBrowserExtensionMessages(
        Json{{"request", "createAccountInVault"}, {"vaultId", index}, {"url", "https://shop.example/cart"}}, [] {}));
    EXPECT_EQ(json::dumpString(answer), QStringLiteral(R"({"success":false})"));
    EXPECT_TRUE(toasts().contains(t.kept_in_memory_disk_refused(t.system_reason_read_only())))
        << toasts().join('|').toStdString();
    EXPECT_EQ(accountsNamed(QStringLiteral("shop.example")).size(), 1);

    // A lock asks first, the focus on keeping the vault open, and Return keeps them.
    click(button(vaultScreen, t.lock_vault()));
    keepVaultOpenWhenAsked();

    // Room again: the next change keeps them all on this device, and a lock asks nothing.
    refused.allow();
    makeAccount(QStringLiteral("Kept on disk"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(toasts().contains(t.saved_until_server_reached()));
    lockWithButton();
    EXPECT_EQ(root()->topDialog(), nullptr);
    org.setUnreachable(false);
    ASSERT_TRUE(unlockOrganisationVault(index, kFormerPassword, std::nullopt));
    const QStringList onServer = accountNamesOnServer(kKeptEmail, kFormerPassword);
    for (const QString& name : {QStringLiteral("In memory %1").arg(ENOSPC), QStringLiteral("In memory %1").arg(EROFS),
                                QStringLiteral("shop.example"), QStringLiteral("Kept on disk")}) {
        EXPECT_EQ(onServer.count(name), 1) << name.toStdString();
    }
}

TEST_P(OrgKeptChangesTest, ADeactivatedDeviceSaysHowManyKeptChangesItDropped)
{
    openVault();
    ASSERT_FALSE(HasFatalFailure());
    const AppLocalizations& t = texts();
    const QString deviceId = organisationDeviceId();
    org.setUnreachable(true);
    makeAccount(QStringLiteral("Kept 1"));
    makeAccount(QStringLiteral("Kept 2"));
    ASSERT_FALSE(HasFatalFailure());
    lockWithButton();
    org.setUnreachable(false);
    org.setDeviceStatus(kKeptEmail, deviceId, FakeOrgServer::DeviceStatus::revokedByAdmin);

    // The unlock finds the device deactivated: the window says how many changes went unsent, until
    // the user has read it, the focus on its button; the deactivation is said too.
    clickVaultTile();
    ASSERT_TRUE(waitFor([&] {
        return root()->topDialog() && showsText(root()->topDialog(), t.kept_changes_dropped_other(QStringLiteral("2")));
    }));
    EXPECT_TRUE(showsText(root()->topDialog(), t.kept_changes_dropped_title()));
    EXPECT_EQ(focused(), button(root()->topDialog(), t.ok()));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(t.unlock_deactivated()); })) << toasts().join('|').toStdString();
    shot(QStringLiteral("98_org_kept_changes_dropped"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_FALSE(proVault(index)->isUnlocked());

    // Authorised again: nothing more is said, and the dropped changes are nowhere.
    org.setDeviceStatus(kKeptEmail, deviceId, FakeOrgServer::DeviceStatus::authorized);
    typePassword(openUnlockDialog(), kFormerPassword);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    settle();
    EXPECT_EQ(root()->topDialog(), nullptr);
    EXPECT_TRUE(accountsNamed(QStringLiteral("Kept 1")).isEmpty());
    EXPECT_FALSE(accountNamesOnServer(kKeptEmail, kFormerPassword).contains(QStringLiteral("Kept 2")));
}

INSTANTIATE_TEST_SUITE_P(Languages, OrgKeptChangesTest, ::testing::Values("en_GB", "fr_FR"));

} // namespace
} // namespace vornalis::test
