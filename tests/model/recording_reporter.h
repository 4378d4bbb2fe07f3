/*
 * Keeps reported exceptions and log lines in memory so that a test can assert on them afterwards.
 * The scoped wrapper hands the recorder to the service locator when built and passes null when
 * destroyed; in between, a test reads the public lists through its `*` and `->`.
 */
#pragma once
// An error reporter that keeps every report, registered for the lifetime of the fixture.
#include "business_logic/platform_and_web_services/error_reporter.h"
#include "business_logic/services/service_locator.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vornalis::test {

class RecordingReporter : public ErrorReporter {
public:
    struct Report {
        QString context;
        QString message;
    };

    QCoro::Task<void> reportException(std::exception_ptr exception, std::optional<StackTrace>,
                                      std::optional<QString> context, ReportLevel) override
    {
        Report report{context.value_or(QString()), QString()};
        try {
            // Rethrowing is how the object behind an exception_ptr is reached, so the pointer must
            // not be null.
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            report.message = QString::fromUtf8(e.what());
        } catch (...) {
            report.message = QStringLiteral("?");
        }
        // A QCoro task starts at once, so the report is stored when the call returns, awaited or
        // not.
        reports.push_back(report);
        co_return;
    }
    void addLog(const QString& text) override { logs.push_back(text); }

    std::vector<Report> reports;
    QStringList logs;
};

// Registers a fresh recording reporter and removes it on destruction.
class ScopedRecordingReporter {
public:
    ScopedRecordingReporter() : m_reporter(std::make_shared<RecordingReporter>())
    {
        ServiceLocator::instance().registerErrorReporter(m_reporter);
    }
    // Null is registered rather than an earlier reporter, so two of these must not be nested.
    ~ScopedRecordingReporter() { ServiceLocator::instance().registerErrorReporter(nullptr); }
    RecordingReporter& operator*() { return *m_reporter; }
    RecordingReporter* operator->() { return m_reporter.get(); }

private:
    std::shared_ptr<RecordingReporter> m_reporter;
};

} // namespace vornalis::test
