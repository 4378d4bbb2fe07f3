#pragma once
// What the app-wide state and the session stories ask of an organisation vault, by vault index.
#include "business_logic/external_models/pro_server_records.h"

#include <QCoroTask>
#include <QList>

#include <cstdint>

namespace vornalis {

QCoro::Task<void> lockProVault(std::int64_t index);
QCoro::Task<void> fullSynchroOfProVault(std::int64_t index);
QCoro::Task<QList<ProAuthorizedDevice>> authorizedDevicesOfProVault(std::int64_t index);
QCoro::Task<void> switchBiometryOfProVault(std::int64_t index, bool enable);

} // namespace vornalis
