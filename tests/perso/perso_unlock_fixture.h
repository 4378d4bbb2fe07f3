#pragma once
// The engine fixture with a scripted biometric store, a vault of index 1 registered locked in the
// vault list, and a master-password dialog that types a script of passwords.
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/stories/vault_unlock/select_vault_for_unlock_story.h"
#include "perso/perso_engine_fixture.h"
#include "support/biometric_store.h"

namespace vornalis::test {

class PersoUnlockTest : public PersoEngineTest {
protected:
    void SetUp() override
    {
        PersoEngineTest::SetUp();
        store = std::make_shared<BiometricStore>(platform);
        VornalisCorePlatform::setInstance(store);
    }

    // A vault created on this device, then locked and registered, its file encrypted with `password`
    // (the built-in one when none is given).
    std::shared_ptr<PersoVaultOrchestrator> lockedVault(std::optional<QString> password = std::nullopt)
    {
        auto vault = createVault(1);
        if (password) {
            encryptFileWith(*vault, *password);
        }
        vault->lock();
        vaultList->registerPersoVault(vault);
        return vault;
    }
    static void encryptFileWith(const PersoVaultOrchestrator& vault, const QString& password)
    {
        const PersoDataFileContent file =
            PersoDataFileContent::fromString(*test::await(perso_storage::readVaultFile(1)));
        const QString line1 =
            test::await(VornalisCryptographyV2::encryptWithPassword(vault.content()->toJsonString(), password, false));
        test::await(perso_storage::writeVaultFile(
            1, PersoDataFileContent{line1, file.encryptedMasterPasswordBackup}.toString()));
        test::await(perso_storage::setHasPassword(1, true));
    }
    static QString biometricItemKey() { return BiometryPersistor::itemKeyOfVault(1); }
    void setUpBiometryWith(const QString& storedPassword)
    {
        test::await(BiometryPersistor::setupBiometry(1, storedPassword));
    }
    static bool biometrySetUp() { return test::await(BiometryPersistor::hasBiometrySetup(1)); }

    // What one run of the unlock story did.
    struct Outcome {
        int unlocked = 0;
        QList<CheckPasswordResult> checks; // the dialog's answers, in order
        int dialogs = 0;
        std::optional<std::exception_ptr> failure; // set when the failure callback ran
    };
    // Runs the story on vault 1; the dialog types `typed` in turn and is closed when they run out.
    Outcome runUnlockStory(QStringList typed = {})
    {
        auto outcome = std::make_shared<Outcome>();
        SelectVaultForUnlockCallbacks callbacks;
        callbacks.askMasterPassword = [outcome, typed](MasterPasswordDialogRequest request) {
            return typeInDialog(outcome, typed, std::move(request));
        };
        callbacks.onUnlocked = [outcome] { ++outcome->unlocked; };
        callbacks.onUnlockFailure = [outcome](std::exception_ptr error) { outcome->failure = error; };
        test::await(storyOnSelectVaultForUnlock(PersoVaultPublicDescription{1, QStringLiteral("Perso")},
                                                QStringLiteral("Cancel"), QStringLiteral("Unlock vault"), callbacks));
        return *outcome;
    }

    std::shared_ptr<BiometricStore> store;

private:
    static QCoro::Task<std::optional<QString>> typeInDialog(std::shared_ptr<Outcome> outcome, QStringList typed,
                                                            MasterPasswordDialogRequest request)
    {
        ++outcome->dialogs;
        EXPECT_FALSE(request.isPro);
        EXPECT_TRUE(request.canShowForgotten);
        EXPECT_EQ(request.vaultDescriptors, QStringList{QStringLiteral("Perso")});
        // The answer is built as an optional first: a converting co_return miscompiles.
        std::optional<QString> accepted;
        for (const QString& password : typed) {
            auto check = request.onCheckPassword(password);
            const CheckPasswordResult result = co_await std::move(check);
            outcome->checks.append(result);
            if (std::holds_alternative<CheckPasswordSuccess>(result)) {
                accepted = password;
                break;
            }
        }
        co_return accepted;
    }
};

} // namespace vornalis::test
