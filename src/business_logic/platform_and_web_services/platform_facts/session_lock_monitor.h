#pragma once
// Learns from D-Bus that the user's desktop session locks: the login manager's "Lock" signal on this
// process's session (system bus), and the screen saver's "ActiveChanged(true)" (session bus).
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vornalis {

class SessionLockMonitor final : public QObject {
    Q_OBJECT
public:
    // `logindSessionPath`: the login manager's object of this session; when absent it is asked for
    // (GetSessionByPID) without blocking.
    SessionLockMonitor(QDBusConnection systemBus, QDBusConnection sessionBus, std::function<void()> onLock,
                       std::optional<QString> logindSessionPath = std::nullopt, QObject* parent = nullptr);

    // Whether each source could be subscribed to (a bus may be missing).
    bool listensToLogind() const { return m_listensToLogind; }
    bool listensToScreenSaver() const { return m_listensToScreenSaver; }

Q_SIGNALS:
    void logindSubscribed();

private Q_SLOTS:
    void onLogindLock();
    void onScreenSaverActiveChanged(bool active);

private:
    void subscribeToLogind(const QString& sessionPath);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    std::function<void()> m_onLock;
    bool m_listensToLogind = false;
    bool m_listensToScreenSaver = false;
};

} // namespace vornalis
