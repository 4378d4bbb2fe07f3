// Unlocking a personal vault through the story the screens drive: the built-in password, then
// biometrics, then the master-password dialog, and the failures that end an unlock.
#include "business_logic/business_state/neighbours/vault_unlock.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_unlock_fixture.h"

#include <QDir>
#include <QFile>

using namespace vornalis;
using vornalis::test::PersoUnlockTest;

namespace {

const QString kPassword = QStringLiteral("Correct horse 7!");

template <class E>
bool checkFailedWith(const CheckPasswordResult& result)
{
    const auto* error = std::get_if<CheckPasswordError>(&result);
    return error && isA<E>(error->exception);
}

} // namespace

TEST_F(PersoUnlockTest, AVaultWithoutPasswordOpensWithoutAnyPrompt)
{
    auto vault = lockedVault();
    setUpBiometryWith(QStringLiteral("unused"));

    const Outcome outcome = runUnlockStory();
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_EQ(outcome.unlocked, 1);
    EXPECT_EQ(outcome.dialogs, 0);
    EXPECT_EQ(store->promptCalls, 0);
    EXPECT_EQ(appState->currentVault(), (CurrentVault{1, false}));
    EXPECT_FALSE(isUnlockInProgress());
    EXPECT_FALSE(appState->loaderShown());
    // Screenshot protection is put back on before anything of the vault is shown.
    const qsizetype story = reporter->logs.indexOf(QStringLiteral("storyOnSelectVaultForUnlock"));
    ASSERT_GE(story, 0);
    EXPECT_EQ(reporter->logs.value(story + 1), QStringLiteral("maybeActivateScreenProtection"));
}

TEST_F(PersoUnlockTest, OpeningAndSynchronisingDeriveTheKeyOnceAndWriteNothing)
{
    // The has-password setting says that the built-in password is not worth trying, so the typed
    // one costs the only key derivation; a synchronisation right after that finds nothing new, or
    // cannot reach the server, leaves the file as it was (writing it would derive a key again).
    auto vault = lockedVault(kPassword);
    runUnlockStory({kPassword});
    ASSERT_TRUE(vault->isUnlocked());
    test::await(vault->launchFullSynchro()); // what the server and the file hold is settled
    for (const bool serverReachable : {true, false}) {
        SCOPED_TRACE(serverReachable ? "server reachable" : "server unreachable");
        vault->lock();
        serverReachable ? serverUp() : serverDown();
        const QByteArray fileBefore = *test::await(perso_storage::readVaultFileBytes(1));

        const std::uint64_t derivationsBefore = VornalisCryptographyV2::derivationCount();
        const Outcome outcome = runUnlockStory({kPassword});
        ASSERT_TRUE(vault->isUnlocked());
        EXPECT_EQ(outcome.dialogs, 1);
        bool synchronised = true;
        try {
            test::await(vault->launchFullSynchro());
        } catch (const std::exception&) {
            synchronised = false;
        }
        EXPECT_EQ(synchronised, serverReachable);
        EXPECT_EQ(VornalisCryptographyV2::derivationCount() - derivationsBefore, 1u);
        EXPECT_EQ(*test::await(perso_storage::readVaultFileBytes(1)), fileBefore);
    }
    // A change made while the server is away still reaches the file when the synchronisation fails.
    const QByteArray fileBefore = *test::await(perso_storage::readVaultFileBytes(1));
    vault->addEvent(FolderCreationEvent{
        .elId = QStringLiteral("1_900"), .name = QStringLiteral("New"), .parentID = QStringLiteral("0_0")});
    EXPECT_ANY_THROW(test::await(vault->launchFullSynchro()));
    EXPECT_NE(*test::await(perso_storage::readVaultFileBytes(1)), fileBefore);
}

TEST_F(PersoUnlockTest, EachBiometricAnswerLeadsToTheRightWay)
{
    // Every status of the store, the vault holding a password of its own and the dialog typing it.
    struct Case {
        BiometryGetStatus status;
        bool opensWithBiometry;
        bool biometryStaysOn;
    };
    const Case cases[] = {
        {BiometryGetStatus::ok, true, true},
        {BiometryGetStatus::cancelledByUser, false, true},
        {BiometryGetStatus::failedAuth, false, true},
        {BiometryGetStatus::lockout, false, true},
        {BiometryGetStatus::securityUpdateRequired, false, true},
        {BiometryGetStatus::deviceBusy, false, true},
        {BiometryGetStatus::missingDevice, false, true},
        {BiometryGetStatus::notEnrolled, false, false},
        {BiometryGetStatus::disabledByPolicy, false, false},
        {BiometryGetStatus::otherError, false, true},
    };
    auto vault = lockedVault(kPassword);
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.status).toStdString());
        vault->lock();
        setUpBiometryWith(kPassword);
        store->promptStatus = c.status;
        store->promptError = QStringLiteral("platform says no");
        store->promptCalls = 0;

        const Outcome outcome = runUnlockStory({kPassword});
        EXPECT_TRUE(vault->isUnlocked());
        EXPECT_EQ(outcome.unlocked, 1);
        EXPECT_EQ(store->promptCalls, 1);
        EXPECT_EQ(outcome.dialogs, c.opensWithBiometry ? 0 : 1);
        EXPECT_EQ(biometrySetUp(), c.biometryStaysOn);
        EXPECT_EQ(store->items.contains(biometricItemKey()), c.biometryStaysOn);
        EXPECT_FALSE(vault->needsBiometryRefresh());
    }
    // A biometric refusal is the normal road to the dialog, never an error shown or reported.
    EXPECT_FALSE(reporter->reported(QStringLiteral("storyOnSelectVaultForUnlock")));
}

