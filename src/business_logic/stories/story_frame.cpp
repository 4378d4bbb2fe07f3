/*
 * Runs a story's coroutine inside one frame that settles the overlay, the synchronisation
 * indicator, the failure report and the screen's callbacks. runStory gives the body a StoryRun;
 * the body starts it, passes its changes through saving(), which gathers the outcome, and calls
 * succeed() before handing that outcome to the screen. What the body throws is kept and dealt with
 * after its catch block. The other run functions build a body and options and delegate to
 * runStory. The failure being handled sits in one variable without a lock, which relies on a
 * single thread.
 */
#include "business_logic/stories/story_frame.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <stdexcept>
#include <utility>

namespace vornalis {

namespace {

// Stories run on the interface thread only; a callback may run another story's failure path.
std::exception_ptr g_failureBeingHandled;

// Puts a failure in the shared variable for one scope and gives back the earlier value on leaving,
// even through an exception. If the handler of failure A makes a story fail with B and B's handler
// runs at once, the variable goes A, B, A, so the rest of A's handler still reads A.
class FailureBeingHandled {
public:
    explicit FailureBeingHandled(std::exception_ptr failure)
        : m_previous(std::exchange(g_failureBeingHandled, std::move(failure)))
    {
    }
    ~FailureBeingHandled() { g_failureBeingHandled = std::move(m_previous); }
    FailureBeingHandled(const FailureBeingHandled&) = delete;
    FailureBeingHandled& operator=(const FailureBeingHandled&) = delete;

private:
    std::exception_ptr m_previous;
};

} // namespace

std::exception_ptr storyFailureBeingHandled() { return g_failureBeingHandled; }

bool storyFailureRefusedAWrite() { return isRefusedWrite(g_failureBeingHandled); }

LoaderHold::~LoaderHold()
{
    // A destructor is noexcept by default, so an exception leaving it would terminate the process.
    try {
        hide();
    } catch (...) {
        // The app-wide state is gone (the process is ending): nothing is left to hide.
    }
}

void LoaderHold::show(std::optional<QString> message)
{
    if (!m_shown) {
        appStateServices().showLoader(std::move(message));
        // Set only after showLoader() returned: if that call throws, this hold owns nothing and
        // will not hide an overlay it did not show.
        m_shown = true;
    }
}

void LoaderHold::hide()
{
    if (m_shown) {
        // Cleared before the call, so that a hideLoader() that throws is not tried again by the
        // destructor.
        m_shown = false;
        appStateServices().hideLoader();
    }
}

void StoryRun::start(bool withOverlay)
{
    if (withOverlay) {
        m_loader.show();
    }
    // Set before the indicator is touched, so a failure from here on marks it failed even when the
    // options spare an idle indicator.
    m_started = true;
    appStateServices().syncLoaderStart();
}

void StoryRun::succeed()
{
    m_loader.hide();
    if (!m_outcome.synchronised) {
        appStateServices().syncLoaderFailure();
    } else {
        appStateServices().syncLoaderSuccess();
    }
}

void StoryRun::endFailed()
{
    m_loader.hide();
    appStateServices().syncLoaderFailure();
}

void markSynchronisationFailed() { appStateServices().syncLoaderFailure(); }

QCoro::Task<void> StoryRun::saving(QCoro::Task<ChangeFate> change)
{
    // An operation that throws leaves here at once: the outcome stays as it was and the failure
    // reaches runStory, which calls the failure handler instead of the success callback.
    const ChangeFate fate = co_await std::move(change);
    if (fate.isSent()) {
        co_return;
    }
    // The change exists on this device: the story is not the place to make it again. The first
    // refusal met is the one the user reads.
    reportExceptionInBackground(fate.failure(), m_name);
    appStateServices().syncFailedAfterLocalChange();
    // Nothing sets this back to true. With two changes in one story, the first kept here and the
    // second sent, succeed() still ends on the failure indicator.
    m_outcome.synchronised = false;
    // A server that could not be reached gives no reason here; only a refusal does, and a later
    // refusal does not replace the first.
    if (fate.refusedByServer() && !m_outcome.notSynchronisedBecause) {
        m_outcome.notSynchronisedBecause = fate.failure();
    }
    // Accumulates over the story's changes: one that lives only in memory is enough to keep the
    // warning, whatever the later ones report.
    m_outcome.lostAtLock = m_outcome.lostAtLock || fate.onlyInMemory();
    if (fate.diskRefusal() && !m_outcome.notKeptOnDiskBecause) {
        m_outcome.notKeptOnDiskBecause = fate.diskRefusal();
    }
}

std::shared_ptr<VaultElementOperations> StoryRun::operations() const { return requireCurrentVaultOperations(); }

std::shared_ptr<VaultElementOperations> requireVaultOperations(std::int64_t index, bool isPro)
{
    auto operations = vaultElementOperationsFinder().operationsOf(index, isPro);
    if (!operations) {
        throw std::logic_error("No vault registered under the current vault's index");
    }
    return operations;
}

std::shared_ptr<VaultElementOperations> requireCurrentVaultOperations()
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        throw std::logic_error("No current vault");
    }
    return requireVaultOperations(vault->index, vault->isPro);
}

