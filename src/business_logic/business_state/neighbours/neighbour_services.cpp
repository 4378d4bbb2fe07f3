// The install/get pairs of the interfaces to neighbouring subsystems, all over the one service
// locator: a missing installation is a MissingServiceException naming the interface.
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/neighbours/vault_element_operations.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <stdexcept>

namespace vornalis {

VaultListServices& vaultListServices() { return ServiceLocator::instance().get<VaultListServices>(); }
// Looks the vault up through the installed list and turns a null answer into an exception, so
// callers can use the result unchecked. The returned shared pointer also keeps the vault alive
// while a caller's coroutine is suspended.
std::shared_ptr<PersoVaultOrchestrator> requirePersonalVault(std::int64_t index)
{
    auto vault = vaultListServices().personalVault(index);
    if (!vault) {
        throw std::logic_error("No personal vault under this index");
    }
    return vault;
}
void installVaultListServices(std::shared_ptr<VaultListServices> services)
{
    // A null pointer is passed on as it is: no default implementation takes its place here.
    ServiceLocator::instance().install<VaultListServices>(std::move(services));
}

SharedVaultServices& sharedVaultServices() { return ServiceLocator::instance().get<SharedVaultServices>(); }
void installSharedVaultServices(std::shared_ptr<SharedVaultServices> services)
{
    ServiceLocator::instance().install<SharedVaultServices>(std::move(services));
}

// Until the shared vaults subsystem provides them, a shared vault takes no new element and none
// can be created.
void PersoSharedVault::addEvent(VornalisEvent)
{
    // Thrown at the call itself, before anything is queued, so the event is not kept.
    throw SharedVaultMissingException(QStringLiteral("This shared vault cannot take events"));
}
QString PersoSharedVault::nextSharedElementID()
{
    throw SharedVaultMissingException(QStringLiteral("This shared vault cannot take new elements"));
}
QCoro::Task<void> PersoSharedVault::persist()
{
    throw SharedVaultMissingException(QStringLiteral("This shared vault cannot be written"));
    // Never reached, but its presence makes the function a coroutine: the exception above is
    // stored in the task and rethrown where the caller awaits it, not at the call. The default
    // saveChanges of the class returns this task, so it fails the same way unless one of the two
    // is overridden.
    co_return;
}
QCoro::Task<QString> SharedVaultServices::createSharedVault(std::shared_ptr<PersoVaultOrchestrator>, QString, QString)
{
    throw SharedVaultMissingException(QStringLiteral("Shared vaults cannot be created here"));
    // Unreachable too; it makes this a coroutine, so the failure surfaces on co_await, and the
    // empty string is never an answer.
    co_return QString();
}

AppStateServices& appStateServices() { return ServiceLocator::instance().get<AppStateServices>(); }
void installAppStateServices(std::shared_ptr<AppStateServices> services)
{
    ServiceLocator::instance().install<AppStateServices>(std::move(services));
}

BrowserExtensionBroadcast& browserExtensionBroadcast()
{
    // The interface is named explicitly here and in the installer below; both must use the same
    // type for the installed object to be found.
    return ServiceLocator::instance().get<BrowserExtensionBroadcast>();
}
void installBrowserExtensionBroadcast(std::shared_ptr<BrowserExtensionBroadcast> broadcast)
{
    ServiceLocator::instance().install<BrowserExtensionBroadcast>(std::move(broadcast));
}

ProSharedVaultServices& proSharedVaultServices() { return ServiceLocator::instance().get<ProSharedVaultServices>(); }
void installProSharedVaultServices(std::shared_ptr<ProSharedVaultServices> services)
{
    ServiceLocator::instance().install<ProSharedVaultServices>(std::move(services));
}

// Default for vaults that do not override it: it awaits one of two synchronisations and answers
// only after that one has finished.
QCoro::Task<ChangeFate> VaultElementOperations::synchroniseChanges(bool full)
{
    // A vault that keeps nothing before its server has it: the synchronisation succeeds or fails
    // as a whole.
    if (full) {
        co_await launchFullSynchro();
    } else {
        co_await launchSynchroThenRefreshState();
    }
    // An exception from the awaited call leaves the coroutine before this line, so this default
    // either answers "sent" or throws; it never reports changes as kept on the device.
    co_return ChangeFate::sent();
}

// Completes at once with nothing written; a vault that keeps its changes in files before
// synchronising has to override it.
QCoro::Task<void> VaultElementOperations::saveChanges() { co_return; }

VaultElementOperationsFinder& vaultElementOperationsFinder()
{
    return ServiceLocator::instance().get<VaultElementOperationsFinder>();
}
void installVaultElementOperationsFinder(std::shared_ptr<VaultElementOperationsFinder> finder)
{
    ServiceLocator::instance().install<VaultElementOperationsFinder>(std::move(finder));
}

} // namespace vornalis
