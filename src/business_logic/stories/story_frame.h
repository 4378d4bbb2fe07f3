#pragma once
// The one frame every story runs in. A story writes only its body and says, through
// StoryFrameOptions, where its frame differs from the usual one:
//
//     co_await runStory(QStringLiteral("storyRenameFolder"), [=](StoryRun& run) -> QCoro::Task<void> {
//         if (nothingToDo) {
//             co_return;                     // checks and questions may end the story quietly
//         }
//         run.start();                       // the loading overlay and the indicator "syncing"
//         co_await run.saving(run.operations()->renameFolder(id, name));
//         run.succeed();                     // the overlay hidden, the indicator "success"
//         onSuccess(run.outcome());          // the screen's answers are the body's to call
//     }, plainFailure(onError));
//
// The breadcrumb comes first. A change is awaited through run.saving(): the operation returns what
// became of it (ChangeFate: sent, or kept here and why it was not sent; refused, nothing kept, is a
// failure it throws), and the frame alone turns that into the outcome (saved and synchronised, saved
// here but not synchronised and why, saved only until the server is reached) that the screen's
// answer receives. No story, screen or vault decides it again.
// Whatever else the body throws (an operation or one of the screen's callbacks) ends in one place:
// the overlay hidden if this story showed it and has not hidden it, the indicator marked failed,
// the failure reported under the story's name, and the failure handler called. Nothing reaches the
// story's caller.
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/business_state/neighbours/vault_element_operations.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vornalis {

// The loading overlay as one story holds it: a story hides it only if it showed it, at most once,
// and at the latest when it ends, so that no path (a failure thrown from anywhere included) leaves
// it up.
class LoaderHold {
public:
    LoaderHold() = default;
    LoaderHold(const LoaderHold&) = delete;
    LoaderHold& operator=(const LoaderHold&) = delete;
    ~LoaderHold();

    // A message replaces the spinner alone; a hold already shown shows nothing more.
    void show(std::optional<QString> message = std::nullopt);
    void hide();
    bool shown() const { return m_shown; }

private:
    bool m_shown = false;
};

// The outcome of a story that makes a change, which its screen shows: the change is saved once it
// is on this device, whatever the server then does with it.
//   - saved and synchronised: `synchronised`;
//   - saved on this device, not synchronised: the server could not be reached (the synchronisation
//     indicator shows it, `notSynchronisedBecause` stays empty), or it refused the change (the device
//     revoked, the app too old...), whose reason `notSynchronisedBecause` holds for its sentence;
//     `lostAtLock` when the change is kept only in memory until the server takes it (an
//     organisation that keeps none of its data on its devices): the screen says that locking the
//     vault or quitting before then loses it; `notKeptOnDiskBecause` when this device refused to
//     write it (a full disk, a folder that cannot be written to), whose reason the screen says too;
//   - refused, nothing kept (a full disk, a folder that cannot be written): the story ends through
//     its failure handler instead, and its screen keeps what was typed.
struct SaveOutcome {
    std::exception_ptr notSynchronisedBecause;
    bool synchronised = true;
    bool lostAtLock = false;
    std::exception_ptr notKeptOnDiskBecause;
    // False for an edit that found nothing to change.
    bool changed = true;
};

// A screen's answer to a saved change. It takes the outcome; an answer that has nothing to show of
// it (a test, a flow that only moves on) may take nothing.
class OnSaved {
public:
    OnSaved() = default;
    OnSaved(std::nullptr_t) {}
    template <typename F>
    requires std::is_invocable_v<F&, const SaveOutcome&> OnSaved(F answer) : m_answer(std::move(answer)) {}
    template <typename F>
    requires(std::is_invocable_v<F&> && !std::is_invocable_v<F&, const SaveOutcome&>) OnSaved(F answer)
    {
        if constexpr (std::is_same_v<F, std::function<void()>>) {
            if (!answer) {
                return; // an empty callback answers nothing
            }
        }
        m_answer = [answer = std::move(answer)](const SaveOutcome&) mutable { answer(); };
    }
    void operator()(const SaveOutcome& outcome) const
    {
        if (m_answer) {
            m_answer(outcome);
        }
    }
    explicit operator bool() const { return bool(m_answer); }

private:
    std::function<void(const SaveOutcome&)> m_answer;
};

// What a story's body uses of the frame.
class StoryRun {
public:
    explicit StoryRun(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    // The overlay (unless `withOverlay` is false) and the indicator "syncing".
    void start(bool withOverlay = true);
    // The overlay hidden and the indicator "success" (or "failure" once a change was kept without
    // being sent, see saving()).
    void succeed();
    // Awaits an operation that makes a change and turns what became of it into the outcome. A change
    // kept without being sent ends nothing: what stopped the sending is reported, the indicator shows
    // it, and the story goes on as saved, its outcome saying why (a refusal of the server) and
    // whether a lock loses it. A failure of the operation is thrown on: nothing of the change was
    // kept.
    QCoro::Task<void> saving(QCoro::Task<ChangeFate> change);
    // The story's change so far, for the screen's answer.
    const SaveOutcome& outcome() const { return m_outcome; }
    // An edit that found nothing to change.
    void nothingChanged() { m_outcome.changed = false; }
    // The overlay alone, for a story that leaves the indicator as it is.
    void showOverlay(std::optional<QString> message = std::nullopt) { m_loader.show(std::move(message)); }
    // The overlay hidden, if this story showed it; the frame does it on any failure.
    void hideOverlay() { m_loader.hide(); }
    // The overlay hidden and the indicator "failure", for a story that ends on a failure it has
    // told its screen itself.
    void endFailed();
    // The operations of the open vault; a missing current vault or vault throws.
    std::shared_ptr<VaultElementOperations> operations() const;

    bool started() const { return m_started; }

private:
    QString m_name;
    LoaderHold m_loader;
    bool m_started = false;
    SaveOutcome m_outcome;
};

// How the frame hands a failure to the screen: with the thrown value.
using StoryFailureHandler = std::function<void(std::exception_ptr)>;
// Any failure goes to `onError`.
StoryFailureHandler plainFailure(std::function<void()> onError);
// A failure of the VornalisException family goes to `onUserError`, any other to `onError`.
StoryFailureHandler userErrorSplit(std::function<void()> onError, std::function<void(std::exception_ptr)> onUserError);
// `onError` gets the failures of the VornalisException family, and nothing for any other failure.
StoryFailureHandler familyFailuresOnly(std::function<void(std::exception_ptr)> onError);

// While a story's failure handler runs, the failure it runs for; otherwise nothing. A screen whose
// error callback takes no argument shows with it the failure's own sentence (a refused save says
// that the disk is full, not only that an error occurred).
std::exception_ptr storyFailureBeingHandled();
// While a story's failure handler runs, whether this device refused to write the story's change (a
// full disk, a folder that cannot be written to): the screen then says why rather than its own
// words.
bool storyFailureRefusedAWrite();

// How a story's failure is reported.
enum class StoryReport {
    awaitedWithStack, // awaited, with the stack where the frame caught it
    awaited, // awaited, without a stack
    inBackground, // started, not awaited
    none, // a story whose failures are the screen's alone (a wrong code)
};

struct StoryFrameOptions {
    bool breadcrumb = true;
    // The report's context when it is not the story's name.
    QString reportContext;
    StoryReport report = StoryReport::awaitedWithStack;
    // The report after the failure handler rather than before it.
    bool reportAfterHandler = false;
    // When set, only the failures it answers true for are reported (the others are answers the
    // screen expects, such as a code that was revoked).
    std::function<bool(const std::exception_ptr&)> reportsFailure;
    // Whether a failure marks the indicator failed when the body had not started it (a story that
    // never touches the indicator says false).
    bool failureMarksIdleIndicator = true;
    // For runStoryOperation: the indicator around the operation, not only the overlay.
    bool syncIndicator = true;
    // For runStoryOperation: the success callback before the overlay goes.
    bool successBeforeOverlay = false;
};

// The options of a story nobody waits on (a setting read or written, a page opened): no overlay
// nor indicator, failures reported in the background.
StoryFrameOptions backgroundStoryOptions(bool breadcrumb = true);

// Runs `body` in the frame. The body returns normally when the story ended, quietly or not.
QCoro::Task<void> runStory(QString name, std::function<QCoro::Task<void>(StoryRun&)> body,
                           StoryFailureHandler onFailure, StoryFrameOptions options = {});

// Answers false to end a story quietly before its operation (a refused confirmation, a check that
// showed its own notice).
using StoryCheck = std::function<QCoro::Task<bool>()>;

// The fate of an operation that keeps nothing on this device before its server has it (a member
// invited, a right changed, a shared vault renamed on the server): once done it is sent, and its
// failure kept nothing.
template <typename T>
QCoro::Task<ChangeFate> madeOnServer(QCoro::Task<T> operation)
{
    co_await std::move(operation);
    co_return ChangeFate::sent();
}

// The story of one operation: `before` (when given) may end it quietly; then the operation behind
// the overlay and the indicator (per the options), then `onSuccess` (when given).
QCoro::Task<void> runStoryOperation(QString name, std::function<QCoro::Task<ChangeFate>()> operation, OnSaved onSuccess,
                                    StoryFailureHandler onFailure, StoryFrameOptions options = {},
                                    StoryCheck before = {});

// The story of one operation on the current vault, given its index: nothing without a current
// vault; the overlay and the indicator around the operation, then `onSuccess`. A failure goes to
// `onFailure` first and is reported in the background afterwards.
QCoro::Task<void> runCurrentVaultStory(QString name, bool breadcrumb,
                                       std::function<QCoro::Task<ChangeFate>(std::int64_t vaultIndex)> operation,
                                       OnSaved onSuccess, StoryFailureHandler onFailure);

// The story of one change to the open vault: the overlay and indicator around it, then
// `onSuccess` with its outcome; a failure that kept nothing goes to `onError`.
using OpenVaultOperation = std::function<QCoro::Task<ChangeFate>(std::shared_ptr<VaultElementOperations>)>;
QCoro::Task<void> runOperationStory(QString name, OpenVaultOperation operation, std::function<void()> onError,
                                    OnSaved onSuccess);

// The synchronisation indicator marked failed by a step that is not a story's end (a vault opened
// from its offline copy has not reached its server).
void markSynchronisationFailed();

// The operations of a vault by index and kind; a vault that is not registered throws.
std::shared_ptr<VaultElementOperations> requireVaultOperations(std::int64_t index, bool isPro);
// The operations of the open vault; no current vault, or no vault under its index, throws.
std::shared_ptr<VaultElementOperations> requireCurrentVaultOperations();

} // namespace vornalis
