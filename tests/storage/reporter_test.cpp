/*
 * Runs the error reporter against a local fake endpoint and compares two results of each report:
 * the text added to the day's log and the bodies the endpoint received. Tests get a running
 * reporter from startedReporter, or build one themselves to try other start conditions, then pass
 * it exceptions made without being thrown. The report helper waits for the reporter to finish, so
 * both results can be checked right after it returns. The cases cover the kind of exception, the
 * server's domain, a hidden window, the environment, long server bodies and an endpoint that never
 * answers.
 */
#include "business_logic/platform_and_web_services/logging/sentry_error_reporter.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "storage/fake_report_endpoint.h"
#include "storage/storage_fixture.h"

#include <QElapsedTimer>
#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::await;
using vornalis::test::FakeReportEndpoint;

namespace {

// Stand-ins for the platform's network failures.
class SocketException : public std::runtime_error {
public:
    // The class sits in an unnamed namespace, yet the log line is expected to show the bare name
    // followed by this message: "SocketException: connection reset".
    SocketException() : std::runtime_error("connection reset") {}
};
class HandshakeException : public std::runtime_error {
public:
    HandshakeException() : std::runtime_error("bad certificate") {}
};

class ReporterTest : public vornalis::test::StorageTest {
protected:
    // `foreground` is kept by pointer and read whenever the reporter asks, so it must outlive the
    // reporter; null leaves the option at its default.
    std::unique_ptr<SentryErrorReporter> startedReporter(bool* foreground = nullptr)
    {
        SentryErrorReporter::Options options;
        options.endpoint = m_endpoint.url();
        options.personalServerDomain = QStringLiteral("vornalis.com");
        options.timeout = std::chrono::milliseconds(500);
        if (foreground) {
            options.isInForeground = [foreground] { return *foreground; };
        }
        auto reporter = std::make_unique<SentryErrorReporter>(options);
        // Shows that initialize runs the callable it is given before it completes; capturing the
        // local by reference holds because the call is awaited here.
        bool ran = false;
        await(reporter->initialize(
            QStringLiteral("prod"),
            [&ran]() -> QCoro::Task<void> {
                ran = true;
                co_return;
            },
            QStringLiteral("1.2.3"), QStringLiteral("linux")));
        EXPECT_TRUE(ran);
        EXPECT_TRUE(reporter->started());
        return reporter;
    }

    void report(SentryErrorReporter& reporter, std::exception_ptr e, const QString& context = QStringLiteral("storyX"))
    {
        await(reporter.reportException(e, std::nullopt, context, ReportLevel::error));
    }

