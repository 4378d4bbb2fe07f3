// The folder stories' checks, the folder picker's refused folders, and the multiple-selection
// stories with their per-element failures.
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/credentials/multiple_selection_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "story_fixture.h"

using namespace vornalis;
using namespace vornalis::test;

namespace {

// The name is set to the identifier, which is why a shared folder 1_1 shows up as
// "makeFolderShared(1_1,1_1,...)" in the recorded calls.
FolderForDisplay folderNamed(const QString& id, const QString& parent, bool sharedVault = false)
{
    FolderForDisplay folder;
    folder.id = id;
    folder.name = id;
    folder.parentID = parent;
    folder.isSharedVault = sharedVault;
    return folder;
}

SharedAwareFolderPicker pickerAnswering(std::optional<FolderForDisplay> folder,
                                        std::optional<bool>* askedShared = nullptr)
{
    // The lambda holds a copy of the folder but only a pointer to the caller's optional, which has
    // to outlive the picker.
    return [folder, askedShared](bool canPickShared) -> QCoro::Task<std::optional<FolderForDisplay>> {
        // The optional stays empty until the picker runs, so comparing it with true or false also
        // proves that the story asked.
        if (askedShared) {
            *askedShared = canPickShared;
        }
        co_return folder;
    };
}

TEST_F(StoryTest, DeletingAFolderWithAOneTimeKeyDeepInsideOnlyTellsTheUser)
{
    // The account with the one-time key sits three levels below the folder to delete: 1_1 holds
    // 1_2, which holds 1_3, which holds 1_4. A check of direct children alone would miss it.
    // Folder 1_5 is the counterpart without any key.
    openVault(1,
              {folderEvent("1_1", "Top"), folderEvent("1_2", "Mid", "1_1"), folderEvent("1_3", "Low", "1_2"),
               InternetAccountCreationEvent{.elId = "1_4",
                                            .name = "Bank",
                                            .urls = {},
                                            .login = "me",
                                            .pwd = "pw",
                                            .totp = TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"),
                                            .parentID = "1_3",
                                            .date = DateTime::fromParts(2024, 1, 1, 0, 0)},
               folderEvent("1_5", "Plain")});
    setCurrentVault(1, false);
    StoryOutcome outcome;
    test::await(storyDeleteFolder("1_1", outcome.notice("totp"), answer(true), outcome.onError(), outcome.onSuccess()));
    EXPECT_EQ(outcome.notices, QStringList{"totp"});
    test::await(storyDeleteFolder("1_5", outcome.notice("totp"), answer(true), outcome.onError(), outcome.onSuccess()));
    // The single entry covers both runs: 1_5 was deleted under the overlay, and 1_1 was not
    // deleted there although its question would have been answered with yes.
    EXPECT_EQ(ops->callsUnderOverlay, QStringList{"deleteFolder(1_5)"});
    test::await(storyDeleteFolder("1_9", outcome.notice("totp"), answer(true), outcome.onError(), outcome.onSuccess()));
    // The outcome is shared by the three runs, so a count of one also means that the first two
    // reported no error.
    EXPECT_EQ(outcome.errors, 1) << "a folder the tree does not know fails";
    EXPECT_EQ(indicator(), SyncState::failure);
}

TEST_F(StoryTest, MovingAFolderChecksTargetAndOwnershipBeforeAnyOverlay)
{
    openVault(1, {folderEvent("1_1", "Top"), folderEvent("1_2", "Child", "1_1")});
    setCurrentVault(1, false);
    // Listing the vault identifier is enough to make amIOwner refuse the target 9_9.
    ops->notOwned = {QStringLiteral("9_9")};
    struct Case {
        const char* label;
        std::optional<FolderForDisplay> target;
        QStringList notices;
        QStringList calls;
    };
    // The folder being moved is 1_2 inside 1_1. The first three cases end silently without a call,
    // the fourth ends with a notice, and only the move to 0_0 reaches the operations.
    const std::vector<Case> cases{
        {"nothing picked", std::nullopt, {}, {}},
        {"into its own parent", folderNamed("1_1", "0_0"), {}, {}},
        {"into itself", folderNamed("1_2", "1_1"), {}, {}},
        {"into a shared folder of another owner", folderNamed("9_9", "0_0", true), {"noWriteAccess"}, {}},
        {"to the top", folderNamed("0_0", "0_0"), {}, {"moveFolder(1_2,0_0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The log belongs to the fixture and is cleared for each case, while the outcome and
        // askedShared are new in every round.
        ops->calls.clear();
        StoryOutcome outcome;
        std::optional<bool> askedShared;
        test::await(storyMoveFolder(folderNamed("1_2", "1_1"), pickerAnswering(c.target, &askedShared),
                                    outcome.notice("noWriteAccess"), outcome.notice("movedOut"), outcome.onError(),
                                    outcome.onSuccess()));
        EXPECT_EQ(askedShared, true) << "a folder without shared content may go into a shared folder";
        EXPECT_EQ(outcome.notices, c.notices);
        EXPECT_EQ(ops->calls, c.calls);
        // Comparing both lists with the same expectation shows that the move ran while the overlay
        // was up.
        EXPECT_EQ(ops->callsUnderOverlay, c.calls);
        ops->callsUnderOverlay.clear();
    }
}

TEST_F(StoryTest, SharingAFolderSendsRefusalsToTheUserErrorCallback)
{
    openVault(1, {folderEvent("1_1", "Top")});
    setCurrentVault(1, false);
    // The prompt's answer becomes the third part of the recorded text, so it has to agree with the
    // failure keys below.
    const NamePrompt named = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Jo"); };
    ops->failures.insert(QStringLiteral("makeFolderShared(1_1,1_1,Jo)"),
                         [] { throw CannotShareAFolderAlreadyContainingASharedFolder(); });
    StoryOutcome outcome;
    std::vector<std::exception_ptr> userErrors;
    test::await(storyShareFolder(
        folderNamed("1_1", "0_0"), answer(true), named, outcome.onError(),
        [&](std::exception_ptr e) { userErrors.push_back(e); }, outcome.onSuccess()));
    // A refusal of this type goes to the user error callback and not to onError, yet it is still
    // reported under the story's name.
    EXPECT_EQ(userErrors.size(), 1u);
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_EQ(reporter->contexts(), QStringList{"storyShareFolder"});

    // From here the same call fails with a general exception, to show that the type of the
    // exception picks the callback.
    ops->failures.clear();
    ops->failures.insert(QStringLiteral("makeFolderShared(1_1,1_1,Jo)"), [] { throw std::runtime_error("bug"); });
    test::await(storyShareFolder(
        folderNamed("1_1", "0_0"), answer(true), named, outcome.onError(),
        [&](std::exception_ptr e) { userErrors.push_back(e); }, outcome.onSuccess()));
    // Still one, left from the first run: the second failure went to onError instead.
    EXPECT_EQ(userErrors.size(), 1u);
    EXPECT_EQ(outcome.errors, 1);
}

TEST_F(StoryTest, ThePickerRefusesSharedFoldersAsAskedAndThoseOfOtherOwners)
{
    openVault(1, {folderEvent("1_1", "Work"), folderEvent("1_2", "Home")});
    setCurrentVault(1, false);
    EXPECT_TRUE(useUnusableFoldersForPicker(true, {}).isEmpty());
    // Repeated identifiers are dropped and the order of first appearance is kept: 1_2, 1_1, 1_2
    // becomes 1_2, 1_1.
    EXPECT_EQ(useUnusableFoldersForPicker(false, {"1_2", "1_1", "1_2"}), (QStringList{"1_2", "1_1"}));
    EXPECT_TRUE(useCanShareFolder(folderNamed("1_1", "0_0")));
    // The identifier lies inside vault 9_9, as the part before "/" shows, and such a folder cannot
    // be shared again.
    EXPECT_FALSE(useCanShareFolder(folderNamed("9_9/1_1", "9_9/0_0")));
    EXPECT_TRUE(useCanShareFolder(folderNamed("7_7", "0_0"))) << "a folder the tree does not know";
}

// A selection of three: a secure code, an account and a connector account.
class SelectionStoryTest : public StoryTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready before a vault is opened, and the vault has to be open
        // before its elements are looked up for the selection.
        StoryTest::SetUp();
        openVault(1,
                  {codeEvent("1_1", "Door"), accountEvent("1_2", "Mail", "pw"), codeEvent("1_3", "Gate"),
                   folderEvent("1_4", "Work")});
        setCurrentVault(1, false);
        // Four elements are selected: codes 1_1 and 1_3, account 1_2 and folder 1_4. The folder is
        // the only one in the vault, so first() finds it.
        SelectedCredentials::selectAll(
            {useSecureCode("1_1"), useInternetAccount("1_2"), useSecureCode("1_3"), folderListState().value().first()});
    }
    void TearDown() override
    {
        // The selection is reached through static functions and not owned by the fixture, so
        // without the reset it could leak into the next test.
        SelectedCredentials::reset();
        StoryTest::TearDown();
    }
};

TEST_F(SelectionStoryTest, DeleteGoesOnPastARefusedElementAndReportsIt)
{
    // The failure hits the second of three deletions, so the call for 1_3 proves that the loop
    // goes on.
    ops->failures.insert(QStringLiteral("queueDeleteInternetAccount(1_2)"), [] { throw VaultLockedException(); });
    StoryOutcome outcome;
    SelectionFailures failed;
    test::await(storyDeleteSelected(
        outcome.onError(), [&](SelectionFailures f) { failed = f; }, answer(true), outcome.notice("totp"),
        outcome.notice("shared")));
    // The refused call is listed too, as it is logged before it throws. Folder 1_4 is selected but
    // gets no call, and one synchronisation follows the whole batch.
    EXPECT_EQ(ops->calls,
              (QStringList{"queueDeleteSecureCode(1_1)", "queueDeleteInternetAccount(1_2)",
                           "queueDeleteSecureCode(1_3)", "launchSynchroThenRefreshState"}));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first->id, "1_2");
    EXPECT_EQ(reporter->contexts(), QStringList{"storyDeleteSelected"});
    // A partial failure goes to its own callback and leaves the general error callback untouched.
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_FALSE(SelectedCredentials::valueNotifier().value().has_value()) << "the selection mode ends";
    EXPECT_EQ(indicator(), SyncState::success);
}

