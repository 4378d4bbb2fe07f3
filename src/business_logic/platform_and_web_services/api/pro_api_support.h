#pragma once
// What the organisation client takes from the rest of the platform layer: the device key file,
// the platform facts and the error reporter.
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"

#include <QCoroTask>
#include <QString>
#include <exception>

namespace vornalis::api {

// Reads the vault's device authentication key pair from its key file.
VornalisProApi::DeviceKeyPairReader defaultDeviceKeyPairReader();

// The operating-system family of the running device, as the platform facts give it.
QCoro::Task<QString> currentOsFamily();

// Reports a caught failure with its context through the registered error reporter (nothing when
// none is registered); a failure of the reporting itself propagates.
QCoro::Task<void> reportFailure(std::exception_ptr failure, QString context);

} // namespace vornalis::api
