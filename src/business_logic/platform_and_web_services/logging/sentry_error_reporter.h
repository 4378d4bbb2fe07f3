#pragma once
// The error reporter of the application. Every reported failure is written to the day log with
// its kind; unexpected ones (programming errors, framework failures other than network ones) are
// also sent to the error-reporting service, once it is started. The service's address is the
// setting ERROR_REPORTING_ENDPOINT, with no built-in value: without it, reports stay local.
// Nothing secret leaves through here: server reply bodies are cut to a short excerpt and long
// messages are shortened.
#include "business_logic/platform_and_web_services/logging/error_report_sender.h"
#include "business_logic/services/error_reporter.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace vornalis {

class SentryErrorReporter : public ErrorReporter {
public:
    struct Options {
        // Carries the uploads; default: a QNetworkAccessManager POST.
        ErrorReportHttpSender sender;
        std::chrono::milliseconds timeout{3000};
        // Whether the window is shown and active; default: always (no window in this library).
        std::function<bool()> isInForeground;
        // The service's address; default: the ERROR_REPORTING_ENDPOINT setting, read at initialize.
        std::optional<QUrl> endpoint;
        // Server errors are sent only for hosts in this domain; default: the domain of the
        // personal server's built-in address.
        std::optional<QString> personalServerDomain;
    };

    SentryErrorReporter();
    explicit SentryErrorReporter(Options options);

    // With flavour "dev" runs `appRunner` at once and never starts. Otherwise reads the endpoint
    // and the device identifier, starts (when there is an endpoint), then runs `appRunner`.
    QCoro::Task<void> initialize(QString flavour, std::function<QCoro::Task<void>()> appRunner, QString release,
                                 QString platform);

    QCoro::Task<void> reportException(std::exception_ptr exception, std::optional<StackTrace> stackTrace,
                                      std::optional<QString> context, ReportLevel level) override;
    void addLog(const QString& text) override;

    bool started() const { return m_started; }

    // The day-log line of a failure: "USER ERROR: ...", "PROGRAMMING ERROR: ...\n<stack>" or
    // "FRAMEWORK ERROR: ...\n<stack>".
    static QString localLineFor(const std::exception_ptr& exception, const std::optional<StackTrace>& stackTrace);
    // Whether a failure may be sent (the reporter being started aside).
    bool isSendable(const std::exception_ptr& exception) const;

private:
    QByteArray reportBody(const std::exception_ptr& exception, const std::optional<StackTrace>& stackTrace,
                          const std::optional<QString>& context, ReportLevel level) const;

    Options m_options;
    bool m_started = false;
    QUrl m_endpoint;
    QString m_release;
    QString m_environment;
    QString m_userId;
    QString m_personalServerDomain;
    std::deque<std::pair<QString, QString>> m_breadcrumbs; // (ISO time, message)
};

} // namespace vornalis
