#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"

#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/generators/vornalis_password_generator.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/memory_release.h"
#include "vornalis_core/linux/first_version_text_cipher.h"
#include "vornalis_core/vornalis_platform.h"

#include <QDebug>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <sys/socket.h>

namespace vornalis {

namespace {

const QString kGreeting = QStringLiteral("Vornalis");
// Connections the listener accepts before they are taken into a handshake slot, and the system's
// queue of connections not accepted yet.
constexpr int kAcceptedNotTaken = 16;
constexpr int kListenQueue = 1024;
const QString kServerContext = QStringLiteral("VornalisSocketServer.initOnMainThread");
const QString kFrameContext = QStringLiteral("VornalisSocketServer._secureProtocolWrapper");

namespace error_codes {
const char* const secureProtocol = "secure_protocol_error";
const char* const unauthorizedClient = "unauthorized_client";
const char* const decryptionFailed = "decryption_failed";
const char* const emptyRequest = "empty_request";
// The failure itself goes to the local log; the peer is not authenticated yet and learns nothing
// of the application's insides.
const char* const appError = "app_error";
} // namespace error_codes

// A browser's key that is not Base64: the frame cannot be processed.
class MalformedKeyError : public std::runtime_error {
public:
    MalformedKeyError() : std::runtime_error("The browser's key is not Base64") {}
};

QByteArray decodeKey(const QString& base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || base64.toLatin1() != base64.toUtf8()) {
        throw MalformedKeyError();
    }
    return decoded.decoded;
}

// Missing or null: none; a value that is not a JSON integer fails.
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!json::isInt64(*it)) {
        throw JsonTypeError(QString::fromLatin1(key), QStringLiteral("int"), json::typeName(*it));
    }
    return it->get<std::int64_t>();
}

std::int64_t requiredInteger(const Json& object, const char* key)
{
    const std::optional<std::int64_t> value = optionalInteger(object, key);
    if (!value) {
        throw JsonTypeError(QString::fromLatin1(key), QStringLiteral("int"), QStringLiteral("null"));
    }
    return *value;
}

// Browser extensions, and local programs that send no Origin, may connect; web pages may not.
bool isAcceptedOrigin(const QString& origin)
{
    if (origin.isEmpty()) {
        return true;
    }
    static const QStringList extensionSchemes{QStringLiteral("chrome-extension://"), QStringLiteral("moz-extension://"),
                                              QStringLiteral("safari-web-extension://")};
    for (const QString& scheme : extensionSchemes) {
        if (origin.startsWith(scheme, Qt::CaseInsensitive) && origin.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

QCoro::Task<QString> encryptFor(QString clearText, QString secretKeyBase64)
{
    const QByteArray key = decodeKey(secretKeyBase64);
    co_return co_await VornalisPlatform::encryptToStringWithKey(std::move(clearText), key);
}

QCoro::Task<DecryptionResult> decryptFrom(QString cipherText, QString secretKeyBase64)
{
    const QByteArray key = decodeKey(secretKeyBase64);
    co_return co_await VornalisPlatform::decryptStringWithKey(std::move(cipherText), key);
}

// Sends a pushed message to one browser; a failure to encrypt or send is dropped.
QCoro::Task<void> sendEncrypted(Json message, AuthorizedSocketClient client, QPointer<QWebSocket> channel)
{
    auto encrypting = encryptFor(json::dumpString(message), client.secretKeyBase64);
    const QString cipherText = co_await std::move(encrypting);
    if (channel) {
        Json frame = Json::object();
        frame["encryptedMessage"] = json::write(cipherText);
        channel->sendTextMessage(json::dumpString(frame));
    }
}

// Tells a browser that it lost its authorisation, then closes its connection. Failures are
// logged: the browser loses its authorisation all the same.
QCoro::Task<void> tellRevokedAndClose(AuthorizedSocketClient client, QPointer<QWebSocket> channel)
{
    try {
        Json revoked = Json::object();
        revoked["msgFromApp"] = "revoked";
        auto sending = sendEncrypted(std::move(revoked), client, channel);
        co_await std::move(sending);
        if (channel) {
            channel->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("revoked"));
        }
    } catch (const std::exception& error) {
        LocalLogger::log(QStringLiteral("revokeAuthorizedSocketClient error - id = %1 - error = %2")
                             .arg(client.authorizationId, QString::fromUtf8(error.what())));
    }
}

bool isCodeVerification(const Json& request)
{
    return request.is_object() && request.contains("request") && request["request"] == "verifySetupCode";
}

void logUnknownRecipient(const QString& authorizationId)
{
    LocalLogger::log(QStringLiteral("_sendMessageToBrowser received a message from %1 which was not in the "
                                    "authorization list, which should not be possible.")
                         .arg(authorizationId));
}

QCoro::Task<void> persistReplacedClient(AuthorizedSocketClient client, bool replacesEarlier)
{
    try {
        if (replacesEarlier) {
            co_await AuthorizedSocketClientsPersistor::removeClient(client.authorizationId);
        }
        co_await AuthorizedSocketClientsPersistor::addClient(client);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("VornalisSocketServer.generateSetupCode"));
    }
}

} // namespace

