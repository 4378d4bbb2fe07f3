/*
 * Runs a story's body as a coroutine and turns whatever it throws into one sequence: hide the
 * overlay, mark the indicator failed, report, then call the screen's handler. `StoryRun` lives in
 * that coroutine and owns the overlay through `LoaderHold`, so a quiet end takes the overlay down
 * as well. The failure is also held in a file-wide variable while the handler runs, for callbacks
 * that take no argument. The remaining functions find the vault operations, throwing when there
 * are none, and choose the call that fits an element's kind.
 */
#include "business_logic/stories/credentials/story_frame.h"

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

// Sets the current failure for one scope and puts the previous one back. If the callback for
// failure A runs a failure path for B, the variable reads A, B, A and then empty.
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

// An exception leaving a destructor would end the process, so whatever `hide` throws stops here.
LoaderHold::~LoaderHold()
{
    try {
        hide();
    } catch (...) {
        // The app-wide state is gone (the process is ending): nothing is left to hide.
    }
}

void LoaderHold::show()
{
    if (!m_shown) {
        appStateServices().showLoader();
        // Set after the call: if `showLoader` throws, this story has nothing to hide.
        m_shown = true;
    }
}

void LoaderHold::hide()
{
    if (m_shown) {
        // Cleared before the call, so that a throwing `hideLoader` is not called a second time by
        // the destructor.
        m_shown = false;
        appStateServices().hideLoader();
    }
}

void StoryRun::start(bool withOverlay)
{
    if (withOverlay) {
        m_loader.show();
    }
    // The indicator starts even when the story asked for no overlay.
    appStateServices().syncLoaderStart();
}

void StoryRun::succeed()
{
    m_loader.hide();
    appStateServices().syncLoaderSuccess();
}

// Looked up again at each call, so a story that needs the same vault throughout should keep the
// pointer.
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
    // The thrown value is dropped here, but `onError` can still read it through
    // `storyFailureBeingHandled()`.
    return [onError](std::exception_ptr) { onError(); };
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

bool isFolderOfAnotherOwner(const VaultElementOperations& vault, const FolderState& folder)
{
    // Ownership is asked for shared folders only; an unshared folder gives false at once.
    return (folder.isSharedVault || folder.isShared()) && !vault.amIOwner(folder.id);
}

QCoro::Task<void> deleteCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                            bool withSync)
{
    switch (element->kind()) {
    case CredentialKind::secureCode:
        co_await vault->deleteSecureCode(element->id, withSync);
        break;
    case CredentialKind::internetAccount:
        co_await vault->deleteInternetAccount(element->id, withSync);
        break;
    case CredentialKind::connectorAccount:
        co_await vault->deleteConnectorAccount(static_cast<const ConnectorAccountState&>(*element), withSync);
        break;
    // A folder completes without doing anything, so the caller sees it as a success.
    case CredentialKind::folder:
        break;
    }
}

QCoro::Task<void> moveCredentialOfItsKind(std::shared_ptr<VaultElementOperations> vault, CredentialPtr element,
                                          QString folderId, bool withSync)
{
    switch (element->kind()) {
    case CredentialKind::internetAccount:
        co_await vault->moveInternetAccount(element->id, folderId, withSync);
        break;
    case CredentialKind::secureCode:
        co_await vault->moveSecureCode(element->id, folderId, withSync);
        break;
    case CredentialKind::connectorAccount:
        co_await vault->moveConnectorAccount(element->id, folderId, withSync);
        break;
    case CredentialKind::folder:
        break;
    }
}

// The parameters are taken by value because the coroutine outlives the call. This matters most for
// `body`: its lambda holds the captures that the running story reads after each wait.
QCoro::Task<void> runStory(QString name, std::function<QCoro::Task<void>(StoryRun&)> body,
                           StoryFailureHandler onFailure, StoryFrameOptions options)
{
    StoryRun run(name);
    std::exception_ptr failure;
    try {
        // Inside the try, so that a failing log call takes the failure path too.
        if (options.breadcrumb) {
            addLog(name);
        }
        auto task = body(run);
        co_await std::move(task);
    } catch (...) {
        // Only stored here, because `co_await` is not allowed in a catch block and the report
        // below needs it.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    const QString context = options.reportContext.isEmpty() ? name : options.reportContext;
    std::exception_ptr secondFailure;
    try {
        // Done before the report is awaited, so the overlay does not stay up while the report is
        // under way.
        run.hideOverlay();
        appStateServices().syncLoaderFailure();
        // Without a reporter the report is skipped and the screen is still told.
        if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
            auto report = reporter->reportException(failure, StackTrace::capture(), context, ReportLevel::error);
            co_await std::move(report);
        }
        // Nothing is awaited while this object lives, so no other story can resume in between and
        // see this failure as its own.
        const FailureBeingHandled handled(failure);
        onFailure(failure);
    } catch (...) {
        // The screen's error callback failed in turn: reported, never thrown to the caller.
        secondFailure = std::current_exception();
    }
    if (secondFailure) {
        reportExceptionInBackground(secondFailure, context);
    }
}

QCoro::Task<void> runOperationStory(QString name, OpenVaultOperation operation, std::function<void()> onError,
                                    std::function<void()> onSuccess)
{
    return runStory(
        name,
        [operation, onSuccess](StoryRun& run) -> QCoro::Task<void> {
            run.start();
            auto running = operation(run.operations());
            co_await std::move(running);
            // Comes before `onSuccess`, so the screen's callback runs with the overlay already
            // hidden. If that callback throws, `onError` follows although the vault operation is
            // done.
            run.succeed();
            onSuccess();
        },
        plainFailure(onError));
}

} // namespace vornalis
