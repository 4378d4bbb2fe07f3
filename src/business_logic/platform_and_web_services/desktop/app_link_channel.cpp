#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace vornalis {

namespace {

// The schemes the desktop entry registers: the program's own, and one-time-password keys.
const QString kScheme = QStringLiteral("vornalis:");
const QString kTotpScheme = QStringLiteral("otpauth:");

bool isOwnLink(const QString& text)
{
    return text.startsWith(kScheme, Qt::CaseInsensitive) || text.startsWith(kTotpScheme, Qt::CaseInsensitive);
}
// A link is short; a peer that sends more is not a link sender.
constexpr qsizetype kMaxLinkBytes = 64 * 1024;

QString filesDirectory()
{
    const QString overridden = qEnvironmentVariable("VORNALIS_DATA_DIR");
    if (!overridden.isEmpty()) {
        return QDir(overridden).absolutePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vornalis");
}

// Reads the links a forwarding process sends, one per line, until it disconnects.
void readLinks(QLocalSocket* socket, std::function<void(QString)> onLink)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, onLink] {
        buffer->append(socket->readAll());
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QString link = QString::fromUtf8(buffer->left(end)).trimmed();
            buffer->remove(0, end + 1);
            // An empty line only asks the running instance to come to the front.
            if (link.isEmpty() || isOwnLink(link)) {
                onLink(link);
            }
        }
        if (buffer->size() > kMaxLinkBytes) {
            socket->abort();
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

AppLinkChannel::AppLinkChannel() = default;

AppLinkChannel::~AppLinkChannel() = default;

QString AppLinkChannel::serverName()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    const QByteArray digest =
        QCryptographicHash::hash(filesDirectory().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/vornalis-links-") + QString::fromLatin1(digest);
}

QStringList AppLinkChannel::linksInArguments(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments) {
        if (isOwnLink(argument)) {
            links.append(argument);
        }
    }
    return links;
}

bool AppLinkChannel::forwardToRunningInstance(const QStringList& links, int timeoutMs)
{
    return forwardToServer(serverName(), links, timeoutMs);
}

bool AppLinkChannel::forwardToServer(const QString& serverName, const QStringList& links, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message;
    for (const QString& link : links) {
        message += link.toUtf8() + '\n';
    }
    // An instance that runs takes even an empty message: it is brought to the front.
    socket.write(message.isEmpty() ? QByteArray("\n") : message);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return written;
}

bool AppLinkChannel::listen(std::function<void(QString link)> onLink)
{
    const QString name = serverName();
    // Another instance answers: the socket is its own. Otherwise a socket file left by an instance
    // that ended abruptly is replaced.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) {
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        return false;
    }
    QLocalServer* server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onLink] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            readLinks(socket, onLink);
        }
    });
    return true;
}

} // namespace vornalis
