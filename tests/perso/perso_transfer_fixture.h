#pragma once
// Devices that hand vaults to each other with one-time codes: each device has its own data
// directory and its own vault list; the test switches the process to a device before driving it.
#include "business_logic/stories/password_prompt.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"
#include "perso/perso_engine_fixture.h"

#include <functional>

namespace vornalis::test {

class PersoTransferTest : public PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        PhysicalTransferStories::resetCacheForTests();
        lists = {vaultList, std::make_shared<VaultListOrchestrator>(), std::make_shared<VaultListOrchestrator>()};
    }
    void TearDown() override
    {
        PhysicalTransferStories::resetCacheForTests();
        PersoEngineTest::TearDown();
    }

    // Device 0 is A, 1 is B, 2 is C.
    void switchTo(int device)
    {
        const QTemporaryDir* dirs[] = {&deviceA, &deviceB, &deviceC};
        onDevice(*dirs[device]);
        installVaultListServices(lists[std::size_t(device)]);
    }
    VaultListOrchestrator& listOf(int device) { return *lists[std::size_t(device)]; }

    // A vault with one account, registered on the server, in device A's list and current there.
    std::shared_ptr<PersoVaultOrchestrator> sharedVaultOnA(std::int64_t index = 1)
    {
        switchTo(0);
        auto vault = createVault(index);
        vault->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
        sync(vault);
        test::await(vaultList->addPersoVault(vault));
        appState->setCurrentVault(index, false);
        return vault;
    }

    // A password dialog that tries the given passwords in turn, records each check's answer, and
    // answers the first password that succeeded (nothing once the list is exhausted).
    struct ScriptedDialog {
        QStringList passwords;
        std::vector<CheckPasswordResult> answers;
        int opened = 0;
    };
    static AskPasswordCallback dialog(std::shared_ptr<ScriptedDialog> script)
    {
        return [script](CheckPasswordCallback check) { return runDialog(script, check); };
    }
    static QCoro::Task<std::optional<QString>> runDialog(std::shared_ptr<ScriptedDialog> script,
                                                         CheckPasswordCallback check)
    {
        ++script->opened;
        for (const QString& password : script->passwords) {
            auto checking = check(password);
            const CheckPasswordResult answer = co_await std::move(checking);
            script->answers.push_back(answer);
            if (std::holds_alternative<CheckPasswordSuccess>(answer)) {
                std::optional<QString> chosen = password; // co_return must not convert (compiler fault)
                co_return chosen;
            }
        }
        std::optional<QString> closed;
        co_return closed;
    }

    QTemporaryDir deviceC;
    std::vector<std::shared_ptr<VaultListOrchestrator>> lists;
};

} // namespace vornalis::test