SocketPortRange SocketPortRange::forThisProcess()
{
    const QString named = qEnvironmentVariable("VORNALIS_BROWSER_PORTS");
    const QStringList bounds = named.split(QLatin1Char('-'));
    if (bounds.size() != 2) {
        return {};
    }
    bool firstRead = false;
    bool lastRead = false;
    const int first = bounds[0].trimmed().toInt(&firstRead);
    const int last = bounds[1].trimmed().toInt(&lastRead);
    if (!firstRead || !lastRead || first < 1 || last > 65535 || last < first) {
        return {};
    }
    return SocketPortRange{first, last - first + 1};
}

void SetupCompletion::onCompleted(std::function<void()> listener)
{
    if (m_completed) {
        listener();
        return;
    }
    m_listeners.push_back(std::move(listener));
}

void SetupCompletion::complete()
{
    if (m_completed) {
        return;
    }
    m_completed = true;
    for (auto& listener : std::exchange(m_listeners, {})) {
        listener();
    }
}

VornalisSocketServer::VornalisSocketServer(SocketPortRange ports, SocketLimits limits)
    : ValueNotifier<VornalisSocketServerState>(VornalisSocketServerState::none()),
      m_ports(ports),
      m_context(std::make_unique<QObject>()),
      m_limits(limits),
      m_takeTimer(new QTimer(m_context.get()))
{
    m_takeTimer->setSingleShot(true);
    QObject::connect(m_takeTimer, &QTimer::timeout, m_context.get(), [this] { takeConnections(); });
    m_answerBuffersTimer = new QTimer(m_context.get());
    m_answerBuffersTimer->setSingleShot(true);
    m_answerBuffersTimer->setInterval(kAnswerBuffersKept);
    QObject::connect(m_answerBuffersTimer, &QTimer::timeout, m_context.get(), [this] { releaseAnswerBuffers(); });
}

VornalisSocketServer::~VornalisSocketServer() = default;

QCoro::Task<void> VornalisSocketServer::initOnMainThread(Delegate delegate)
{
    auto self = shared_from_this();
    try {
        const QList<AuthorizedSocketClient> clients = co_await AuthorizedSocketClientsPersistor::getClients();
        setValue(value().copyWith(clients));
    } catch (...) {
        // The browsers cannot be read at all: serve none rather than no one.
        reportExceptionInBackground(std::current_exception(), kServerContext);
    }
    m_delegate = std::move(delegate);
    try {
        for (int i = 0; i < m_ports.count; ++i) {
            const int port = m_ports.first + i;
            if (bindPort(port)) {
                setValue(value().copyWith(std::nullopt, port));
                co_return;
            }
            qDebug().noquote() << QStringLiteral("port %1 is occupied. Trying next one...").arg(port);
        }
        throw std::runtime_error("All ports are occupied");
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kServerContext);
    }
}

bool VornalisSocketServer::bindPort(int port)
{
    auto* upgrader = new QWebSocketServer(QStringLiteral("Vornalis"), QWebSocketServer::NonSecureMode, m_context.get());
    QObject::connect(upgrader, &QWebSocketServer::originAuthenticationRequired, upgrader,
                     [](QWebSocketCorsAuthenticator* authenticator) {
                         authenticator->setAllowed(isAcceptedOrigin(authenticator->origin()));
                     });
    QObject::connect(upgrader, &QWebSocketServer::newConnection, upgrader,
                     [this, upgrader] { onNewConnection(upgrader); });

    // The error that kept the address from being bound, or none once it listens.
    auto listenOn = [&](const QHostAddress& address) -> std::optional<QAbstractSocket::SocketError> {
        auto* listener = new QTcpServer(upgrader);
        // Connections are taken from the listener as handshake slots free up (takeConnections);
        // the others wait in the system's queue, long enough that a browser connecting beside
        // hundreds of idle connections is queued rather than turned away. The listener itself
        // accepts a few at most meanwhile.
        listener->setMaxPendingConnections(kAcceptedNotTaken);
        listener->setListenBacklogSize(kListenQueue);
        if (!listener->listen(address, quint16(port))) {
            const QAbstractSocket::SocketError error = listener->serverError();
            delete listener;
            return error;
        }
        m_tcpListeners.push_back(TcpListener{listener, upgrader});
        QObject::connect(listener, &QTcpServer::newConnection, m_context.get(),
                         [this] { scheduleTakeConnections(std::chrono::milliseconds(0)); });
        return std::nullopt;
    };
    if (listenOn(QHostAddress(QHostAddress::LocalHost))) {
        delete upgrader;
        return false;
    }
    // Browsers may resolve "localhost" to ::1 first. A machine without IPv6 is served on 127.0.0.1
    // alone; a port that another program holds on ::1 is not ours.
    if (listenOn(QHostAddress(QHostAddress::LocalHostIPv6)) == QAbstractSocket::AddressInUseError) {
        delete upgrader;
        return false;
    }
    m_listeners.push_back(upgrader);
    return true;
}

