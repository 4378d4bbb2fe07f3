#pragma once
// A small scriptable HTTP/1.1 server for tests, listening on 127.0.0.1 on a port the system picks.
//
//     vornalis::test::LocalHttpServer server;
//     server.setHandler([](const vornalis::test::HttpRequest& request) {
//         if (request.method == "GET" && request.path == "/ping") {
//             return vornalis::test::HttpResponse::json(200, R"({"ok":true})");
//         }
//         return vornalis::test::HttpResponse::text(404, "not found");
//     });
//     QString base = server.baseUrl();   // "http://127.0.0.1:<port>", no trailing slash
//
// The server runs on the thread that created it (the test's event loop): requests are answered while
// the test awaits its client coroutine. Bodies are read by Content-Length (chunked request bodies are
// not supported). Each response carries Content-Length; connections are kept alive unless the client
// or the response says "Connection: close".
//
// Faults for transport tests: a response may be delayed (`delayMs`) or the connection dropped
// without any answer (`drop`). Every request received is also recorded in `requests()`.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace vornalis::test {

struct HttpRequest {
    QByteArray method; // "GET", "POST", ...
    QByteArray path; // path as sent, without the query ("/a/b")
    QByteArray query; // query string without '?', may be empty
    QByteArray target; // the full request target as sent ("/a/b?x=1")
    QList<std::pair<QByteArray, QByteArray>> headers; // in order received, names as sent
    QByteArray body;

    // Case-insensitive header look-up; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Percent-decoded value of one query parameter; empty when absent.
    QString queryValue(const QString& name) const;
    QString bodyText() const { return QString::fromUtf8(body); }
};

struct HttpResponse {
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    QList<std::pair<QByteArray, QByteArray>> headers; // Content-Length is added by the server
    QByteArray body;
    int delayMs = 0; // wait this long before answering
    bool drop = false; // close the connection without answering (after delayMs)

    static HttpResponse text(int status, const QByteArray& body);
    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse dropConnection();
    HttpResponse& withHeader(QByteArray name, QByteArray value)
    {
        headers.append(std::pair<QByteArray, QByteArray>(std::move(name), std::move(value)));
        return *this;
    }
    HttpResponse& withDelay(int ms)
    {
        delayMs = ms;
        return *this;
    }
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Listens at once; aborts the test (ADD_FAILURE + empty base URL) if no port can be had.
    explicit LocalHttpServer(QObject* parent = nullptr);
    explicit LocalHttpServer(Handler handler, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Replaces the route handler; without a handler every request gets 404.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

    const QList<HttpRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Closes the listening socket and every open connection.
    void close();
    // Listens again on the port it had before close(), as a server that comes back.
    bool reopen();

    // The usual reason phrase of a status code ("OK", "Not Found", ...).
    static QByteArray reasonPhrase(int status);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    quint16 m_lastPort = 0;
    void answer(QTcpSocket* socket, const HttpRequest& request, bool keepAlive);

    QTcpServer* m_server = nullptr;
    Handler m_handler;
    QList<HttpRequest> m_requests;
};

} // namespace vornalis::test