TEST_F(PersoUnlockTest, AnOutdatedBiometricPasswordIsReplacedAfterTheDialog)
{
    auto vault = lockedVault(kPassword);
    setUpBiometryWith(QStringLiteral("an old password"));

    const Outcome outcome = runUnlockStory({QStringLiteral("wrong"), kPassword});
    EXPECT_TRUE(vault->isUnlocked());
    ASSERT_EQ(outcome.checks.size(), 2);
    EXPECT_TRUE(std::holds_alternative<CheckPasswordFailed>(outcome.checks[0]));
    EXPECT_TRUE(std::holds_alternative<CheckPasswordSuccess>(outcome.checks[1]));
    EXPECT_EQ(store->items.value(biometricItemKey()), kPassword);
    EXPECT_TRUE(biometrySetUp());
    EXPECT_FALSE(vault->needsBiometryRefresh());
    // The wrong password typed is not worth a report.
    EXPECT_FALSE(reporter->reported(QStringLiteral("_unlockPersoVaultWithPassword")));
}

TEST_F(PersoUnlockTest, AFailingBiometricStoreDoesNotKeepTheUserOut)
{
    auto vault = lockedVault(kPassword);
    setUpBiometryWith(QStringLiteral("an old password"));
    store->upsertFailure = QStringLiteral("store refused");

    const Outcome outcome = runUnlockStory({kPassword});
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_EQ(outcome.unlocked, 1);
    EXPECT_TRUE(reporter->reported(QStringLiteral("PersoVaultOrchestrator.refreshBiometricCopy")));
}

TEST_F(PersoUnlockTest, ClosingTheDialogLeavesTheVaultLockedAndNotCurrent)
{
    auto vault = lockedVault(kPassword);
    const Outcome outcome = runUnlockStory({QStringLiteral("wrong")});
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(vault->hasContent());
    EXPECT_EQ(outcome.dialogs, 1);
    EXPECT_EQ(store->promptCalls, 0); // biometry was never set up
    EXPECT_EQ(outcome.unlocked, 0);
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(appState->currentVault(), std::nullopt);
    EXPECT_FALSE(isUnlockInProgress());
}

TEST_F(PersoUnlockTest, AnUnlockThatCannotOpenTheFileTellsTheScreens)
{
    // Faults of the file met by the built-in way end the story with an error the screens can show;
    // met by a typed password, they are the dialog's answer.
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::function<bool(std::exception_ptr)> expected;
    };
    const QString onlyLine = QStringLiteral("formatP003 without a second line");
    const Case cases[] = {
        {"missing file",
         [] {
             QFile::remove(
                 QDir(qEnvironmentVariable("VORNALIS_DATA_DIR")).filePath(QStringLiteral("v6-vault1.DATA.txt")));
         },
         [](std::exception_ptr e) { return isA<EmptyVaultDataException>(e); }},
        {"damaged file", [onlyLine] { test::await(perso_storage::writeVaultFile(1, onlyLine)); },
         [](std::exception_ptr e) { return isA<CorruptedVaultDataException>(e); }},
        // Reduced to one line break: damaged, not a format of a newer version.
        {"one line break", [] { test::await(perso_storage::writeVaultFile(1, QStringLiteral("\n"))); },
         [](std::exception_ptr e) { return isA<CorruptedVaultDataException>(e); }},
        {"unknown format",
         [] { test::await(perso_storage::writeVaultFile(1, QStringLiteral("formatZ999-abc\nbackup"))); },
         [](std::exception_ptr e) { return isA<BadCryptoFormatException>(e); }},
    };
    auto vault = lockedVault();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        test::await(perso_storage::setHasPassword(1, false));
        reporter->reports.clear();
        Outcome outcome = runUnlockStory();
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_TRUE(c.expected(*outcome.failure));
        EXPECT_EQ(outcome.unlocked, 0);
        EXPECT_TRUE(reporter->reported(QStringLiteral("storyOnSelectVaultForUnlock")));
        EXPECT_FALSE(isUnlockInProgress());
        EXPECT_FALSE(appState->loaderShown());

        test::await(perso_storage::setHasPassword(1, true));
        outcome = runUnlockStory({kPassword});
        ASSERT_EQ(outcome.checks.size(), 1);
        EXPECT_TRUE(std::holds_alternative<CheckPasswordError>(outcome.checks[0]));
        EXPECT_TRUE(c.expected(std::get<CheckPasswordError>(outcome.checks[0]).exception));
        EXPECT_FALSE(vault->isUnlocked());
    }
}

TEST_F(PersoUnlockTest, AFailedOpeningLeavesNothingDecryptedBehind)
{
    // A file that opens with the password but whose content cannot be read.
    auto vault = lockedVault();
    const QString line1 =
        test::await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("{not a vault"), kPassword, false));
    test::await(perso_storage::writeVaultFile(1, PersoDataFileContent{line1, QStringLiteral("backup")}.toString()));
    test::await(perso_storage::setHasPassword(1, true));
    setUpBiometryWith(kPassword);

    const Outcome outcome = runUnlockStory({kPassword});
    // Biometry opened the file, the content failed; the dialog met the same content.
    ASSERT_EQ(outcome.checks.size(), 1);
    EXPECT_TRUE(checkFailedWith<CorruptedVaultDataException>(outcome.checks[0]));
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(vault->hasContent());
    EXPECT_TRUE(reporter->reported(QStringLiteral("PersoVaultOrchestrator.authenticateWithBiometry")));
    EXPECT_TRUE(reporter->reported(QStringLiteral("perso_vault.authWithPassword")));
}
