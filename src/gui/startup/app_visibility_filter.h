#pragma once
// Feeds the app-wide visibility value from the main window's own events: minimised and closed
// (hidden to the tray, once the close went through) make it false, focused makes it true. Lives as
// long as the window.
#include <QObject>

class QWidget;

namespace vornalis {

class AppVisibilityFilter final : public QObject {
    Q_OBJECT
public:
    // Starts the app-wide listener on `window` and watches the window's events.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppVisibilityFilter(QWidget* window);
};

} // namespace vornalis
