#pragma once
// An error reporter that keeps what it is given, for tests that check what was reported.
#include "business_logic/platform_and_web_services/error_reporter.h"
#include "business_logic/services/service_locator.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <vector>

namespace vornalis::test {

class RecordingErrorReporter : public ErrorReporter {
public:
    struct Report {
        std::exception_ptr exception;
        QString context;
    };

    QCoro::Task<void> reportException(std::exception_ptr exception, std::optional<StackTrace>,
                                      std::optional<QString> context, ReportLevel) override
    {
        reports.push_back(Report{std::move(exception), context.value_or(QString())});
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
    // The what() text of each report's exception.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& report : reports) {
            try {
                std::rethrow_exception(report.exception);
            } catch (const std::exception& e) {
                out.append(QString::fromUtf8(e.what()));
            } catch (...) {
                out.append(QStringLiteral("?"));
            }
        }
        return out;
    }

    std::vector<Report> reports;
    QStringList logs;

    // Installs a fresh reporter in the service locator and returns it.
    static std::shared_ptr<RecordingErrorReporter> install()
    {
        auto reporter = std::make_shared<RecordingErrorReporter>();
        ServiceLocator::instance().registerErrorReporter(reporter);
        return reporter;
    }
};

} // namespace vornalis::test
