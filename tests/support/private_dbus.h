#pragma once
// A private D-Bus daemon for tests of D-Bus signals: one connection listens, another emits, and
// nothing reaches the machine's own buses. Skip the test when `available()` is false.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <functional>

namespace vornalis::test {

class PrivateDBus {
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

    // Starts the daemon; `address()` is empty when it did not start.
    PrivateDBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted()) {
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (!m_daemon.canReadLine() && clock.elapsed() < 10000) {
            m_daemon.waitForReadyRead(100);
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateDBus()
    {
        QDBusConnection::disconnectFromBus(kListener);
        QDBusConnection::disconnectFromBus(kEmitter);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    const QString& address() const { return m_address; }
    QDBusConnection listener() const { return QDBusConnection::connectToBus(m_address, kListener); }
    QDBusConnection emitter() const { return QDBusConnection::connectToBus(m_address, kEmitter); }

    // Emits the signal and runs the event loop until `delivered` holds (3 s at most), then a little
    // longer so that an unexpected extra delivery is seen too.
    void emitAndWait(const QDBusMessage& signal, const std::function<bool()>& delivered) const
    {
        emitter().send(signal);
        QElapsedTimer waited;
        waited.start();
        while (!delivered() && waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

private:
    static inline const QString kListener = QStringLiteral("vornalis-test-listener");
    static inline const QString kEmitter = QStringLiteral("vornalis-test-emitter");
    QProcess m_daemon;
    QString m_address;
};

} // namespace vornalis::test
