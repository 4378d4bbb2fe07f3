#pragma once
// An error reporter that only records what it is given, registered for the length of a test.
#include "business_logic/platform_and_web_services/error_reporter.h"
#include "business_logic/services/service_locator.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace vornalis::test {

class RecordingReporter : public ErrorReporter {
public:
    struct Report {
        std::exception_ptr exception;
        std::optional<QString> context;
    };

    QCoro::Task<void> reportException(std::exception_ptr exception, std::optional<StackTrace>,
                                      std::optional<QString> context, ReportLevel) override
    {
        reports.push_back({std::move(exception), std::move(context)});
        co_return;
    }
    void addLog(const QString& text) override { logs.append(text); }

    std::vector<Report> reports;
    QStringList logs;
};

// Registers a fresh RecordingReporter and removes it again at the end of the scope.
class ScopedRecordingReporter {
public:
    ScopedRecordingReporter() : m_reporter(std::make_shared<RecordingReporter>())
    {
        ServiceLocator::instance().registerErrorReporter(m_reporter);
    }
    ~ScopedRecordingReporter() { ServiceLocator::instance().registerErrorReporter(nullptr); }
    RecordingReporter* operator->() const { return m_reporter.get(); }

private:
    std::shared_ptr<RecordingReporter> m_reporter;
};

} // namespace vornalis::test
