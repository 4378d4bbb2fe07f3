#pragma once
// The icon in the desktop's tray: a click shows the window, its menu holds "Quit". The tray needs a
// host on the desktop (a StatusNotifier host or an X11 tray), which some desktops lack: then there
// is no icon, and closing the window minimises it instead of hiding it (see MainWindow), so the
// window stays reachable.
#include <QObject>
#include <QPointer>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vornalis {

class SystemTrayService : public QObject {
    Q_OBJECT
public:
    // Creates the icon when the desktop session has a tray; `quit` is what its "Quit" entry runs.
    SystemTrayService(QWidget* window, std::function<void()> quit);
    ~SystemTrayService() override;

    // Whether the icon exists, so that the window can be hidden in it.
    bool hasTray() const { return m_icon != nullptr; }
    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // What a click on the icon does: shows the window (also when it is minimised) and raises it.
    void showWindow();
    // The icon the desktop shows now, or none (no tray, or no window yet): the desktop's
    // notifications go through it.
    static QSystemTrayIcon* shownIcon();

private:
    QPointer<QWidget> m_window;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace vornalis
