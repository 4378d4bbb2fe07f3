#pragma once
// A paired browser extension played by a benchmark: one WebSocket connection on the loopback, one
// 64-byte key. It encrypts each request, waits for the answer (frames the application pushes
// meanwhile are counted and set aside) and decrypts it. It does only what any extension must:
// reading the answer's JSON is the extension's own work, not the application's.
#include "business_logic/services/helpers/json.h"
#include "vornalis_core/linux/first_version_text_cipher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace vornalis::bench {

using RequestClock = std::chrono::steady_clock;

class BenchExtension {
public:
    explicit BenchExtension(QString authorizationId = QStringLiteral("bench"))
        : authorizationId(std::move(authorizationId))
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& frame) { m_frames.push_back(frame); });
    }

    // Connects and reads the application's greeting; false when nothing greets within the time.
    bool connect(int port, int timeoutMs = 5000)
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return nextFrame(timeoutMs) == QStringLiteral("Vornalis");
    }

    // The next frame received, or nothing when none comes within the time.
    std::optional<QString> nextFrame(int timeoutMs = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        while (m_frames.empty()) {
            if (waited.elapsed() > timeoutMs || socket.state() == QAbstractSocket::UnconnectedState) {
                return std::nullopt;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QString frame = m_frames.front();
        m_frames.pop_front();
        return frame;
    }

    // The decrypted answer's text: "" when it carries none, nothing when no answer came.
    std::optional<QString> requestText(const Json& request, int timeoutMs = 60000)
    {
        Json frame = Json::object();
        frame["authorizationId"] = json::write(authorizationId);
        frame["encryptedRequest"] = json::write(FirstVersionTextCipher::encrypt(json::dumpString(request), key));
        frame["requestId"] = ++m_requestId;
        socket.sendTextMessage(json::dumpString(frame));
        static const QString marker = QStringLiteral("\"encryptedResponse\":\"");
        for (;;) {
            const std::optional<QString> answer = nextFrame(timeoutMs);
            if (!answer) {
                return std::nullopt;
            }
            if (!answer->startsWith(QStringLiteral("{\"requestId\""))) {
                ++pushes; // a pushed message
                continue;
            }
            answerArrived = RequestClock::now();
            const qsizetype start = answer->indexOf(marker);
            if (start < 0) {
                return QString();
            }
            const qsizetype from = start + marker.size();
            const auto clear =
                FirstVersionTextCipher::decrypt(answer->mid(from, answer->indexOf(QLatin1Char('"'), from) - from), key);
            return clear.value_or(QString());
        }
    }
    // The decrypted answer read as JSON; null when no answer came or it is not JSON.
    Json request(const Json& request)
    {
        const std::optional<QString> text = requestText(request);
        try {
            return text ? json::parse(*text) : Json();
        } catch (const JsonParseError&) {
            return Json();
        }
    }

    QString authorizationId;
    QByteArray key = QByteArray(64, '\x5a');
    QWebSocket socket;
    int pushes = 0;
    RequestClock::time_point answerArrived; // the last answer's frame, before the extension's own decryption

private:
    std::deque<QString> m_frames;
    std::int64_t m_requestId = 0;
};

} // namespace vornalis::bench
