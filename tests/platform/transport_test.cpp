// The HTTP transport end to end: ProxiedRequest -> platform facade -> Linux native side ->
// QNetworkAccessManager -> a local server on 127.0.0.1.
#include "business_logic/platform_and_web_services/http/http_basic.h"
#include "business_logic/platform_and_web_services/http/proxied_request.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vornalis::test {
namespace {

class TransportTest : public LinuxPlatformTest {
protected:
    QUrl url(const QString& path) const { return QUrl(server.url(path)); }
    LocalHttpServer server;
};

TEST_F(TransportTest, PostSendsJsonAndReturnsTheReplyWithItsStatus)
{
    server.setHandler([](const HttpRequest&) { return HttpResponse::json(200, R"({"ok":true})"); });
    Json body = Json::object();
    body["b"] = 1;
    body["a"] = "é";
    const VornalisApiResponse response = await(ProxiedRequest::postForJSON(url("/api2/x?q=1"), body));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, QStringLiteral(R"({"ok":true})"));
    EXPECT_EQ(response.reasonPhrase, QStringLiteral("200"));
    EXPECT_EQ(response.url, server.url("/api2/x?q=1"));
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest& sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api2/x?q=1");
    EXPECT_EQ(sent.header("Content-Type"), "application/json; Charset=UTF-8");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.bodyText(), QStringLiteral(R"({"b":1,"a":"é"})")); // key order kept, compact
    EXPECT_EQ(reporter->logs,
              QStringList{QStringLiteral("POST ") + server.url("/api2/x?q=1") + QStringLiteral(" -> 200")});
    EXPECT_TRUE(reporter->reports.empty());
}

// Whether TCP_NODELAY is set on each of this process's sockets connected to 127.0.0.1:`port`.
QList<bool> noDelayOfConnectionsTo(quint16 port)
{
    QList<bool> found;
    const QStringList descriptors =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString& name : descriptors) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port) {
            continue;
        }
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        found.append(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) == 0 && noDelay != 0);
    }
    return found;
}

// A request's body follows its header without waiting for the server to acknowledge the header
// (which a server may delay by up to 40 ms on every request).
TEST_F(TransportTest, ConnectionsToServersSendWithoutDelay)
{
    server.setHandler([](const HttpRequest&) { return HttpResponse::json(200, "{}"); });
    Json body = Json::object();
    body["events"] = std::string(200000, 'e');
    await(ProxiedRequest::postForJSON(url("/api2/upload"), body));

    const QList<bool> connections = noDelayOfConnectionsTo(server.port()); // kept open for the next request
    ASSERT_FALSE(connections.isEmpty());
    EXPECT_FALSE(connections.contains(false));
}

TEST_F(TransportTest, ClientErrorsAreReturnedWithTheirBody)
{
    server.setHandler([](const HttpRequest& request) {
        return request.path == "/missing" ? HttpResponse::json(404, R"({"error":"not_found"})")
                                          : HttpResponse::json(409, R"({"error":"outdated_data"})");
    });
    const auto notFound = await(ProxiedRequest::postForJSON(url("/missing"), Json::object()));
    EXPECT_EQ(notFound.statusCode, 404);
    EXPECT_EQ(notFound.body, QStringLiteral(R"({"error":"not_found"})"));
    const auto conflict = await(ProxiedRequest::getForJSON(url("/conflict")));
    EXPECT_EQ(conflict.statusCode, 409);
    EXPECT_EQ(conflict.body, QStringLiteral(R"({"error":"outdated_data"})"));
    EXPECT_EQ(server.requests().last().method, "GET");
    EXPECT_TRUE(server.requests().last().body.isEmpty());
}