TEST_F(SelectionStoryTest, DeleteWhereEveryElementFailsKeepsTheSelection)
{
    // Replaces the four elements chosen in SetUp, so the one failure below is a failure of
    // everything.
    SelectedCredentials::selectAll({useSecureCode("1_1")});
    ops->failures.insert(QStringLiteral("queueDeleteSecureCode(1_1)"), [] { throw VaultLockedException(); });
    StoryOutcome outcome;
    int partial = 0;
    test::await(storyDeleteSelected(
        outcome.onError(), [&](SelectionFailures) { ++partial; }, answer(true), outcome.notice("totp"),
        outcome.notice("shared")));
    EXPECT_EQ(outcome.errors, 1);
    // With nothing deleted the story reports a general error rather than a list of failed
    // elements.
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(indicator(), SyncState::failure);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(nbSelected(SelectedCredentials::valueNotifier().value()), 1);
    // No deletion was queued, so there is nothing to synchronise.
    EXPECT_FALSE(ops->calls.contains("launchSynchroThenRefreshState"));
}

TEST_F(SelectionStoryTest, ASharedCredentialOrAOneTimeKeyStopsADeleteBeforeAnyQuestion)
{
    auto shared = std::make_shared<SecureCodeState>();
    shared->id = QStringLiteral("5_5/1_1");
    shared->isOneElementSharedVault = true;
    SelectedCredentials::select(shared);
    StoryOutcome outcome;
    int asked = 0;
    // The question would be answered with yes, so a check that came too late would show up both in
    // the counter and in the recorded calls.
    test::await(storyDeleteSelected(
        outcome.onError(), [](SelectionFailures) {},
        [&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        },
        outcome.notice("totp"), outcome.notice("shared")));
    EXPECT_EQ(outcome.notices, QStringList{"shared"});
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ops->calls.isEmpty());
}

