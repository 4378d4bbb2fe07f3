// The shared-folder and organisation recipients stories on an organisation vault opened against
// the fake organisation server: what reaches the server, the overlay, the indicator and the
// callbacks, and what a refusal before the overlay leaves.
#include "pro/pro_engine_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/stories/shared_vault/pro_shared_vault_recipient_stories.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"

namespace vornalis::test {

namespace {

// Tallies of the callbacks a story ran. Being a plain value, it can be copied as a snapshot before
// a story or reset with {} between two runs in one test.
struct StoryOutcome {
    int successes = 0;
    int errors = 0;
    QStringList userErrors;
    QStringList addressErrors;
    QStringList addressSuccesses;
    int allDone = 0;
};

class SharedVaultStoriesTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        installProSharedVaultServices(std::make_shared<ProSharedVaultServicesImpl>());
        connectivity().setValue(true);
        index = enrol(test::kEmail);
        // A fatal failure here ends SetUp and GoogleTest skips the test body, so no test runs with
        // opened still null.
        ASSERT_TRUE(unlock(index, {}, test::kPassword).opened);
        opened = vault(index);
        appState->setCurrentVault(index, true);
    }
    // The callbacks capture the fixture and write to outcome, which is sound because each test
    // awaits the story before the fixture goes away.
    StoryCallback success()
    {
        return [this] { ++outcome.successes; };
    }
    StoryCallback error()
    {
        return [this] { ++outcome.errors; };
    }
    // An exception_ptr can only be inspected by rethrowing it. The class name is kept for the
    // VornalisException family; an exception of another type leaves the callback uncaught.
    StoryUserError userError()
    {
        return [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const VornalisException& family) {
                outcome.userErrors.append(family.className());
            }
        };
    }
    // Finds the first account inside shared vault sv whose having or lacking a one-time password
    // matches withTotp. The result is a copy, detached from the unlocked state, or nullptr when
    // nothing matches.
    std::shared_ptr<const CredentialElementState> accountIn(std::int64_t sv, bool withTotp)
    {
        for (const InternetAccountState& account : opened->unlockedState()->internetAccounts) {
            // The parent id is text, so sv is turned into decimal text for the comparison;
            // isShared is tested first so that personal accounts drop out before their parent is
            // read.
            if (ElementIDX::isShared(account.id) && ElementIDX::parentSharedVaultID(account.id) == QString::number(sv)
                && account.totp.has_value() == withTotp) {
                return std::make_shared<InternetAccountState>(account);
            }
        }
        return nullptr;
    }

    std::int64_t index = 0;
    std::shared_ptr<ProVaultOrchestrator> opened;
    StoryOutcome outcome;
};

} // namespace

