// The vault registry, the current vault and the values derived from them.
#include "appstate_fixture.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

namespace vornalis::test {
namespace {

// Installs the app-wide state for each test and a browser extension broadcast that stands in for
// the real one, then lets tests replace the whole vault list in one call.
class VaultListTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        installAppWideState();
        installBrowserExtensionBroadcast(std::make_shared<NoBrowserExtensionBroadcast>());
    }
    static ProVaultPublicDescription organisation(std::int64_t index, const QString& bank, const QString& email)
    {
        return ProVaultPublicDescription{index,         QStringLiteral("d"),         email,
                                         {bank, false}, QStringLiteral("https://x"), {}};
    }
    // Setting the raw list tells nobody; only the recompute publishes it. Each call therefore
    // counts as exactly one publication for a listener on the registry.
    void list(const QList<PersoVaultPublicDescription>& perso, const QList<ProVaultPublicDescription>& pro = {},
              std::int64_t next = 20)
    {
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{next, perso, pro});
        vaultListOrchestrator().recomputeState();
    }
};

TEST_F(VaultListTest, TheUpdateCounterCyclesThroughItsHundredAndTwoValues)
{
    // Starts near the end of the range 0 to 101, so that two updates cover both the last value and
    // the return to 0.
    vaultStateUpdateCounter().setValue(100);
    vaultStateDidUpdate();
    EXPECT_EQ(vaultStateUpdateCounter().value(), 101);
    vaultStateDidUpdate();
    EXPECT_EQ(vaultStateUpdateCounter().value(), 0);
    // Every state change of every vault moves it, so every dependant is recomputed.
    auto vault = PersoVaultOrchestrator::virgin(PersoVaultPublicDescription{1, QStringLiteral("A")});
    // Unlocking counts as a single state change: the counter goes from 0 to 1.
    vault->initWithEvents();
    EXPECT_EQ(vaultStateUpdateCounter().value(), 1);
}

// Two dependants: one on the current vault only, one on the update counter only. A change of
// either root recomputes its own dependants once and leaves the others alone.
TEST_F(VaultListTest, ACurrentVaultChangeRecomputesOnlyWhatDependsOnIt)
{
    int onCurrent = 0;
    int onCounter = 0;
    // Each computation returns a new number, so the call count shows exactly how often the
    // notifier was recomputed.
    CascadeValueNotifier<int> fromCurrent(0, [&] { return ++onCurrent; }, {currentVault().cascadeIdx()});
    CascadeValueNotifier<int> fromCounter(0, [&] { return ++onCounter; }, {vaultStateUpdateCounter().cascadeIdx()});
    list({{3, QStringLiteral("Home")}}, {organisation(4, QStringLiteral("Bank"), QStringLiteral("me@bank.example"))});
    // Building the notifiers and listing the vaults may already have run the computations;
    // counting starts from here.
    onCurrent = onCounter = 0;
    int nameChanges = 0;
    listen(currentVaultNameState(), [&] { ++nameChanges; });

    setCurrentVault(3, false);
    EXPECT_EQ(onCurrent, 1);
    EXPECT_EQ(onCounter, 0);
    EXPECT_EQ(currentVaultNameState().value(), QStringLiteral("Home"));
    EXPECT_EQ(nameChanges, 1);

    setCurrentVault(3, false); // the pair already current: nothing at all
    EXPECT_EQ(onCurrent, 1);
    EXPECT_EQ(nameChanges, 1);

    vaultStateDidUpdate();
    EXPECT_EQ(onCurrent, 1);
    EXPECT_EQ(onCounter, 1);

    // The flag selects the kind of vault, so index 4 is looked up among the organisations and its
    // name is made of bank and email.
    setCurrentVault(4, true);
    EXPECT_EQ(onCurrent, 2);
    EXPECT_EQ(currentVaultNameState().value(), QStringLiteral("Bank - me@bank.example"));
    // An index listed under the other kind only has no description.
    setCurrentVault(4, false);
    // The derived values are emptied, not left at those of the organisation vault that was current
    // just before.
    EXPECT_EQ(currentVaultDescriptionState().value(), std::nullopt);
    EXPECT_EQ(currentVaultNameState().value(), QString());
}

TEST_F(VaultListTest, ThePublishedListIsPersonalThenOrganisationAndToldOnEveryRecompute)
{
    int published = 0;
    listen(vaultListOrchestrator(), [&] { ++published; });
    // The indexes are out of order on purpose: 7 stays before 2 because the given order is kept,
    // and the organisation comes last because of its kind, not its index.
    list({{7, QStringLiteral("B")}, {2, QStringLiteral("A")}},
         {organisation(5, QStringLiteral("Bank"), QStringLiteral("e@x"))});
    vaultListOrchestrator().recomputeState(); // same list: told again
    EXPECT_EQ(published, 2);
    const auto shown = vaultListOrchestrator().value();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].index(), 7);
    EXPECT_EQ(shown[1].index(), 2);
    EXPECT_EQ(shown[2].index(), 5);
    EXPECT_EQ(vaultNameWithId(5), QStringLiteral("Bank - e@x"));
    EXPECT_EQ(vaultNameWithId(2), QStringLiteral("A"));
    // An unknown index is an ordinary question: it gives an empty name and no description.
    EXPECT_EQ(vaultNameWithId(9), QString());
    EXPECT_FALSE(vaultDTOWithId(9).has_value());
}