TEST_F(SelectionStoryTest, MoveReportsTheElementsThatFailedAndSkipsFolders)
{
    // The target is part of the key: only moving 1_3 into 1_4 fails, not moving it elsewhere.
    ops->failures.insert(QStringLiteral("queueMoveSecureCode(1_3,1_4)"), [] { throw VaultLockedException(); });
    StoryOutcome outcome;
    SelectionFailures failed;
    QStringList order;
    test::await(storyMoveSelected(
        outcome.onError(),
        [&](SelectionFailures f) {
            failed = f;
            order.append("partial");
        },
        [&] { order.append("success"); }, pickerAnswering(folderNamed("1_4", "0_0"))));
    // Folder 1_4 is both selected and the target, and no move is recorded for it.
    EXPECT_EQ(ops->calls,
              (QStringList{"queueMoveSecureCode(1_1,1_4)", "queueMoveInternetAccount(1_2,1_4)",
                           "queueMoveSecureCode(1_3,1_4)", "launchSynchroThenRefreshState"}));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first->id, "1_3");
    // Both callbacks run when some elements fail, the partial one first.
    EXPECT_EQ(order, (QStringList{"partial", "success"}));
    EXPECT_EQ(reporter->contexts(), QStringList{"storyMoveSelected"});
}

TEST_F(SelectionStoryTest, MoveIntoAFolderOfAnotherOwnerFailsBeforeAnyElementMoves)
{
    ops->notOwned = {QStringLiteral("9_9")};
    StoryOutcome outcome;
    test::await(storyMoveSelected(
        outcome.onError(), [](SelectionFailures) {}, outcome.onSuccess(),
        pickerAnswering(folderNamed("9_9", "0_0", true))));
    // Ownership of the target is checked once, ahead of the loop, so no element is left half way
    // through a refused move.
    EXPECT_TRUE(ops->calls.isEmpty());
    EXPECT_EQ(outcome.errors, 1);
    // Unlike storyMoveFolder, which shows a notice for such a target, this story treats it as an
    // error and reports it.
    EXPECT_EQ(reporter->messages(), QStringList{"User selected a folder he does not own."});
    EXPECT_EQ(indicator(), SyncState::failure);
    // The selection from SetUp survives the failure in full.
    EXPECT_EQ(nbSelected(SelectedCredentials::valueNotifier().value()), 4);
}

