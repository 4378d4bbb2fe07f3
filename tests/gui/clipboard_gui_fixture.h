#pragma once
// The whole application with the real secure clipboard on the Qt clipboard, in the language of
// the test's parameter ("en_GB", "fr_FR"). Each test ends once the synchronisations it started
// are over, so that none outlives its server and reports into the next test.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/clipboard/secure_clipboard.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "gui/startup/qt_sensitive_clipboard.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vornalis::test {

class ClipboardGuiTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        QtSensitiveClipboard::installForApplication();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        for (int settled = 0; settled < 3; ++settled) {
            waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
            QTest::qWait(100);
        }
        SensitiveClipboard::install(nullptr);
        SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(true);
        GuiTest::TearDown();
    }

    void startInParamLanguage() { startApp(QLocale(QString::fromLatin1(GetParam()))); }

    // A new vault "Test" made by its story (no master password), current and unlocked.
    std::shared_ptr<PersoVaultOrchestrator> createVaultThroughStory()
    {
        CreatePersoVaultCallbacks callbacks;
        callbacks.onNameTaken = [](const QString&) {};
        callbacks.onVaultCreated = [](const QString&) {};
        callbacks.onSuccess = [] {};
        callbacks.onVornalisError = [](std::exception_ptr) {};
        callbacks.onOtherError = [] {};
        await(storyCreatePersoVault(QStringLiteral("Test"), callbacks));
        return personalVault(currentVault().value()->index);
    }

    // The application in the test's language on the screen of a new vault "Test" (answered in
    // `made` when given), once its first synchronisation is over.
    VaultScreen* openNewVaultScreen(std::shared_ptr<PersoVaultOrchestrator>* made = nullptr)
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        auto vault = createVaultThroughStory();
        if (made) {
            *made = vault;
        }
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        auto* screen = waitForScreen<VaultScreen>();
        waitFor([] { return synchronizationState().value() != SyncState::syncing; });
        return screen;
    }

    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
};

} // namespace vornalis::test
