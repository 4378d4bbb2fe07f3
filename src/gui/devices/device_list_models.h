#pragma once
// The devices of the devices tab as models, one row per device, following the app-wide device
// values: what a row shows of a device (this device or not, its status, whether it is the only
// one) is part of the row, so that a change remakes only the rows it touches.
#include "business_logic/business_state/app_state/device_state.h"
#include "gui/kit/keyed_list_model.h"

#include <optional>

namespace vornalis {

struct PersoDeviceRow {
    PersoDeviceState device;
    bool isCurrent = false;
    // None while the server has not told it.
    std::optional<DeviceStatus> status;
    bool operator==(const PersoDeviceRow&) const = default;
};

class PersoDeviceListModel : public KeyedListModel<PersoDeviceRow> {
    Q_OBJECT
public:
    explicit PersoDeviceListModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    static QString keyOfDevice(std::int64_t deviceIndex) { return QString::number(deviceIndex); }

protected:
    QString keyOf(const PersoDeviceRow& row) const override { return keyOfDevice(row.device.index); }

private:
    void follow();
};

struct ProDeviceRow {
    ProAuthorizedDevice device;
    bool isCurrent = false;
    bool isOnlyDevice = false;
    bool operator==(const ProDeviceRow&) const = default;
};

// No rows while the list loads or failed to load.
class ProDeviceListModel : public KeyedListModel<ProDeviceRow> {
    Q_OBJECT
public:
    enum class Status { loading, error, list };

    explicit ProDeviceListModel(QObject* parent = nullptr);
    Status status() const { return m_status; }
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    void statusChanged();

protected:
    QString keyOf(const ProDeviceRow& row) const override { return row.device.deviceId; }

private:
    void follow();

    Status m_status = Status::list;
};

} // namespace vornalis
