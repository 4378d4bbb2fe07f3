/*
 * Turns the monitor's reports of connection kinds into one online flag and runs a callback when
 * the flag goes from offline to online. Each report passes through onChange, which drops repeats,
 * logs the rest, publishes the flag and compares it with the previous one.
 */
#include "business_logic/business_state/app_state/connectivity.h"

#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include <algorithm>

namespace vornalis {

std::function<void()> VornalisConnectivity::onConnectivityRestored;

VornalisConnectivity::VornalisConnectivity(std::shared_ptr<ConnectivityMonitor> monitor)
    : ValueNotifier<bool>(true), m_monitor(std::move(monitor))
{
    m_monitor->listen([this](QList<ConnectionKind> kinds) { onChange(kinds); });
}

bool VornalisConnectivity::isOnline(const QList<ConnectionKind>& kinds)
{
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind kind) {
        return kind == ConnectionKind::ethernet || kind == ConnectionKind::mobile || kind == ConnectionKind::wifi
            || kind == ConnectionKind::vpn;
    });
}

void VornalisConnectivity::onChange(const QList<ConnectionKind>& kinds)
{
    // A report equal to the previous one is no change.
    if (m_previousKinds && *m_previousKinds == kinds) {
        return;
    }
    m_previousKinds = kinds;
    LocalLogger::log(QStringLiteral("connectivityChange ") + toString(kinds));
    const bool online = isOnline(kinds);
    setValue(online);
    // An empty optional is not equal to false, so a first report of wifi runs nothing; no
    // connection followed by wifi does. The flag is published first, so the callback already sees
    // the device as online.
    if (m_previousValue == false && online && onConnectivityRestored) {
        onConnectivityRestored();
    }
    m_previousValue = online;
}

VornalisConnectivity& connectivity()
{
    static VornalisConnectivity value(std::make_shared<QtConnectivityMonitor>());
    return value;
}

} // namespace vornalis
