/*
 * Every connection accepted gets its own heap buffer, which the readyRead handler fills until it
 * holds one whole request; the request line and the body then go into two lists whose entries
 * match by position. Everything happens in Qt signal handlers, so the lists grow only while the
 * event loop of the owning thread runs.
 */
#pragma once
// A minimal HTTP endpoint on 127.0.0.1 that records the bodies POSTed to it. In silent mode it
// reads requests and never answers (to exercise time-outs).
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace vornalis::test {

class FakeReportEndpoint {
public:
    FakeReportEndpoint()
    {
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto* buffer = new QByteArray();
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0) {
                        return;
                    }
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(headerEnd).split('\n')) {
                        if (line.toLower().startsWith("content-length:")) {
                            // The header name with its colon is 15 characters long. Without that
                            // header the length stays 0 and an empty body is recorded.
                            length = line.mid(15).trimmed().toLongLong();
                        }
                    }
                    // TCP may deliver a request in pieces. With headerEnd 120 and length 50,
                    // nothing is recorded before 174 bytes are in, 4 being the blank-line
                    // separator.
                    if (buffer->size() < headerEnd + 4 + length) {
                        return;
                    }
                    requestLines.append(buffer->left(buffer->indexOf("\r\n")));
                    bodies.append(buffer->mid(headerEnd + 4, length));
                    buffer->clear();
                    if (!silent) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/7/store/").arg(m_server.serverPort())); }

    bool silent = false;
    QList<QByteArray> requestLines;
    QList<QByteArray> bodies;

private:
    QTcpServer m_server;
};

} // namespace vornalis::test
