#pragma once
// An error reporter that keeps what it is given, for tests that check what was reported (and that
// nothing secret was). Either installed for a fixture (`install`) or for one scope
// (`ScopedRecordingReporter`).
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <vector>

namespace vornalis::test {

class RecordingReporter : public ErrorReporter {
public:
    struct Report {
        std::exception_ptr exception;
        QString context; // empty when none was given
        QString message; // the exception's what(), "?" for a non-standard one
    };

    QCoro::Task<void> reportException(std::exception_ptr exception, std::optional<StackTrace>,
                                      std::optional<QString> context, ReportLevel) override
    {
        Report report{exception, context.value_or(QString()), QStringLiteral("?")};
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            report.message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        reports.push_back(std::move(report));
        co_return;
    }
    void addLog(const QString& text) override { logs.append(text); }

    QStringList contexts() const
    {
        QStringList out;
        for (const auto& report : reports) {
            out.append(report.context);
        }
        return out;
    }
    bool reported(const QString& context) const { return contexts().contains(context); }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& report : reports) {
            out.append(report.message);
        }
        return out;
    }

    std::vector<Report> reports;
    QStringList logs;

    // Installs a fresh reporter in the service locator and returns it.
    static std::shared_ptr<RecordingReporter> install()
    {
        auto reporter = std::make_shared<RecordingReporter>();
        ServiceLocator::instance().registerErrorReporter(reporter);
        return reporter;
    }
};

// A fresh RecordingReporter registered for the length of a scope.
class ScopedRecordingReporter {
public:
    ScopedRecordingReporter() : m_reporter(RecordingReporter::install()) {}
    ~ScopedRecordingReporter() { ServiceLocator::instance().registerErrorReporter(nullptr); }
    ScopedRecordingReporter(const ScopedRecordingReporter&) = delete;
    ScopedRecordingReporter& operator=(const ScopedRecordingReporter&) = delete;
    RecordingReporter& operator*() const { return *m_reporter; }
    RecordingReporter* operator->() const { return m_reporter.get(); }

private:
    std::shared_ptr<RecordingReporter> m_reporter;
};

} // namespace vornalis::test
