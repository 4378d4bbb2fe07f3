#include "business_logic/platform_and_web_services/error_reporter.h"

#include "business_logic/services/service_locator.h"

namespace vornalis {

void reportExceptionInBackground(std::exception_ptr exception, std::optional<QString> context, ReportLevel level)
{
    if (auto* reporter = ServiceLocator::instance().errorReporter()) {
        // The task starts at once and finishes on its own; nobody waits for a report.
        auto task = reporter->reportException(std::move(exception), std::nullopt, std::move(context), level);
        Q_UNUSED(task);
    }
}

void addLog(const QString& text)
{
    if (auto* reporter = ServiceLocator::instance().errorReporter()) {
        reporter->addLog(text);
    }
}

} // namespace vornalis
