#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"

#include "vornalis_core/linux/files_directory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QObject>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vornalis {

namespace {

// The schemes the desktop entry registers: the program's own, and one-time-password keys.
const QString kScheme = QStringLiteral("vornalis:");
const QString kTotpScheme = QStringLiteral("otpauth:");

bool isOwnLink(const QString& text)
{
    return text.startsWith(kScheme, Qt::CaseInsensitive) || text.startsWith(kTotpScheme, Qt::CaseInsensitive);
}

// Links are short; a peer that sends more in one hand-over is not a launch.
constexpr qsizetype kMaxHandOverBytes = 64 * 1024;
// What the owner answers once it has taken a hand-over's links.
const QByteArray kTaken = QByteArrayLiteral("ok\n");
constexpr int kListenQueue = 64;

// Names the folder by what it is rather than by the path that reaches it, for this user only.
QString folderKey(const struct stat& folder)
{
    const QByteArray identity = QByteArray::number(quint64(::geteuid())) + ':'
        + QByteArray::number(quint64(folder.st_dev)) + ':' + QByteArray::number(quint64(folder.st_ino));
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<struct stat> folderStatus(const QString& folder)
{
    struct stat status {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return status;
}

// The socket file in the runtime folder, where the abstract name cannot be listened on.
std::optional<QString> fallbackAddressFor(const QString& folder)
{
    const std::optional<struct stat> status = folderStatus(folder);
    if (!status) {
        return std::nullopt;
    }
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    return runtime + QStringLiteral("/vornalis-") + folderKey(*status);
}

// An address as the system takes it: "@name" is abstract (a leading zero byte, no file), anything
// else a path. A path longer than a socket address holds is reached through its folder, opened
// here: "/proc/self/fd/<folder>/<name>" always fits.
class SocketAddress {
public:
    explicit SocketAddress(const QString& address)
    {
        m_address.sun_family = AF_UNIX;
        if (address.startsWith(QLatin1Char('@'))) {
            m_abstract = true;
            // The name follows the leading zero byte.
            const QByteArray name = address.mid(1).toUtf8();
            if (!name.isEmpty() && name.size() < qsizetype(sizeof m_address.sun_path)) {
                std::memcpy(m_address.sun_path + 1, name.constData(), size_t(name.size()));
                m_length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
            }
            return;
        }
        QByteArray path = QFile::encodeName(address);
        if (path.size() >= qsizetype(sizeof m_address.sun_path)) {
            const qsizetype slash = path.lastIndexOf('/');
            m_folder = slash > 0 ? ::open(path.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
            if (m_folder < 0) {
                return;
            }
            path = "/proc/self/fd/" + QByteArray::number(m_folder) + path.mid(slash);
        }
        if (!path.isEmpty() && path.size() < qsizetype(sizeof m_address.sun_path)) {
            std::memcpy(m_address.sun_path, path.constData(), size_t(path.size()));
            m_length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()) + 1);
        }
    }
    ~SocketAddress()
    {
        if (m_folder >= 0) {
            ::close(m_folder);
        }
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool valid() const { return m_length > 0; }
    bool abstract() const { return m_abstract; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t length() const { return m_length; }
    // The path of a socket file, in a form the system reaches.
    const char* path() const { return m_address.sun_path; }

private:
    sockaddr_un m_address{};
    socklen_t m_length = 0;
    int m_folder = -1;
    bool m_abstract = false;
};

// The process at the other end of a connected local socket, when it runs as this user.
std::optional<ucred> sameUserPeer(int descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        return std::nullopt;
    }
    return peer;
}

// Waits until `descriptor` is ready for `events` or `deadline` passes.
bool waitUntilReady(int descriptor, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const qint64 remaining = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, remaining < 0 ? -1 : int(qMin<qint64>(remaining, 1000)));
        if (ready > 0) {
            return true;
        }
        if ((ready < 0 && errno != EINTR) || deadline.hasExpired()) {
            return false;
        }
    }
}

// Sends all of `bytes`; false when the peer went or `deadline` passed.
bool sendAll(int descriptor, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count > 0) {
            sent += count;
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitUntilReady(descriptor, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Reads what one launch sends: its links, one per line, until the empty line that ends the
// hand-over; then answers that they are taken.
void answerHandOver(QLocalSocket* socket, const std::function<void(QStringList)>& onHandOver)
{
    struct HandOverState {
        QByteArray buffer;
        qsizetype received = 0;
        QStringList links;
        bool anyLine = false;
        bool done = false;
    };
    auto state = std::make_shared<HandOverState>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, state, onHandOver] {
        const QByteArray chunk = socket->readAll();
        if (state->done) {
            return;
        }
        state->received += chunk.size();
        if (state->received > kMaxHandOverBytes) {
            state->done = true;
            socket->abort();
            return;
        }
        state->buffer.append(chunk);
        qsizetype end;
        while ((end = state->buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(state->buffer.left(end)).trimmed();
            state->buffer.remove(0, end + 1);
            state->anyLine = true;
            if (line.isEmpty()) {
                state->done = true;
                socket->write(kTaken);
                socket->flush();
                socket->disconnectFromServer();
                onHandOver(state->links);
                return;
            }
            if (isOwnLink(line)) {
                state->links.append(line);
            }
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, state, onHandOver] {
        // A launch of an earlier version sent its links without the empty line and left.
        if (!state->done && state->anyLine) {
            state->done = true;
            onHandOver(state->links);
        }
        socket->deleteLater();
    });
}

} // namespace

AppLinkChannel::AppLinkChannel() = default;

AppLinkChannel::~AppLinkChannel()
{
    m_connections.reset();
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    if (!m_socketFile.isEmpty()) {
        QFile::remove(m_socketFile);
    }
}

QStringList AppLinkChannel::linksInArguments(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments) {
        // A line break would cut the link in two on the way.
        if (isOwnLink(argument) && !argument.contains(QLatin1Char('\n')) && !argument.contains(QLatin1Char('\r'))) {
            links.append(argument);
        }
    }
    return links;
}

std::optional<QString> AppLinkChannel::addressFor(const QString& folder)
{
    const std::optional<struct stat> status = folderStatus(folder);
    if (!status) {
        return std::nullopt;
    }
    return QStringLiteral("@vornalis-links-") + folderKey(*status);
}

AppLinkChannel::HandOver AppLinkChannel::handOver(const QString& address, const QStringList& links,
                                                  const std::function<QDeadlineTimer(qint64)>& answerBy)
{
    const SocketAddress target(address);
    if (!target.valid()) {
        return HandOver::unreachable;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        return HandOver::unreachable;
    }
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    // A local connection is made at once, or refused (nobody listens, or its queue is full).
    if (::connect(descriptor, target.get(), target.length()) != 0) {
        return HandOver::unreachable;
    }
    // Another user's process may hold an abstract name: it gets nothing.
    const std::optional<ucred> listener = sameUserPeer(descriptor);
    if (!listener) {
        return HandOver::unreachable;
    }
    const QDeadlineTimer deadline = answerBy(qint64(listener->pid));
    QByteArray message;
    for (const QString& link : links) {
        message += link.toUtf8() + '\n';
    }
    message += '\n';
    if (!sendAll(descriptor, message, deadline)) {
        return deadline.hasExpired() ? HandOver::unanswered : HandOver::unreachable;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitUntilReady(descriptor, POLLIN, deadline)) {
            return HandOver::unanswered;
        }
        char buffer[64];
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (count > 0) {
            answer.append(buffer, count);
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            // It ended (or dropped the hand-over) before answering: the links may not be taken.
            return HandOver::unreachable;
        }
    }
    return answer.startsWith(kTaken) ? HandOver::taken : HandOver::unreachable;
}

