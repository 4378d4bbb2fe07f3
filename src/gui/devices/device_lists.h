#pragma once
// The devices tab of the vault screen. A personal vault lists the devices that synchronise a copy
// of it, with their last activity, the warning when the vault lives on this device only, the
// revocation of the other devices and the way to connect a new one. An organisation vault lists the
// devices its server authorised, any of which (this one included) can be renamed or revoked.
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/services/helpers/time_source.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class PersoDeviceListModel;
class ProDeviceListModel;
class RowWidgetColumn;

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
    // Shows the rows of `model` in the column, one tile each, thin dividers between them.
    RowWidgetColumn* showRows(QAbstractItemModel* model, std::function<QWidget*(int row, QWidget* parent)> makeTile);
    // Shows `widget` under the rows in place of the former one (none: nothing).
    void setStatusWidget(QWidget* widget);
    QWidget* column() const { return m_columnWidget; }
    void resizeEvent(QResizeEvent* event) override;
    void refreshDanger();

private:
    void placeConnectButton();

    QWidget* m_danger;
    QWidget* m_columnWidget;
    QVBoxLayout* m_column;
    QWidget* m_status = nullptr;
    QToolButton* m_connect;
};

class PersoDeviceListView : public DeviceListFrame {
    Q_OBJECT
public:
    explicit PersoDeviceListView(QWidget* parent = nullptr);
    // The tile of the device with that index, or none.
    QWidget* tileOf(std::int64_t deviceIndex) const;

private:
    void refreshTimes();
    void scheduleRefresh();

    PersoDeviceListModel* m_model;
    RowWidgetColumn* m_rows;
    std::unique_ptr<ScheduledCall> m_minute;
};

class ProDeviceListView : public DeviceListFrame {
    Q_OBJECT
public:
    explicit ProDeviceListView(QWidget* parent = nullptr);
    QWidget* tileOf(const QString& deviceId) const;

private:
    void refreshStatus();

    ProDeviceListModel* m_model;
    RowWidgetColumn* m_rows;
};

} // namespace vornalis
