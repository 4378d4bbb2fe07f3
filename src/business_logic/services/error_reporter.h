#pragma once
// The error reporter found in the service locator. Stories and engines report failures through it;
// the implementation decides what reaches the local log and what is sent.
#include "business_logic/services/helpers/stack_trace.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornalis {

enum class ReportLevel { debug, info, warning, error, fatal };

// Follows the window's screens so that a report says which screen was open: one breadcrumb each
// time a screen is pushed or popped. It is given the screens' names only, never what a screen
// shows or holds.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    // `screen` went on top of `previous` (empty for the first screen).
    virtual void didPush(const QString& screen, const QString& previous);
    // `screen` was popped; `revealed` is the screen under it, on top again.
    virtual void didPop(const QString& screen, const QString& revealed);
};

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;

    // Reports one failure. `stackTrace` is used for failures that carry none of their own.
    virtual QCoro::Task<void> reportException(std::exception_ptr exception, std::optional<StackTrace> stackTrace,
                                              std::optional<QString> context, ReportLevel level) = 0;
    // Writes "Log: " + text to the local log and adds a breadcrumb.
    virtual void addLog(const QString& text) = 0;
    // A new observer for the window's navigator, which the window installs once; its breadcrumbs
    // go through addLog of the registered reporter.
    virtual std::shared_ptr<NavigatorObserver> navigatorObserver();
    // Around system prompts, during which the interface cannot answer.
    virtual void pauseHangTracking() {}
    virtual void resumeHangTracking() {}
};

// Reports through the registered reporter without waiting for the report; does nothing when none
// is registered (early start-up, tests that do not care).
void reportExceptionInBackground(std::exception_ptr exception, std::optional<QString> context,
                                 ReportLevel level = ReportLevel::error);
// A report held back by a ReportCollector.
struct CollectedReport {
    std::exception_ptr exception;
    std::optional<QString> context;
    ReportLevel level = ReportLevel::error;
};

// While one lives, reportExceptionInBackground on its thread keeps the reports here instead of
// sending them. Work that runs off the interface thread collects its reports this way and hands
// them back, since the reporter lives on the interface thread. Collectors nest on one thread.
class ReportCollector {
public:
    ReportCollector();
    ~ReportCollector();
    ReportCollector(const ReportCollector&) = delete;
    ReportCollector& operator=(const ReportCollector&) = delete;

    void add(CollectedReport report) { m_reports.push_back(std::move(report)); }
    std::vector<CollectedReport> take() { return std::exchange(m_reports, {}); }

private:
    ReportCollector* m_previous;
    std::vector<CollectedReport> m_reports;
};

// Reports collected elsewhere, in their order, as reportExceptionInBackground would have.
void reportCollected(std::vector<CollectedReport> reports);

// addLog through the registered reporter, when there is one.
void addLog(const QString& text);

} // namespace vornalis
