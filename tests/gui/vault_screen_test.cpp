// The open vault's screen: locking waits for a running synchronisation instead of doing nothing, and
// an unlock that ends after its vault list is gone leaves no vault open without a screen; a store
// build suggests rating the application when an existing vault opens, never over a new vault's
// password question.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/loading_overlay.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QDirIterator>
#include <QFile>

#include <chrono>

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
    // What is wrong with the vault's file stays on screen until the user has read it.
    auto* dialog = waitForDialog<InWindowDialog>();
    ASSERT_NE(dialog, nullptr) << "a failed unlock ended in silence";
    EXPECT_TRUE(showsText(dialog, texts().empty_vault_data_exception()));
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_FALSE(vault->isUnlocked());
}

class RatingOnOpenTest : public VaultScreenTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::shared_ptr<VornalisCorePlatform> makePlatform(const QString& dir, const QString& keychainService) override
    {
        return linuxPlatformOn<StoreBuild>(dir, keychainService);
    }
    // A user of many runs who was last asked long ago: this run may ask.
    void seedAnOldUser()
    {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(timeSource().now().time_since_epoch());
        const DateTime longAgo =
            DateTime::fromMicrosecondsSinceEpoch(now.count() - std::int64_t(60) * 24 * 3600 * 1000000, false);
        await(AppRatingPersistor::set(AppRatingPrefs{8, longAgo, longAgo}));
    }
    InWindowDialog* ratingDialog() const
    {
        auto* dialog = qobject_cast<InWindowDialog*>(root()->topDialog());
        return dialog && dialog->dialogName() == QLatin1String("rating_dialog") ? dialog : nullptr;
    }
};

TEST_P(RatingOnOpenTest, AnExistingVaultOpensWithTheRatingQuestionANewOneWithThePasswordQuestion)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    waitForScreen<VaultListScreen>();
    seedAnOldUser();

    // A vault just created: its password question, and no rating over it.
    auto vault = createPersonalVault(QStringLiteral("Test"));
    navigator()->navigateTo(std::make_unique<VaultScreen>(VaultScreenOptions{.promptPasswordSetup = true}));
    auto* question = waitForDialog<InWindowDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(showsText(question, texts().password_locking_title()));
    click(button(question, texts().later()));
    EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    QTest::qWait(20);
    EXPECT_EQ(ratingDialog(), nullptr);
    click(button(navigator()->top(), texts().lock_vault()));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);

    // The same vault unlocked later, in a run that may ask: the personal vault's question, which
    // a click outside leaves open.
    AppRating::resetForTests();
    seedAnOldUser();
    click(button(navigator()->top(), QStringLiteral("Test")));
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    ASSERT_TRUE(waitFor([&] { return ratingDialog() != nullptr; }));
    InWindowDialog* rating = ratingDialog();
    EXPECT_TRUE(showsText(rating, texts().rating_title_perso()));
    EXPECT_NE(button(rating, texts().rating_rate()), nullptr);
    shot(QStringLiteral("e3_rating_perso"));
    rating->onOutsideClick();
    EXPECT_EQ(ratingDialog(), rating);
    click(button(rating, texts().rating_later()));
    EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // "Later" ends the asking for this run.
    const AppRatingPrefs stored = await(AppRatingPersistor::get());
    EXPECT_EQ(stored.nbOpenings, 9);
    EXPECT_TRUE(vault->isUnlocked());
}

INSTANTIATE_TEST_SUITE_P(Languages, RatingOnOpenTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