TEST_F(SharedVaultStoriesTest, CreateDeleteAndLeaveSharedFoldersOfAnOrganisationVault)
{
    await(storyCreateProSharedVaultFolder(QStringLiteral("Team"), success(), error(), userError()));
    ASSERT_EQ(outcome.successes, 1);
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(opened->sharedVaultOrchestrators().size(), 1u);
    const std::int64_t sv = opened->sharedVaultOrchestrators()[0].first;
    const QString root = stateID(sv, kRootFolderId);
    EXPECT_EQ(appState->syncState(), SyncState::success);
    EXPECT_FALSE(appState->loaderShown());
    EXPECT_TRUE(useAmIOwner(root));
    // An id with no shared vault part counts as owned too.
    EXPECT_TRUE(useAmIOwner(QStringLiteral("4")));

    // A folder holding a one-time-password account anywhere gets the notice and nothing else.
    TotpUrlDescriptor totp;
    totp.secret = QStringLiteral("JBFHX9CSUMMI2IFV");
    // The account goes one level below the shared folder, so the notice proves that the story
    // looks into subfolders and not just at direct children.
    await(opened->createFolder(QStringLiteral("Deep"), root));
    QString deep;
    // The new folder's id is looked up by name in the unlocked state; deep stays empty if the name
    // is not there.
    for (const FolderState& folder : opened->unlockedState()->folders) {
        deep = folder.name == QStringLiteral("Deep") ? folder.id : deep;
    }
    await(opened->createInternetAccount({.name = QStringLiteral("2FA"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("pw"),
                                         .totp = totp,
                                         .parentID = deep}));
    int notices = 0;
    int asked = 0;
    // Agrees each time and counts the question, so asked staying 0 shows that the notice stopped
    // the story before confirmation.
    const auto confirm = [&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    // Call counts start from zero here and are not cleared again in this test: the blocked attempt
    // must leave 0 delete calls and the confirmed one brings the count to 1.
    server.clearCalls();
    await(storyDeleteSharedFolder(
        root, [&notices] { ++notices; }, confirm, success(), error(), userError()));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(server.callCount(QStringLiteral("delete-shared-vault")), 0);
    EXPECT_TRUE(opened->sharedVault(sv));

    // Without it: confirmed, deleted on the server and here.
    await(opened->deleteInternetAccount(accountIn(sv, true)->id));
    await(storyDeleteSharedFolder(
        root, [&notices] { ++notices; }, confirm, success(), error(), userError()));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server.callCount(QStringLiteral("delete-shared-vault")), 1);
    EXPECT_FALSE(opened->sharedVault(sv));

    // Leaving sends the number read from "sv<number>"; an id that names no organisation shared
    // vault fails the story into the plain error callback.
    await(storyCreateProSharedVaultFolder(QStringLiteral("Other"), success(), error(), userError()));
    // The first folder's vault is gone by now, so the last entry belongs to the folder just
    // created.
    const std::int64_t other = opened->sharedVaultOrchestrators().back().first;
    const int errorsBefore = outcome.errors;
    // The id has the shape of a shared one, but "x" where the number belongs cannot be read as a
    // vault number.
    await(storyLeaveSharedVault(QStringLiteral("svx/0_0"), success(), error()));
    EXPECT_EQ(outcome.errors, errorsBefore + 1);
    EXPECT_EQ(appState->syncState(), SyncState::failure);
    // Runs straight after the failed attempt, so it also shows that a failure does not block the
    // next story.
    await(storyLeaveSharedVault(stateID(other, kRootFolderId), success(), error()));
    EXPECT_FALSE(opened->sharedVault(other));
    const QByteArray leave = server.bodiesOf(QStringLiteral("remove-recipient-from-shared-vault")).last();
    EXPECT_EQ(json::parse(leave).at("sharedVaultId"), other);
}

TEST_F(SharedVaultStoriesTest, MovingASharedFolderAsksPastTheOldDeviceWarningAndRefusesASharedDestination)
{
    await(storyCreateProSharedVaultFolder(QStringLiteral("Team"), success(), error(), userError()));
    const std::int64_t sv = opened->sharedVaultOrchestrators()[0].first;
    // Created in the personal root, which makes it a destination outside any shared vault.
    await(opened->createFolder(QStringLiteral("Target"), kRootFolderId));
    QString target;
    for (const FolderState& folder : opened->unlockedState()->folders) {
        target = folder.name == QStringLiteral("Target") ? folder.id : target;
    }

    // The picker refused: nothing shown, nothing sent, no callback.
    int pickerCalls = 0;
    QString answer;
    // Reads answer by reference, so changing that variable steers the next story: empty means the
    // picker was refused, other text is the chosen folder id. The lambda is a coroutine whose
    // captures live in the closure, so it must outlive the awaited story.
    const auto picker = [&]() -> QCoro::Task<std::optional<QString>> {
        ++pickerCalls;
        co_return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
    };
    // Agrees whatever flag it receives, so each story gets as far as the picker.
    const auto warning = [](bool) -> QCoro::Task<bool> { co_return true; };
    // Folder creation has already counted a success, so the refusal is checked against this
    // snapshot and not against zero.
    const StoryOutcome before = outcome;
    await(storyMoveSharedVault(stateID(sv, kRootFolderId), warning, picker, success(), error()));
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_EQ(outcome.successes, before.successes);
    EXPECT_EQ(outcome.errors, before.errors);

    answer = target;
    await(storyMoveSharedVault(stateID(sv, kRootFolderId), warning, picker, success(), error()));
    const auto& folders = opened->unlockedState()->folders;
    // The move keeps the folder's id and changes only its parent, so the same id finds it
    // afterwards.
    const auto shown = std::find_if(folders.begin(), folders.end(),
                                    [&](const FolderState& f) { return f.id == stateID(sv, kRootFolderId); });
    ASSERT_NE(shown, folders.end());
    EXPECT_EQ(shown->parentID, target);

    // A destination inside a shared vault: the operation refuses it, the plain error callback runs.
    answer = stateID(sv, kRootFolderId);
    const int errors = outcome.errors;
    await(storyMoveSharedVault(stateID(sv, kRootFolderId), warning, picker, success(), error()));
    EXPECT_EQ(outcome.errors, errors + 1);
    // The plain error callback carries no exception, so the reason for the refusal is read from
    // what reached the reporter.
    EXPECT_TRUE(test::reportedClasses(*reporter).contains(QStringLiteral("MoveSharedVaultInsideSharedVaultException")));
}

TEST_F(SharedVaultStoriesTest, AddingRecipientsGoesOnPastAFailedAddressAndDoesNotClaimSuccess)
{
    for (const QString& email : {QStringLiteral("bob@org.example"), QStringLiteral("carol@org.example")}) {
        server.addAccount(email);
        server.setSharingPublicKey(email, VornalisCryptographyV2::generateEncryptionKeyPair().publicKey);
    }
    // Created through the method and not the story, so no story callback has touched outcome
    // before the recipients are added.
    const std::int64_t sv = await(ProSharedVaultMethods::createSharedFolder(opened, QStringLiteral("Team")));

    const auto run = [&](QStringList emails) {
        await(storyProSharedVaultAddRecipients(
            emails, error(), [this](QString email, std::exception_ptr) { outcome.addressErrors.append(email); },
            [this](QString email) { outcome.addressSuccesses.append(email); }, [this] { ++outcome.allDone; }, sv));
    };
    // The unknown address sits in the middle: bob alone would not show that the loop continues,
    // while carol succeeding after the failure does.
    run({QStringLiteral("bob@org.example"), QStringLiteral("nobody@org.example"), QStringLiteral("carol@org.example")});
    EXPECT_EQ(outcome.addressSuccesses, (QStringList{"bob@org.example", "carol@org.example"}));
    EXPECT_EQ(outcome.addressErrors, QStringList{"nobody@org.example"});
    // One failed address withholds the final callback, yet the general error callback stays silent
    // too; the failure shows in the per-address callback and the sync state.
    EXPECT_EQ(outcome.allDone, 0);
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_EQ(appState->syncState(), SyncState::failure);
    EXPECT_FALSE(appState->loaderShown());
    // Three recipients: the owner who created the folder, bob and carol.
    EXPECT_EQ(await(opened->getRecipientsForSharedVaults(sv)).size(), 3);

    // Clears the first run's tallies, so the counts below belong to the second run alone.
    outcome = {};
    server.addAccount(QStringLiteral("dave@org.example"));
    server.setSharingPublicKey(QStringLiteral("dave@org.example"),
                               VornalisCryptographyV2::generateEncryptionKeyPair().publicKey);
    run({QStringLiteral("dave@org.example")});
    // With no failed address the final callback runs once, and the sync state left at failure by
    // the first run turns to success.
    EXPECT_EQ(outcome.allDone, 1);
    EXPECT_EQ(appState->syncState(), SyncState::success);
}

} // namespace vornalis::test
