/*
 * Supplies the device lists of the open vault and answers questions about them. For a personal
 * vault the devices come from its unlocked state, recomputed by cascade, while their sync statuses
 * are fetched on request; for an organisation vault the devices are fetched into a list with a
 * loading and an error flag beside it. The two fetches publish their result in process-wide values
 * and return whether they succeeded, which the version check relies on before reading those
 * values.
 */
#include "business_logic/business_state/app_state/device_state.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/external_models/record_text.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/semantic_version.h"
#include "business_logic/services/service_locator.h"

#include <QHashFunctions>

#include <algorithm>

namespace vornalis {

QString DeviceStatus::toString() const
{
    return model::TextForm(QStringLiteral("DeviceStatus"))
        .add("deviceIndex", deviceIndex)
        .add("appVersion", appVersion)
        .add("isBehind", isBehind)
        .add("createdAt", createdAt)
        .add("activeAt", activeAt)
        .str();
}

std::size_t qHash(const DeviceStatus& value, std::size_t seed) noexcept
{
    return qHashMulti(seed, value.deviceIndex, value.appVersion, value.isBehind, value.createdAt, value.activeAt);
}

PersoDeviceState PersoDeviceState::fromDTO(const DeviceDTO& device)
{
    return PersoDeviceState{device.index, device.name, device.appVersion, device.creationDate};
}

QString PersoDeviceState::toString() const
{
    // The four-argument form of arg replaces the markers in one pass, so a device name that itself
    // contains "%3" is left as it is.
    return QStringLiteral("DeviceState(index: %1, name: %2, appVersion: %3, creationDate: %4)")
        .arg(QString::number(index), name, appVersion, creationDate.toString());
}

CascadeValueNotifier<QList<DeviceStatus>>& persoDeviceStatusesState()
{
    static CascadeValueNotifier<QList<DeviceStatus>> value{{}};
    return value;
}

CascadeValueNotifier<QList<PersoDeviceState>>& persoDeviceListState()
{
    static CascadeValueNotifier<QList<PersoDeviceState>> value(
        {},
        [] {
            QList<PersoDeviceState> devices;
            const auto current = currentVault().value();
            if (!current || current->isPro) {
                return devices;
            }
            const auto vault = personalVault(current->index);
            // Null both when the vault is not registered and when it has no unlocked state, so one
            // test below covers the two cases.
            const auto state = vault ? vault->unlockedState() : nullptr;
            if (!state) {
                return devices;
            }
            devices.reserve(state->devices.size());
            for (const DeviceDTO& device : state->devices) {
                devices.append(PersoDeviceState::fromDTO(device));
            }
            return devices;
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()});
    return value;
}

// False means that the statuses are not fresh: without an open vault nothing is reported, while a
// failed fetch is reported and the previous list stays published. An organisation vault counts as
// a success with an empty list.
QCoro::Task<bool> fetchPersoDeviceStatusesSucceeded()
{
    try {
        const auto current = currentVault().value();
        if (!current) {
            co_return false;
        }
        if (current->isPro) {
            persoDeviceStatusesState().setValue({});
            co_return true;
        }
        auto vault = personalVault(current->index);
        if (!vault) {
            // Thrown inside the try, so a missing vault is reported like a failed request and does
            // not reach the caller.
            throw UnknownError(QStringLiteral("No vault with id %1").arg(current->index));
        }
        QList<DeviceStatus> statuses = co_await vault->getDeviceSyncStatuses();
        persoDeviceStatusesState().setValue(std::move(statuses));
        co_return true;
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("fetchPersoDeviceStatuses"));
    }
    co_return false;
}

QCoro::Task<void> fetchPersoDeviceStatuses() { co_await fetchPersoDeviceStatusesSucceeded(); }

std::optional<DeviceStatus> persoDeviceStatus(std::int64_t deviceIndex)
{
    for (const DeviceStatus& status : persoDeviceStatusesState().value()) {
        if (status.deviceIndex == deviceIndex) {
            return status;
        }
    }
    return std::nullopt;
}

bool persoIsCurrentDevice(std::int64_t deviceIndex)
{
    const auto current = currentVault().value();
    if (!current || current->isPro) {
        return false;
    }
    const auto vault = personalVault(current->index);
    // Tested in this order because content() is dereferenced below and must exist by then.
    if (!vault || !vault->isUnlocked() || !vault->hasContent()) {
        return false;
    }
    return vault->content()->metadata.currentDeviceIndex == deviceIndex;
}

ValueNotifier<QList<ProAuthorizedDevice>>& proDevices()
{
    static ValueNotifier<QList<ProAuthorizedDevice>> value;
    return value;
}

