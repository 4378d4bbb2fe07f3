/*
 * Runs one callback when the desktop session locks, listening to two D-Bus sources: the screen
 * saver on the session bus and logind on the system bus. The constructor sets them up
 * independently, so a missing bus disables only its own source. The logind signal belongs to a
 * session object whose path is either given or looked up asynchronously. One lock may be announced
 * by both sources, so the callback must tolerate repeated calls.
 */
#include "business_logic/platform_and_web_services/platform_facts/session_lock_monitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vornalis {

namespace {
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

SessionLockMonitor::SessionLockMonitor(QDBusConnection systemBus, QDBusConnection sessionBus,
                                       std::function<void()> onLock, std::optional<QString> logindSessionPath,
                                       QObject* parent)
    : QObject(parent),
      m_systemBus(std::move(systemBus)),
      m_sessionBus(std::move(sessionBus)),
      m_onLock(std::move(onLock))
{
    if (m_sessionBus.isConnected()) {
        // Desktops publish the screen saver under either path.
        const bool a =
            m_sessionBus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaverInterface,
                                 QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
        const bool b =
            m_sessionBus.connect(QString(), QStringLiteral("/ScreenSaver"), kScreenSaverInterface,
                                 QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
        // One successful subscription is enough; the flag is false only when both fail.
        m_listensToScreenSaver = a || b;
    }
    if (!m_systemBus.isConnected()) {
        return;
    }
    // A known path makes the lookup needless, and the subscription happens before the constructor
    // returns.
    if (logindSessionPath) {
        subscribeToLogind(*logindSessionPath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    // logind declares this argument as an unsigned 32-bit integer, while applicationPid returns 64
    // bits; without the cast the call's signature would not match.
    call << static_cast<uint>(QCoreApplication::applicationPid());
    // Asynchronous, so construction does not wait for logind. As a child of the monitor, the
    // watcher is deleted with it and cannot call back into a destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // An error reply, for instance when the process belongs to no session, leaves logind
        // unsubscribed; the screen saver subscription is unaffected.
        if (reply.isValid()) {
            subscribeToLogind(reply.value().path());
        }
        // Deferred because the watcher is still emitting the signal that called this lambda.
        finished->deleteLater();
    });
}

void SessionLockMonitor::subscribeToLogind(const QString& sessionPath)
{
    // Bound to this session's path, so locks of other users' sessions do not arrive.
    m_listensToLogind =
        m_systemBus.connect(kLogindService, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                            QStringLiteral("Lock"), this, SLOT(onLogindLock()));
    if (m_listensToLogind) {
        Q_EMIT logindSubscribed();
    }
}

void SessionLockMonitor::onLogindLock() { m_onLock(); }

void SessionLockMonitor::onScreenSaverActiveChanged(bool active)
{
    // The signal also comes with false when the screen saver ends, which must not count as a lock.
    if (active) {
        m_onLock();
    }
}

} // namespace vornalis