TEST_F(TransportTest, RedirectsAreReturnedNotFollowed)
{
    server.setHandler([](const HttpRequest& request) {
        if (request.path == "/old") {
            return HttpResponse::text(301, "moved").withHeader("Location", "/new");
        }
        return HttpResponse::json(200, "{}");
    });
    const auto response = await(ProxiedRequest::postForJSON(url("/old"), Json::object()));
    EXPECT_EQ(response.statusCode, 301);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(TransportTest, ServerErrorsBecomeServerInternalErrorException)
{
    struct Case {
        int status;
        QByteArray body;
        bool serverError;
    };
    const QList<Case> cases{
        {502, "bad gateway", true},
        {500, "{}", true},
        {200, "<!DOCTYPE html><html></html>", true},
        {404, "<!DOCTYPE html>", true},
        {200, " <!DOCTYPE html>", false},
        {200, "<html></html>", false},
        {499, "{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.toStdString());
        reporter->logs.clear();
        reporter->reports.clear();
        server.setHandler([c](const HttpRequest&) { return HttpResponse::text(c.status, c.body); });
        if (!c.serverError) {
            EXPECT_EQ(await(ProxiedRequest::postForJSON(url("/r"), Json::object())).statusCode, c.status);
            continue;
        }
        try {
            await(ProxiedRequest::postForJSON(url("/r"), Json::object()));
            ADD_FAILURE() << "no exception";
        } catch (const ServerInternalErrorException& e) {
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_EQ(e.body(), QString::fromUtf8(c.body));
            EXPECT_EQ(e.url(), server.url("/r"));
        }
        // Reported once under the request's context; the status line is logged with a breadcrumb.
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports.front().context, QStringLiteral("postForJson"));
        EXPECT_TRUE(isA<ServerInternalErrorException>(reporter->reports.front().exception));
        EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("POST %1 -> %2").arg(server.url("/r")).arg(c.status)});
    }
    // GET reports under its own context and adds no breadcrumb.
    reporter->logs.clear();
    reporter->reports.clear();
    server.setHandler([](const HttpRequest&) { return HttpResponse::text(503, "down"); });
    EXPECT_THROW(await(ProxiedRequest::getForJSON(url("/g"))), ServerInternalErrorException);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports.front().context, QStringLiteral("getForJSON"));
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(TransportTest, UnreachableServerIsATransportFailure)
{
    server.setHandler([](const HttpRequest&) { return HttpResponse::dropConnection(); });
    try {
        await(ProxiedRequest::postForJSON(url("/drop"), Json::object()));
        ADD_FAILURE() << "no exception";
    } catch (const HttpTransportException& e) {
        EXPECT_EQ(e.method(), QStringLiteral("POST"));
        EXPECT_EQ(e.uri(), url("/drop"));
        EXPECT_TRUE(e.error().has_value());
        EXPECT_TRUE(e.isUserException());
    }
    // A closed port: nothing listens any more.
    const QUrl closed = url("/x");
    server.close();
    EXPECT_THROW(await(ProxiedRequest::getForJSON(closed)), HttpTransportException);
    EXPECT_THROW(await(ProxiedRequest::getBytes(closed)), HttpTransportException);
    // Transport failures are not reported and leave no breadcrumb.
    EXPECT_TRUE(reporter->reports.empty());
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(TransportTest, NativeRequestTimesOut)
{
    server.setHandler([](const HttpRequest&) { return HttpResponse::json(200, "{}").withDelay(3000); });
    ProxiedNativeRequest request;
    request.scheme = QStringLiteral("http");
    request.host = QStringLiteral("127.0.0.1");
    request.port = server.port();
    request.path = QStringLiteral("/slow");
    request.method = QStringLiteral("GET");
    request.timeoutSeconds = 1;
    const QVariantMap reply =
        await(platform->channel().invokeMethod(QStringLiteral("makeProxiedNativeRequest"), request.toArguments()))
            .toMap();
    EXPECT_EQ(reply.value(QStringLiteral("success")), QVariant(false));
    EXPECT_TRUE(reply.value(QStringLiteral("error")).toString().contains(QStringLiteral("timed out")));
}

TEST_F(TransportTest, BytesAreReturnedWhateverTheStatus)
{
    server.setHandler([](const HttpRequest& request) {
        return request.path == "/doc" ? HttpResponse::text(200, QByteArray("%PDF\0\x01", 6))
                                      : HttpResponse::text(404, "error page");
    });
    EXPECT_EQ(await(ProxiedRequest::getBytes(url("/doc"))), QByteArray("%PDF\0\x01", 6));
    EXPECT_EQ(await(ProxiedRequest::getBytes(url("/nothing"))), QByteArray("error page"));
    EXPECT_TRUE(reporter->logs.isEmpty());
}

TEST_F(TransportTest, RequestedResponseHeadersComeBack)
{
    server.setHandler([](const HttpRequest&) {
        return HttpResponse::text(401, "").withHeader("WWW-Authenticate", "Basic realm=\"site\"");
    });
    ProxiedNativeRequest request;
    request.scheme = QStringLiteral("http");
    request.host = QStringLiteral("127.0.0.1");
    request.port = server.port();
    request.path = QStringLiteral("/");
    request.method = QStringLiteral("HEAD");
    request.timeoutSeconds = 3;
    request.responseHeadersToFetch = QStringList{QStringLiteral("WWW-Authenticate"), QStringLiteral("X-Absent")};
    const QVariantMap reply =
        await(platform->channel().invokeMethod(QStringLiteral("makeProxiedNativeRequest"), request.toArguments()))
            .toMap();
    EXPECT_EQ(reply.value(QStringLiteral("success")), QVariant(true));
    EXPECT_EQ(reply.value(QStringLiteral("responseStatusCode")).toInt(), 401);
    const QVariantMap headers = reply.value(QStringLiteral("responseHeaders")).toMap();
    EXPECT_EQ(headers.value(QStringLiteral("WWW-Authenticate")).toString(), QStringLiteral("Basic realm=\"site\""));
    EXPECT_FALSE(headers.contains(QStringLiteral("X-Absent")));
    EXPECT_EQ(server.requests().first().method, "HEAD");
}

// Replies of the native side that the transport must read with care, through the fake platform.
class TransportReplyTest : public ReporterTest {
protected:
    void SetUp() override
    {
        ReporterTest::SetUp();
        fake = FakePlatform::install();
    }
    std::shared_ptr<FakePlatform> fake;
};

TEST_F(TransportReplyTest, RequestValuesOfEachKind)
{
    fake->httpHandler = [](const ProxiedNativeRequest&) { return nativeReply(200, QStringLiteral("{}")); };
    await(ProxiedRequest::postForJSON(QUrl(QStringLiteral("https://server.example/api2/a%20b?x=1&y=%C3%A9")),
                                      Json::object()));
    await(ProxiedRequest::getBytes(QUrl(QStringLiteral("http://server.example:8080/doc"))));
    ASSERT_EQ(fake->httpRequests.size(), 2);
    const ProxiedNativeRequest& json = fake->httpRequests[0];
    EXPECT_EQ(json.scheme, QStringLiteral("https"));
    EXPECT_EQ(json.host, QStringLiteral("server.example"));
    EXPECT_EQ(json.port, 443);
    EXPECT_EQ(json.path, QStringLiteral("/api2/a%20b?x=1&y=%C3%A9"));
    EXPECT_EQ(json.data, QStringLiteral("{}"));
    EXPECT_EQ(json.timeoutSeconds, 10);
    EXPECT_EQ(json.acceptHeader, QStringLiteral("application/json"));
    const ProxiedNativeRequest& bytes = fake->httpRequests[1];
    EXPECT_EQ(bytes.method, QStringLiteral("GET"));
    EXPECT_EQ(bytes.port, 8080);
    EXPECT_FALSE(bytes.data.has_value());
    EXPECT_FALSE(bytes.acceptHeader.has_value());
    EXPECT_TRUE(bytes.headers.isEmpty());
    EXPECT_EQ(bytes.timeoutSeconds, 10);
}

TEST_F(TransportReplyTest, MalformedAndFailedReplies)
{
    const QUrl uri(QStringLiteral("https://server.example/api"));
    // Status 0 with success true is a transport failure.
    fake->httpHandler = [](const ProxiedNativeRequest&) { return nativeReply(0, QString()); };
    EXPECT_THROW(await(ProxiedRequest::postForJSON(uri, Json::object())), HttpTransportException);
    // No reply, or no boolean "success": a plain failure, neither transport nor server error.
    fake->httpHandler = [](const ProxiedNativeRequest&) { return std::nullopt; };
    EXPECT_THROW(await(ProxiedRequest::postForJSON(uri, Json::object())), PlatformError);
    fake->httpHandler = [](const ProxiedNativeRequest&) {
        return QVariantMap{{QStringLiteral("success"), QStringLiteral("yes")}};
    };
    EXPECT_THROW(await(ProxiedRequest::getForJSON(uri)), PlatformError);
    // Success with an error text: reported, and the request still succeeds.
    reporter->reports.clear();
    fake->httpHandler = [](const ProxiedNativeRequest&) {
        return nativeReply(200, QStringLiteral("{}"), {}, QStringLiteral("certificate warning"));
    };
    EXPECT_EQ(await(ProxiedRequest::postForJSON(uri, Json::object())).statusCode, 200);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports.front().context, QStringLiteral("NativeProxiedHttpRequest.requestForJSON"));
    try {
        std::rethrow_exception(reporter->reports.front().exception);
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("NativeProxiedHttpRequest.requestForJSON https://server.example/api "
                                 "returned success 200, but it contained an error: certificate warning"));
    }
}

