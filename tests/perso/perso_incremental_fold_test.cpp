// Folding a log again after it grew gives exactly what a fold from nothing gives, whatever the new
// events do to the elements already folded, and whatever the shared vaults' logs hold.
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

namespace vornalis {
namespace {

void expectSameState(const PersoVaultStateUnlocked& folded, const PersoVaultStateUnlocked& reference)
{
    EXPECT_EQ(folded.creditCards, reference.creditCards);
    EXPECT_EQ(folded.ibans, reference.ibans);
    EXPECT_EQ(folded.devices, reference.devices);
    EXPECT_EQ(folded.folders, reference.folders);
    EXPECT_EQ(folded.secureCodes, reference.secureCodes);
    EXPECT_EQ(folded.internetAccounts, reference.internetAccounts);
    EXPECT_EQ(folded.connectorAccounts, reference.connectorAccounts);
    EXPECT_EQ(folded.trustedContacts, reference.trustedContacts);
    EXPECT_EQ(folded.sharedVaults, reference.sharedVaults);
    EXPECT_EQ(folded.sharedVaultFolders, reference.sharedVaultFolders);
}

const DateTime kIncrementalDate = DateTime::fromParts(2024, 3, 1, 10);

// Personal events in batches: each batch is appended to the log before the next fold.
std::vector<std::vector<VornalisEvent>> personalBatches()
{
    return {
        {FolderCreationEvent{.elId = "1_0", .name = "Home", .parentID = kRootFolderId},
         SecureCodeCreationEvent{.elId = "1_1", .name = "Door", .code = "1", .parentID = "1_0"},
         InternetAccountCreationEvent{.elId = "1_2",
                                      .name = "Mail",
                                      .urls = {"https://", "https://m.example"},
                                      .login = "me",
                                      .pwd = "pw",
                                      .parentID = kRootFolderId,
                                      .date = kIncrementalDate},
         SharedVaultCreationEvent{.elId = "1_3", .serverId = "s", .secretKey = "k"},
         IbanCreationEvent{.elId = "1_4", .ibanTitle = "Bank", .ibanNumber = "FR", .bic = "B", .holderName = "A"}},
        // Edits, a deletion and a re-creation under an identifier already used.
        {SecureCodeNameEditionEvent{.elId = "1_1", .name = "Front", .date = kIncrementalDate},
         InternetAccountDeletionEvent{.elId = "1_2"},
         SecureCodeCreationEvent{.elId = "1_1", .name = "Again", .code = "2", .parentID = kRootFolderId},
         IbanCreationEvent{.elId = "1_4", .ibanTitle = "Twice", .ibanNumber = "FR", .bic = "B", .holderName = "A"}},
        // The shared vault moves into the folder: its root and one-element credential follow.
        {SharedVaultMoveToFolder{.sharedVaultId = "1_3", .elId = "1_0"},
         FolderMoveEvent{.elId = "1_0", .parentID = kRootFolderId, .date = kIncrementalDate}},
        // An event that cannot be folded is skipped as in a whole fold.
        {SharedVaultNameEditionEvent{.name = "not here"}, FolderDeletionEvent{.elId = "1_0"},
         IbanDeletionEvent{.elId = "1_4"}},
    };
}

SharedVaultEventLogs sharedLogs()
{
    return {{"1_3",
             {SharedVaultNameEditionEvent{.name = "Team"},
              SharedVaultRecipientAdditionEvent{.idx = 1, .serverId = "me", .name = "Me"},
              FolderCreationEvent{.elId = "1_1_0", .name = "Docs", .parentID = kRootFolderId},
              SecureCodeCreationEvent{.elId = "1_1_1", .name = "Wifi", .code = "3", .parentID = "1_1_0"}}},
            {"9_9",
             {SharedVaultUniqueElementSet{}, SharedVaultNameEditionEvent{.name = "One"},
              SecureCodeCreationEvent{.elId = "1_1_0", .name = "Alone", .code = "4", .parentID = kRootFolderId}}}};
}

TEST(PersoIncrementalFold, GrowingLogsFoldAsAWholeFoldWould)
{
    auto reporter = test::RecordingReporter::install();
    PersoVaultFolder folder;
    std::vector<VornalisEvent> log;
    const SharedVaultEventLogs shared = sharedLogs();
    for (const auto& batch : personalBatches()) {
        log.insert(log.end(), batch.begin(), batch.end());
        SCOPED_TRACE(log.size());
        expectSameState(*folder.fold(log, shared), *PersoVaultStateUnlocked::initWithEvents(log, shared));
        expectSameState(*folder.fold(log, {}), *PersoVaultStateUnlocked::initWithEvents(log, {}));
    }
}

// A state once built never changes: the folds that follow edit, delete and re-create the elements
// it holds, and it still shows the log it was folded from.
TEST(PersoIncrementalFold, AStateKeepsWhatItShowedWhileLaterFoldsChangeItsElements)
{
    auto reporter = test::RecordingReporter::install();
    PersoVaultFolder folder;
    std::vector<VornalisEvent> log;
    std::vector<std::pair<std::vector<VornalisEvent>, std::shared_ptr<const PersoVaultStateUnlocked>>> built;
    for (const auto& batch : personalBatches()) {
        log.insert(log.end(), batch.begin(), batch.end());
        built.emplace_back(log, folder.fold(log, {}));
        // Folded again unchanged, then with one more edit of an element every earlier state holds.
        built.emplace_back(log, folder.fold(log, {}));
        log.push_back(
            SecureCodeNameEditionEvent{.elId = "1_1", .name = QString::number(log.size()), .date = kIncrementalDate});
        built.emplace_back(log, folder.fold(log, {}));
    }
    for (const auto& [foldedLog, state] : built) {
        SCOPED_TRACE(foldedLog.size());
        expectSameState(*state, *PersoVaultStateUnlocked::initWithEvents(foldedLog, {}));
    }
}

TEST(PersoIncrementalFold, ALogThatChangedOtherwiseIsFoldedFromNothing)
{
    auto reporter = test::RecordingReporter::install();
    PersoVaultFolder folder;
    const auto batches = personalBatches();
    std::vector<VornalisEvent> log = batches[0];
    folder.fold(log, {});
    // The same events read again (other instances), with one removed from the middle.
    std::vector<VornalisEvent> reread;
    for (const VornalisEvent& event : log) {
        reread.push_back(VornalisEvent::fromJson(event.toJson()));
    }
    reread.erase(reread.begin() + 1);
    expectSameState(*folder.fold(reread, {}), *PersoVaultStateUnlocked::initWithEvents(reread, {}));
    // A shorter log.
    reread.resize(1);
    expectSameState(*folder.fold(reread, {}), *PersoVaultStateUnlocked::initWithEvents(reread, {}));
}

TEST(PersoIncrementalFold, APersonalIdentifierShapedLikeASharedOneFoldsAsAWhole)
{
    auto reporter = test::RecordingReporter::install();
    PersoVaultFolder folder;
    // A shared vault's log re-creating "1_3/1_1_1" replaces the personal element of that identifier.
    std::vector<VornalisEvent> log = personalBatches()[0];
    log.push_back(SecureCodeCreationEvent{.elId = "1_3/1_1_1", .name = "Odd", .code = "5", .parentID = kRootFolderId});
    const SharedVaultEventLogs shared = sharedLogs();
    folder.fold(log, shared);
    log.push_back(SecureCodeNameEditionEvent{.elId = "1_1", .name = "Later", .date = kIncrementalDate});
    expectSameState(*folder.fold(log, shared), *PersoVaultStateUnlocked::initWithEvents(log, shared));
}

// Events folded ahead while a log is being read count only when the log begins with exactly those
// instances; anything else folds as the whole log would.
TEST(PersoIncrementalFold, EventsFoldedAheadCountOnlyWhenTheLogBeginsWithThem)
{
    auto reporter = test::RecordingReporter::install();
    const SharedVaultEventLogs shared = sharedLogs();
    std::vector<VornalisEvent> log;
    for (const auto& batch : personalBatches()) {
        log.insert(log.end(), batch.begin(), batch.end());
    }
    ASSERT_GE(log.size(), std::size_t(4));
    std::vector<VornalisEvent> reread;
    for (const VornalisEvent& event : log) {
        reread.push_back(VornalisEvent::fromJson(event.toJson()));
    }
    struct Case {
        const char* what;
        std::vector<VornalisEvent> ahead;
    };
    const std::vector<Case> cases{
        {"the whole log", log},
        {"its beginning", std::vector<VornalisEvent>(log.begin(), log.begin() + 3)},
        {"the same events read again", reread},
        {"two events swapped",
         [&] {
             auto swapped = log;
             std::swap(swapped[0], swapped[1]);
             return swapped;
         }()},
        {"one event kept out of the log",
         [&] {
             auto more = log;
             more.insert(more.begin() + 2, reread[2]);
             return more;
         }()},
        {"more than the log",
         [&] {
             auto more = log;
             more.push_back(reread[0]);
             return more;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PersoVaultFolder folder;
        for (const VornalisEvent& event : c.ahead) {
            folder.foldAhead(event);
        }
        expectSameState(*folder.fold(log, shared), *PersoVaultStateUnlocked::initWithEvents(log, shared));
    }
}

// A vault content's log read where it lies (indexed events, then the queue) folds as the same
// events in one list would, through the changes a vault's log goes through.
TEST(PersoIncrementalFold, AContentReadInPlaceFoldsAsItsEventsInOneListWould)
{
    auto reporter = test::RecordingReporter::install();
    const auto batches = personalBatches();
    const SharedVaultEventLogs shared = sharedLogs();
    RawPersoVaultContent content;
    std::int64_t nextIndex = 0;
    const auto acceptQueue = [&] {
        for (const VornalisEvent& event : content.eventQueue) {
            content.eventList.emplace(nextIndex++, event);
        }
        content.eventQueue.clear();
    };
    const auto queue = [&](const std::vector<VornalisEvent>& events) {
        content.eventQueue.append(QList<VornalisEvent>(events.begin(), events.end()));
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // Each change brings a new element, so that an event skipped or folded twice shows.
    const auto code = [](const char* id, const char* name) -> VornalisEvent {
        return SecureCodeCreationEvent{.elId = id, .name = name, .code = "0", .parentID = kRootFolderId};
    };
    const std::vector<Change> changes{
        {"indexed events and a queue",
         [&] {
             queue(batches[0]);
             acceptQueue();
             queue({code("1_5", "Queued")});
         }},
        {"more queued",
         [&] {
             queue({SecureCodeNameEditionEvent{.elId = "1_5", .name = "Renamed", .date = kIncrementalDate},
                    code("1_6", "More")});
         }},
        {"the queue accepted by the server", [&] { acceptQueue(); }},
        {"events pulled from the server",
         [&] {
             content.eventList.emplace(nextIndex++, code("2_0", "Pulled"));
             content.eventList.emplace(nextIndex++, code("2_1", "Pulled too"));
         }},
        {"queued again", [&] { queue({code("1_7", "Later")}); }},
        {"an indexed event gone", [&] { content.eventList.erase(content.eventList.begin()); }},
        {"a personal identifier shaped like a shared one", [&] { queue({code("1_3/1_1_1", "Odd")}); }},
        {"queued after that", [&] { queue({code("1_8", "After")}); }},
        {"emptied", [&] { content = RawPersoVaultContent(); }},
    };
    PersoVaultFolder folder;
    for (const Change& change : changes) {
        change.apply();
        SCOPED_TRACE(change.what);
        std::vector<VornalisEvent> log;
        for (const auto& [index, event] : content.eventList) {
            log.push_back(event);
        }
        log.insert(log.end(), content.eventQueue.begin(), content.eventQueue.end());
        expectSameState(*folder.fold(content, shared), *PersoVaultStateUnlocked::initWithEvents(log, shared));
    }
}

} // namespace
} // namespace vornalis