bool VornalisSocketServer::servesItsFolder()
{
    if (!m_stopped && !file_io::heldFolderIsInPlace()) {
        stopServing();
    }
    return !m_stopped;
}

void VornalisSocketServer::stopServing()
{
    m_stopped = true;
    LocalLogger::log(QStringLiteral("VornalisSocketServer: the data folder is no longer where it was opened; browsers "
                                    "are no longer served"));
    m_takeTimer->stop();
    // Connections the system holds for the listeners are refused as they close.
    for (const TcpListener& listener : m_tcpListeners) {
        if (listener.tcp) {
            listener.tcp->close();
        }
    }
    m_tcpListeners.clear();
    for (QWebSocketServer* upgrader : std::exchange(m_listeners, {})) {
        upgrader->deleteLater();
    }
    for (const Handshaking& handshaking : std::exchange(m_handshaking, {})) {
        if (handshaking.socket) {
            handshaking.socket->abort();
            handshaking.socket->deleteLater();
        }
    }
    // Answers already sent go before the close; frames still waiting are not answered.
    for (auto& [socket, connection] : std::exchange(m_connections, {})) {
        if (connection.channel) {
            connection.channel->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("data folder replaced"));
        }
    }
    m_connectedChannels.clear();
    cancelOrCleanupSetup();
    setValue(VornalisSocketServerState{value().authorizedSocketClients, std::nullopt});
}

void VornalisSocketServer::scheduleTakeConnections(std::chrono::milliseconds delay)
{
    if (m_takeTimer->isActive() && m_takeTimer->remainingTimeAsDuration() <= delay) {
        return;
    }
    m_takeTimer->start(delay);
}

void VornalisSocketServer::takeConnections()
{
    if (!servesItsFolder()) {
        return;
    }
    std::erase_if(m_tcpListeners, [](const TcpListener& listener) { return !listener.tcp || !listener.upgrader; });
    for (const TcpListener& listener : m_tcpListeners) {
        while (listener.tcp && listener.tcp->hasPendingConnections()) {
            const std::optional<std::chrono::milliseconds> wait = makeRoomForHandshake();
            if (wait) {
                scheduleTakeConnections(*wait);
                return;
            }
            onTcpConnection(listener.tcp->nextPendingConnection(), listener.upgrader);
        }
    }
}

std::optional<std::chrono::milliseconds> VornalisSocketServer::makeRoomForHandshake()
{
    // Each connection holds a descriptor: idle ones must not starve the vault files of theirs. A
    // program that keeps opening connections and never speaks must not push out a browser that
    // has sent its upgrade request either: the oldest silent connection gives way, once it has
    // had a moment to speak; only when none is silent does the oldest of all.
    std::erase_if(m_handshaking, [](const Handshaking& h) { return !h.socket; });
    if (int(m_handshaking.size()) < std::max(m_limits.maxHandshaking, 1)) {
        return std::nullopt;
    }
    auto victim = m_handshaking.begin();
    const auto silent =
        std::find_if(m_handshaking.begin(), m_handshaking.end(), [](Handshaking& h) { return !hasSpoken(h); });
    if (silent != m_handshaking.end()) {
        const auto silentFor = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                     - silent->acceptedAt);
        if (silentFor < m_limits.handshakeGrace) {
            return m_limits.handshakeGrace - silentFor;
        }
        victim = silent;
    }
    dropHandshaking(victim->socket);
    return std::nullopt;
}

void VornalisSocketServer::onTcpConnection(QTcpSocket* socket, QWebSocketServer* upgrader)
{
    if (!socket || !upgrader) {
        return;
    }
    m_handshaking.push_back(Handshaking{socket, ++m_connectionOrder, false, std::chrono::steady_clock::now()});
    // Marked before the upgrader reads the bytes: its own handler runs queued, after this one.
    QObject::connect(socket, &QIODevice::readyRead, m_context.get(), [this, socket] {
        if (const auto it = findHandshaking(socket); it != m_handshaking.end()) {
            it->spoke = true;
        }
    });
    QObject::connect(socket, &QObject::destroyed, m_context.get(), [this, socket] {
        std::erase_if(m_handshaking, [socket](const Handshaking& h) { return h.socket == socket || !h.socket; });
    });
    QTimer::singleShot(m_limits.silenceTimeout, socket, [this, socket] {
        if (const auto it = findHandshaking(socket); it != m_handshaking.end() && !hasSpoken(*it)) {
            dropHandshaking(socket);
        }
    });
    QTimer::singleShot(m_limits.handshakeTimeout, socket, [this, socket] { dropHandshaking(socket); });
    upgrader->handleConnection(socket);
}

