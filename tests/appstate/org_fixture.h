#pragma once
// App-state tests that also drive real organisation vaults against the fake organisation server:
// the device is enrolled through the set-up story and the vault opened through its unlock, as the
// screens do it.
#include "engine_fixture.h"

#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "support/fake_org_server.h"

namespace vornalis::test {

class AppStateWithOrgVaultsTest : public AppStateWithVaultsTest {
protected:
    void SetUp() override
    {
        AppStateWithVaultsTest::SetUp();
        server.registerProServer(org.baseUrl());
        org.setAnyEmailAllowed(true);
        installProSharedVaultServices(std::make_shared<NoProSharedVaultServices>());
    }

    // Enrols this device for `email` and opens the new vault with a first master password.
    std::shared_ptr<ProVaultOrchestrator> openOrgVault(const QString& email)
    {
        std::optional<std::int64_t> waiting;
        bool ready = false;
        ProSetupStory::SubmitEmailCallbacks callbacks{
            [] { ADD_FAILURE() << "enrolment failed"; }, [&](std::int64_t index) { waiting = index; },
            [](std::exception_ptr) { ADD_FAILURE() << "enrolment refused"; }, [&] { ready = true; }};
        await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Org"), false}, email, org.baseUrl(),
                                                 callbacks));
        EXPECT_TRUE(ready && !waiting);
        const std::int64_t index = vaultListOrchestrator().rawVaultList().proVaultList.last().index;

        ProVaultUnlockRequest request;
        request.vaultIndex = index;
        request.askMasterPassword = [](MasterPasswordDialogRequest) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        request.askNewMasterPassword = [](bool) -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("Organisation master password 1!"));
        };
        request.onError = [](UiStoryOnSelectVaultForUnlockErrors) { ADD_FAILURE() << "unlock failed"; };
        request.onPendingAuthorization = [](std::int64_t) { ADD_FAILURE() << "authorisation pending"; };
        auto process = ProAuthenticationProcess::create(request);
        EXPECT_TRUE(await(process->createOrUnlockProVault()));
        return proVault(index);
    }

    FakeOrgServer org;
};

} // namespace vornalis::test
