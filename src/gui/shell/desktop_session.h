#pragma once
// What the window needs of the desktop session it runs in: whether the desktop shows a tray for
// its icon, a notification outside the window, and ending the event loop once "Quit" has written
// and locked everything. The start-up installs the session of the running desktop; tests install a
// recorder through the same calls.
#include <QDBusConnection>
#include <QString>

#include <memory>

namespace vornalis {

class DesktopSession {
public:
    virtual ~DesktopSession() = default;
    // Whether the desktop offers a tray (a StatusNotifier host or an X11 tray).
    virtual bool hasSystemTray() const = 0;
    // Ends the event loop, so that the program ends.
    virtual void endEventLoop() = 0;
    // Tells the user something the window may not be showing (it waits in the tray): a notification
    // of the desktop, with a title and a sentence in plain text.
    virtual void showNotification(const QString& title, const QString& message) = 0;
};

// The running desktop, through Qt. A notification goes through the tray icon when there is one
// (Qt hands it to the desktop's notification service, or shows it beside the icon), else straight to
// the desktop's notification service on `bus` (org.freedesktop.Notifications).
class QtDesktopSession final : public DesktopSession {
public:
    explicit QtDesktopSession(QDBusConnection bus = QDBusConnection::sessionBus());
    bool hasSystemTray() const override;
    void endEventLoop() override;
    void showNotification(const QString& title, const QString& message) override;

private:
    QDBusConnection m_bus;
};

// The installed session; MissingServiceException before one was installed.
DesktopSession& desktopSession();
void installDesktopSession(std::shared_ptr<DesktopSession> session);
// Installs the running desktop's session unless one is installed already (a test's recorder).
void installRunningDesktopSessionUnlessInstalled();

} // namespace vornalis
