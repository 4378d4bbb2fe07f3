#pragma once
// What the device screens show of the current vault's devices: the synchronisation status of each
// device of a personal vault, the devices of the personal vault as its unlocked state lists them,
// and the authorised devices of an organisation vault with their loading and error flags. The
// values are shared by all vaults: they describe whichever vault was current at the last fetch.
#include "business_logic/business_state/cascade_value_notifier.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/services/helpers/date_time.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace vornalis {

// The synchronisation status of one device of a personal vault.
struct DeviceStatus {
    std::int64_t deviceIndex = 0;
    QString appVersion;
    // Its last event index is below the highest of the vault's devices and it misses events.
    bool isBehind = false;
    DateTime createdAt;
    DateTime activeAt;

    bool operator==(const DeviceStatus&) const = default;
    QString toString() const;
};
std::size_t qHash(const DeviceStatus& value, std::size_t seed = 0) noexcept;

// One device of a personal vault as the device list shows it.
struct PersoDeviceState {
    std::int64_t index = 0;
    QString name;
    QString appVersion;
    DateTime creationDate;

    static PersoDeviceState fromDTO(const DeviceDTO& device);
    bool operator==(const PersoDeviceState&) const = default;
    // "DeviceState(index: 1, name: PC, appVersion: 7.1.0, creationDate: ...)"
    QString toString() const;
};

// --- Personal vault devices
// The statuses of the current personal vault's devices at the last fetch.
CascadeValueNotifier<QList<DeviceStatus>>& persoDeviceStatusesState();
// The current personal vault's devices while it is unlocked; empty otherwise.
CascadeValueNotifier<QList<PersoDeviceState>>& persoDeviceListState();
// Asks the server for the statuses of the current personal vault's devices and publishes them
// (an organisation vault publishes an empty list). Never throws: a failure is reported and the
// former list stays; `fetchPersoDeviceStatusesSucceeded` tells whether this fetch published.
QCoro::Task<void> fetchPersoDeviceStatuses();
QCoro::Task<bool> fetchPersoDeviceStatusesSucceeded();
// The first status of that device index, or none.
std::optional<DeviceStatus> persoDeviceStatus(std::int64_t deviceIndex);
// Whether the device index is this device's in the current personal vault.
bool persoIsCurrentDevice(std::int64_t deviceIndex);

// --- Organisation vault devices
struct ProDevicesLoading {
    bool operator==(const ProDevicesLoading&) const = default;
};
struct ProDevicesError {
    bool operator==(const ProDevicesError&) const = default;
};
struct ProDevicesList {
    QList<ProAuthorizedDevice> devices;
    bool operator==(const ProDevicesList&) const = default;
};
using ProDevicesResult = std::variant<ProDevicesLoading, ProDevicesError, ProDevicesList>;

ValueNotifier<QList<ProAuthorizedDevice>>& proDevices();
ValueNotifier<bool>& isLoadingProDevices(); // true at first
ValueNotifier<bool>& proDevicesError();
// Loading, then error, then the list, in that order of precedence. Views subscribe to the three
// values above.
ProDevicesResult proDevicesResult();
// Asks the current organisation vault's server for its authorised devices (a personal vault
// empties the list). Never throws: a failure sets the error flag and is reported.
QCoro::Task<void> fetchProDevices();
QCoro::Task<bool> fetchProDevicesSucceeded();
// Empty list, loading, no error: what an organisation lock leaves.
void resetProDevices();
// Whether the organisation device id is this device's in the current organisation vault.
bool proIsCurrentDevice(const QString& deviceId);

// Fewer than two devices in the personal list (when it has any), else in the organisation list
// (when loaded); false while loading or after an error.
bool needsMoreDevices();

// The version every device of the current vault must run to take part in shared vaults.
inline constexpr const char* kMinimumVersionForSharing = "7.1.0";
// Whether every device of the current vault runs at least that version, fetched afresh. None when
// the devices could not be fetched (the former list may belong to another vault). A version that
// does not parse counts as not up to date. True without current vault or without devices.
QCoro::Task<std::optional<bool>> areAllDevicesUpToVersion();
// The comparison alone: every version parses and is at least `minimum`.
bool allVersionsAtLeast(const QStringList& versions, const QString& minimum);

} // namespace vornalis
