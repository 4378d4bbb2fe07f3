// The full synchronisation: device synchronisation, trusted contacts' messages, then every shared
// vault, with their failures collected instead of raised.
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_engine_fixture.h"

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

// Checks a full synchronisation from end to end, then a lock that arrives in mid-run, then the
// renewal of backups held by contacts. Fake subsystems are installed before the vault is created;
// the vault calls them while it synchronises, and they record each call or throw on cue. The tests
// then compare those records with the errors returned, the reporter's contexts, the fake server's
// calls and the folded state.
class FakeSharedVault : public PersoSharedVault {
public:
    explicit FakeSharedVault(QString name) : m_name(std::move(name)) {}
    std::vector<VornalisEvent> allSharedVaultEvents() const override
    {
        return {SharedVaultNameEditionEvent{.name = m_name}};
    }
    // Ownership follows the last digit of the name: of S0 to S119, S0, S10 and so on up to S110
    // are owned, which gives the 12 identifiers expected below.
    bool isOwner() const override { return m_name.endsWith(QLatin1Char('0')); }

private:
    QString m_name;
};

// Shared vaults and one trusted contact, as their subsystem would give them.
class FakeSharedVaultServices : public NoSharedVaultServices {
public:
    void refreshTrustedContactList(PersoVaultOrchestrator& vault) override
    {
        vault.trustedContacts() = {
            TrustedContactCache{QStringLiteral("rel-1"), QStringLiteral("Ann"), QStringLiteral("key")}};
    }
    QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault) override
    {
        auto& map = vault->sharedVaultOrchestrators();
        // Filled only while empty, so a repeated refresh keeps the same vault instances.
        if (map.empty()) {
            for (int i = 0; i < 120; ++i) {
                map.emplace_back(QStringLiteral("1_%1").arg(i),
                                 std::make_shared<FakeSharedVault>(QStringLiteral("S%1").arg(i)));
            }
        }
        // Without a co_return the body would not be a coroutine, and no task would be returned.
        co_return;
    }
    QCoro::Task<std::pair<bool, std::exception_ptr>>
    pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId) override
    {
        pulledFrom.append(relationshipId);
        vault->content()->eventQueue.append(ContactDataBackup{.contactRelationshipID = relationshipId});
        // The failure is handed back as a value beside the flag, not thrown, so the event queued
        // just above stays in the queue and still has to be sent.
        co_return std::pair<bool, std::exception_ptr>{true, std::make_exception_ptr(RevokedContactException())};
    }
    QCoro::Task<bool> synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator>,
                                             std::shared_ptr<PersoSharedVault> sharedVault) override
    {
        // Counted before either throw, so the two failing vaults are part of the 120 and a failure
        // that stopped the others would show as a lower count.
        ++started;
        const auto events = sharedVault->allSharedVaultEvents();
        // Relies on the fake's log holding its name event first; the result of the cast is not
        // checked for null.
        const QString name = events[0].as<SharedVaultNameEditionEvent>()->name;
        if (name == QLatin1String("S7")) {
            throw SharedVaultMissingException();
        }
        // S7 fails with one of the application's own exceptions, S8 with a plain standard one.
        // Only the first is expected in the returned list, yet neither may stop the remaining
        // vaults.
        if (name == QLatin1String("S8")) {
            throw std::runtime_error("outside the family");
        }
        co_return true;
    }

    QStringList pulledFrom;
    int started = 0;
};

} // namespace

TEST_F(PersoEngineTest, FullSynchronisationCollectsContactAndSharedVaultFailures)
{
    auto services = std::make_shared<FakeSharedVaultServices>();
    installSharedVaultServices(services);
    auto vault = createVault(1);
    // Calls made while creating the vault must not count towards the two pulls expected below.
    server->clearCalls();

    const NonFatalErrors errors = test::await(vault->launchFullSynchro());
    // Uninstalls the fake; the local pointer still owns it, so its records remain readable.
    installSharedVaultServices(nullptr);

    EXPECT_EQ(services->pulledFrom, QStringList({"rel-1"}));
    // The contact queued an event: a second device synchronisation sends it.
    EXPECT_EQ(server->callCount(QStringLiteral("get-perso-vault-events")), 2);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    EXPECT_EQ(services->started, 120);
    // Fatal on a mismatch, because the next lines index the list. The contact's failure comes
    // first, as contacts are handled before shared vaults.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(isA<RevokedContactException>(errors[0]));
    EXPECT_TRUE(isA<SharedVaultMissingException>(errors[1]));
    EXPECT_EQ(reporter->contexts().count(QStringLiteral("PersoSynchroMethods.launchFullSynchro")), 2);

    const auto state = vault->unlockedState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->folders.size(), 120); // one root per shared vault
    EXPECT_EQ(state->trustedContacts.size(), 0); // contacts come from the log, not from the cache
    EXPECT_EQ(vault->getOwnedSharedVaultIds().size(), 12);
}

