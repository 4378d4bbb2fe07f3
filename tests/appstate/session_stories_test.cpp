// Closing the open vault and synchronising it now.
#include "engine_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/stories/session/session_stories.h"

namespace vornalis::test {
namespace {

// Runs logout and forced synchronisation on one personal vault against a server that can be taken
// down and brought back. Both stories take no vault argument: they act on the current vault, and
// both first look at the shared synchronisation state, doing nothing but logging their name while
// it says syncing. Outcomes come back through the callback, the synchronisation state and the
// reporter, so the tests compare all three.
class SessionStoriesTest : public AppStateWithVaultsTest {};

TEST_F(SessionStoriesTest, BothStoriesDoNothingWhileASynchronisationRuns)
{
    auto vault = openVault(1);
    setCurrentVault(1, false);
    // Only the state is set here; no synchronisation is really under way, so any server call
    // counted below would come from the stories.
    syncLoaderStart();
    server.clearCalls();
    reporter->logs.clear();
    bool left = false;
    bool failed = false;

    await(storyLogout([&] { left = true; }));
    await(storyForceSync([&](std::exception_ptr) { failed = true; }));

    EXPECT_FALSE(left);
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_FALSE(failed);
    EXPECT_TRUE(server.calls().isEmpty());
    EXPECT_EQ(synchronizationState().value(), SyncState::syncing);
    EXPECT_EQ(reporter->logs, (QStringList{QStringLiteral("storyLogout"), QStringLiteral("storyForceSync")}));
}

TEST_F(SessionStoriesTest, LogoutLeavesTheScreenFirstThenLocksAndKeepsTheCurrentVault)
{
    bool called = false;
    await(storyLogout([&] { called = true; })); // no current vault: nothing
    EXPECT_FALSE(called);

    auto vault = openVault(1);
    setCurrentVault(1, false);
    bool unlockedWhenCalled = false;
    await(storyLogout([&] {
        called = true;
        unlockedWhenCalled = vault->isUnlocked();
    }));
    EXPECT_TRUE(called);
    EXPECT_TRUE(unlockedWhenCalled);
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_EQ(currentVault().value(), (CurrentVault{1, false}));
    EXPECT_FALSE(loadingState().value().shown);
}

TEST_F(SessionStoriesTest, ForceSyncMarksSuccessOrFailureAndHandsOverTheFailure)
{
    auto vault = openVault(1);
    setCurrentVault(1, false);
    std::vector<std::exception_ptr> errors;
    auto onError = [&](std::exception_ptr e) { errors.push_back(e); };

    server.clearCalls();
    await(storyForceSync(onError));
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    EXPECT_TRUE(errors.empty());
    // Either request is enough proof that the server was contacted, hence the sum.
    EXPECT_GT(server.callCount(QStringLiteral("get-perso-vault-events"))
                  + server.callCount(QStringLiteral("update-device-sync-status")),
              0);

    serverDown();
    await(storyForceSync(onError));
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    ASSERT_EQ(errors.size(), 1u);
    // Rethrowing a null exception_ptr is undefined behaviour, so the test stops here if it is
    // null.
    ASSERT_TRUE(errors[0]);
    EXPECT_THROW(std::rethrow_exception(errors[0]), VornalisException);
    EXPECT_TRUE(reporter->reported(QStringLiteral("storyForceSync")));

    // A vault that is locked cannot synchronise: the failure is of the family too.
    vault->lock();
    // The server answers again, which leaves the locked vault as the cause of the next failure.
    serverUp(QStringLiteral("7.1.0"));
    // The state is already failure from the run before; emptying the list makes the single error
    // below belong to this run.
    errors.clear();
    await(storyForceSync(onError));
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    ASSERT_EQ(errors.size(), 1u);
}

} // namespace
} // namespace vornalis::test