StoryFailureHandler plainFailure(std::function<void()> onError)
{
    return [onError](std::exception_ptr) { onError(); };
}

StoryFailureHandler familyFailuresOnly(std::function<void(std::exception_ptr)> onError)
{
    // The handler is called for every failure, but one outside the family arrives as a null
    // pointer, so `onError` must test its argument before rethrowing it.
    return [onError](std::exception_ptr failure) { onError(isA<VornalisException>(failure) ? failure : nullptr); };
}

StoryFailureHandler userErrorSplit(std::function<void()> onError, std::function<void(std::exception_ptr)> onUserError)
{
    return [onError, onUserError](std::exception_ptr failure) {
        if (isA<VornalisException>(failure)) {
            onUserError(failure);
        } else {
            onError();
        }
    };
}

StoryFrameOptions backgroundStoryOptions(bool breadcrumb)
{
    StoryFrameOptions options;
    options.breadcrumb = breadcrumb;
    options.report = StoryReport::inBackground;
    // Only spares the indicator while the story has not called start(); a started story that fails
    // still marks it failed.
    options.failureMarksIdleIndicator = false;
    return options;
}

namespace {

QCoro::Task<void> reportStoryFailure(std::exception_ptr failure, const QString& context, StoryReport report)
{
    switch (report) {
    case StoryReport::awaitedWithStack:
    case StoryReport::awaited:
        // Without a registered reporter the awaited kinds report nothing, and the story still goes
        // on to its failure handler.
        if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
            std::optional<StackTrace> stack;
            if (report == StoryReport::awaitedWithStack) {
                stack = StackTrace::capture();
            }
            auto reporting = reporter->reportException(failure, std::move(stack), context, ReportLevel::error);
            co_await std::move(reporting);
        }
        break;
    case StoryReport::inBackground:
        reportExceptionInBackground(failure, context);
        break;
    case StoryReport::none:
        break;
    }
}

} // namespace

