/*
 * Accepts connections on the loopback address, cuts the incoming bytes into HTTP requests, and
 * hands each one to a handler whose response is written back on the same socket. Everything is
 * driven by Qt signals: a new connection hooks up onReadyRead(), which parses as many whole
 * requests as have arrived and calls answer() for each. Bytes of an unfinished request wait in a
 * property of the socket until more come in. Closing remembers the port, so that reopen() can
 * listen on the same one.
 */
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace vornalis::test {

namespace {
// Bytes received but not yet parsed, kept on the socket itself so it goes away with it.
constexpr const char* kBufferProperty = "vornalisHttpBuffer";
// Applies while the blank line that ends the headers has not been found; past 65536 bytes without
// it the connection is aborted. The body is not counted against it.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    // The first match wins when a header was sent more than once.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString HttpRequest::queryValue(const QString& name) const
{
    const QUrlQuery parsed(QString::fromUtf8(query));
    // A parameter given twice yields its first value. Percent escapes are decoded, but a plus sign
    // stays a plus sign, since QUrlQuery does not read it as a space.
    return parsed.queryItemValue(name, QUrl::FullyDecoded);
}

HttpResponse HttpResponse::text(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain; charset=utf-8"));
    return response;
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
    return response;
}

HttpResponse HttpResponse::dropConnection()
{
    HttpResponse response;
    // With drop set, answer() aborts the socket before it looks at status, headers or body.
    response.drop = true;
    return response;
}

LocalHttpServer::LocalHttpServer(QObject* parent) : LocalHttpServer(Handler{}, parent) {}

LocalHttpServer::LocalHttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_handler(std::move(handler))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    // Port 0 lets the system choose a free port; port() and baseUrl() then report the one it
    // chose.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "LocalHttpServer cannot listen: " << m_server->errorString().toStdString();
    }
}

LocalHttpServer::~LocalHttpServer() { close(); }

quint16 LocalHttpServer::port() const { return m_server->serverPort(); }

QString LocalHttpServer::baseUrl() const
{
    if (!m_server->isListening()) {
        return {};
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

bool LocalHttpServer::reopen()
{
    // Already listening counts as success. After a close() the remembered port is asked for again,
    // so URLs handed out earlier keep working; the call returns false if that port cannot be had.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_lastPort);
}

void LocalHttpServer::close()
{
    // The port must be read before the server closes, as serverPort() gives 0 once it no longer
    // listens. The check keeps a second close() from overwriting the remembered port with 0.
    if (m_server->isListening()) {
        m_lastPort = m_server->serverPort();
    }
    m_server->close();
    // The sockets are collected into a list first, because abort() emits disconnected while the
    // loop runs. That signal also schedules the deletion, and asking for it twice does no harm.
    const auto sockets = findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

void LocalHttpServer::onNewConnection()
{
    // Takes every connection waiting in the queue and moves its socket from the QTcpServer to this
    // object.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    // Joins what an earlier read left over with the new bytes, as a request may arrive in several
    // pieces.
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // One read can hold several requests, so the loop goes on until the buffer no longer starts
    // with a complete one.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > kMaxHeaderBytes) {
                socket->abort();
                return;
            }
            break;
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off below.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // A request line has exactly three words, such as "GET /ping HTTP/1.1"; anything else is
        // answered 400 and the connection closed, without reaching the handler or the record.
        if (requestLine.size() != 3) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        HttpRequest request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        const qsizetype question = request.target.indexOf('?');
        // For "/a/b?x=1" the path is "/a/b" and the query "x=1".
        request.path = question < 0 ? request.target : request.target.left(question);
        request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Skips a line with no colon or with nothing before it.
            if (colon <= 0) {
                continue;
            }
            QByteArray name = line.left(colon).trimmed();
            QByteArray value = line.mid(colon + 1).trimmed();
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
            request.headers.append(std::pair<QByteArray, QByteArray>(std::move(name), std::move(value)));
        }
        // The 4 is the length of the blank-line mark. With headerEnd 50 and a body of 10 bytes the
        // request takes 64 bytes, so a buffer of 60 waits; its headers stay in the buffer and are
        // parsed again at the next read.
        const qsizetype total = headerEnd + 4 + contentLength;
        if (buffer.size() < total) {
            break; // wait for the rest of the body
        }
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.remove(0, total);
        // Any version other than HTTP/1.1 closes after the answer, whatever its Connection header
        // says.
        const bool keepAlive =
            request.header("Connection").compare("close", Qt::CaseInsensitive) != 0 && requestLine[2] == "HTTP/1.1";
        // Recorded before the handler runs, so a handler that looks at requests() finds the
        // current request last.
        m_requests.append(request);
        answer(socket, request, keepAlive);
    }
    socket->setProperty(kBufferProperty, buffer);
}

void LocalHttpServer::answer(QTcpSocket* socket, const HttpRequest& request, bool keepAlive)
{
    HttpResponse response = m_handler ? m_handler(request) : HttpResponse::text(404, "no handler");
    // The client may go away during a delay and the socket be deleted; the guard then turns null
    // and nothing is sent.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, response, keepAlive] {
        if (!guard) {
            return;
        }
        if (response.drop) {
            guard->abort();
            return;
        }
        bool close = !keepAlive;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            // A length set by the handler is left out, as the real one is computed from the body
            // below.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                continue;
            }
            if (name.compare("Connection", Qt::CaseInsensitive) == 0
                && value.compare("close", Qt::CaseInsensitive) == 0) {
                close = true;
            }
            out += name + ": " + value + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close) {
            out += "Connection: close\r\n";
        }
        out += "\r\n" + response.body;
        guard->write(out);
        if (close) {
            // Closes after the bytes already written have gone out, unlike abort(), which discards
            // them.
            guard->disconnectFromHost();
        }
    };
    if (response.delayMs > 0) {
        // The handler has already run; the delay holds back the sending alone. With the socket as
        // context, the timer call is dropped if the socket is deleted first.
        QTimer::singleShot(response.delayMs, socket, send);
    } else {
        send();
    }
}

QByteArray LocalHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // An unlisted code still gets a valid status line, for example "HTTP/1.1 418 Status".
    default:
        return "Status";
    }
}

} // namespace vornalis::test
