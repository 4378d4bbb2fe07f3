/*
 * Holds one process-wide instance for each of four neighbour interfaces, in function-local statics
 * that start out with a built-in default. Each getter dereferences its slot and each installer
 * replaces what the slot holds, so callers always reach some implementation, even before anything
 * is installed. Installing a null pointer puts a fresh default back, which keeps the slots
 * non-null.
 */
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"

namespace vornalis {

namespace {
std::shared_ptr<AppStateServices>& appStateSlot()
{
    // Built on the first call, so code running during static initialisation can already use it.
    static std::shared_ptr<AppStateServices> slot = std::make_shared<MinimalAppState>();
    return slot;
}
std::shared_ptr<BrowserExtensionBroadcast>& broadcastSlot()
{
    static std::shared_ptr<BrowserExtensionBroadcast> slot = std::make_shared<NoBrowserExtensionBroadcast>();
    return slot;
}
std::shared_ptr<SharedVaultServices>& sharedVaultSlot()
{
    static std::shared_ptr<SharedVaultServices> slot = std::make_shared<NoSharedVaultServices>();
    return slot;
}
std::shared_ptr<VaultListServices>& vaultListSlot()
{
    static std::shared_ptr<VaultListServices> slot = std::make_shared<InMemoryVaultList>();
    return slot;
}
} // namespace

// The reference stays valid only while the slot or another owner holds that instance: fetch it
// again after an install.
VaultListServices& vaultListServices() { return *vaultListSlot(); }
void installVaultListServices(std::shared_ptr<VaultListServices> services)
{
    // The test runs before the move, so a non-null pointer is handed over intact.
    vaultListSlot() = services ? std::move(services) : std::make_shared<InMemoryVaultList>();
}

SharedVaultServices& sharedVaultServices() { return *sharedVaultSlot(); }
void installSharedVaultServices(std::shared_ptr<SharedVaultServices> services)
{
    sharedVaultSlot() = services ? std::move(services) : std::make_shared<NoSharedVaultServices>();
}

AppStateServices& appStateServices() { return *appStateSlot(); }
void installAppStateServices(std::shared_ptr<AppStateServices> services)
{
    appStateSlot() = services ? std::move(services) : std::make_shared<MinimalAppState>();
}

BrowserExtensionBroadcast& browserExtensionBroadcast() { return *broadcastSlot(); }
void installBrowserExtensionBroadcast(std::shared_ptr<BrowserExtensionBroadcast> broadcast)
{
    broadcastSlot() = broadcast ? std::move(broadcast) : std::make_shared<NoBrowserExtensionBroadcast>();
}

} // namespace vornalis
