/*
 * Answers each organisation vault request with an UnknownError that names the vault index.
 */
#include "business_logic/business_state/app_state/pro_vault_access.h"

#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

namespace {
[[noreturn]] void noOrganisationEngine(std::int64_t index)
{
    throw UnknownError(QStringLiteral("No organisation vault engine for vault %1").arg(index));
}
} // namespace

QCoro::Task<void> lockProVault(std::int64_t index)
{
    noOrganisationEngine(index);
    // Not reached, yet it makes the function a coroutine: the error is kept in the task and
    // rethrown at co_await, not thrown at the call.
    co_return;
}

QCoro::Task<void> fullSynchroOfProVault(std::int64_t index)
{
    noOrganisationEngine(index);
    co_return;
}

QCoro::Task<QList<ProAuthorizedDevice>> authorizedDevicesOfProVault(std::int64_t index)
{
    noOrganisationEngine(index);
    co_return {};
}

QCoro::Task<void> switchBiometryOfProVault(std::int64_t index, bool)
{
    noOrganisationEngine(index);
    co_return;
}

} // namespace vornalis
