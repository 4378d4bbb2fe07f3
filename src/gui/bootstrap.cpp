/*
 * Shows the window and starts the business logic; an exception from either is reported first, then
 * shown in the window.
 */
#include "gui/bootstrap.h"

#include "business_logic/services/helpers/stack_trace.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "gui/app_visibility_filter.h"
#include "gui/main_window.h"
#include "gui/start_error_view.h"

namespace vornalis {

QCoro::Task<void> runApplication(QPointer<MainWindow> window)
{
    // C++ forbids co_await inside a catch handler, so the exception is kept here and handled after
    // it.
    std::exception_ptr failure;
    try {
        window->show();
        AppVisibilityFilter::install(window);
        co_await AppInitializer::startBusinessLogic();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const StackTrace trace = StackTrace::capture();
        auto reporting = AppInitializer::onAppError(failure, trace);
        co_await std::move(reporting);
        // The window may have been destroyed during the waits; the QPointer is then null.
        if (window) {
            window->setCentralWidget(new StartErrorView(failure, window));
        }
    }
}

} // namespace vornalis