bool VornalisSocketServer::hasSpoken(Handshaking& connection)
{
    if (!connection.spoke && connection.socket) {
        // Bytes the event loop has not read yet count too: a browser's request may have arrived
        // while other connections were being taken.
        char byte = 0;
        const auto descriptor = connection.socket->socketDescriptor();
        connection.spoke = connection.socket->bytesAvailable() > 0
            || (descriptor >= 0 && ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0);
    }
    return connection.spoke;
}

std::vector<VornalisSocketServer::Handshaking>::iterator VornalisSocketServer::findHandshaking(const QTcpSocket* socket)
{
    return std::find_if(m_handshaking.begin(), m_handshaking.end(),
                        [socket](const Handshaking& h) { return h.socket == socket; });
}

void VornalisSocketServer::dropHandshaking(QTcpSocket* socket)
{
    const auto it = findHandshaking(socket);
    if (it == m_handshaking.end()) {
        return; // upgraded or gone already
    }
    m_handshaking.erase(it);
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
}

void VornalisSocketServer::onNewConnection(QWebSocketServer* upgrader)
{
    while (QWebSocket* socket = upgrader->nextPendingConnection()) {
        // Its handshake is over: it now counts among the open connections.
        QPointer<QTcpSocket> transport;
        std::erase_if(m_handshaking, [socket, &transport](const Handshaking& h) {
            const bool upgraded = h.socket && h.socket->peerPort() == socket->peerPort()
                && h.socket->peerAddress() == socket->peerAddress();
            if (upgraded) {
                transport = h.socket;
            }
            return !h.socket || upgraded;
        });
        socket->setParent(m_context.get());
        if (m_stopped) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (!makeRoomForConnection()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(quint64(kMaxIncomingMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(kMaxIncomingMessageBytes));
        m_connections[socket] = Connection{QPointer<QWebSocket>(socket), transport, ++m_connectionOrder};
        QObject::connect(socket, &QWebSocket::textMessageReceived, m_context.get(),
                         [this, socket](const QString& frame) { onFrameReceived(socket, frame); });
        // A peer that reads its answers again may have its waiting frames answered.
        QObject::connect(socket, &QWebSocket::bytesWritten, m_context.get(), [this, socket] {
            const auto it = m_connections.find(socket);
            if (it != m_connections.end() && !it->second.queued.empty()) {
                scheduleTurn();
            }
        });
        QObject::connect(socket, &QObject::destroyed, m_context.get(), [this, socket] { m_connections.erase(socket); });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->sendTextMessage(kGreeting);
    }
}

bool VornalisSocketServer::makeRoomForConnection()
{
    std::erase_if(m_connections, [](const auto& entry) { return !entry.second.channel; });
    if (int(m_connections.size()) < m_limits.maxOpen) {
        return true;
    }
    // The oldest connection on which no browser has proved its key gives way; browsers keep theirs.
    const Connection* oldest = nullptr;
    for (const auto& [socket, connection] : m_connections) {
        const bool browsers = connection.proven || m_connectedChannels.values().contains(connection.channel);
        if (!browsers && (!oldest || connection.order < oldest->order)) {
            oldest = &connection;
        }
    }
    if (!oldest) {
        return false;
    }
    QWebSocket* dropped = oldest->channel.data();
    m_connections.erase(dropped);
    dropped->abort();
    dropped->deleteLater();
    return true;
}

void VornalisSocketServer::onFrameReceived(QWebSocket* socket, const QString& frame)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    Connection& connection = it->second;
    const qint64 frameBytes = qint64(frame.size()) * qint64(sizeof(QChar));
    if (int(connection.queued.size()) >= m_limits.maxQueuedFrames
        || connection.queuedBytes + frameBytes > m_limits.maxQueuedBytes) {
        // A peer that sends far faster than it is answered, or never reads its answers.
        LocalLogger::log(QStringLiteral("VornalisSocketServer: a connection sent too many requests and was closed"));
        m_connections.erase(it);
        // At once: a peer that does not read would never take a closing handshake either.
        socket->abort();
        return;
    }
    connection.queuedBytes += frameBytes;
    connection.queued.push_back(frame);
    scheduleTurn();
}

void VornalisSocketServer::scheduleTurn()
{
    if (m_turnScheduled) {
        return;
    }
    m_turnScheduled = true;
    QTimer::singleShot(0, m_context.get(), [this] { runTurn(); });
}

void VornalisSocketServer::runTurn()
{
    m_turnScheduled = false;
    // Answering may open, close or end connections: walk a copy.
    std::vector<QPointer<QWebSocket>> channels;
    channels.reserve(m_connections.size());
    for (const auto& entry : m_connections) {
        channels.push_back(entry.second.channel);
    }
    const auto mayStart = [this](const Connection& c) {
        return c.channel && !c.queued.empty() && c.inProgress < m_limits.maxFramesInProgress
            && c.channel->bytesToWrite() <= m_limits.maxUnsentBytes;
    };
    bool more = false;
    for (const QPointer<QWebSocket>& channel : channels) {
        auto it = channel ? m_connections.find(channel.data()) : m_connections.end();
        if (it == m_connections.end() || !mayStart(it->second)) {
            continue;
        }
        QString frame = std::move(it->second.queued.front());
        it->second.queued.pop_front();
        it->second.queuedBytes -= qint64(frame.size()) * qint64(sizeof(QChar));
        ++it->second.inProgress;
        answerFrame(channel, std::move(frame));
        it = channel ? m_connections.find(channel.data()) : m_connections.end();
        more = more || (it != m_connections.end() && mayStart(it->second));
    }
    if (more) {
        scheduleTurn();
    }
}

qint64 VornalisSocketServer::unsentBytes() const
{
    qint64 total = 0;
    for (const auto& entry : m_connections) {
        if (entry.second.channel) {
            total += entry.second.channel->bytesToWrite();
        }
    }
    return total;
}

void VornalisSocketServer::markProven(const QPointer<QWebSocket>& channel)
{
    const auto it = channel ? m_connections.find(channel.data()) : m_connections.end();
    if (it != m_connections.end()) {
        it->second.proven = true;
    }
}

// The answer to one frame: its keys, and last the encrypted response, kept as text so that a
// large one (a vault's whole tree) is copied once into the frame rather than escaped and
// converted on its way.
struct FrameAnswer {
    Json fields = Json::object();
    // The cipher's text, or "true" or "false".
    std::optional<QString> encryptedResponse;
    // Written to the connection already (a large answer).
    bool sent = false;

    // The compact JSON text, "encryptedResponse" last.
    QString text() const;
    // The same text up to the encrypted response itself, in UTF-8: {"requestId":1,"encryptedResponse":"
    QByteArray headBeforeResponse() const;
};

// Only the cipher's own text (Base64 and dashes) or "true" and "false" follow the head: nothing to
// escape.
constexpr char kAfterResponse[] = "\"}";

QByteArray FrameAnswer::headBeforeResponse() const
{
    QByteArray head = json::dumpString(fields).toUtf8();
    head.chop(1); // the closing brace
    if (!fields.empty()) {
        head += ',';
    }
    head += R"("encryptedResponse":")";
    return head;
}

