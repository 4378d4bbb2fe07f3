// A process at the other end of the link channel, for tests that need a real launch, a launch of
// another user, or another user's process in the way:
//   link_peer hand-over <address> [<link>...]  hands the links over as a launch does and prints
//                                              "taken", "unreachable" or "unanswered" (5 s patience)
//   link_peer send <address>                   sends its standard input as it is, then prints what
//                                              comes back until the other end closes
//   link_peer squat <address>                  listens there first, prints "listening", then
//                                              "heard <bytes>" for whatever anyone sends, until its
//                                              standard input closes
// Without arguments it prints "ready" (tests check that it can run at all as another user).
#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"

#include <QCoreApplication>
#include <QFile>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

sockaddr_un addressOf(const QString& address, socklen_t& length)
{
    sockaddr_un out{};
    out.sun_family = AF_UNIX;
    const bool abstract = address.startsWith(QLatin1Char('@'));
    const QByteArray bytes = abstract ? address.mid(1).toUtf8() : QFile::encodeName(address);
    std::memcpy(out.sun_path + (abstract ? 1 : 0), bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 100)));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(bytes.size()) + 1);
    return out;
}

QByteArray readAll(int descriptor)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, count);
    }
    return bytes;
}

int send(const QString& address)
{
    socklen_t length = 0;
    const sockaddr_un target = addressOf(address, length);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&target), length) != 0) {
        std::printf("not connected\n");
        return 1;
    }
    const QByteArray bytes = readAll(STDIN_FILENO);
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t count = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count <= 0) {
            break;
        }
        sent += count;
    }
    ::shutdown(descriptor, SHUT_WR);
    std::printf("%s", readAll(descriptor).constData());
    return 0;
}

int squat(const QString& address)
{
    socklen_t length = 0;
    const sockaddr_un target = addressOf(address, length);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&target), length) != 0 || ::listen(descriptor, 8) != 0) {
        std::printf("not listening\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    pollfd entries[2] = {{descriptor, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (::poll(entries, 2, -1) > 0) {
        if (entries[1].revents != 0) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                return 0;
            }
        }
        if (entries[0].revents != 0) {
            const int connection = ::accept(descriptor, nullptr, nullptr);
            pollfd incoming{connection, POLLIN, 0};
            char buffer[4096];
            ssize_t count;
            // What a launch would send arrives at once; do not wait for it to close.
            while (::poll(&incoming, 1, 1000) > 0 && (count = ::read(connection, buffer, sizeof buffer)) > 0) {
                std::printf("heard %s\n", QByteArray(buffer, count).toHex().constData());
                std::fflush(stdout);
            }
            ::close(connection);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::printf("ready\n");
        return 0;
    }
    const QString mode = arguments.value(0);
    const QString address = arguments.value(1);
    if (mode == QStringLiteral("send")) {
        return send(address);
    }
    if (mode == QStringLiteral("squat")) {
        return squat(address);
    }
    const auto outcome =
        vornalis::AppLinkChannel::handOver(address, arguments.mid(2), [](qint64) { return QDeadlineTimer(5000); });
    switch (outcome) {
    case vornalis::AppLinkChannel::HandOver::taken:
        std::printf("taken\n");
        break;
    case vornalis::AppLinkChannel::HandOver::unreachable:
        std::printf("unreachable\n");
        break;
    case vornalis::AppLinkChannel::HandOver::unanswered:
        std::printf("unanswered\n");
        break;
    }
    return 0;
}
