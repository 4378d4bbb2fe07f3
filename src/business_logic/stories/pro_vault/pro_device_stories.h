#pragma once
// The devices tab of an open organisation vault: revoking a device (this one included, which also
// removes the vault from this device) and renaming one.
#include "business_logic/external_models/pro_server_records.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace vornalis {

struct RevokeProDeviceCallbacks {
    std::function<void(QString deviceName)> onError;
    std::function<void()> onThisDeviceRevoked;
    std::function<void()> onSuccess;
    std::function<QCoro::Task<bool>()> confirm;
};
QCoro::Task<void> storyRevokeProDevice(ProAuthorizedDevice device, RevokeProDeviceCallbacks callbacks);

QCoro::Task<void> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, std::function<void()> onError,
                                         std::function<void()> onSuccess);

} // namespace vornalis
