#include "business_logic/platform_and_web_services/logging/sentry_error_reporter.h"

#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <typeinfo>

namespace vornalis {

namespace {

constexpr qsizetype kMaxText = 1000;
constexpr std::size_t kMaxBreadcrumbs = 100;

QString shortened(const QString& text)
{
    return text.size() <= kMaxText ? text
                                   : text.left(kMaxText) + QStringLiteral("... (%1 characters)").arg(text.size());
}

QString demangledName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
}

QString unqualified(const QString& name)
{
    const qsizetype at = name.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? name : name.mid(at + 2);
}

struct Described {
    QString kind; // "USER ERROR", "PROGRAMMING ERROR", "FRAMEWORK ERROR"
    QString type; // class name
    QString text; // text form, made safe
    StackTrace stack; // the failure's own, else the one given, else here
    const VornalisException* family = nullptr;
};

Described describe(const std::exception_ptr& exception, const std::optional<StackTrace>& given)
{
    Described d;
    d.stack = given ? *given : StackTrace::capture(3);
    try {
        std::rethrow_exception(exception);
    } catch (const VornalisException& e) {
        d.family = &e;
        d.kind = e.isUserException() ? QStringLiteral("USER ERROR") : QStringLiteral("PROGRAMMING ERROR");
        d.type = e.className();
        d.text = shortened(e.toLogString());
        if (!e.stackTrace().isEmpty()) {
            d.stack = e.stackTrace();
        }
    } catch (const JsonTypeError& e) {
        d.kind = QStringLiteral("FRAMEWORK ERROR");
        d.type = QStringLiteral("JsonTypeError");
        d.text = shortened(e.toString());
    } catch (const JsonFormatError& e) {
        d.kind = QStringLiteral("FRAMEWORK ERROR");
        d.type = QStringLiteral("JsonFormatError");
        d.text = shortened(e.toString());
    } catch (const std::exception& e) {
        d.kind = QStringLiteral("FRAMEWORK ERROR");
        d.type = unqualified(demangledName(typeid(e)));
        d.text = shortened(d.type + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        d.kind = QStringLiteral("FRAMEWORK ERROR");
        d.type = QStringLiteral("unknown");
        d.text = QStringLiteral("unknown failure");
    }
    return d;
}

QString levelName(ReportLevel level)
{
    switch (level) {
    case ReportLevel::debug:
        return QStringLiteral("debug");
    case ReportLevel::info:
        return QStringLiteral("info");
    case ReportLevel::warning:
        return QStringLiteral("warning");
    case ReportLevel::error:
        return QStringLiteral("error");
    case ReportLevel::fatal:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("error");
}

// Network, TLS and HTTP failures say nothing about the program: they are never sent.
bool isNetworkFailureName(const QString& type)
{
    static const QStringList markers{
        QStringLiteral("Socket"),    QStringLiteral("Tls"),      QStringLiteral("TLS"),
        QStringLiteral("Ssl"),       QStringLiteral("SSL"),      QStringLiteral("Certificate"),
        QStringLiteral("Handshake"), QStringLiteral("Redirect"), QStringLiteral("ClientException")};
    for (const QString& marker : markers) {
        if (type.contains(marker)) {
            return true;
        }
    }
    return type.startsWith(QStringLiteral("Http"));
}

// "api.example.com" -> "example.com".
QString domainOf(const QString& host)
{
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.size() <= 2 ? host : labels.mid(labels.size() - 2).join(QLatin1Char('.'));
}

bool hostInDomain(const QString& host, const QString& domain)
{
    if (domain.isEmpty() || host.isEmpty()) {
        return false;
    }
    return host.compare(domain, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

} // namespace

SentryErrorReporter::SentryErrorReporter() : SentryErrorReporter(Options()) {}

SentryErrorReporter::SentryErrorReporter(Options options) : m_options(std::move(options))
{
    if (!m_options.sender) {
        m_options.sender = defaultErrorReportHttpSender();
    }
    m_personalServerDomain =
        m_options.personalServerDomain.value_or(domainOf(QUrl(api::defaultPersonalServerBaseUrl()).host()));
}

QCoro::Task<void> SentryErrorReporter::initialize(QString flavour, std::function<QCoro::Task<void>()> appRunner,
                                                  QString release, QString platform)
{
    if (flavour != QLatin1String("dev")) {
        m_release = release;
        m_environment = platform + QLatin1Char('-') + flavour;
        if (m_options.endpoint) {
            m_endpoint = *m_options.endpoint;
        } else {
            const std::optional<QString> configured =
                co_await SimpleStorage::getString(settings_keys::errorReportingEndpoint);
            m_endpoint = configured ? QUrl(*configured) : QUrl();
        }
        m_userId = co_await DeviceUUIDPersistor::get();
        // Without an address the service is not started: reports stay in the local log.
        m_started = m_endpoint.isValid() && !m_endpoint.isEmpty()
            && (m_endpoint.scheme() == QLatin1String("https") || m_endpoint.scheme() == QLatin1String("http"));
    }
    if (appRunner) {
        co_await appRunner();
    }
}

QString SentryErrorReporter::localLineFor(const std::exception_ptr& exception,
                                          const std::optional<StackTrace>& stackTrace)
{
    const Described d = describe(exception, stackTrace);
    if (d.family && d.family->isUserException()) {
        return QStringLiteral("USER ERROR: ") + d.text;
    }
    return d.kind + QStringLiteral(": ") + d.text + QLatin1Char('\n') + d.stack.toString();
}

bool SentryErrorReporter::isSendable(const std::exception_ptr& exception) const
{
    const Described d = describe(exception, StackTrace::empty());
    if (d.family) {
        if (d.family->isUserException()) {
            return false;
        }
        if (const auto* s = dynamic_cast<const ServerInternalErrorException*>(d.family)) {
            // Errors of organisation servers are theirs, not ours.
            return hostInDomain(QUrl(s->url()).host(), m_personalServerDomain);
        }
        return true;
    }
    return !isNetworkFailureName(d.type);
}

QCoro::Task<void> SentryErrorReporter::reportException(std::exception_ptr exception,
                                                       std::optional<StackTrace> stackTrace,
                                                       std::optional<QString> context, ReportLevel level)
{
    if (!exception) {
        co_return;
    }
    const bool isUser = isA<UserException>(exception);
    const bool foreground = m_options.isInForeground ? m_options.isInForeground() : true;
    if (!foreground && !isUser) {
        co_return; // a hidden window leaves no trace of anything but user errors
    }
    co_await LocalLogger::write(localLineFor(exception, stackTrace));
    if (!m_started || !isSendable(exception)) {
        co_return;
    }
    const QByteArray body = reportBody(exception, stackTrace, context, level);
    try {
        const int status = co_await m_options.sender(m_endpoint, body, m_options.timeout);
        if (status < 200 || status >= 300) {
            LocalLogger::log(QStringLiteral("Error report refused with status %1").arg(status));
        }
    } catch (const std::exception& e) {
        // The service handles its own failures: a report that cannot be sent is only noted.
        LocalLogger::log(QStringLiteral("Error report not sent: %1").arg(shortened(QString::fromUtf8(e.what()))));
    }
}

void SentryErrorReporter::addLog(const QString& text)
{
    LocalLogger::log(QStringLiteral("Log: ") + text);
    if (m_started) {
        m_breadcrumbs.emplace_back(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), shortened(text));
        while (m_breadcrumbs.size() > kMaxBreadcrumbs) {
            m_breadcrumbs.pop_front();
        }
    }
}

QByteArray SentryErrorReporter::reportBody(const std::exception_ptr& exception,
                                           const std::optional<StackTrace>& stackTrace,
                                           const std::optional<QString>& context, ReportLevel level) const
{
    const Described d = describe(exception, stackTrace);
    Json report = Json::object();
    report["event_id"] = json::write(QUuid::createUuid().toString(QUuid::Id128));
    report["timestamp"] = json::write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    report["level"] = json::write(levelName(level));
    report["release"] = json::write(m_release);
    report["environment"] = json::write(m_environment);
    Json user = Json::object();
    user["id"] = json::write(m_userId);
    report["user"] = user;
    Json tags = Json::object();
    tags["storyName"] = json::write(context);
    report["tags"] = tags;
    Json failure = Json::object();
    failure["type"] = json::write(d.type);
    failure["value"] = json::write(d.text);
    failure["stacktrace"] = json::write(d.stack.toString());
    report["exception"] = failure;
    Json breadcrumbs = Json::array();
    for (const auto& [time, message] : m_breadcrumbs) {
        Json crumb = Json::object();
        crumb["timestamp"] = json::write(time);
        crumb["message"] = json::write(message);
        breadcrumbs.push_back(crumb);
    }
    report["breadcrumbs"] = breadcrumbs;
    return json::dump(report);
}

} // namespace vornalis
