/*
 * Passes failures and log lines to the reporter registered in the service locator, and drops them
 * when there is none. A per-thread pointer names the innermost live ReportCollector; while it is
 * set, failures are stored there instead. Once taken from the collector, they can be sent on
 * through reportCollected.
 */
#include "business_logic/services/error_reporter.h"

#include "business_logic/services/service_locator.h"

namespace vornalis {

namespace {
thread_local ReportCollector* t_collector = nullptr;
} // namespace

ReportCollector::ReportCollector() : m_previous(t_collector) { t_collector = this; }

// Puts the outer collector back, so nested collectors must end in reverse order of creation, on
// the thread that made them.
ReportCollector::~ReportCollector() { t_collector = m_previous; }

void reportCollected(std::vector<CollectedReport> reports)
{
    // These take the normal path again, so a collector still alive on the calling thread would
    // capture them once more.
    for (auto& report : reports) {
        reportExceptionInBackground(std::move(report.exception), std::move(report.context), report.level);
    }
}

void reportExceptionInBackground(std::exception_ptr exception, std::optional<QString> context, ReportLevel level)
{
    if (t_collector) {
        t_collector->add(CollectedReport{std::move(exception), std::move(context), level});
        return;
    }
    if (auto* reporter = ServiceLocator::instance().errorReporter()) {
        // The task starts at once and finishes on its own; nobody waits for a report.
        auto task = reporter->reportException(std::move(exception), std::nullopt, std::move(context), level);
        Q_UNUSED(task);
    }
}

void NavigatorObserver::didPush(const QString& screen, const QString& previous)
{
    addLog(QStringLiteral("Navigation: push ") + screen
           + (previous.isEmpty() ? QString() : QStringLiteral(" over ") + previous));
}

void NavigatorObserver::didPop(const QString& screen, const QString& revealed)
{
    addLog(QStringLiteral("Navigation: pop ") + screen
           + (revealed.isEmpty() ? QString() : QStringLiteral(" back to ") + revealed));
}

std::shared_ptr<NavigatorObserver> ErrorReporter::navigatorObserver() { return std::make_shared<NavigatorObserver>(); }

// Ignores a live collector: only failures are held back.
void addLog(const QString& text)
{
    if (auto* reporter = ServiceLocator::instance().errorReporter()) {
        reporter->addLog(text);
    }
}

} // namespace vornalis
