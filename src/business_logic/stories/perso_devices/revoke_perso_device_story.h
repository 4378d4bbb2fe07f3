#pragma once
// The revoke action of a personal vault's device list: after the user confirms, the device is
// removed from the vault (the other devices are told, then the server refuses it).
#include "business_logic/business_state/app_state/device_state.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace vornalis {

// Never throws: a failure is reported and `onError` gets the device's name. Nothing happens unless
// `confirm` answers true.
QCoro::Task<void> storyRevokePersoDevice(PersoDeviceState device,
                                         std::function<void(const QString& deviceName)> onError,
                                         std::function<void()> onSuccess, std::function<QCoro::Task<bool>()> confirm);

} // namespace vornalis
