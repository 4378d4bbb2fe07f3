// A vault lost on every device comes back on a new device from the data backup a trusted contact
// held: the contact's device hands the backup over by one-time code, the new device opens it with
// the vault's master password and rebuilds the vault from the server's log.
#include "perso/perso_transfer_fixture.h"

#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"

#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::PersoTransferTest;

namespace {

// Runs the recovery story across three devices and checks which callbacks fire and in what order.
// backupHandedOverByContact() builds the backup from the vault on device A, sends it from the
// contact's device and returns the code. The test then switches to the recovering device and gives
// that code to recover(), which collects the callbacks in a RecoveryRecord. The switch has to come
// after the code is made, because making it changes the current device. The password dialog is
// either scripted or neverAsked(), which fails the test if it is called.
struct RecoveryRecord {
    QStringList calls;
    std::vector<std::exception_ptr> errors;
};

// The recording lambdas share ownership of the record, so it lives as long as any of them does.
// Names are written into the entries, as in "restored Recovered", so comparing one list checks the
// callbacks, their order and the names passed.
SubmitPersoVaultRecoveryCodeCallbacks recordInto(const std::shared_ptr<RecoveryRecord>& record,
                                                 AskPasswordCallback askPassword)
{
    SubmitPersoVaultRecoveryCodeCallbacks callbacks;
    callbacks.leaveRecoveryScreens = [record] { record->calls.append(QStringLiteral("leave")); };
    callbacks.onUnexpectedError = [record] { record->calls.append(QStringLiteral("unexpected")); };
    // Not recorded in calls: the scripted dialog keeps its own answers, and neverAsked() fails the
    // test by itself.
    callbacks.askMasterPassword = std::move(askPassword);
    callbacks.onVaultRestored = [record](const QString& name) {
        record->calls.append(QStringLiteral("restored ") + name);
    };
    callbacks.onError = [record](std::exception_ptr e) {
        record->calls.append(QStringLiteral("error"));
        record->errors.push_back(e);
    };
    callbacks.onVaultNameAlreadyUsed = [record](const QString& name) {
        record->calls.append(QStringLiteral("taken ") + name);
    };
    return callbacks;
}

class PersoRecoveryTest : public PersoTransferTest {
protected:
    // The lost vault on A, its backup entrusted to a contact on B (one entry per master password in
    // use), and the code the contact's device gives for it.
    QString backupHandedOverByContact(const QStringList& masterPasswords)
    {
        // Kept in the fixture so that a test can go back to the old device and synchronise this
        // vault again.
        lost = sharedVaultOnA();
        const PersoVaultMetadata metadata = lost->content()->metadata;
        // The backup holds just the synchronisation key and authentication code, no accounts: the
        // content has to come from the server's log.
        const QString clear = json::dumpString(DataBackupToEncrypt{metadata.syncKey, metadata.syncAuthCode}.toJson());
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        // The same clear text is encrypted once per password, so any one of them is enough. With
        // {"old device password", "mine"}, "mine" opens the second entry and not the first.
        for (const QString& password : masterPasswords) {
            entries.push_back(
                test::await(VornalisCryptographyV2::encryptWithPassword(clear, password, false)).toStdString());
        }
        // The sync id travels beside the encrypted entries, not inside them. The vault must
        // already have one, as the optional is dereferenced here.
        const DataBackupToRestore backup{*metadata.syncID, json::dumpString(entries)};

        switchTo(1);
        auto contactVault = createVault(1, QStringLiteral("Contact"));
        sync(contactVault);
        return test::await(contactVault->generatePhysicalDataTransferDTO(json::dumpString(backup.toJson()),
                                                                         PhysicalDataTransferType::dataRecovery))
            .physicalTransferCodes;
    }

    std::shared_ptr<RecoveryRecord> recover(const QString& code, const QString& name, AskPasswordCallback askPassword)
    {
        auto record = std::make_shared<RecoveryRecord>();
        // The story hands its failures to onError instead of throwing, so this returns normally
        // and the caller reads the outcome from the record.
        test::await(storySubmitPersoVaultRecoveryCode(code, name, recordInto(record, std::move(askPassword))));
        // Holds for every ending, whether a restored vault, a taken name, a closed dialog or an
        // error.
        EXPECT_FALSE(appState->loaderShown());
        return record;
    }

    // Returning no password lets the story finish after the failure is noted. ADD_FAILURE is used
    // because the fatal FAIL contains a plain return, which a coroutine does not allow.
    static AskPasswordCallback neverAsked()
    {
        return [](CheckPasswordCallback) -> QCoro::Task<std::optional<QString>> {
            ADD_FAILURE() << "the password was asked";
            std::optional<QString> none;
            co_return none;
        };
    }