bool AppLinkChannel::open(const QString& folder)
{
    if (m_descriptor >= 0) {
        return true;
    }
    const std::optional<QString> address = addressFor(folder);
    if (address && listenOn(*address)) {
        return true;
    }
    // The abstract name is taken by another process (of another user: launches of this user will
    // not hand over to it), or abstract sockets are not available here.
    const std::optional<QString> fallback = fallbackAddressFor(folder);
    return fallback && listenOn(*fallback);
}

bool AppLinkChannel::listenOn(const QString& address)
{
    const SocketAddress target(address);
    if (!target.valid()) {
        return false;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        return false;
    }
    if (!target.abstract()) {
        // A socket file left by an owner of this folder that ended abruptly (the name is this
        // folder's, and this process owns the folder now).
        struct stat status {};
        if (::lstat(target.path(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid()) {
            ::unlink(target.path());
        }
    }
    if (::bind(descriptor, target.get(), target.length()) != 0
        || (!target.abstract() && ::chmod(target.path(), 0600) != 0) || ::listen(descriptor, kListenQueue) != 0) {
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_address = address;
    m_socketFile = target.abstract() ? QString() : address;
    return true;
}

bool AppLinkChannel::listen(std::function<void(QStringList links)> onHandOver)
{
    if (m_notifier) {
        return false;
    }
    if (m_descriptor < 0 && !open(filesDirectoryPath())) {
        return false;
    }
    m_onHandOver = std::move(onHandOver);
    m_connections = std::make_unique<QObject>();
    m_notifier = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, m_connections.get());
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_connections.get(), [this] { acceptPending(); });
    // Launches that connected before the event loop ran.
    acceptPending();
    return true;
}

void AppLinkChannel::acceptPending()
{
    for (;;) {
        const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return; // none left (EAGAIN), or out of descriptors for now
        }
        // Any local user can reach an abstract name; only this user's launches are heard.
        if (!sameUserPeer(connection)) {
            ::close(connection);
            continue;
        }
        auto* socket = new QLocalSocket(m_connections.get());
        if (!socket->setSocketDescriptor(qintptr(connection))) {
            ::close(connection);
            delete socket;
            continue;
        }
        answerHandOver(socket, m_onHandOver);
    }
}

} // namespace vornalis