QString FrameAnswer::text() const
{
    if (!encryptedResponse) {
        return json::dumpString(fields);
    }
    const QByteArray head = headBeforeResponse();
    QString text;
    text.reserve(head.size() + encryptedResponse->size() + qsizetype(sizeof(kAfterResponse)));
    text += QString::fromUtf8(head);
    text += *encryptedResponse;
    text += QLatin1String(kAfterResponse);
    return text;
}

namespace {

// The header of an unmasked WebSocket text frame of `payloadBytes`, the whole message, at `out`;
// answers its length.
qsizetype writeTextFrameHeader(char* out, quint64 payloadBytes)
{
    constexpr unsigned char kFinal = 0x80; // the message's last frame (here its only one)
    constexpr unsigned char kText = 0x1;
    out[0] = char(kFinal | kText);
    if (payloadBytes < 126) {
        out[1] = char(payloadBytes);
        return 2;
    }
    const int lengthBytes = payloadBytes <= 0xFFFF ? 2 : 8;
    out[1] = char(lengthBytes == 2 ? 126 : 127);
    for (int i = 0; i < lengthBytes; ++i) {
        out[2 + i] = char(payloadBytes >> (8 * (lengthBytes - 1 - i)));
    }
    return 2 + lengthBytes;
}

} // namespace

QCoro::Task<void> VornalisSocketServer::answerFrame(QPointer<QWebSocket> channel, QString frame)
{
    auto self = shared_from_this();
    auto processing = secureProtocolWrapper(channel, std::move(frame));
    const std::optional<QString> answer = co_await std::move(processing);
    if (!channel) {
        co_return;
    }
    if (answer) {
        channel->sendTextMessage(*answer);
    }
    if (!servesItsFolder()) {
        co_return;
    }
    const auto it = m_connections.find(channel.data());
    if (it != m_connections.end()) {
        --it->second.inProgress;
        if (!it->second.queued.empty()) {
            scheduleTurn();
        }
    }
}

QCoro::Task<std::optional<QString>> VornalisSocketServer::secureProtocolWrapper(QPointer<QWebSocket> channel,
                                                                                QString frame)
{
    auto self = shared_from_this();
    auto answer = std::make_shared<FrameAnswer>();
    try {
        Json parsed = json::parse(frame);
        auto processing = processFrame(channel, std::move(parsed), answer);
        co_await std::move(processing);
    } catch (const JsonParseError&) {
        answer->fields["error"] = error_codes::secureProtocol;
    } catch (const MalformedKeyError&) {
        answer->fields["error"] = error_codes::secureProtocol;
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kFrameContext);
        answer->fields["error"] = error_codes::appError;
    }
    if (answer->sent) {
        co_return std::nullopt;
    }
    co_return answer->text();
}

