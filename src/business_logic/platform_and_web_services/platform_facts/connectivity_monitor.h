#pragma once
// What the system says about the device's network connections, as a list of connection kinds
// sent on every change. The Linux monitor reads QNetworkInformation; where no backend exists it
// sends nothing, and the application stays online.
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace vornalis {

enum class ConnectionKind { bluetooth, wifi, ethernet, mobile, none, vpn, other };
// "ConnectivityResult.wifi"
QString toString(ConnectionKind kind);
// "[ConnectivityResult.wifi, ConnectivityResult.vpn]"
QString toString(const QList<ConnectionKind>& kinds);

class ConnectivityMonitor {
public:
    using Listener = std::function<void(QList<ConnectionKind>)>;
    virtual ~ConnectivityMonitor() = default;
    // Calls `listener` with the connections present (soon after, not from inside this call) and
    // then on every change.
    virtual void listen(Listener listener) = 0;
};

// QNetworkInformation's default backend. A link whose medium the backend cannot name counts as
// wired: only a disconnected network reads as none.
class QtConnectivityMonitor final : public ConnectivityMonitor {
public:
    QtConnectivityMonitor();
    ~QtConnectivityMonitor() override;
    void listen(Listener listener) override;

private:
    std::unique_ptr<QObject> m_context;
};

} // namespace vornalis
