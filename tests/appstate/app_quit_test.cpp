// "Quit": the changes queued in open vaults reach their files and the vaults are locked before the
// program ends, and the wait for the files is bounded.
#include "engine_fixture.h"

#include "business_logic/services/helpers/pending_writes.h"
#include "business_logic/stories/startup/app_quit.h"
#include "support/manual_time_source.h"

#include <chrono>

namespace vornalis::test {
namespace {

using namespace std::chrono_literals;

class AppQuitTest : public AppStateWithVaultsTest {};

TEST_F(AppQuitTest, AQueuedChangeIsOnDiskAndTheVaultLockedWhenQuitEnds)
{
    auto vault = openVault(1);
    // Out of reach, the server keeps the change in the queue.
    serverDown();
    std::exception_ptr storyFailure;
    auto creating = detail::captureVoid(vault->createInternetAccount({.name = QStringLiteral("Shop"),
                                                                      .login = QStringLiteral("ann"),
                                                                      .password = QStringLiteral("pw"),
                                                                      .parentID = QStringLiteral("0_0")}),
                                        storyFailure);
    ASSERT_EQ(vault->unlockedState()->internetAccounts.size(), 1);

    EXPECT_TRUE(await(AppQuit::prepareToQuit()));
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_EQ(PendingWrites::count(), 0);
    // What the file holds now is what a next run finds.
    auto reopened = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("V")});
    await(reopened->authWithoutPassword());
    ASSERT_TRUE(reopened->unlockedState());
    ASSERT_EQ(reopened->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(reopened->unlockedState()->internetAccounts.first().name, QStringLiteral("Shop"));
    await(std::move(creating));
}

TEST_F(AppQuitTest, QuitWaitsForTheFilesAtMostItsLimit)
{
    auto clock = ManualTimeSource::install();
    struct Case {
        const char* name;
        std::chrono::milliseconds writeEndsAfter;
        bool inTime;
    };
    for (const Case& c : {Case{"a write that ends in time", 1200ms, true}, Case{"a write that hangs", 60s, false}}) {
        SCOPED_TRACE(c.name);
        auto writing = std::make_shared<std::optional<PendingWrites::Token>>(PendingWrites::start());
        const auto ending = clock->callAfter(c.writeEndsAfter, [writing] { writing->reset(); });
        std::optional<bool> outcome;
        std::exception_ptr failure;
        auto quitting = detail::captureInto(AppQuit::prepareToQuit(5s), outcome, failure);
        clock->advance(1s);
        waitMilliseconds(1);
        EXPECT_FALSE(outcome.has_value());
        clock->advance(4s);
        await(std::move(quitting));
        EXPECT_EQ(outcome, std::optional<bool>(c.inTime));
        writing->reset();
    }
    EXPECT_EQ(PendingWrites::count(), 0);
}

} // namespace
} // namespace vornalis::test
