/*
 * Turns the app-wide device values into rows for the two lists of devices. Each model subscribes
 * to the values its rows are made from; a change of one of them runs follow(), which builds the
 * whole row list again and gives it to setRows() of the keyed base. The organisation model also
 * boils the load result down to a status, which it signals only when it differs from the last one.
 */
#include "gui/devices/device_list_models.h"

#include "gui/kit/subscribe.h"

namespace vornalis {

PersoDeviceListModel::PersoDeviceListModel(QObject* parent) : KeyedListModel<PersoDeviceRow>(parent)
{
    // A row reads both values; each change is one pass over the rows.
    subscribe(this, persoDeviceListState(), [this] { follow(); });
    subscribe(this, persoDeviceStatusesState(), [this] { follow(); });
    follow();
}

void PersoDeviceListModel::follow()
{
    QList<PersoDeviceRow> rows;
    for (const PersoDeviceState& device : persoDeviceListState().value()) {
        rows.append({device, persoIsCurrentDevice(device.index), persoDeviceStatus(device.index)});
    }
    setRows(rows);
}

QVariant PersoDeviceListModel::data(const QModelIndex& index, int role) const
{
    const PersoDeviceRow* row = rowAt(index.row());
    if (!row || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return row->device.name;
}

ProDeviceListModel::ProDeviceListModel(QObject* parent) : KeyedListModel<ProDeviceRow>(parent)
{
    subscribe(this, proDevices(), [this] { follow(); });
    subscribe(this, isLoadingProDevices(), [this] { follow(); });
    subscribe(this, proDevicesError(), [this] { follow(); });
    follow();
}

void ProDeviceListModel::follow()
{
    const ProDevicesResult result = proDevicesResult();
    Status status = Status::list;
    QList<ProDeviceRow> rows;
    if (std::holds_alternative<ProDevicesLoading>(result)) {
        status = Status::loading;
    } else if (std::holds_alternative<ProDevicesError>(result)) {
        status = Status::error;
    } else {
        const QList<ProAuthorizedDevice>& devices = std::get<ProDevicesList>(result).devices;
        for (const ProAuthorizedDevice& device : devices) {
            // The last field is worked out from the size of the list: one device gives it true,
            // two devices give both rows false.
            rows.append({device, proIsCurrentDevice(device.deviceId), devices.size() == 1});
        }
    }
    // Loading and error arrive here with no rows. The rows are set before the status, so a slot of
    // statusChanged finds both up to date.
    setRows(rows);
    if (status != m_status) {
        m_status = status;
        Q_EMIT statusChanged();
    }
}

QVariant ProDeviceListModel::data(const QModelIndex& index, int role) const
{
    const ProDeviceRow* row = rowAt(index.row());
    if (!row || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return row->device.deviceName;
}

} // namespace vornalis
