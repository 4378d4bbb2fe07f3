#pragma once
// Local programs that misuse the browser link, on plain sockets of the operating system: one that
// connects and never speaks, and one that speaks WebSocket but reads its answers only when told.
#include "support/coro_test.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace vornalis::test {

// A TCP connection to 127.0.0.1 owned by the test; closed when destroyed.
class RawConnection {
public:
    RawConnection() = default;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ~RawConnection()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // Starts connecting without waiting (the server accepts on its own event loop); false when no
    // descriptor or no connection could be had. `receiveBuffer` > 0 shrinks what the system holds
    // for this end before it stops the sender.
    bool connectTo(int port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            return false;
        }
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return result == 0 || errno == EINPROGRESS;
    }
    // Whether the server has closed its end (end of stream or reset); data is read and dropped.
    bool closedByServer()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return true;
            }
            if (n < 0) {
                return false;
            }
        }
    }
    // Writes everything, running the event loop while the system's buffer is full.
    bool writeAll(const QByteArray& bytes)
    {
        qsizetype written = 0;
        for (int spins = 0; written < bytes.size() && spins < 5000; ++spins) {
            const ssize_t n = ::send(m_fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
            if (n > 0) {
                written += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            } else {
                waitMilliseconds(1);
            }
        }
        return written == bytes.size();
    }
    // Whatever has arrived, without waiting.
    QByteArray readAvailable()
    {
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return out;
            }
            out.append(buffer, qsizetype(n));
        }
    }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A WebSocket client on a raw connection: it sends masked text frames and reads the server's
// frames only when asked to, so the server sees a peer that does not read.
class RawWebSocketPeer {
public:
    // Connects and completes the handshake; false on failure. `silentFirst`: how long it stays
    // silent once connected, as a browser that does not get to run at once on a busy machine.
    bool open(int port, int receiveBuffer, std::chrono::milliseconds silentFirst = {})
    {
        if (!m_connection.connectTo(port, receiveBuffer)) {
            return false;
        }
        waitMilliseconds(int(silentFirst.count()));
        for (int i = 0; i < 500 && !m_connection.writeAll(handshake(port)); ++i) {
            waitMilliseconds(2); // still connecting
        }
        for (int i = 0; i < 2500; ++i) {
            m_received += m_connection.readAvailable();
            const qsizetype end = m_received.indexOf("\r\n\r\n");
            if (end >= 0) {
                const bool upgraded = m_received.startsWith("HTTP/1.1 101");
                m_received.remove(0, end + 4);
                return upgraded;
            }
            waitMilliseconds(2);
        }
        return false;
    }
    bool sendText(const QString& text)
    {
        const QByteArray payload = text.toUtf8();
        QByteArray frame;
        frame.append(char(0x81)); // final text frame
        if (payload.size() < 126) {
            frame.append(char(0x80 | payload.size()));
        } else if (payload.size() < 65536) {
            frame.append(char(0x80 | 126));
            frame.append(char(payload.size() >> 8));
            frame.append(char(payload.size() & 0xff));
        } else {
            frame.append(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8) {
                frame.append(char((quint64(payload.size()) >> shift) & 0xff));
            }
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i) {
            frame.append(char(payload[i] ^ mask[i % 4]));
        }
        return m_connection.writeAll(frame);
    }
    // Reads what has arrived and answers the number of whole text frames received so far.
    int readTextFrames()
    {
        m_received += m_connection.readAvailable();
        for (;;) {
            if (m_received.size() < 2) {
                return m_frames;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(m_received.constData());
            quint64 length = bytes[1] & 0x7f;
            qsizetype header = 2;
            if (length == 126) {
                if (m_received.size() < 4) {
                    return m_frames;
                }
                length = (quint64(bytes[2]) << 8) | bytes[3];
                header = 4;
            } else if (length == 127) {
                if (m_received.size() < 10) {
                    return m_frames;
                }
                length = 0;
                for (int i = 0; i < 8; ++i) {
                    length = (length << 8) | bytes[2 + i];
                }
                header = 10;
            }
            if (quint64(m_received.size() - header) < length) {
                return m_frames;
            }
            if ((bytes[0] & 0x0f) == 0x1 && (bytes[0] & 0x80)) {
                ++m_frames;
            }
            m_received.remove(0, header + qsizetype(length));
        }
    }

private:
    static QByteArray handshake(int port)
    {
        return QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:") + QByteArray::number(port)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n";
    }

    RawConnection m_connection;
    QByteArray m_received;
    int m_frames = 0;
};

} // namespace vornalis::test
