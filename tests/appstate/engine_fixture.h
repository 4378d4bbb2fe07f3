#pragma once
// App-state tests that drive real personal vaults against the fake personal server.
#include "appstate_fixture.h"

#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "support/fake_personal_server.h"

namespace vornalis::test {

class AppStateWithVaultsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        installAppWideState();
        installSharedVaultServices(std::make_shared<NoSharedVaultServices>());
        installBrowserExtensionBroadcast(std::make_shared<NoBrowserExtensionBroadcast>());
        serverUp(QStringLiteral("7.1.0"));
    }
    // The personal-server client, sending `appVersion` with every request.
    void serverUp(const QString& appVersion)
    {
        ServiceLocator::instance().registerVornalisApi(std::make_shared<VornalisApi>(appVersion, server.baseUrl()));
    }
    // Nothing listens on port 1: every request fails in the transport.
    void serverDown()
    {
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("7.1.0"), QStringLiteral("http://127.0.0.1:1")));
    }
    // A new personal vault, registered with the server, open and registered in the vault list.
    std::shared_ptr<PersoVaultOrchestrator> openVault(std::int64_t index)
    {
        auto vault =
            await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{index, QStringLiteral("V")}));
        await(vaultListOrchestrator().addPersoVault(vault));
        return vault;
    }

    FakePersonalServer server;
};

} // namespace vornalis::test