TEST_F(VaultListTest, VaultNamesAreTakenOnlyByPersonalVaultsExactly)
{
    // An organisation's name does not block a personal vault from using it, and the comparison is
    // case-sensitive, so "home" is free beside "Home".
    list({{1, QStringLiteral("Home")}}, {organisation(2, QStringLiteral("Bank"), QStringLiteral("e@x"))});
    EXPECT_TRUE(vaultListOrchestrator().isVaultNameTaken(QStringLiteral("Home")));
    EXPECT_FALSE(vaultListOrchestrator().isVaultNameTaken(QStringLiteral("home")));
    EXPECT_FALSE(vaultListOrchestrator().isVaultNameTaken(QStringLiteral("Bank")));
}

TEST_F(VaultListTest, TheNextIndexSkipsLeftoverFilesInMemoryOnly)
{
    // The next index is 4, but a leftover file already bears that number, so 5 is handed out: a
    // new vault must not pick up an old vault's data.
    list({}, {}, 4);
    touch(QStringLiteral("vault4.DATA.txt"));
    EXPECT_EQ(await(vaultListOrchestrator().getNextVaultIndex()), 5);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().nextVaultIndex, 5);
    // Asking for an index writes nothing. The list is saved only when a vault is added, so an
    // abandoned creation leaves no trace on disk.
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("vaults.json"))));

    auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{5, QStringLiteral("New")});
    await(vaultListOrchestrator().addPersoVault(vault));
    // Adding vault 5 moves the saved next index past it, to 6.
    EXPECT_EQ(savedVaultList().nextVaultIndex, 6);
    EXPECT_EQ(personalVault(5), vault);

    // The test is a prefix test: a file of vault 12 also keeps index 1 from being handed out.
    list({}, {}, 1);
    touch(QStringLiteral("vault12.OFFLINE_CACHE.json"));
    // "vault12" begins with "vault1", so 1 is refused although no vault 1 exists; no file begins
    // with "vault2".
    EXPECT_EQ(await(vaultListOrchestrator().getNextVaultIndex()), 2);
}

TEST_F(VaultListTest, ARemovedVaultKeepsItsLockedOrchestrator)
{
    auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("Gone")});
    await(vaultListOrchestrator().addPersoVault(vault));
    // Empties the published list only. The registry still answers with the same object, while
    // lookups by description no longer find the vault.
    list({});
    EXPECT_EQ(personalVault(1), vault);
    EXPECT_FALSE(vaultDTOWithId(1).has_value());
}

TEST_F(VaultListTest, LockAllLocksTheUnlockedVaultsInRegistrationOrder)
{
    QStringList locked;
    std::vector<std::shared_ptr<PersoVaultOrchestrator>> vaults;
    // Registered as 3, 1, 2 so that registration order differs from index order; vault 1 is never
    // unlocked.
    for (const int index : {3, 1, 2}) {
        auto vault = PersoVaultOrchestrator::virgin(PersoVaultPublicDescription{index, QString::number(index)});
        if (index != 1) {
            vault->initWithEvents(); // unlocked
        }
        // Captures a plain pointer: a shared one would make the vault own a listener that owns the
        // vault, and neither would be freed. The check on isUnlocked() keeps only notifications
        // sent once the vault is locked.
        vault->addListener([&locked, index, v = vault.get()] {
            if (!v->isUnlocked()) {
                locked.append(QString::number(index));
            }
        });
        vaultListOrchestrator().registerPersoVault(vault);
        vaults.push_back(vault);
    }

    await(vaultListOrchestrator().lockAll());

    // Vault 1 is missing because locking a vault that is already locked sends no notification.
    EXPECT_EQ(locked, (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    for (const auto& vault : vaults) {
        EXPECT_FALSE(vault->isUnlocked());
    }
    // One entry for the whole call, not one for each vault.
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("lockAll")});

    reporter->logs.clear();
    locked.clear();
    await(vaultListOrchestrator().lockAll()); // nothing left to lock: only the breadcrumb
    EXPECT_TRUE(locked.isEmpty());
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("lockAll")});
}

TEST_F(VaultListTest, TheInitialOrganisationVaultIsAnsweredOnceListed)
{
    EXPECT_FALSE(initialProVault().has_value());
    // Only the index is remembered. The description is looked up at each question, so the index
    // may be set before the list is loaded and is answered as soon as vault 6 is listed.
    setInitialProVaultIndex(6);
    EXPECT_FALSE(initialProVault().has_value()); // not listed yet
    list({}, {organisation(6, QStringLiteral("Bank"), QStringLiteral("e@x"))});
    ASSERT_TRUE(initialProVault().has_value());
    EXPECT_EQ(initialProVault()->index, 6);
}

} // namespace
} // namespace vornalis::test