    // As a fixture member it outlives the reporters, which are locals of the test bodies and still
    // hold its URL.
    FakeReportEndpoint m_endpoint;
};

// Keeps E as the exception's type inside the pointer, which matters because the expected log lines
// and the sent "type" carry the class name.
template <class E, class... Args>
std::exception_ptr make(Args&&... args)
{
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

} // namespace

TEST_F(ReporterTest, WhatIsLoggedAndWhatIsSent)
{
    auto reporter = startedReporter();
    // Each row gives how the log line must begin and whether the endpoint gets a body. The two
    // vornalis.com rows differ in one thing: api.vornalis.com is a subdomain and is reported,
    // while evilvornalis.com merely ends in the same letters, so a bare suffix comparison would
    // wrongly send it.
    const struct {
        const char* name;
        std::exception_ptr exception;
        QString linePrefix;
        bool withStack;
        bool sent;
    } cases[] = {
        {"user error", make<BadCryptoFormatException>(), QStringLiteral("USER ERROR: BadCryptoFormatException"), false,
         false},
        {"transport failure (a user error)",
         make<HttpTransportException>(QStringLiteral("POST"), QUrl(QStringLiteral("https://api.vornalis.com/x")),
                                      QStringLiteral("down")),
         QStringLiteral("USER ERROR: HttpTransportException"), false, false},
        {"programming error", make<DecryptionException>(), QStringLiteral("PROGRAMMING ERROR: DecryptionException\n"),
         true, true},
        {"personal server error",
         make<ServerInternalErrorException>(500, QStringLiteral("oops"),
                                            QStringLiteral("https://api.vornalis.com/api2/x")),
         QStringLiteral(
             "PROGRAMMING ERROR: ServerInternalErrorException: https://api.vornalis.com/api2/x returned 500, oops\n"),
         true, true},
        {"organisation server error",
         make<ServerInternalErrorException>(502, QStringLiteral("oops"),
                                            QStringLiteral("https://vault.example.org/api2/x")),
         QStringLiteral(
             "PROGRAMMING ERROR: ServerInternalErrorException: https://vault.example.org/api2/x returned 502"),
         true, false},
        {"look-alike domain",
         make<ServerInternalErrorException>(500, QStringLiteral("oops"), QStringLiteral("https://evilvornalis.com/x")),
         QStringLiteral("PROGRAMMING ERROR: ServerInternalErrorException"), true, false},
        {"socket failure", make<SocketException>(),
         QStringLiteral("FRAMEWORK ERROR: SocketException: connection reset\n"), true, false},
        {"handshake failure", make<HandshakeException>(), QStringLiteral("FRAMEWORK ERROR: HandshakeException"), true,
         false},
        {"other framework failure", make<std::out_of_range>("index 7"),
         QStringLiteral("FRAMEWORK ERROR: out_of_range: index 7\n"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log only grows during the loop, so cutting it at its former length leaves just the
        // text this case added.
        const QString before = todaysLog();
        const qsizetype sentBefore = m_endpoint.bodies.size();
        report(*reporter, c.exception);
        const QString added = todaysLog().mid(before.size());
        EXPECT_TRUE(added.startsWith(QStringLiteral("9.8.7 - "))) << added.toStdString();
        // The prefix skipped is 23 characters: "9.8.7 - " is 8, a time such as "09:05:03.007" is
        // 12, and " - " is 3.
        EXPECT_TRUE(added.mid(23).startsWith(c.linePrefix)) << added.toStdString();
        if (!c.withStack) {
            EXPECT_EQ(added.count(QLatin1Char('\n')), 1) << added.toStdString();
        }
        EXPECT_EQ(m_endpoint.bodies.size() - sentBefore, c.sent ? 1 : 0);
    }
    ASSERT_FALSE(m_endpoint.bodies.isEmpty());
    EXPECT_TRUE(m_endpoint.requestLines.first().startsWith("POST /api/7/store/ "));
    // The first body belongs to the DecryptionException row, the first one marked as sent; the
    // user errors before it send nothing.
    const Json body = json::parse(m_endpoint.bodies.first());
    EXPECT_EQ(body["tags"]["storyName"], "storyX");
    EXPECT_EQ(body["release"], "1.2.3");
    // Joined from two arguments of initialize, platform first: "linux" and "prod".
    EXPECT_EQ(body["environment"], "linux-prod");
    EXPECT_EQ(body["level"], "error");
    EXPECT_EQ(body["exception"]["type"], "DecryptionException");
    EXPECT_EQ(QString::fromStdString(body["user"]["id"].get<std::string>()),
              QString::fromUtf8(readRaw(QStringLiteral("v6-uuid"))));
}

TEST_F(ReporterTest, HiddenWindowKeepsOnlyUserErrors)
{
    bool foreground = false;
    auto reporter = startedReporter(&foreground);
    report(*reporter, make<DecryptionException>());
    report(*reporter, make<std::runtime_error>("boom"));
    // Neither the programming error nor the framework error left a line, and starting the reporter
    // wrote none either.
    EXPECT_EQ(todaysLog(), QString());
    report(*reporter, make<BadCryptoFormatException>());
    EXPECT_TRUE(todaysLog().contains(QStringLiteral(" - USER ERROR: BadCryptoFormatException\n")));
    EXPECT_TRUE(m_endpoint.bodies.isEmpty());
}

TEST_F(ReporterTest, WithoutAnEndpointOrInDevelopmentNothingIsSent)
{
    // No endpoint setting: reports stay local.
    SentryErrorReporter unconfigured;
    await(unconfigured.initialize(QStringLiteral("prod"), nullptr, QStringLiteral("1.2.3"), QStringLiteral("linux")));
    EXPECT_FALSE(unconfigured.started());
    // A reporter that has not started still accepts reports and logs them.
    report(unconfigured, make<DecryptionException>());
    EXPECT_TRUE(todaysLog().contains(QStringLiteral("PROGRAMMING ERROR: DecryptionException")));

    // The endpoint setting is read at start.
    await(SimpleStorage::set(settings_keys::errorReportingEndpoint, json::write(m_endpoint.url().toString())));
    SentryErrorReporter configured;
    await(configured.initialize(QStringLiteral("prod"), nullptr, QStringLiteral("1.2.3"), QStringLiteral("linux")));
    EXPECT_TRUE(configured.started());

    // The endpoint setting is still stored, so the "dev" environment alone keeps this reporter
    // from starting.
    SentryErrorReporter dev;
    await(dev.initialize(QStringLiteral("dev"), nullptr, QStringLiteral("1.2.3"), QStringLiteral("linux")));
    EXPECT_FALSE(dev.started());
    report(dev, make<DecryptionException>());
    EXPECT_TRUE(m_endpoint.bodies.isEmpty());
    // The same exception now arrives, which shows that the endpoint was reachable and the empty
    // list above came from the reporters' own choice.
    report(configured, make<DecryptionException>());
    EXPECT_EQ(m_endpoint.bodies.size(), 1);
}

TEST_F(ReporterTest, ServerBodiesAreCutAndBreadcrumbsTravelWithReports)
{
    auto reporter = startedReporter();
    reporter->addLog(QStringLiteral("storyCreatePersoVault"));
    EXPECT_TRUE(todaysLog().endsWith(QStringLiteral(" - Log: storyCreatePersoVault\n")));
    // 15 + 5000 + 4 characters, with TAIL at the very end: finding it in the log or in a body
    // would mean the text was not cut. The 4000-byte limit below could not hold the whole text
    // either.
    const QString body = QStringLiteral("<!DOCTYPE html>") + QString(5000, QLatin1Char('s')) + QStringLiteral("TAIL");
    report(*reporter, make<ServerInternalErrorException>(503, body, QStringLiteral("https://api.vornalis.com/api2/y")));
    report(
        *reporter,
        make<UnexpectedApiResult>(QStringLiteral("https://api.vornalis.com/api2/z"), 200, QStringLiteral("OK"), body));
    EXPECT_FALSE(todaysLog().contains(QStringLiteral("TAIL")));
    EXPECT_TRUE(todaysLog().contains(QStringLiteral("returned 503, <!DOCTYPE html>")));
    ASSERT_EQ(m_endpoint.bodies.size(), 2);
    for (const QByteArray& sent : m_endpoint.bodies) {
        EXPECT_FALSE(sent.contains("TAIL"));
        EXPECT_LT(sent.size(), 4000);
    }
    // The crumb came from addLog, which also wrote its own log line; a size of 1 shows that
    // nothing else left a crumb before the first report.
    const Json first = json::parse(m_endpoint.bodies.first());
    ASSERT_EQ(first["breadcrumbs"].size(), 1u);
    EXPECT_EQ(first["breadcrumbs"][0]["message"], "storyCreatePersoVault");
}

TEST_F(ReporterTest, AnUnansweredUploadGivesUpAfterItsTimeOut)
{
    // The endpoint still records the body but does not answer, so one body is expected below even
    // though the upload counts as failed.
    m_endpoint.silent = true;
    auto reporter = startedReporter();
    QElapsedTimer timer;
    timer.start();
    report(*reporter, make<DecryptionException>());
    // The reporter's time-out is 500 ms; the wide margin keeps a slow machine from failing the
    // test, while an endless wait would still show. The failure ends up as a log line and is not
    // thrown to the caller.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(m_endpoint.bodies.size(), 1);
    EXPECT_TRUE(todaysLog().contains(QStringLiteral("Error report not sent: ")));
}
