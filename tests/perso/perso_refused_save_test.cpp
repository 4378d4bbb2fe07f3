// A change whose write to the vault file the system refuses (a full disk, a folder that cannot be
// written to) fails with that reason, leaves nothing of itself in memory, on the server or in a
// later write, and can be made again once the disk has room: then it exists exactly once. The
// refusal is injected into the file layer (tests run as root: permissions would not stop them).
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/story_frame.h"
#include "perso/perso_engine_fixture.h"
#include "support/refused_writes.h"

#include <cerrno>
#include <functional>

namespace vornalis::test {
namespace {

class RefusedSaveTest : public PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        vault = createVault(1);
        makeCurrent(vault);
        sync(vault);
    }
    // Every write of the vault's file fails with `error`, as the system would refuse it.
    void refuseVaultWrites(int error) { refused.refuse(PersoVaultPersistor::fileName(vault->vaultIndex()), error); }
    void spaceBack() { refused.allow(); }

    std::shared_ptr<const PersoVaultStateUnlocked> state() const { return vault->unlockedState(); }
    // What the file holds, read as the next start would.
    std::shared_ptr<const PersoVaultStateUnlocked> reopened()
    {
        vault->lock();
        await(vault->authWithoutPassword());
        return vault->unlockedState();
    }
    int eventsOnServer() const { return server->callCount(QStringLiteral("update-perso-vault-events")); }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    RefusedWrites refused;
};

// One refused change of each kind: what it needs made first, the change, and the state it leads to.
struct RefusedChange {
    const char* name;
    std::function<void(PersoVaultOrchestrator&)> before;
    std::function<QCoro::Task<ChangeFate>(PersoVaultOrchestrator&)> change;
    // True in the state that shows the change made.
    std::function<bool(const PersoVaultStateUnlocked&)> made;
};

QString onlyCodeId(const PersoVaultOrchestrator& vault) { return vault.unlockedState()->secureCodes.at(0).id; }

std::vector<RefusedChange> refusedChanges()
{
    const auto oneCode = [](PersoVaultOrchestrator& vault) {
        await(vault.createSecureCode(
            {.name = QStringLiteral("Door"), .code = QStringLiteral("1"), .parentID = kRootFolderId}));
    };
    return {
        {"create",
         {},
         [](PersoVaultOrchestrator& vault) {
             return vault.createSecureCode(
                 {.name = QStringLiteral("Door"), .code = QStringLiteral("1"), .parentID = kRootFolderId});
         },
         [](const PersoVaultStateUnlocked& s) { return s.secureCodes.size() == 1; }},
        // A form's field edits, then its save.
        {"edit", oneCode,
         [](PersoVaultOrchestrator& vault) -> QCoro::Task<ChangeFate> {
             const QString id = onlyCodeId(vault);
             co_await vault.editSecureCodeName(id, QStringLiteral("Gate"));
             co_await vault.editSecureCodeCode(id, QStringLiteral("2"));
             co_return co_await vault.synchroniseChanges(true);
         },
         [](const PersoVaultStateUnlocked& s) {
             return s.secureCodes.size() == 1 && s.secureCodes.at(0).name == QStringLiteral("Gate")
                 && s.secureCodes.at(0).code == QStringLiteral("2");
         }},
        {"delete", oneCode, [](PersoVaultOrchestrator& vault) { return vault.deleteSecureCode(onlyCodeId(vault)); },
         [](const PersoVaultStateUnlocked& s) { return s.secureCodes.isEmpty(); }},
        {"move",
         [oneCode](PersoVaultOrchestrator& vault) {
             oneCode(vault);
             await(vault.createFolder(QStringLiteral("Home"), kRootFolderId));
         },
         [](PersoVaultOrchestrator& vault) {
             return vault.moveSecureCode(onlyCodeId(vault), vault.unlockedState()->folders.at(0).id);
         },
         [](const PersoVaultStateUnlocked& s) {
             return s.secureCodes.size() == 1 && s.secureCodes.at(0).parentID == s.folders.at(0).id;
         }},
    };
}

TEST_F(RefusedSaveTest, ARefusedChangeIsUndoneEverywhereAndMadeOnceWhenSpaceIsBack)
{
    std::int64_t index = 1;
    for (const int error : {ENOSPC, EROFS}) {
        for (const RefusedChange& c : refusedChanges()) {
            SCOPED_TRACE(QStringLiteral("%1, errno %2").arg(QString::fromLatin1(c.name)).arg(error).toStdString());
            vault = createVault(++index);
            sync(vault);
            if (c.before) {
                c.before(*vault);
            }
            const std::size_t eventsBefore = vault->allVaultEvents().size();
            const int sentBefore = eventsOnServer();

            refuseVaultWrites(error);
            std::exception_ptr failure;
            try {
                await(c.change(*vault));
            } catch (...) {
                failure = std::current_exception();
            }
            if (error == ENOSPC) {
                EXPECT_TRUE(isA<DiskFullException>(failure));
            } else {
                EXPECT_TRUE(isA<FolderNotWritableException>(failure));
            }
            // Nothing of it shown, queued or sent.
            EXPECT_FALSE(c.made(*state()));
            EXPECT_EQ(vault->allVaultEvents().size(), eventsBefore);
            EXPECT_EQ(eventsOnServer(), sentBefore);

            // Space is back: the next write does not bring the refused change with it.
            spaceBack();
            await(vault->launchDeviceSynchroThenRefreshState());
            EXPECT_FALSE(c.made(*reopened()));

            // One save: the change once, in memory, in the file and on the server.
            await(c.change(*vault));
            EXPECT_TRUE(c.made(*state()));
            EXPECT_TRUE(c.made(*reopened()));
            const std::size_t eventsMade = vault->allVaultEvents().size() - eventsBefore;
            EXPECT_EQ(eventsMade, c.name == std::string("edit") ? 2u : 1u);
            sync(vault);
            EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
            EXPECT_EQ(vault->allVaultEvents().size(), eventsBefore + eventsMade);
        }
    }
}

TEST_F(RefusedSaveTest, TheStoryOfARefusedCreationFailsWithTheReasonAndTheIndicatorSaysSo)
{
    refuseVaultWrites(ENOSPC);
    std::exception_ptr seen;
    int failures = 0;
    int successes = 0;
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Mail"),
         .login = QStringLiteral("me"),
         .password = QStringLiteral("pw"),
         .urls = {QStringLiteral("https://mail.example")},
         .parentID = kRootFolderId},
        [&] {
            ++failures;
            seen = storyFailureBeingHandled();
        },
        [&] { ++successes; }));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(isA<DiskFullException>(seen));
    EXPECT_FALSE(storyFailureBeingHandled()) << "only while the callback runs";
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_TRUE(state()->internetAccounts.isEmpty());
}

// A change made while another one's write is refused is undone with it: it must not report success.
TEST_F(RefusedSaveTest, AChangeUndoneByAnotherRefusedWriteFailsToo)
{
    refuseVaultWrites(ENOSPC);
    auto first =
        vault->createSecureCode({.name = QStringLiteral("A"), .code = QStringLiteral("1"), .parentID = kRootFolderId});
    auto second =
        vault->createSecureCode({.name = QStringLiteral("B"), .code = QStringLiteral("2"), .parentID = kRootFolderId});
    EXPECT_THROW(await(std::move(first)), DiskFullException);
    spaceBack();
    EXPECT_THROW(await(std::move(second)), DiskFullException);
    EXPECT_TRUE(state()->secureCodes.isEmpty());
    EXPECT_TRUE(reopened()->secureCodes.isEmpty());
}

} // namespace
} // namespace vornalis::test
