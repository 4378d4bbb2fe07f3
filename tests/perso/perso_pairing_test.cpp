// Pairing a new device with a personal vault by one-time code, against the fake personal server:
// the inviting device deposits its vault, the new device opens it and becomes one more device of the
// vault, and the inviting device's pairing screen ends the transfer as its state requires.
#include "perso/perso_transfer_fixture.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"
#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"

using namespace vornalis;
using vornalis::test::newAccount;
using vornalis::test::PersoTransferTest;

namespace {

// What the new device's story called back.
struct CheckCodeRecord {
    // Counted rather than flagged, so a test can tell one call from a repeated one.
    int badCode = 0;
    int unexpected = 0;
    // The index in each description is how the tests find the new vault again, through the
    // device's vault list.
    std::vector<PersoVaultPublicDescription> created;
    std::vector<std::exception_ptr> errors;
    QStringList nameTaken;
};

// Each callback holds its own copy of the shared pointer, so the record lives as long as any
// callback does, and the test reads it once the story has ended.
CheckPairingCodeCallbacks recordInto(const std::shared_ptr<CheckCodeRecord>& record, AskPasswordCallback askPassword)
{
    CheckPairingCodeCallbacks callbacks;
    callbacks.onBadCode = [record] { ++record->badCode; };
    callbacks.onUnexpectedError = [record] { ++record->unexpected; };
    callbacks.onVaultCreated = [record](const PersoVaultPublicDescription& d) { record->created.push_back(d); };
    callbacks.onError = [record](std::exception_ptr e) { record->errors.push_back(e); };
    callbacks.onVaultNameAlreadyUsed = [record](const QString& name) { record->nameTaken.append(name); };
    callbacks.askPassword = std::move(askPassword);
    return callbacks;
}

// What the inviting device's screen saw when it was left.
struct QuitRecord {
    // Every callback appends its word here and the tests compare the whole list, so a missing
    // call, an extra one or a wrong order all fail.
    QStringList calls;
    std::vector<std::exception_ptr> errors;
    // The answer given to the confirmation question. It is read when the question is asked, so it
    // must be set before the story runs.
    bool confirm = true;
};

QuitPairingFromInviterCallbacks recordInto(const std::shared_ptr<QuitRecord>& record)
{
    QuitPairingFromInviterCallbacks callbacks;
    callbacks.closeScreen = [record] { record->calls.append(QStringLiteral("close")); };
    callbacks.onCancellationFailed = [record](std::exception_ptr e) {
        record->calls.append(QStringLiteral("cancellationFailed"));
        record->errors.push_back(e);
    };
    callbacks.onPairingCancelled = [record] { record->calls.append(QStringLiteral("cancelled")); };
    callbacks.onUnexpectedError = [record] { record->calls.append(QStringLiteral("unexpected")); };
    // The captured pointer belongs to the lambda object, not to the coroutine frame. If a co_await
    // were added before the record is used, the callbacks would have to outlive the task.
    callbacks.askConfirmation = [record]() -> QCoro::Task<bool> {
        record->calls.append(QStringLiteral("confirm?"));
        co_return record->confirm;
    };
    callbacks.onStatusCheckFailed = [record](std::exception_ptr e) {
        record->calls.append(QStringLiteral("statusCheckFailed"));
        record->errors.push_back(e);
    };
    return callbacks;
}

class PersoPairingTest : public PersoTransferTest {
protected:
    // Runs the new device's story to its end on the current device and returns what it called
    // back. Callers that expect no password dialog leave the last argument out, and being asked
    // then fails the test.
    std::shared_ptr<CheckCodeRecord> checkCode(const QString& code, const QString& name,
                                               AskPasswordCallback askPassword = nullptr)
    {
        auto record = std::make_shared<CheckCodeRecord>();
        if (!askPassword) {
            askPassword = [](CheckPasswordCallback) -> QCoro::Task<std::optional<QString>> {
                // ADD_FAILURE records the failure and goes on. The fatal macros use a plain
                // return, which a coroutine does not allow.
                ADD_FAILURE() << "the password was asked";
                std::optional<QString> none;
                co_return none;
            };
        }
        test::await(PersoPairingStories::checkCode(code, name, recordInto(record, askPassword)));
        // Checked after every run, whatever its outcome: a refused name, a bad code or an error
        // must hide the loader just as a success does.
        EXPECT_FALSE(appState->loaderShown());
        return record;
    }
    // Plays the inviting device leaving its screen in the given state. The user's answer is stored
    // first because the story may ask for it while it runs.
    std::shared_ptr<QuitRecord> quit(PairingCodeState state, bool confirm = true)
    {
        auto record = std::make_shared<QuitRecord>();
        record->confirm = confirm;
        test::await(PersoPairingStories::onQuitPairingFromInviter(state, recordInto(record)));
        EXPECT_FALSE(appState->loaderShown());
        return record;
    }
    // The transfer's id is the part before the first dash: "a1b2c3d4-abcdefgh-ABCDEFGH" gives
    // "a1b2c3d4".
    static QString transferId(const QString& code) { return code.section(QLatin1Char('-'), 0, 0); }
    // Lists the accounts as "id:name", for instance "1_0:Mail". The vault must be unlocked, since
    // its unlocked state is read directly.
    static QStringList accountNames(const PersoVaultOrchestrator& vault)
    {
        QStringList names;
        for (const InternetAccountState& account : vault.unlockedState()->internetAccounts) {
            names.append(account.id + QLatin1Char(':') + account.name);
        }
        // Sorted so that two devices compare equal whatever order they hold their accounts in.
        // Expected lists must be written in sorted order too.
        names.sort();
        return names;
    }
};

TEST_F(PersoPairingTest, ANewDeviceJoinsByCodeAndBothDevicesConverge)
{
    auto vaultA = sharedVaultOnA();
    const QString code = test::await(vaultA->generateDevicePairingCode()).physicalTransferCodes;

    switchTo(1);
    const auto record = checkCode(code, QStringLiteral("Perso on B"));
    ASSERT_EQ(record->created.size(), 1u);
    EXPECT_EQ(record->created[0].name, QStringLiteral("Perso on B"));
    // Joining also makes the new vault the current one on B.
    EXPECT_EQ(appState->currentVault(), (CurrentVault{record->created[0].index, false}));
    auto vaultB = listOf(1).personalVault(record->created[0].index);
    ASSERT_TRUE(vaultB && vaultB->isUnlocked());
    EXPECT_EQ(vaultB->content()->metadata.currentDeviceIndex, 2);
    EXPECT_EQ(accountNames(*vaultB), QStringList{QStringLiteral("1_0:Mail")});
    // B synchronises before A leaves its screen, so whatever B has to send is already on the
    // server when A reads it.
    sync(vaultB);

    // Leaving the pairing screen on A after the download: A synchronises and lists B at once.
    switchTo(0);
    // The transfer has been downloaded, so nothing is asked and the screen just closes. The test
    // does not synchronise A itself: the device list checked below comes from the story's own
    // synchronisation.
    const auto left = quit(PairingCodeSuccess{code});
    EXPECT_EQ(left->calls, QStringList{QStringLiteral("close")});
    EXPECT_EQ(appState->syncState(), SyncState::success);
    ASSERT_EQ(vaultA->unlockedState()->devices.size(), 2);
    EXPECT_EQ(vaultA->unlockedState()->devices[1].index, 2);

    // Both edit; after one more round each shows the other's change.
    vaultA->addEvent(newAccount(QStringLiteral("1_1"), QStringLiteral("From A")));
    sync(vaultA);
    switchTo(1);
    // The renamed account was made on A, so the round covers an edit of another device's element
    // as well as a new account.
    vaultB->content()->eventQueue.append(InternetAccountNameEditionEvent{
        .elId = QStringLiteral("1_0"), .name = QStringLiteral("Mail renamed on B"), .date = DateTime::now()});
    vaultB->addEvent(newAccount(QStringLiteral("2_0"), QStringLiteral("From B")));
    sync(vaultB);
    switchTo(0);
    // A needs this second synchronisation. Its first sent 1_1; B's then fetched it and sent the
    // rename and 2_0; only now can A receive those two.
    sync(vaultA);
    const QStringList expected{QStringLiteral("1_0:Mail renamed on B"), QStringLiteral("1_1:From A"),
                               QStringLiteral("2_0:From B")};
    EXPECT_EQ(accountNames(*vaultA), expected);
    EXPECT_EQ(accountNames(*vaultB), expected);
    // Stricter than comparing names: both devices must hold the same events in the same order, not
    // just reach the same accounts.
    EXPECT_EQ(vaultA->content()->eventList, vaultB->content()->eventList);
}

TEST_F(PersoPairingTest, AVaultWithItsOwnPasswordIsAskedForItAndKeepsIt)
{
    auto vaultA = sharedVaultOnA();
    // A copy of the vault on A whose master password is its own.
    const RawPersoVaultContent* content = vaultA->content();
    // The copy keeps the sync id, code and key of the first vault, so only its password differs.
    // The sync id is dereferenced, so the vault must already have one.
    const DevicePairingDataToTransfer data{*content->metadata.syncID, content->metadata.syncAuthCode,
                                           content->metadata.syncKey, content->eventList};
    auto withPassword = test::await(PersoVaultOrchestrator::createPersoVaultFromPairingData(
        PersoVaultPublicDescription{7, QStringLiteral("Own password")}, data, QStringLiteral("my own password")));
    const QString code = test::await(withPassword->generateDevicePairingCode()).physicalTransferCodes;

    switchTo(1);
    // Closing the dialog creates nothing. The transfer was opened, so it is used up: the inviting
    // device makes a new code.
    auto closed = std::make_shared<ScriptedDialog>();
    // One wrong password and no other to follow it: the story must end with a single failed answer
    // and no vault, error or unexpected-error call.
    closed->passwords = {QStringLiteral("wrong")};
    const auto gaveUp = checkCode(code, QStringLiteral("B"), dialog(closed));
    EXPECT_EQ(closed->opened, 1);
    ASSERT_EQ(closed->answers.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(closed->answers[0]));
    EXPECT_TRUE(gaveUp->created.empty() && gaveUp->errors.empty() && gaveUp->unexpected == 0);
    EXPECT_TRUE(listOf(1).rawVaultList().persoVaultList.isEmpty());

    switchTo(0);
    // The code is made by the vault on A, hence the switch to A before it and back to B after it.
    const QString second = test::await(withPassword->generateDevicePairingCode()).physicalTransferCodes;
    switchTo(1);
    auto script = std::make_shared<ScriptedDialog>();
    // A wrong password does not end the attempt: the same code leads to two answers, the second
    // one accepted.
    script->passwords = {QStringLiteral("wrong again"), QStringLiteral("my own password")};
    const auto record = checkCode(second, QStringLiteral("B"), dialog(script));
    ASSERT_EQ(script->answers.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(script->answers[0]));
    EXPECT_TRUE(std::holds_alternative<CheckPasswordSuccess>(script->answers[1]));
    ASSERT_EQ(record->created.size(), 1u);

    // The new device's file is under that password.
    auto vaultB = listOf(1).personalVault(record->created[0].index);
    // Locking first makes the vault open again from its password; while it stayed unlocked, the
    // two attempts below would prove nothing about its file.
    vaultB->lock();
    EXPECT_THROW(test::await(vaultB->authWithoutPassword()), WrongMasterPasswordException);
    test::await(vaultB->authWithPassword(QStringLiteral("my own password")));
    EXPECT_TRUE(vaultB->isUnlocked());
}

TEST_F(PersoPairingTest, TheNewDeviceRefusesATakenNameAndReportsBadCodesAndUsedTransfers)
{
    auto vaultA = sharedVaultOnA();
    const QString code = test::await(vaultA->generateDevicePairingCode()).physicalTransferCodes;
    switchTo(1);
    // The name is compared with the vaults listed on this device, so the vault is added to B's
    // list and not merely created.
    auto existing = createVault(3, QStringLiteral("Taken"));
    test::await(listOf(1).addPersoVault(existing));

    // The taken name is refused before the one-time download.
    const auto taken = checkCode(code, QStringLiteral("Taken"));
    EXPECT_EQ(taken->nameTaken, QStringList{QStringLiteral("Taken")});
    EXPECT_EQ(server->callCount(QStringLiteral("getEncryptedDataForOneTimeSync")), 0);

    // Keeps the first two parts and replaces the last: "a1b2c3d4-abcdefgh-ABCDEFGH" would become
    // "a1b2c3d4-abcdefgh-zzzzzzzz". The transfer's id stays right, so it is the rest of the code
    // that is refused.
    const QString wrongSecond = code.section(QLatin1Char('-'), 0, 1) + QStringLiteral("-zzzzzzzz");
    const auto bad = checkCode(wrongSecond, QStringLiteral("Fresh"));
    EXPECT_EQ(bad->badCode, 1);
    EXPECT_TRUE(bad->errors.empty() && bad->created.empty());

    const auto created = checkCode(code, QStringLiteral("Fresh"));
    ASSERT_EQ(created->created.size(), 1u);
    // The count runs from the start of the test, so 1 here also shows that the wrong code did not
    // use up the one-time download.
    EXPECT_EQ(server->callCount(QStringLiteral("getEncryptedDataForOneTimeSync")), 1);

    // A free name, so that the name check passes and the error can only come from the used
    // transfer.
    const auto again = checkCode(code, QStringLiteral("Second copy"));
    ASSERT_EQ(again->errors.size(), 1u);
    EXPECT_TRUE(isA<PhysicalTransferAlreadyConsumed>(again->errors[0]));
    EXPECT_TRUE(reporter->reported(QStringLiteral("PersoPairingStories.checkCode")));
}

TEST_F(PersoPairingTest, LeavingThePairingScreenFollowsTheTransferState)
{
    auto vaultA = sharedVaultOnA();

    // No code yet: the screen closes without asking the server.
    EXPECT_EQ(quit(PairingCodeLoading{})->calls, QStringList{QStringLiteral("close")});
    EXPECT_EQ(quit(PairingCodeReady{})->calls, QStringList{QStringLiteral("close")});
    EXPECT_EQ(server->callCount(QStringLiteral("getOneTimeSyncStatus")), 0);

    // Pending: refusing keeps the screen and the transfer; confirming cancels it.
    const QString pending = test::await(vaultA->generateDevicePairingCode()).physicalTransferCodes;
    // The same code serves both attempts: the refusal must leave the transfer pending, or the
    // second attempt would have nothing to ask about.
    EXPECT_EQ(quit(PairingCodeSuccess{pending}, false)->calls, QStringList{QStringLiteral("confirm?")});
    EXPECT_EQ(server->transferStatus(transferId(pending)), QStringLiteral("PENDING"));
    EXPECT_EQ(quit(PairingCodeSuccess{pending})->calls,
              (QStringList{QStringLiteral("confirm?"), QStringLiteral("cancelled")}));
    EXPECT_EQ(server->transferStatus(transferId(pending)), QString());

    // A cancellation the server refuses.
    const QString refused = test::await(vaultA->generateDevicePairingCode()).physicalTransferCodes;
    // The server answers with status 200 and an error in the body, so the failure must be found in
    // the answer itself. Only the cancellation is altered; the status check before it still finds
    // the transfer pending.
    server->injectOnce(QStringLiteral("cancelOneTimeSync"), 200, R"({"error":"expired"})");
    const auto cancelFailed = quit(PairingCodeSuccess{refused});
    EXPECT_EQ(cancelFailed->calls, (QStringList{QStringLiteral("confirm?"), QStringLiteral("cancellationFailed")}));
    EXPECT_TRUE(isA<UnexpectedApiResult>(cancelFailed->errors.at(0)));

    // A status check that fails only says so: no second close, no unexpected error.
    server->injectOnce(QStringLiteral("getOneTimeSyncStatus"), 200, R"({"error":"whatever"})");
    // The transfer is still there after the refused cancellation, so its code is used again. The
    // check fails in two ways: first by an error in the answer, then by a server out of reach.
    EXPECT_EQ(quit(PairingCodeSuccess{refused})->calls, QStringList{QStringLiteral("statusCheckFailed")});
    serverDown();
    EXPECT_EQ(quit(PairingCodeSuccess{refused})->calls, QStringList{QStringLiteral("statusCheckFailed")});
    serverUp();

    // Expired: the screen closes.
    server->expireAllTransfers();
    // No confirmation is asked, as an expired transfer leaves nothing to cancel. The server must
    // be back up for its status to be read.
    EXPECT_EQ(quit(PairingCodeSuccess{refused})->calls, QStringList{QStringLiteral("close")});
    EXPECT_TRUE(reporter->reported(QStringLiteral("PersoPairingStories.onQuitPairingFromInviter")));
}

TEST_F(PersoPairingTest, PairingAndRecoveryLinksAreRecognisedAndMalformedScansRefused)
{
    const QString code = QStringLiteral("a1b2c3d4-abcdefgh-ABCDEFGH");
    EXPECT_EQ(PersoPairingStories::buildPairingLink(code), QStringLiteral("vornalis://device-protocol?code=") + code);

    // One scanned text and what each of the three functions makes of it. The code is separate from
    // the two flags because it can be read from a link that neither flow accepts.
    struct Case {
        QString text;
        bool pairing;
        QString code;
        bool recovery;
    };
    // A recovery link and an https link both give their code, yet neither counts as a pairing
    // link. The port 99999999 is above 65535, "%zz" is no percent escape and a host cannot hold a
    // space, so these malformed links give no code at all.
    const Case cases[] = {
        {PersoPairingStories::buildPairingLink(code), true, code, false},
        {QStringLiteral("vornalis://device-protocol"), false, QString(), false},
        {QStringLiteral("vornalis://device-protocol?other=1"), false, QString(), false},
        {QStringLiteral("vornalis://backup-protocol?code=") + code, false, code, true},
        {QStringLiteral("https://device-protocol?code=x"), false, QStringLiteral("x"), false},
        {QStringLiteral("vornalis://device-protocol:99999999?code=x"), false, QString(), false},
        {QStringLiteral("vornalis://backup-protocol?code=%zz"), false, QString(), false},
        {QStringLiteral("vornalis://back up-protocol?code=x"), false, QString(), false},
        {QStringLiteral("not a link at all"), false, QString(), false},
        {QString(), false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PersoPairingStories::validateScannedCode(c.text), c.pairing);
        EXPECT_EQ(PersoPairingStories::getCodeFromScannedUri(c.text), c.code);
        EXPECT_EQ(storyValidatePersoVaultRecoveryQrCode(c.text), c.recovery);
    }

    // A link received from outside: the scheme is not looked at, the code opens the pairing screen.
    EXPECT_TRUE(PersoPairingStories::isDevicePairingLink(QUrl(QStringLiteral("other://device-protocol?code=x"))));
    // The right scheme and host are not enough: without a code there is nothing to open the
    // pairing screen with.
    EXPECT_FALSE(PersoPairingStories::isDevicePairingLink(QUrl(QStringLiteral("vornalis://device-protocol"))));
    QStringList opened;
    // The hook is static and captures a local list by reference, so it must not stay set after
    // this test.
    PersoPairingStories::goToPairing = [&opened](const QString& c) { opened.append(c); };
    PersoPairingStories::handlePersoDevicePairingLink(QUrl(PersoPairingStories::buildPairingLink(code)));
    // Cleared before the check, so a later test cannot call into a list that no longer exists. The
    // handler must therefore have called the hook before returning.
    PersoPairingStories::goToPairing = nullptr;
    EXPECT_EQ(opened, QStringList{code});
}

} // namespace
