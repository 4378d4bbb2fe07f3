#pragma once
// A browser extension played in the test process: a WebSocket client on the loopback that keeps
// the frames it receives, pairs with a code, encrypts its requests with its own 64-byte key and
// decrypts the answers.
#include "business_logic/services/helpers/json.h"
#include "support/coro_test.h"
#include "vornalis_core/linux/first_version_text_cipher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include <deque>
#include <vector>

namespace vornalis::test {

// A client that keeps every text frame it receives, in order.
class WsTestClient {
public:
    explicit WsTestClient(const QString& origin = QString()) : m_socket(origin)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString& message) { m_messages.push_back(message); });
    }

    // Opens the connection; false when the server refused it or nothing listens.
    bool open(int port)
    {
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        waitUntil([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState
                || m_socket.state() == QAbstractSocket::UnconnectedState;
        });
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QString& frame) { m_socket.sendTextMessage(frame); }
    // The next frame received, or "" when none comes within the time allowed or the connection is
    // closed.
    QString next(int timeoutMs = 5000)
    {
        waitUntil([this] { return !m_messages.empty() || m_socket.state() == QAbstractSocket::UnconnectedState; },
                  timeoutMs);
        if (m_messages.empty()) {
            return QString();
        }
        QString message = m_messages.front();
        m_messages.pop_front();
        return message;
    }
    bool waitClosed()
    {
        waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; });
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }
    QWebSocket& socket() { return m_socket; }
    // Frames received and not taken yet.
    std::size_t waiting() const { return m_messages.size(); }

    template <typename Condition>
    static void waitUntil(Condition condition, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < timeoutMs) {
            waitMilliseconds(2);
        }
    }

private:
    QWebSocket m_socket;
    std::deque<QString> m_messages;
};

// An extension: its identifier, its key, and a connection that has read the greeting.
class TestExtension {
public:
    TestExtension(QString authorizationId, int port, const QString& origin = QString())
        : authorizationId(std::move(authorizationId)), client(origin)
    {
        QByteArray bytes(64, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 16);
        key = bytes;
        connected = client.open(port) && client.next() == QStringLiteral("Vornalis");
    }

    QString keyBase64() const { return QString::fromLatin1(key.toBase64()); }
    QString encrypt(const Json& request) const
    {
        return FirstVersionTextCipher::encrypt(json::dumpString(request), key);
    }
    Json decrypt(const QString& cipherText) const
    {
        const auto clear = FirstVersionTextCipher::decrypt(cipherText, key);
        return clear ? json::parse(*clear) : Json();
    }
    // Sends the request encrypted without waiting for its answer.
    void post(const Json& request)
    {
        Json frame = Json::object();
        frame["authorizationId"] = json::write(authorizationId);
        frame["encryptedRequest"] = json::write(encrypt(request));
        frame["requestId"] = ++lastRequestId;
        client.send(json::dumpString(frame));
    }
    // Sends the request encrypted and answers the whole answer frame as received.
    Json sendRaw(const Json& request)
    {
        post(request);
        return nextAnswer();
    }
    // The next answer frame, decrypted (as received when it carries no encrypted answer).
    Json decryptedAnswer()
    {
        const Json answer = nextAnswer();
        return answer.contains("encryptedResponse") ? decrypt(json::toQString(answer["encryptedResponse"])) : answer;
    }
    // The decrypted answer of an encrypted request (null when the frame carries an error).
    Json request(const Json& request)
    {
        post(request);
        return decryptedAnswer();
    }
    // The next frame that is not a pushed message.
    Json nextAnswer()
    {
        for (;;) {
            const QString text = client.next();
            if (text.isEmpty()) {
                return Json();
            }
            Json frame = json::parse(text);
            if (!frame.contains("encryptedMessage")) {
                return frame;
            }
            pushed.push_back(decrypt(json::toQString(frame["encryptedMessage"])));
        }
    }
    Json verifyCode(const QString& code)
    {
        Json verify = Json::object();
        verify["request"] = "verifySetupCode";
        verify["code"] = json::write(code);
        return request(verify);
    }

    QString authorizationId;
    QByteArray key;
    WsTestClient client;
    bool connected = false;
    std::int64_t lastRequestId = 0;
    std::vector<Json> pushed;
};

} // namespace vornalis::test