QCoro::Task<void> VornalisSocketServer::processFrame(QPointer<QWebSocket> channel, Json frame,
                                                     std::shared_ptr<FrameAnswer> answer)
{
    json::requireObject(frame, "frame");
    const auto request = frame.find("request");
    if (request != frame.end() && *request == "startAppSetup") {
        const std::int64_t requestId = requiredInteger(frame, "requestId");
        QString material = json::readString(frame, "encryptedSetupMaterial");
        answer->fields["requestId"] = requestId;
        bool accepted = false;
        if (m_alternativeSetup) {
            auto receiving = m_alternativeSetup(std::move(material));
            accepted = co_await std::move(receiving);
        }
        answer->encryptedResponse = accepted ? QStringLiteral("true") : QStringLiteral("false");
        co_return;
    }

    const std::optional<QString> authorizationId = json::readOptionalString(frame, "authorizationId");
    const std::optional<QString> encryptedRequest = json::readOptionalString(frame, "encryptedRequest");
    const std::optional<std::int64_t> requestId = optionalInteger(frame, "requestId");
    if (!authorizationId || !encryptedRequest || !requestId) {
        answer->fields["error"] = error_codes::secureProtocol;
        co_return;
    }
    answer->fields["requestId"] = *requestId;

    const std::optional<AuthorizedSocketClient> authorised = authorizedClient(*authorizationId);
    if (m_pending && m_pending->client.authorizationId == *authorizationId) {
        const PendingSetup pending = *m_pending;
        auto decrypting = decryptFrom(*encryptedRequest, pending.client.secretKeyBase64);
        const DecryptionResult clear = co_await std::move(decrypting);
        if (clear.authenticationSuccess) {
            markProven(channel);
            const Json pairingRequest = json::parse(clear.value.value_or(QString()));
            // A browser paired again with the key it already has keeps being served until it
            // proves the new code: only the code's check belongs to the pairing.
            if (!authorised || isCodeVerification(pairingRequest)) {
                auto answering = answerPairingRequest(channel, pending, pairingRequest, answer);
                co_await std::move(answering);
                co_return;
            }
        } else if (!authorised) {
            answer->fields["error"] = error_codes::decryptionFailed;
            co_return;
        }
        // Otherwise the browser already authorised under this identifier, which keeps its key
        // until the new pairing is verified.
    }
    if (!authorised) {
        answer->fields["error"] = error_codes::unauthorizedClient;
        co_return;
    }
    if (encryptedRequest->isEmpty()) {
        answer->fields["error"] = error_codes::emptyRequest;
        co_return;
    }
    m_connectedChannels.insert(*authorizationId, channel);
    auto decrypting = decryptFrom(*encryptedRequest, authorised->secretKeyBase64);
    const DecryptionResult clear = co_await std::move(decrypting);
    if (!clear.authenticationSuccess) {
        answer->fields["error"] = error_codes::decryptionFailed;
        co_return;
    }
    markProven(channel);
    Json decrypted = json::parse(clear.value.value_or(QString()));
    json::requireObject(decrypted, "request");
    if (writeLargeAnswer(channel, *answer, decrypted, authorised->secretKeyBase64)) {
        co_return;
    }
    if (!m_delegate) {
        throw std::runtime_error("The browser-extension request handler is not installed");
    }
    auto handling = m_delegate(std::move(decrypted));
    QString response = co_await std::move(handling);
    auto encrypting = encryptFor(std::move(response), authorised->secretKeyBase64);
    const QString cipherText = co_await std::move(encrypting);
    answer->encryptedResponse = cipherText;
}

bool VornalisSocketServer::writeLargeAnswer(const QPointer<QWebSocket>& channel, FrameAnswer& answer,
                                            const Json& request, const QString& secretKeyBase64)
{
    // Everything from the writing of the answer's text to its frame in the connection's buffer
    // happens here without a pause, so one set of buffers serves every connection in turn.
    std::string& clear = m_answerBuffers.clear;
    clear.clear();
    if (!m_largeAnswer || !m_largeAnswer(request, clear)) {
        return false;
    }
    const QByteArray key = decodeKey(secretKeyBase64);
    const QByteArray head = answer.headBeforeResponse();
    const qsizetype encrypted = FirstVersionTextCipher::encryptedLength(qsizetype(clear.size()));
    const qsizetype payload = head.size() + encrypted + qsizetype(std::strlen(kAfterResponse));
    QByteArray& frame = m_answerBuffers.frame;
    if (!frame.isDetached()) {
        frame = QByteArray(); // the last one is still waiting to be sent: this one takes memory of its own
    }
    constexpr qsizetype kLongestHeader = 10;
    frame.resize(kLongestHeader + payload);
    const qsizetype header = writeTextFrameHeader(frame.data(), quint64(payload));
    frame.resize(header + payload);
    char* at = std::copy_n(head.constData(), head.size(), frame.data() + header);
    FirstVersionTextCipher::encryptUtf8Into(QByteArrayView(clear.data(), qsizetype(clear.size())), key, at,
                                            m_answerBuffers.box);
    std::copy_n(kAfterResponse, std::strlen(kAfterResponse), at + encrypted);
    m_answerBuffersTimer->start();

    const auto it = channel ? m_connections.find(channel.data()) : m_connections.end();
    QTcpSocket* transport = it != m_connections.end() ? it->second.transport.data() : nullptr;
    if (transport && channel->state() == QAbstractSocket::ConnectedState) {
        // The frame goes whole into the connection's buffer, which holds it without copying until
        // the peer has taken it; sent as text, it would be converted and copied several times over.
        transport->write(frame);
        answer.sent = true;
    } else {
        answer.encryptedResponse = QString::fromLatin1(at, encrypted);
    }
    return true;
}

