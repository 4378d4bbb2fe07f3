// The open vault's screen: locking waits for a running synchronisation instead of doing nothing, and
// an unlock that ends after its vault list is gone leaves no vault open without a screen.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "gui/pages/vault_list_screen.h"
#include "gui/pages/vault_screen.h"
#include "gui/services/loading_overlay.h"

#include <QDirIterator>
#include <QFile>

namespace vornalis::test {
namespace {

class VaultScreenTest : public GuiTest {
protected:
    // A new vault "Test" without a master password of its own, created through the story, then
    // locked; the application back on the vault list.
    std::shared_ptr<PersoVaultOrchestrator> lockedVault()
    {
        startApp();
        waitForScreen<VaultListScreen>();
        auto vault = createPersonalVault(QStringLiteral("Test"));
        vault->lock();
        return vault;
    }
};

TEST_F(VaultScreenTest, LockingDuringASynchronisationWaitsForItsEndAndSaysSo)
{
    auto vault = lockedVault();
    click(button(navigator()->top(), QStringLiteral("Test")));
    auto* screen = waitForScreen<VaultScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
    ASSERT_TRUE(vault->isUnlocked());

    syncLoaderStart(); // a synchronisation runs
    click(button(screen, texts().lock_vault()));
    EXPECT_TRUE(screen->isLockPending());
    EXPECT_TRUE(root()->isLoaderShown());
    EXPECT_EQ(root()->loadingOverlay()->message(), texts().locking_vault());
    EXPECT_TRUE(vault->isUnlocked());
    shot(QStringLiteral("13_locking_after_sync"));

    syncLoaderSuccess(); // it ends: the vault locks and the list comes back
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(root()->isLoaderShown());
}

TEST_F(VaultScreenTest, AnUnlockEndingAfterTheListIsGoneLocksTheVaultAgain)
{
    auto vault = lockedVault();
    const VaultPublicDescription description = vaultListOrchestrator().value().first();
    auto* orphan = new VaultListScreen; // a list no navigator shows any more
    auto opening = orphan->onSelectVault(description, false);
    await(std::move(opening));
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_EQ(navigator()->depth(), 1);
    delete orphan;
}

TEST_F(VaultScreenTest, AFailedPersonalUnlockIsShown)
{
    auto vault = lockedVault();
    // The vault's file disappears: the unlock fails in the engine.
    const QString file = PersoVaultPersistor::fileName(vault->description().index);
    QDirIterator files(dataDir.path(), QDir::Files, QDirIterator::Subdirectories);
    bool removed = false;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(file)) {
            removed = QFile::remove(path);
        }
    }
    ASSERT_TRUE(removed) << file.toStdString();
    click(button(navigator()->top(), QStringLiteral("Test")));
    EXPECT_TRUE(waitFor([&] { return !toasts().isEmpty(); })) << "a failed unlock ended in silence";
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_FALSE(vault->isUnlocked());
}

} // namespace
} // namespace vornalis::test
