#include "vornalis_core/linux/tcp_no_delay.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

std::atomic<bool> g_noDelay{false};

using ConnectFunction = int (*)(int, const sockaddr*, socklen_t);

} // namespace

namespace vornalis {

void sendWithoutDelayOnEveryTcpConnection() { g_noDelay.store(true, std::memory_order_relaxed); }

} // namespace vornalis

// The system's connect(), reached through the next definition in the lookup order, after the
// option is set on an Internet stream socket. Setting it can only fail on a socket that is not
// one; the connection then goes on as it would have.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    static const auto system = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
    if (system == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    if (g_noDelay.load(std::memory_order_relaxed) && address != nullptr
        && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM) {
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
    }
    return system(fd, address, length);
}
