#pragma once
// Whether the device is online, from the connection kinds the system reports. Each report is
// logged; ethernet, mobile, wifi and vpn are online, anything else offline. When the device comes
// back online, the organisation vaults send what they kept while offline.
#include "business_logic/platform_and_web_services/platform_facts/connectivity_monitor.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class VornalisConnectivity : public ValueNotifier<bool> {
public:
    // Started (not awaited) each time the device comes back online; set once at start-up.
    static std::function<void()> onConnectivityRestored;

    // Online at first, with no previous value; listens to the monitor from now on.
    explicit VornalisConnectivity(std::shared_ptr<ConnectivityMonitor> monitor);

    static bool isOnline(const QList<ConnectionKind>& kinds);

private:
    void onChange(const QList<ConnectionKind>& kinds);

    std::shared_ptr<ConnectivityMonitor> m_monitor;
    std::optional<QList<ConnectionKind>> m_previousKinds;
    std::optional<bool> m_previousValue;
};

// The process's connectivity, listening to the system from its first use.
VornalisConnectivity& connectivity();

} // namespace vornalis
