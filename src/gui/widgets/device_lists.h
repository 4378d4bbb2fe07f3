#pragma once
// The devices tab of the vault screen. A personal vault lists the devices that synchronise a copy
// of it, with their last activity, the warning when the vault lives on this device only, the
// revocation of the other devices and the way to connect a new one. An organisation vault lists the
// devices its server authorised, any of which (this one included) can be renamed or revoked.
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/services/helpers/time_source.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

// "12/15/2026" in English, "15/12/2026" in French: a short numeric date of the current language.
QString deviceDateText(const DateTime& date);

// The orange warning that the vault would be lost with this device.
QWidget* makeDeviceDangerTile(const QString& text, QWidget* parent);

// The shared frame of both lists: the introduction, the danger tile, a divider, a scrolled column
// of tiles and the round button that connects a new device, floating over the bottom right.
class DeviceListFrame : public QWidget {
    Q_OBJECT
public:
    DeviceListFrame(const QString& intro, const QString& danger, QWidget* parent = nullptr);

    QWidget* dangerTile() const { return m_danger; }
    QToolButton* connectButton() const { return m_connect; }

protected:
    // Empties the column and leaves room for the tiles to be added with addTile().
    void clearTiles();
    void addTile(QWidget* tile);
    QWidget* column() const { return m_columnWidget; }
    void resizeEvent(QResizeEvent* event) override;
    void refreshDanger();

private:
    void placeConnectButton();

    QWidget* m_danger;
    QWidget* m_columnWidget;
    QVBoxLayout* m_column;
    QToolButton* m_connect;
};

class PersoDeviceListView : public DeviceListFrame {
    Q_OBJECT
public:
    explicit PersoDeviceListView(QWidget* parent = nullptr);
    // The tile of the device with that index, or none.
    QWidget* tileOf(std::int64_t deviceIndex) const;

private:
    void rebuild();
    void refreshTimes();
    void scheduleRefresh();

    std::unique_ptr<ScheduledCall> m_minute;
    QList<std::pair<QLabel*, DateTime>> m_lastActive;
};

class ProDeviceListView : public DeviceListFrame {
    Q_OBJECT
public:
    explicit ProDeviceListView(QWidget* parent = nullptr);
    QWidget* tileOf(const QString& deviceId) const;

private:
    void rebuild();
};

} // namespace vornalis
