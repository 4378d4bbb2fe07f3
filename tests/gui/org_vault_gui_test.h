#pragma once
// The GUI tests of an organisation vault shown on its screen: the fake organisation server, the
// vault's index and screen, and what those tests do there (wait for the window to settle, make an
// account with its form, read what the server holds).
#include "form_typing.h"
#include "gui_fixture.h"
#include "org_vault_gui_support.h"

#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "gui/credentials/credentials.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_org_server.h"

#include <QPushButton>

#include <nlohmann/json.hpp>

namespace vornalis::test {

class OrgVaultGuiTest : public GuiTest {
protected:
    void TearDown() override
    {
        waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
        GuiTest::TearDown();
    }

    void showVaultScreen()
    {
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
        settle();
    }

    // The overlay gone and no synchronisation running.
    void settle()
    {
        QTest::qWait(20);
        waitFor([&] { return !root()->isLoaderShown() && synchronizationState().value() != SyncState::syncing; },
                10000);
        QTest::qWait(20);
    }

    // Makes an account with the form, as a user would.
    void makeAccount(const QString& name)
    {
        root()->toasts()->clear();
        openInternetAccountCreation();
        auto* screen = waitForScreen<InternetAccountCreationScreen>();
        ASSERT_NE(screen, nullptr);
        retype(screen->form()->nameField(), name);
        retype(screen->form()->passwordField(), QStringLiteral("Kept-Secret-1"));
        click(screen->form()->saveButton());
        ASSERT_TRUE(waitFor([&] { return navigator()->top() == vaultScreen; }));
        settle();
    }

    // The question asked before a lock loses changes only memory keeps: the focus on keeping the
    // vault open, and Return keeps it open.
    void keepVaultOpenWhenAsked()
    {
        ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
        EXPECT_EQ(focused(),
                  button(root()->topDialog(), appLocale().toUpper(texts().unsent_changes_keep_vault_open())));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        settle();
        EXPECT_TRUE(proVault(index)->isUnlocked());
    }

    // The names of the accounts the server holds for `email`, read with the master password.
    QStringList accountNamesOnServer(const QString& email, const QString& masterPassword)
    {
        const DecryptionResult clear =
            await(VornalisCryptographyV2::decryptWithPassword(org.vaultData(email), masterPassword));
        const RawProVaultContent content = RawProVaultContent::fromJson(json::parse(clear.value.value_or(QString())));
        QStringList names;
        for (const InternetAccountDTO& account : content.internetAccountList) {
            names.append(account.name);
        }
        return names;
    }

    FakeOrgServer org;
    std::int64_t index = 0;
    VaultScreen* vaultScreen = nullptr;
};

} // namespace vornalis::test
