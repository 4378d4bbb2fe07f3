// Sharing one credential of a personal vault through the story, against the fake personal server:
// the credential becomes a shared vault of its own, shown where it was.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "shared/perso_shared_vault_fixture.h"

namespace vornalis::test {
namespace {

class PersoSharingStoryTest : public SharedVaultTest {
protected:
    void SetUp() override
    {
        SharedVaultTest::SetUp();
        installVaultElementOperationsFinder(std::make_shared<AppVaultElementOperationsFinder>());
    }
};

TEST_F(PersoSharingStoryTest, ACredentialSharedOnItsOwnStaysWhereItWasUnderTheNameGiven)
{
    User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    await(alice.vault->createFolder(QStringLiteral("Work"), kRootFolderId));
    const QString work = alice.vault->unlockedState()->folders.first().id;
    await(alice.vault->createInternetAccount({.name = QStringLiteral("Bank"),
                                              .login = QStringLiteral("me"),
                                              .password = QStringLiteral("pw"),
                                              .parentID = work}));
    setCurrentVault(1, false);
    const CredentialPtr bank = internetAccountListState().value().first();

    QStringList askedWith;
    int errors = 0;
    int successes = 0;
    const auto yes = []() -> QCoro::Task<bool> { co_return true; };
    await(storyShareCredential(
        bank, yes, yes,
        [&askedWith](QString initial) -> QCoro::Task<std::optional<QString>> {
            askedWith.append(initial);
            co_return QStringLiteral("Alice at work");
        },
        [&errors] { ++errors; }, [&successes] { ++successes; }));
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(askedWith.size(), 1) << "a personal vault asks the name shown to recipients";

    const InternetAccountStateList accounts = internetAccountListState().value();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first()->name, QStringLiteral("Bank"));
    EXPECT_TRUE(accounts.first()->isShared());
    EXPECT_TRUE(accounts.first()->isOneElementSharedVault);
    const FolderTree* shownIn = rootFolderTreeState().value()->getFolder(work);
    ASSERT_NE(shownIn, nullptr);
    ASSERT_EQ(shownIn->credentials.size(), 1);
    EXPECT_EQ(shownIn->credentials.first()->id, accounts.first()->id);
    EXPECT_EQ(int(alice.vault->sharedVaultOrchestrators().size()), 1);
}

// The shared vault is made on the server and in this vault before the vault's own upload: an upload
// that fails then leaves the new shared folder kept here, said saved, and sent once with the next
// synchronisation; a story said failed would have the user make a second one.
TEST_F(PersoSharingStoryTest, ASharedFolderWhoseVaultUploadFailsIsSavedAndSentOnce)
{
    User alice = newUser(deviceA, 1, QStringLiteral("Alice"));
    setCurrentVault(1, false);
    const int eventsBefore = int(server->vaultEvents(syncId(alice)).size());
    server->injectOnce(QStringLiteral("update-perso-vault-events"), 500, "{}");

    std::optional<SaveOutcome> saved;
    int errors = 0;
    await(storyCreatePersoSharedVaultFolder(
        [](QString) -> QCoro::Task<std::optional<std::pair<QString, QString>>> {
            co_return std::pair<QString, QString>(QStringLiteral("Family"), QStringLiteral("Alice"));
        },
        [&saved](const SaveOutcome& outcome) { saved = outcome; }, [&errors] { ++errors; },
        [&errors](std::exception_ptr) { ++errors; }));
    EXPECT_EQ(errors, 0);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->synchronised);
    EXPECT_EQ(int(alice.vault->sharedVaultOrchestrators().size()), 1);

    fullSync(alice);
    EXPECT_EQ(int(server->vaultEvents(syncId(alice)).size()), eventsBefore + 1);
    EXPECT_EQ(int(alice.vault->sharedVaultOrchestrators().size()), 1);
}

} // namespace
} // namespace vornalis::test