TEST_F(PersoEngineTest, LockDuringSynchronisationStopsItWithoutTouchingTheDroppedContent)
{
    auto vault = createVault(1);
    sync(vault);
    // Added after the first synchronisation, so the next one starts with an event still to send.
    vault->addEvent(FolderCreationEvent{.elId = "1_0", .name = "f", .parentID = kRootFolderId});
    // A QCoro task starts running when called, so the synchronisation is already under way when
    // the lock drops the content. Its exception is kept in the task and surfaces at the await.
    auto running = vault->launchDeviceSynchroThenRefreshState();
    vault->lock();
    EXPECT_THROW(test::await(std::move(running)), VaultLockedException);
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(vault->hasContent());
}

namespace {

// Contacts holding backups of this user, and what the renewal asked of them.
class BackupHoldingContacts : public NoSharedVaultServices {
public:
    void refreshTrustedContactList(PersoVaultOrchestrator& vault) override
    {
        // The last two flags select the renewals: rel-1 has both and gets password and data, rel-2
        // only the second and gets password, rel-3 only the first and gets data.
        vault.trustedContacts() = {
            TrustedContactCache{"rel-1", "Ann", "k1", std::nullopt, true, true},
            TrustedContactCache{"rel-2", "Bob", "k2", std::nullopt, false, true},
            TrustedContactCache{"rel-3", "Cid", "k3", std::nullopt, true, false},
        };
    }
    QCoro::Task<void> forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator>, QString key,
                                                               QString relationshipId,
                                                               QString contactSecretKey) override
    {
        // Recorded before the possible throw, so a failed attempt is visible too. An empty key
        // would show as "-".
        calls.append(
            QStringLiteral("password %1 %2 %3").arg(relationshipId, contactSecretKey, key.isEmpty() ? "-" : "key"));
        if (failPasswordRefresh) {
            throw std::runtime_error("contact unreachable");
        }
        co_return;
    }
    QCoro::Task<void> createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator>, QString relationshipId,
                                                  QString contactSecretKey) override
    {
        calls.append(QStringLiteral("data %1 %2").arg(relationshipId, contactSecretKey));
        co_return;
    }
    QStringList calls;
    bool failPasswordRefresh = true;
};

// The backups that contacts hold are renewed once per vault, at the first synchronisation that gets
// through; a renewal that fails is reported and tried again next time.
TEST_F(PersoEngineTest, ContactsBackupsAreRenewedOnceAndAgainAfterAFailure)
{
    auto services = std::make_shared<BackupHoldingContacts>();
    installSharedVaultServices(services);
    auto vault = createVault(1);
    vault->lock();
    test::await(vault->authWithoutPassword()); // the contacts are read from the log at unlock
    // Drops reports from the unlock, so that the context found below can only come from this
    // synchronisation.
    reporter->reports.clear();

    sync(vault);
    EXPECT_EQ(services->calls, QStringList{"password rel-1 k1 key"}); // the first failure ends the renewal
    EXPECT_TRUE(reporter->contexts().contains("PersoSynchroMethods._forceUpdateBackupsIfNeeded"));
    // The mark stays unset after a failure, which is what makes the next synchronisation try
    // again.
    EXPECT_FALSE(test::await(perso_storage::hasForcedBackupUpdates(1)));

    services->calls.clear();
    services->failPasswordRefresh = false;
    sync(vault);
    // The retry starts over from rel-1, and passwords for all contacts concerned go before any
    // data backup.
    EXPECT_EQ(services->calls,
              (QStringList{"password rel-1 k1 key", "password rel-2 k2 key", "data rel-1 k1", "data rel-3 k3"}));
    EXPECT_TRUE(test::await(perso_storage::hasForcedBackupUpdates(1)));

    services->calls.clear();
    sync(vault);
    EXPECT_TRUE(services->calls.isEmpty());
}

} // namespace