TEST_F(SelectionStoryTest, MovingSharedCredentialsPlacesTheirSharedVaultsAndSynchronisesFully)
{
    auto shared = std::make_shared<SecureCodeState>();
    shared->id = QStringLiteral("5_5/1_1");
    shared->isOneElementSharedVault = true;
    // One ordinary code and one that is a shared vault of its own, to follow both paths in a
    // single move.
    SelectedCredentials::selectAll({useSecureCode("1_1"), shared});
    std::optional<bool> askedShared;
    StoryOutcome outcome;
    test::await(storyMoveSelected(
        outcome.onError(), [](SelectionFailures) {}, outcome.onSuccess(),
        pickerAnswering(folderNamed("1_4", "0_0"), &askedShared)));
    // One shared credential in the selection is enough for the picker to be told that shared
    // folders cannot be chosen.
    EXPECT_EQ(askedShared, false);
    // The shared code is placed through its vault instead of being moved as a secure code, and the
    // batch then ends with a full synchronisation in place of launchSynchroThenRefreshState.
    EXPECT_EQ(ops->calls,
              (QStringList{"queueMoveSecureCode(1_1,1_4)", "queueMoveSharedVaultIntoFolder(5_5/1_1,1_4)",
                           "launchFullSynchro"}));
    EXPECT_EQ(outcome.successes, 1);
}

} // namespace