void VornalisSocketServer::releaseAnswerBuffers()
{
    // Swapped with empty ones: a string assigned an empty string keeps its memory.
    std::string().swap(m_answerBuffers.clear);
    m_answerBuffers.box = QByteArray();
    m_answerBuffers.frame = QByteArray();
    // Quiet now: what serving used goes back to the system, off this thread.
    releaseFreedMemoryInBackground();
}

qsizetype VornalisSocketServer::answerBufferBytes() const
{
    // Beyond what an empty string holds within itself.
    return qsizetype(m_answerBuffers.clear.capacity() - std::string().capacity()) + m_answerBuffers.box.capacity()
        + m_answerBuffers.frame.capacity();
}

std::array<const void*, 3> VornalisSocketServer::answerBufferAddresses() const
{
    return {m_answerBuffers.clear.data(), m_answerBuffers.box.constData(), m_answerBuffers.frame.constData()};
}

void VornalisSocketServer::setAnswerBuffersKeptForTests(std::chrono::milliseconds kept)
{
    m_answerBuffersTimer->setInterval(kept);
}

QCoro::Task<void> VornalisSocketServer::answerPairingRequest(QPointer<QWebSocket> channel, PendingSetup pending,
                                                             Json request, std::shared_ptr<FrameAnswer> answer)
{
    if (!isCodeVerification(request)) {
        answer->fields["error"] = error_codes::unauthorizedClient;
        co_return;
    }
    const Json verification = handlePendingClientVerifyRequest(request, pending.generation, channel);
    auto encrypting = encryptFor(json::dumpString(verification), pending.client.secretKeyBase64);
    const QString cipherText = co_await std::move(encrypting);
    answer->encryptedResponse = cipherText;
}

Json VornalisSocketServer::handlePendingClientVerifyRequest(const Json& request, std::uint64_t generation,
                                                            QPointer<QWebSocket> channel)
{
    const QString code = json::readString(request, "code");
    Json verification = Json::object();
    // The pairing this frame was decrypted for may have ended or been replaced meanwhile.
    if (!m_pending || m_pending->generation != generation) {
        verification["isVerified"] = false;
        return verification;
    }
    // Counted per pairing, whatever connection the attempts come from, and before any wait, so
    // that frames sent at once cannot try more codes than allowed.
    const bool verified = code == m_pending->code;
    --m_remainingSetupAttempts;
    if (verified) {
        addVerifiedClient(*m_pending, channel);
    } else if (m_remainingSetupAttempts <= 0) {
        cancelOrCleanupSetup();
    }
    verification["isVerified"] = verified;
    return verification;
}

SetupCode VornalisSocketServer::generateSetupCode(QString name, QString authorizationId, QString secretKeyBase64,
                                                  std::int64_t authorizerVaultIndex)
{
    PendingSetup pending;
    pending.generation = ++m_setupGeneration;
    pending.code = VornalisPasswordGenerator::generateRandomDigicode();
    pending.client = AuthorizedSocketClient{std::move(authorizationId), std::move(secretKeyBase64), std::move(name),
                                            DateTime::now(), authorizerVaultIndex};
    pending.completion = std::make_shared<SetupCompletion>();
    m_pending = pending;
    m_remainingSetupAttempts = kSetupAttempts;

    if (m_setupTimer) {
        m_setupTimer->stop();
        m_setupTimer->deleteLater();
    }
    m_setupTimer = new QTimer(m_context.get());
    m_setupTimer->setSingleShot(true);
    QObject::connect(m_setupTimer, &QTimer::timeout, m_setupTimer, [this] { cancelOrCleanupSetup(); });
    m_setupTimer->start(m_setupLifetime);
    return SetupCode{pending.code, pending.completion};
}

