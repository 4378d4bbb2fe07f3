/*
 * Translates Qt's reachability and transport medium into connection kinds and passes them to a
 * listener. listen sends the state once from the event loop and again when either property
 * changes, reading both afresh each time. The list sent holds exactly one kind.
 */
#include "business_logic/platform_and_web_services/platform_facts/connectivity_monitor.h"

#include <QNetworkInformation>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace vornalis {

QString toString(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::bluetooth:
        return QStringLiteral("ConnectivityResult.bluetooth");
    case ConnectionKind::wifi:
        return QStringLiteral("ConnectivityResult.wifi");
    case ConnectionKind::ethernet:
        return QStringLiteral("ConnectivityResult.ethernet");
    case ConnectionKind::mobile:
        return QStringLiteral("ConnectivityResult.mobile");
    case ConnectionKind::none:
        return QStringLiteral("ConnectivityResult.none");
    case ConnectionKind::vpn:
        return QStringLiteral("ConnectivityResult.vpn");
    case ConnectionKind::other:
        return QStringLiteral("ConnectivityResult.other");
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new kind has no text.
    return {};
}

QString toString(const QList<ConnectionKind>& kinds)
{
    QStringList texts;
    for (ConnectionKind kind : kinds) {
        texts.append(toString(kind));
    }
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

namespace {

QList<ConnectionKind> currentKinds(const QNetworkInformation& information)
{
    // Tested first so that a disconnected network reads as none whatever medium is still named.
    // Other reachability values, including unknown, go on to the medium.
    if (information.reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectionKind::none};
    }
    switch (information.transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionKind::bluetooth};
    case QNetworkInformation::TransportMedium::Ethernet:
    case QNetworkInformation::TransportMedium::Unknown:
        return {ConnectionKind::ethernet};
    }
    return {ConnectionKind::ethernet};
}

} // namespace

QtConnectivityMonitor::QtConnectivityMonitor() : m_context(std::make_unique<QObject>()) {}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the complete
// type to delete it.
QtConnectivityMonitor::~QtConnectivityMonitor() = default;

void QtConnectivityMonitor::listen(Listener listener)
{
    // An already loaded backend is reused; loading is tried only when there is no instance.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        return; // no backend: nothing is ever sent
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    // Holds its own copy of the listener and no pointer to the monitor.
    auto send = [listener, information] { listener(currentKinds(*information)); };
    // m_context bounds the lifetime: destroying the monitor deletes it, which drops both
    // connections and the pending timer, so the listener is not called afterwards.
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, m_context.get(), send);
    QObject::connect(information, &QNetworkInformation::transportMediumChanged, m_context.get(), send);
    // The zero timer fires once control is back in the event loop, and the state is read then, not
    // now.
    QTimer::singleShot(0, m_context.get(), send);
}

} // namespace vornalis
