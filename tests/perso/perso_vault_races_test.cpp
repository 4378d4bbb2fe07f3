// A lock can come at any moment: while the vault file is written, while a vault opens, after the
// automatic lock already fired. None of these may damage the file or leave a wrong state.
#include "business_logic/business_state/neighbours/autolocked_vault.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_engine_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace vornalis;
using vornalis::test::newAccount;
using vornalis::test::PersoEngineTest;

namespace {

template <typename Condition>
bool spinUntil(Condition condition, int limitMilliseconds = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs a task in the background and remembers how it ended.
QCoro::Task<void> runRecording(QCoro::Task<void> task, bool& done, std::exception_ptr& failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
}

// The line that lets a trusted contact give the master password back.
QString passwordBackupLine(std::int64_t vaultIndex)
{
    const std::optional<QString> text = test::await(perso_storage::readVaultFile(vaultIndex));
    return text ? PersoDataFileContent::fromString(*text).encryptedMasterPasswordBackup : QString();
}

TEST_F(PersoEngineTest, ALockWhileTheFileIsWrittenKeepsThePasswordBackup)
{
    auto vault = createVault(1);
    sync(vault); // the first synchronisation renews the backup once
    const QString backup = passwordBackupLine(1);
    ASSERT_FALSE(backup.isEmpty());

    vault->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    server->clearCalls();
    bool done = false;
    std::exception_ptr failure;
    auto running = runRecording(vault->launchDeviceSynchroThenRefreshState(), done, failure);
    // The file is written once the server has taken the event, while the key is derived.
    ASSERT_TRUE(spinUntil([&] { return server->callCount(QStringLiteral("update-perso-vault-events")) > 0; }));
    test::waitMilliseconds(20);
    vault->lock();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(passwordBackupLine(1), backup);
}

TEST_F(PersoEngineTest, ALockWhileTheVaultOpensKeepsThePasswordBackup)
{
    auto vault = createVault(1);
    sync(vault);
    const QString backup = passwordBackupLine(1);
    vault->lock();

    bool done = false;
    std::exception_ptr failure;
    auto opening = runRecording(vault->authWithoutPassword(), done, failure);
    test::waitMilliseconds(20); // the file is read; the key is being derived
    vault->lock();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_FALSE(failure);
    ASSERT_TRUE(vault->isUnlocked());
    vault->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    sync(vault);
    EXPECT_EQ(passwordBackupLine(1), backup);
}

// Shared vaults whose reading takes long enough for the user to lock meanwhile.
class LockingSharedVaults : public NoSharedVaultServices {
public:
    QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault) override
    {
        if (lockDuringRefresh) {
            vault->lock();
        }
        co_return;
    }
    bool lockDuringRefresh = false;
};

TEST_F(PersoEngineTest, AnOpeningInterruptedByALockFailsAndShowsNothing)
{
    auto services = std::make_shared<LockingSharedVaults>();
    installSharedVaultServices(services);
    auto vault = createVault(1);
    vault->lock();
    services->lockDuringRefresh = true;
    int published = 0;
    vault->addListener([&] { ++published; });

    EXPECT_THROW(test::await(vault->authWithoutPassword()), VaultLockedException);
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(vault->hasContent());
    EXPECT_TRUE(reporter->reports.empty());

    services->lockDuringRefresh = false;
    test::await(vault->authWithoutPassword());
    EXPECT_TRUE(vault->isUnlocked());
    EXPECT_GE(published, 1);
}

class CountingVault : public AutolockedVault {
public:
    int locks = 0;

protected:
    void lockOnAutolock() override { ++locks; }
};

TEST(AutolockedVaultTest, OnlyARunningCountdownIsRestarted)
{
    CountingVault vault;
    int callbacks = 0;
    vault.setAutolockTimer(0, [&] { ++callbacks; });
    vault.resetAutolockDelay(); // still running: restarted, fires once
    ASSERT_TRUE(spinUntil([&] { return vault.locks == 1; }));
    EXPECT_EQ(callbacks, 1);

    vault.resetAutolockDelay(); // a browser request after the vault locked itself
    test::waitMilliseconds(50);
    EXPECT_EQ(vault.locks, 1);
    EXPECT_EQ(callbacks, 1);

    vault.setAutolockTimer(0, [&] { ++callbacks; });
    vault.cancelAutolockTimer();
    vault.resetAutolockDelay();
    test::waitMilliseconds(50);
    EXPECT_EQ(vault.locks, 1);
    EXPECT_FALSE(vault.hasAutolockTimer());
}

} // namespace