ValueNotifier<bool>& isLoadingProDevices()
{
    // True from the start, so proDevicesResult answers "loading" and not an empty list until a
    // fetch has ended.
    static ValueNotifier<bool> value{true};
    return value;
}

ValueNotifier<bool>& proDevicesError()
{
    static ValueNotifier<bool> value{false};
    return value;
}

// Clears the old error first, then publishes the list or the error. Without an open vault it
// returns false and leaves the list and the loading flag alone.
QCoro::Task<bool> fetchProDevicesSucceeded()
{
    proDevicesError().setValue(false);
    const auto current = currentVault().value();
    if (!current) {
        co_return false;
    }
    try {
        if (!current->isPro) {
            // The loading flag stays as it is.
            proDevices().setValue({});
            co_return true;
        }
        isLoadingProDevices().setValue(true);
        auto vault = proVault(current->index);
        if (!vault) {
            throw UnknownError(QStringLiteral("No vault with id %1").arg(current->index));
        }
        QList<ProAuthorizedDevice> devices = co_await vault->getAuthorizedDevices();
        // The list goes out before the loading flag falls, so a listener woken by the flag already
        // finds the new devices.
        proDevices().setValue(std::move(devices));
        isLoadingProDevices().setValue(false);
        co_return true;
    } catch (...) {
        // Set before the loading flag falls; the other way round, proDevicesResult would briefly
        // present the old list as a good result.
        proDevicesError().setValue(true);
        isLoadingProDevices().setValue(false);
        reportExceptionInBackground(std::current_exception(), QStringLiteral("fetchProDevices"));
    }
    co_return false;
}

QCoro::Task<void> fetchProDevices() { co_await fetchProDevicesSucceeded(); }

bool proIsCurrentDevice(const QString& deviceId)
{
    const auto current = currentVault().value();
    if (!current || !current->isPro) {
        return false;
    }
    const auto& description = currentVaultDescriptionState().value();
    return description && description->pro() && description->pro()->deviceId == deviceId;
}

// Loading is tested before the error, so a retry shows as loading, and the stored list is handed
// out only when neither flag is set.
ProDevicesResult proDevicesResult()
{
    if (isLoadingProDevices().value()) {
        return ProDevicesLoading{};
    }
    if (proDevicesError().value()) {
        return ProDevicesError{};
    }
    return ProDevicesList{proDevices().value()};
}

// Back to the initial values, so proDevicesResult answers "loading" until the next fetch ends.
void resetProDevices()
{
    proDevices().setValue({});
    isLoadingProDevices().setValue(true);
    proDevicesError().setValue(false);
}

// One device gives true, two give false. An empty personal list falls through to the organisation
// result, where loading or an error gives false, so nobody is asked to add a device on an unknown
// count; a loaded but empty list gives true.
bool needsMoreDevices()
{
    const auto& personal = persoDeviceListState().value();
    if (!personal.isEmpty()) {
        return personal.size() < 2;
    }
    const ProDevicesResult organisation = proDevicesResult();
    if (const auto* list = std::get_if<ProDevicesList>(&organisation)) {
        return list->devices.size() < 2;
    }
    return false;
}

// A version that does not parse counts as too old, and a minimum that does not parse gives false
// for every list. With the minimum 2.0.0, the versions 2.1.0 and 1.9.0 give false. An empty list
// gives true when the minimum parses.
bool allVersionsAtLeast(const QStringList& versions, const QString& minimum)
{
    const auto floor = SemanticVersion::parse(minimum);
    return floor && std::all_of(versions.begin(), versions.end(), [&](const QString& text) {
               const auto version = SemanticVersion::parse(text);
               return version && *version >= *floor;
           });
}

// Fetches the devices anew before comparing, so the answer does not rest on an older list. The
// empty optional means that the fetch failed and the versions are unknown, which callers must keep
// apart from false, a device below the minimum or with an unreadable version. Without an open
// vault there is nothing to hold back and the answer is true.
QCoro::Task<std::optional<bool>> areAllDevicesUpToVersion()
{
    const QString minimum = QString::fromLatin1(kMinimumVersionForSharing);
    const auto current = currentVault().value();
    if (!current) {
        co_return std::optional<bool>(true);
    }
    QStringList versions;
    if (current->isPro) {
        if (!co_await fetchProDevicesSucceeded()) {
            co_return std::nullopt;
        }
        for (const ProAuthorizedDevice& device : proDevices().value()) {
            versions.append(device.appVersion);
        }
    } else {
        if (!co_await fetchPersoDeviceStatusesSucceeded()) {
            co_return std::nullopt;
        }
        for (const DeviceStatus& status : persoDeviceStatusesState().value()) {
            versions.append(status.appVersion);
        }
    }
    co_return std::optional<bool>(allVersionsAtLeast(versions, minimum));
}

} // namespace vornalis
