#pragma once
// An organisation vault as the GUI tests open it without its screens: enrolled on the fake
// organisation server, then unlocked with a known master password and made the current vault.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/stories/pro_vault/pro_authentication_process.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "support/coro_test.h"
#include "support/fake_org_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vornalis::test {

// Enrols `email` on `org` (which takes any address) and answers the new vault's index; the enrolment
// must end without a code or a refusal.
inline std::int64_t enrolOrganisationVault(FakeOrgServer& org, const QString& email)
{
    org.setAnyEmailAllowed(true);
    bool ready = false;
    ProSetupStory::SubmitEmailCallbacks callbacks{
        [] { ADD_FAILURE() << "enrolment failed"; }, [](std::int64_t) { ADD_FAILURE() << "code asked"; },
        [](std::exception_ptr) { ADD_FAILURE() << "enrolment refused"; }, [&] { ready = true; }};
    await(ProSetupStory::proSetupSubmitEmail(ProVaultConfig{QStringLiteral("Org"), false}, email, org.baseUrl(),
                                             callbacks));
    EXPECT_TRUE(ready);
    return vaultListOrchestrator().rawVaultList().proVaultList.last().index;
}

// Unlocks the vault with `masterPassword` (or, at its first unlock, sets `newPassword`), then makes
// it the current vault; false when the unlock did not open it.
inline bool unlockOrganisationVault(std::int64_t index, const QString& masterPassword,
                                    std::optional<QString> newPassword)
{
    ProVaultUnlockRequest request;
    request.vaultIndex = index;
    request.askMasterPassword =
        [masterPassword](MasterPasswordDialogRequest prompt) -> QCoro::Task<std::optional<QString>> {
        const CheckPasswordResult result = co_await prompt.onCheckPassword(masterPassword);
        co_return std::holds_alternative<CheckPasswordSuccess>(result) ? std::optional<QString>(masterPassword)
                                                                       : std::nullopt;
    };
    request.askNewMasterPassword = [newPassword](bool) -> QCoro::Task<std::optional<QString>> {
        co_return newPassword;
    };
    request.onError = [](UiStoryOnSelectVaultForUnlockErrors) { ADD_FAILURE() << "unlock failed"; };
    request.onPendingAuthorization = [](std::int64_t) { ADD_FAILURE() << "authorisation pending"; };
    auto process = ProAuthenticationProcess::create(request);
    if (!await(process->createOrUnlockProVault())) {
        return false;
    }
    setCurrentVault(index, true);
    return true;
}

// The id this device has in the organisation's records; empty without an organisation vault.
inline QString organisationDeviceId()
{
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (const auto* pro = description.pro()) {
            return pro->deviceId;
        }
    }
    return {};
}

} // namespace vornalis::test