TEST_F(TransportReplyTest, HttpBasicProbe)
{
    struct Case {
        QString url;
        std::optional<QVariantMap> reply;
        bool expected;
    };
    const QVariantMap basic{{QStringLiteral("WWW-Authenticate"), QStringLiteral("Basic realm=\"x\"")}};
    const QVariantMap bearer{{QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer")}};
    const QVariantMap lower{{QStringLiteral("WWW-Authenticate"), QStringLiteral("basic")}};
    const QList<Case> cases{
        {QStringLiteral("https://site.example/login"), nativeReply(401, QString(), basic), true},
        {QStringLiteral("https://site.example/login"), nativeReply(401, QString(), bearer), false},
        {QStringLiteral("https://site.example/login"), nativeReply(401, QString(), lower), false},
        {QStringLiteral("https://site.example/login"), nativeReply(200, QString()), false},
        {QStringLiteral("https://site.example/login"), nativeFailure(QStringLiteral("timed out")), false},
        {QStringLiteral("https://site.example/login"), std::nullopt, false},
        {QStringLiteral("http://site.example/login"), nativeReply(401, QString(), basic), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        fake->httpRequests.clear();
        fake->httpHandler = [&c](const ProxiedNativeRequest&) { return c.reply; };
        EXPECT_EQ(await(ProxiedRequest::isHTTPBasicUrl(QUrl(c.url))), c.expected);
        if (c.url.startsWith(QStringLiteral("http:"))) {
            EXPECT_TRUE(fake->httpRequests.isEmpty()); // never probed
        } else {
            ASSERT_EQ(fake->httpRequests.size(), 1);
            EXPECT_EQ(fake->httpRequests.first().method, QStringLiteral("HEAD"));
            EXPECT_EQ(fake->httpRequests.first().timeoutSeconds, 3);
            EXPECT_EQ(fake->httpRequests.first().responseHeadersToFetch,
                      QStringList{QStringLiteral("WWW-Authenticate")});
        }
    }
}

TEST(HttpBasic, CredentialsAreEncodedAsUriComponents)
{
    EXPECT_EQ(buildHttpBasicUrlString(QStringLiteral("https://site.example:443/a/b?q=1#f"), QStringLiteral("a b"),
                                      QStringLiteral("p:w")),
              QStringLiteral("https://a%20b:p%3Aw@site.example/a/b"));
    EXPECT_EQ(buildHttpBasicUrlString(QStringLiteral("https://site.example:8443/"), QStringLiteral("é@x"),
                                      QStringLiteral("!~*'()/")),
              QStringLiteral("https://%C3%A9%40x:!~*'()%2F@site.example:8443/"));
}

} // namespace
} // namespace vornalis::test

namespace vornalis::test {
namespace {

// The local log lines of JSON requests, read back from the day file.
class TransportLogTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_TRUE(dataDir.isValid());
        previous = qgetenv("VORNALIS_DATA_DIR");
        qputenv("VORNALIS_DATA_DIR", dataDir.path().toUtf8());
    }
    void TearDown() override
    {
        LocalLogger::closeAll();
        qputenv("VORNALIS_DATA_DIR", previous);
        TransportTest::TearDown();
    }
    // The texts of the log lines, without the version and time prefix.
    QStringList logTexts()
    {
        LocalLogger::closeAll();
        QStringList texts;
        const QStringList lines = await(LocalLogger::getLogs()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QStringList parts = line.split(QStringLiteral(" - "));
            if (parts.size() >= 3) {
                texts.append(parts.mid(2).join(QStringLiteral(" - ")));
            }
        }
        return texts;
    }
    QTemporaryDir dataDir;
    QByteArray previous;
};

TEST_F(TransportLogTest, LinesOfEachOutcome)
{
    server.setHandler([](const HttpRequest& request) {
        if (request.path == "/bad") {
            return HttpResponse::text(502, QByteArray("bad gateway ") + QByteArray(500, 'x'));
        }
        if (request.path == "/drop") {
            return HttpResponse::dropConnection();
        }
        return HttpResponse::json(200, "{}");
    });
    await(ProxiedRequest::getForJSON(url("/ok")));
    await(ProxiedRequest::postForJSON(url("/ok"), Json::object()));
    EXPECT_THROW(await(ProxiedRequest::postForJSON(url("/bad"), Json::object())), ServerInternalErrorException);
    EXPECT_THROW(await(ProxiedRequest::getForJSON(url("/drop"))), HttpTransportException);
    await(ProxiedRequest::getBytes(url("/ok")));

    // The POST status lines go through addLog (the reporter writes them to the log with their
    // breadcrumb); GET lines and failures are written here, with no breadcrumb.
    const QStringList texts = logTexts();
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("GET %1 -> 200").arg(server.url("/ok")));
    EXPECT_TRUE(
        texts[1].startsWith(QStringLiteral("POST %1 -> error ServerInternalErrorException").arg(server.url("/bad"))))
        << texts[1].toStdString();
    // The reply body is cut to an excerpt in the log, as in reports.
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("... (512 characters)"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("GET %1 -> error HttpTransportException").arg(server.url("/drop"))))
        << texts[2].toStdString();
    // Breadcrumbs only for POST replies.
    const QStringList breadcrumbs{QStringLiteral("POST %1 -> 200").arg(server.url("/ok")),
                                  QStringLiteral("POST %1 -> 502").arg(server.url("/bad"))};
    EXPECT_EQ(reporter->logs, breadcrumbs);
}

} // namespace
} // namespace vornalis::test
