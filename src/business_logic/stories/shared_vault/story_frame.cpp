/*
 * Wraps a vault story's coroutine in the loading overlay, the synchronisation indicator and
 * failure handling. The configurable frame awaits the failure report before its error callback;
 * the current-vault frame calls its error callback first and reports in the background. Both keep
 * a caught exception in a local and settle the overlay after the handler.
 */
#include "business_logic/stories/shared_vault/story_frame.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

namespace vornalis {

QCoro::Task<void> reportStoryFailure(std::exception_ptr failure, QString storyName)
{
    if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
        co_await reporter->reportException(failure, std::nullopt, storyName, ReportLevel::error);
    }
}

QCoro::Task<void> runStoryFrame(StoryFrame frame, std::function<QCoro::Task<void>()> operation)
{
    AppStateServices& app = appStateServices();
    // A catch handler cannot contain co_await, so the exception is kept here and the awaited
    // report runs after the try block.
    std::exception_ptr failure;
    // Still false while `before` runs: if that throws, the failure is reported and handed on, but
    // a loader that was not shown is not hidden.
    bool overlay = false;
    try {
        if (frame.breadcrumb) {
            addLog(frame.name);
        }
        if (frame.before) {
            auto checking = frame.before();
            if (!co_await std::move(checking)) {
                co_return;
            }
        }
        app.showLoader();
        overlay = true;
        if (frame.syncIndicator) {
            app.syncLoaderStart();
        }
        auto running = operation();
        co_await std::move(running);
        if (frame.successFirst && frame.onSuccess) {
            frame.onSuccess();
        }
        app.hideLoader();
        if (frame.syncIndicator) {
            app.syncLoaderSuccess();
        }
        if (!frame.successFirst && frame.onSuccess) {
            frame.onSuccess();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (overlay) {
        app.hideLoader();
        if (frame.syncIndicator) {
            app.syncLoaderFailure();
        }
    }
    auto reporting = reportStoryFailure(failure, frame.name);
    co_await std::move(reporting);
    // At most one callback runs; a family failure falls to onError when onUserError is unset.
    if (frame.onUserError && isA<VornalisException>(failure)) {
        frame.onUserError(failure);
    } else if (frame.onError) {
        frame.onError();
    }
}

QCoro::Task<void> runCurrentVaultOperation(QString storyName, bool breadcrumb,
    std::function<void(std::exception_ptr)> onError, std::function<void()> onSuccess,
    std::function<QCoro::Task<void>(std::int64_t vaultIndex)> operation)
{
    if (breadcrumb) {
        addLog(storyName);
    }
    AppStateServices& app = appStateServices();
    // Read once into a local, so the operation is given the index of the vault that was current at
    // the start.
    const std::optional<CurrentVault> current = app.currentVault();
    if (!current) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        app.showLoader();
        app.syncLoaderStart();
        auto running = operation(current->index);
        co_await std::move(running);
        app.hideLoader();
        app.syncLoaderSuccess();
        onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        app.syncLoaderFailure();
        onError(failure);
        reportExceptionInBackground(failure, storyName);
    }
}

std::function<void(std::exception_ptr)> familyFailuresOnly(std::function<void(std::exception_ptr)> onError)
{
    // Other failures still call `onError`, with a null pointer, so the callback must test it
    // before rethrowing.
    return [onError](std::exception_ptr failure) { onError(isA<VornalisException>(failure) ? failure : nullptr); };
}

} // namespace vornalis
