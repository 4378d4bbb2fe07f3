// A paired browser's lock and unlock requests act on the window: through a real WebSocket client
// on the loopback, an unlock request brings the window back to the vault list, locks every vault
// and opens the password dialog of the requested vault; the browser is answered once the dialog
// is cancelled or the vault is open. A lock request locks the vault and leaves the vault screen.
#include "gui_fixture.h"

#include "browser/test_extension.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/stories/master_password/master_password_stories.h"
#include "gui/shell/password_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>

namespace vornalis::test {
namespace {

class BrowserWindowTest : public GuiTest {
protected:
    // A new locked vault of that name, with that master password when one is given; the window on
    // the vault list.
    std::shared_ptr<PersoVaultOrchestrator> lockedVault(const QString& name, std::optional<QString> password)
    {
        auto vault = createPersonalVault(name);
        if (password) {
            DefineMasterPasswordCallbacks defining;
            defining.askNewPassword = [password](bool) -> QCoro::Task<std::optional<QString>> { co_return password; };
            bool saved = false;
            defining.onSuccess = [&saved] { saved = true; };
            defining.onProposeBiometry = [] {};
            defining.onError = [](std::exception_ptr) {};
            await(storyDefineMasterPassword(defining));
            EXPECT_TRUE(saved);
        }
        vault->lock();
        return vault;
    }
    // An extension paired with the application's own server.
    std::unique_ptr<TestExtension> pairedExtension()
    {
        auto& server = ServiceLocator::instance().requireSocketServer();
        EXPECT_TRUE(waitFor([&] { return server.value().usedPort.has_value(); }));
        auto extension = std::make_unique<TestExtension>(QStringLiteral("window-test"), *server.value().usedPort);
        EXPECT_TRUE(extension->connected);
        const SetupCode setup =
            server.generateSetupCode(QStringLiteral("Browser"), extension->authorizationId, extension->keyBase64(), 1);
        EXPECT_EQ(json::dumpString(extension->verifyCode(setup.code)), R"({"isVerified":true})");
        return extension;
    }
    static Json vaultRequest(const char* kind, std::int64_t vaultId)
    {
        Json request = Json::object();
        request["request"] = kind;
        request["vaultId"] = vaultId;
        return request;
    }
    VaultScreen* openFromList(const QString& name)
    {
        click(button(navigator()->top(), name));
        return waitForScreen<VaultScreen>();
    }
};

TEST_F(BrowserWindowTest, AnUnlockRequestLocksEverythingAndOpensTheDialogOfThatVault)
{
    startApp();
    waitForScreen<VaultListScreen>();
    const QString password = QStringLiteral("Correct-Horse-Battery-9");
    auto other = lockedVault(QStringLiteral("Other"), std::nullopt);
    auto wanted = lockedVault(QStringLiteral("Wanted"), password);
    auto extension = pairedExtension();
    ASSERT_NE(openFromList(QStringLiteral("Other")), nullptr);
    ASSERT_TRUE(other->isUnlocked());

    // The open vault locks and the window returns to the list with the dialog of the vault asked for.
    extension->post(vaultRequest("unlockVault", wanted->vaultIndex()));
    auto* dialog = waitForDialog<PasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_NE(qobject_cast<VaultListScreen*>(navigator()->top()), nullptr);
    EXPECT_FALSE(other->isUnlocked());
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Wanted")));
    shot(QStringLiteral("46_browser_unlock_request"));

    // Cancelling answers the browser; nothing is open.
    click(button(dialog, texts().dialog_cancel()));
    EXPECT_EQ(json::dumpString(extension->decryptedAnswer()), "{}");
    EXPECT_FALSE(wanted->isUnlocked());
    EXPECT_EQ(navigator()->depth(), 1);

    // Asked again and answered with the password: the vault screen opens, then the browser is answered.
    extension->post(vaultRequest("unlockVault", wanted->vaultIndex()));
    ASSERT_NE(waitForDialog<PasswordDialog>(), nullptr);
    typeText(password);
    key(Qt::Key_Return);
    EXPECT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_EQ(json::dumpString(extension->decryptedAnswer()), "{}");
    EXPECT_TRUE(wanted->isUnlocked());
    EXPECT_EQ(currentVault().value()->index, wanted->vaultIndex());
}

TEST_F(BrowserWindowTest, ALockRequestLocksTheOpenVaultAndReturnsToTheList)
{
    startApp();
    waitForScreen<VaultListScreen>();
    auto vault = lockedVault(QStringLiteral("Test"), std::nullopt);
    auto extension = pairedExtension();
    ASSERT_NE(openFromList(QStringLiteral("Test")), nullptr);

    EXPECT_EQ(json::dumpString(extension->request(vaultRequest("lockVault", vault->vaultIndex()))), "{}");
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(BrowserWindowTest, RequestsForAVaultNotInTheListAreRefusedAndLeaveTheWindowAlone)
{
    startApp();
    waitForScreen<VaultListScreen>();
    auto vault = lockedVault(QStringLiteral("Test"), std::nullopt);
    auto extension = pairedExtension();
    ASSERT_NE(openFromList(QStringLiteral("Test")), nullptr);

    for (const char* kind : {"unlockVault", "lockVault"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(json::dumpString(extension->request(vaultRequest(kind, 99))), R"({"error":"contract_error"})");
        EXPECT_TRUE(vault->isUnlocked());
        EXPECT_NE(qobject_cast<VaultScreen*>(navigator()->top()), nullptr);
        EXPECT_EQ(root()->topDialog(), nullptr);
    }
}

} // namespace
} // namespace vornalis::test
