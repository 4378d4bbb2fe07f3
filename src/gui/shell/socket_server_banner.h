#pragma once
// The orange bar across the top of the window while the browser extensions' socket server has no
// port (every port of its range was taken, or it stopped serving once its data folder was moved
// away): browser extensions cannot reach the application.
#include <QFrame>

class QLabel;

namespace vornalis {

class VornalisSocketServer;

class SocketServerBanner : public QFrame {
    Q_OBJECT
public:
    explicit SocketServerBanner(QWidget* parent = nullptr);
    // Follows the server's state from now on (hidden while it listens on a port).
    void watch(VornalisSocketServer& server);

private:
    QLabel* m_text = nullptr;
};

} // namespace vornalis