    std::shared_ptr<PersoVaultOrchestrator> lost;
};

TEST_F(PersoRecoveryTest, AVaultComesBackOnAThirdDeviceWithThePasswordThatOpensOneEntry)
{
    const QString code = backupHandedOverByContact({QStringLiteral("old device password"), QStringLiteral("mine")});

    switchTo(2);
    auto script = std::make_shared<ScriptedDialog>();
    // "not it" opens neither entry, so the dialog is told the check failed and asks again; "mine"
    // then opens the second entry.
    script->passwords = {QStringLiteral("not it"), QStringLiteral("mine")};
    const auto record = recover(code, QStringLiteral("Recovered"), dialog(script));

    EXPECT_EQ(record->calls, (QStringList{QStringLiteral("leave"), QStringLiteral("restored Recovered")}));
    ASSERT_EQ(script->answers.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(script->answers[0]));
    const auto& restoredList = listOf(2).rawVaultList().persoVaultList;
    ASSERT_EQ(restoredList.size(), 1);
    EXPECT_EQ(restoredList[0].name, QStringLiteral("Recovered"));
    EXPECT_EQ(appState->currentVault(), (CurrentVault{restoredList[0].index, false}));
    auto restored = listOf(2).personalVault(restoredList[0].index);
    ASSERT_TRUE(restored && restored->isUnlocked());
    ASSERT_EQ(restored->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(restored->unlockedState()->internetAccounts[0].name, QStringLiteral("Mail"));
    // Index 2 and not 3: the contact's device carried the backup but did not join this vault.
    EXPECT_EQ(restored->content()->metadata.currentDeviceIndex, 2);
    // The new device announced itself: the old device's next synchronisation lists it.
    switchTo(0);
    sync(lost);
    EXPECT_EQ(lost->unlockedState()->devices.size(), 2);

    // Its file is under the password typed.
    switchTo(2);
    // Recovery left the vault unlocked, so without this lock the check after the password would
    // prove nothing.
    restored->lock();
    test::await(restored->authWithPassword(QStringLiteral("mine")));
    EXPECT_TRUE(restored->isUnlocked());
}

TEST_F(PersoRecoveryTest, ABackupOfAVaultWithoutItsOwnPasswordOpensUnasked)
{
    // The only entry is under the default master password, which the story tries by itself before
    // it would open a dialog.
    const QString code = backupHandedOverByContact({defaultMasterPassword()});
    switchTo(2);
    const auto record = recover(code, QStringLiteral("Recovered"), neverAsked());
    EXPECT_EQ(record->calls, (QStringList{QStringLiteral("leave"), QStringLiteral("restored Recovered")}));
}

TEST_F(PersoRecoveryTest, ATakenNameOrAClosedDialogCreatesNothing)
{
    const QString code = backupHandedOverByContact({QStringLiteral("mine")});
    switchTo(2);
    auto existing = createVault(1, QStringLiteral("Taken"));
    test::await(listOf(2).addPersoVault(existing));

    const auto taken = recover(code, QStringLiteral("Taken"), neverAsked());
    EXPECT_EQ(taken->calls, QStringList{QStringLiteral("taken Taken")});
    // The name is checked before the download, so a taken name does not use up the code and the
    // next attempt can still fetch the backup.
    EXPECT_EQ(server->callCount(QStringLiteral("getEncryptedDataForOneTimeSync")), 0);

    auto closed = std::make_shared<ScriptedDialog>();
    // One wrong password and then no more, which plays the user giving up and closing the dialog.
    closed->passwords = {QStringLiteral("wrong")};
    const auto gaveUp = recover(code, QStringLiteral("Other"), dialog(closed));
    // The recovery screens are left although nothing was restored, and giving up does not count as
    // an error.
    EXPECT_EQ(gaveUp->calls, QStringList{QStringLiteral("leave")});
    EXPECT_EQ(listOf(2).rawVaultList().persoVaultList.size(), 1);

    // The transfer was used by that attempt: running the story again meets the one-time rule.
    const auto consumed = recover(code, QStringLiteral("Other"), neverAsked());
    EXPECT_EQ(consumed->calls, QStringList{QStringLiteral("error")});
    EXPECT_TRUE(isA<PhysicalTransferAlreadyConsumed>(consumed->errors.at(0)));
    EXPECT_TRUE(reporter->reported(QStringLiteral("storySubmitPersoVaultRecoveryCode")));
}

TEST_F(PersoRecoveryTest, AWrongSecondCodeIsAnErrorThatTheCorrectedCodeGetsPast)
{
    const QString code = backupHandedOverByContact({defaultMasterPassword()});
    switchTo(2);
    // Keeps the first two parts and replaces the third: "id-first-second" becomes
    // "id-first-zzzzzzzz". The server still accepts it, and only the opening fails.
    const QString wrong = code.section(QLatin1Char('-'), 0, 1) + QStringLiteral("-zzzzzzzz");
    const auto bad = recover(wrong, QStringLiteral("Recovered"), neverAsked());
    EXPECT_EQ(bad->calls, QStringList{QStringLiteral("error")});
    EXPECT_TRUE(isA<DecryptionException>(bad->errors.at(0)));

    const auto record = recover(code, QStringLiteral("Recovered"), neverAsked());
    EXPECT_EQ(record->calls, (QStringList{QStringLiteral("leave"), QStringLiteral("restored Recovered")}));
    // One download for both runs: the corrected code opened the copy kept by the failed one, where
    // a second request would have met the one-time rule.
    EXPECT_EQ(server->callCount(QStringLiteral("getEncryptedDataForOneTimeSync")), 1);
}

} // namespace
