#include "gui/bootstrap.h"

#include "business_logic/services/helpers/stack_trace.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "gui/app_visibility_filter.h"
#include "gui/main_window.h"
#include "gui/start_error_view.h"

namespace vornalis {

QCoro::Task<void> runApplication(QPointer<MainWindow> window)
{
    std::exception_ptr failure;
    try {
        window->show();
        AppVisibilityFilter::install(window);
        co_await AppInitializer::startBusinessLogic();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await AppInitializer::onAppError(failure, StackTrace::capture());
        if (window) {
            window->setCentralWidget(new StartErrorView(failure, window));
        }
    }
}

} // namespace vornalis