void VornalisSocketServer::addVerifiedClient(PendingSetup pending, QPointer<QWebSocket> verifyingChannel)
{
    AuthorizedSocketClient client = pending.client;
    client.creationDate = DateTime::now();

    // A browser paired again under its identifier: its earlier authorisation ends now, and the
    // connection that used it is told so, unless it is the one that just proved the new code.
    QList<AuthorizedSocketClient> clients = value().authorizedSocketClients;
    const std::optional<AuthorizedSocketClient> earlier = authorizedClient(client.authorizationId);
    const QPointer<QWebSocket> earlierChannel = m_connectedChannels.take(client.authorizationId);
    if (earlier) {
        clients.removeIf([&](const AuthorizedSocketClient& c) { return c.authorizationId == client.authorizationId; });
        if (earlierChannel && earlierChannel != verifyingChannel) {
            auto notifying = tellRevokedAndClose(*earlier, earlierChannel);
            Q_UNUSED(notifying);
        }
    }
    clients.append(client);
    setValue(value().copyWith(clients));
    auto persisting = persistReplacedClient(client, earlier.has_value());
    Q_UNUSED(persisting);
    pending.completion->complete();
    cancelOrCleanupSetup();
}

void VornalisSocketServer::cancelOrCleanupSetup()
{
    m_pending.reset();
    m_remainingSetupAttempts = 0;
    if (m_setupTimer) {
        m_setupTimer->stop();
        m_setupTimer->deleteLater();
        m_setupTimer = nullptr;
    }
}

QCoro::Task<void> VornalisSocketServer::revokeAuthorizedSocketClient(QString authorizationId)
{
    auto self = shared_from_this();
    const QPointer<QWebSocket> channel = m_connectedChannels.value(authorizationId);
    if (m_connectedChannels.contains(authorizationId)) {
        auto notifying = notifyAndClose(authorizationId, channel);
        co_await std::move(notifying);
    }
    m_connectedChannels.remove(authorizationId);
    QList<AuthorizedSocketClient> clients = value().authorizedSocketClients;
    clients.removeIf([&](const AuthorizedSocketClient& c) { return c.authorizationId == authorizationId; });
    setValue(value().copyWith(clients));
    co_await AuthorizedSocketClientsPersistor::removeClient(authorizationId);
}

QCoro::Task<void> VornalisSocketServer::notifyAndClose(QString authorizationId, QPointer<QWebSocket> channel)
{
    const std::optional<AuthorizedSocketClient> client = authorizedClient(authorizationId);
    if (!client) {
        logUnknownRecipient(authorizationId);
        co_return;
    }
    auto telling = tellRevokedAndClose(*client, channel);
    co_await std::move(telling);
}

QCoro::Task<void> VornalisSocketServer::removeClientsOfVault(std::int64_t vaultIndex)
{
    auto self = shared_from_this();
    QList<AuthorizedSocketClient> clients = value().authorizedSocketClients;
    for (const AuthorizedSocketClient& client : clients) {
        if (client.authorizerVaultIndex == vaultIndex) {
            m_connectedChannels.remove(client.authorizationId);
        }
    }
    clients.removeIf([&](const AuthorizedSocketClient& c) { return c.authorizerVaultIndex == vaultIndex; });
    setValue(value().copyWith(clients));
    co_await AuthorizedSocketClientsPersistor::removeForVaultIndex(vaultIndex);
}

QCoro::Task<void> VornalisSocketServer::sendMessageToBrowser(Json message, QString authorizationId,
                                                             QPointer<QWebSocket> channel)
{
    const std::optional<AuthorizedSocketClient> client = authorizedClient(authorizationId);
    if (!client) {
        logUnknownRecipient(authorizationId);
        co_return;
    }
    if (channel && channel->bytesToWrite() > m_limits.maxUnsentBytes) {
        co_return; // a browser that does not read misses this push; it asks again on its next request
    }
    auto sending = sendEncrypted(std::move(message), *client, channel);
    co_await std::move(sending);
}

void VornalisSocketServer::refreshAllVaultsInBrowserExtensions()
{
    if (m_onVaultChange) {
        m_onVaultChange();
    }
    Json message = Json::object();
    message["msgFromApp"] = "forceRefresh";
    broadcast(std::move(message));
}

void VornalisSocketServer::broadcast(Json message)
{
    for (auto it = m_connectedChannels.cbegin(); it != m_connectedChannels.cend(); ++it) {
        auto sending = [](std::shared_ptr<VornalisSocketServer> self, Json message, QString id,
                          QPointer<QWebSocket> channel) -> QCoro::Task<void> {
            try {
                auto sendingOne = self->sendMessageToBrowser(std::move(message), std::move(id), std::move(channel));
                co_await std::move(sendingOne);
            } catch (...) {
                // A browser that cannot be told misses one refresh; it asks again on its next request.
            }
        };
        auto task = sending(shared_from_this(), message, it.key(), it.value());
        Q_UNUSED(task);
    }
}

std::optional<AuthorizedSocketClient> VornalisSocketServer::authorizedClient(const QString& authorizationId) const
{
    for (const AuthorizedSocketClient& client : value().authorizedSocketClients) {
        if (client.authorizationId == authorizationId) {
            return client;
        }
    }
    return std::nullopt;
}

} // namespace vornalis