QCoro::Task<void> runStory(QString name, std::function<QCoro::Task<void>(StoryRun&)> body,
                           StoryFailureHandler onFailure, StoryFrameOptions options)
{
    StoryRun run(name);
    std::exception_ptr failure;
    try {
        if (options.breadcrumb) {
            addLog(name);
        }
        // A lambda coroutine reads its captures from the closure object, not from its own frame.
        // `body` is a by-value parameter of this coroutine, so the closure outlives every
        // suspension of the task it returned.
        auto task = body(run);
        co_await std::move(task);
    } catch (...) {
        // Only stored here, because C++ does not allow co_await inside a catch block and the
        // reporting below may have to wait.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    const QString context = options.reportContext.isEmpty() ? name : options.reportContext;
    if (options.reportsFailure && !options.reportsFailure(failure)) {
        options.report = StoryReport::none;
    }
    std::exception_ptr secondFailure;
    try {
        // Comes before the handler, so that whatever the screen shows for the failure is not
        // covered by the overlay. It does nothing if the body has already hidden it.
        run.hideOverlay();
        if (run.started() || options.failureMarksIdleIndicator) {
            appStateServices().syncLoaderFailure();
        }
        if (!options.reportAfterHandler) {
            auto reporting = reportStoryFailure(failure, context, options.report);
            co_await std::move(reporting);
        }
        {
            // The scope closes before the later report is awaited; otherwise other stories resumed
            // during that wait would read this failure as their own. For the same reason a handler
            // must read the failure before it returns, not from work it leaves for later.
            const FailureBeingHandled handled(failure);
            if (onFailure) {
                onFailure(failure);
            }
        }
        if (options.reportAfterHandler) {
            auto reporting = reportStoryFailure(failure, context, options.report);
            co_await std::move(reporting);
        }
    } catch (...) {
        // The screen's failure handler failed in turn: reported, never thrown to the caller.
        secondFailure = std::current_exception();
    }
    if (secondFailure) {
        reportExceptionInBackground(secondFailure, context);
    }
}

QCoro::Task<void> runStoryOperation(QString name, std::function<QCoro::Task<ChangeFate>()> operation, OnSaved onSuccess,
                                    StoryFailureHandler onFailure, StoryFrameOptions options, StoryCheck before)
{
    // Copied out now because `options` is moved into runStory below, while the body needs both
    // flags.
    const bool syncIndicator = options.syncIndicator;
    const bool successFirst = options.successBeforeOverlay;
    auto body = [operation, onSuccess, before, syncIndicator, successFirst](StoryRun& run) -> QCoro::Task<void> {
        if (before) {
            // The check runs before the overlay appears, so a question it asks stays reachable. On
            // false neither callback runs and the indicator is untouched.
            auto checking = before();
            if (!co_await std::move(checking)) {
                co_return;
            }
        }
        if (syncIndicator) {
            run.start();
        } else {
            run.showOverlay();
        }
        co_await run.saving(operation());
        if (successFirst) {
            onSuccess(run.outcome());
        }
        if (syncIndicator) {
            run.succeed();
        } else {
            run.hideOverlay();
        }
        // If `onSuccess` throws here, the story counts as failed although the change is saved:
        // with the indicator in use, it turns from its final state to failed, and `onFailure` runs
        // as well.
        if (!successFirst) {
            onSuccess(run.outcome());
        }
    };
    auto story = runStory(std::move(name), std::move(body), std::move(onFailure), std::move(options));
    co_await std::move(story);
}

QCoro::Task<void> runCurrentVaultStory(QString name, bool breadcrumb,
                                       std::function<QCoro::Task<ChangeFate>(std::int64_t vaultIndex)> operation,
                                       OnSaved onSuccess, StoryFailureHandler onFailure)
{
    StoryFrameOptions options = backgroundStoryOptions(breadcrumb);
    options.reportAfterHandler = true;
    auto body = [operation, onSuccess](StoryRun& run) -> QCoro::Task<void> {
        // No current vault is a quiet end: neither callback runs. runOperationStory differs, since
        // there a missing vault is a failure.
        const std::optional<CurrentVault> current = appStateServices().currentVault();
        if (!current) {
            co_return;
        }
        run.start();
        co_await run.saving(operation(current->index));
        run.succeed();
        onSuccess(run.outcome());
    };
    auto story = runStory(std::move(name), std::move(body), std::move(onFailure), std::move(options));
    co_await std::move(story);
}

QCoro::Task<void> runOperationStory(QString name, OpenVaultOperation operation, std::function<void()> onError,
                                    OnSaved onSuccess)
{
    return runStory(
        name,
        [operation, onSuccess](StoryRun& run) -> QCoro::Task<void> {
            run.start();
            // The vault is looked up after start(), so when none is open the exception takes the
            // frame's failure path: overlay hidden, indicator failed, `onError` called.
            co_await run.saving(operation(run.operations()));
            run.succeed();
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

} // namespace vornalis
