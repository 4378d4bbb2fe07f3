#pragma once
// Learns from D-Bus that the machine wakes from sleep: the login manager's
// "PrepareForSleep(false)" signal (system bus), sent after a suspend or hibernation ends.
#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace vornalis {

class SleepMonitor final : public QObject {
    Q_OBJECT
public:
    SleepMonitor(QDBusConnection systemBus, std::function<void()> onResume, QObject* parent = nullptr);

    // Whether the signal could be subscribed to (the bus may be missing).
    bool listens() const { return m_listens; }

    // Once per run: on every resume, the timers whose wall-clock deadline passed during the sleep
    // expire (DeadlineTimer::checkAllDeadlines).
    static void installForApplication();

private Q_SLOTS:
    void onPrepareForSleep(bool goingToSleep);

private:
    std::function<void()> m_onResume;
    bool m_listens = false;
};

} // namespace vornalis
