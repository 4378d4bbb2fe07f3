// Start-up of the business logic on a temporary data directory, and the refreshes of organisation
// vaults against the fake organisation server.
#include "appstate_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/pro_vault_refresh.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "support/fake_org_server.h"

namespace vornalis::test {
namespace {

// Compared as exact text with the file start-up writes, so key order and the absence of spaces
// count as much as the values do.
const QString kDefaultList = QStringLiteral(R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[]})");

// The device id is derived from the index: index 2 gives "device-2". enrolledVault enrols the
// device under the same form, so a description built here later for the same index and email still
// matches that enrolment.
ProVaultPublicDescription proVault(std::int64_t index, const QString& serverUrl, const QString& email,
                                   ProVaultConfig config = {QStringLiteral("Bank"), false},
                                   ProVaultDeviceMetadata metadata = {})
{
    return ProVaultPublicDescription{index, QStringLiteral("device-%1").arg(index), email, config, serverUrl, metadata};
}

// Also tells the test each breadcrumb as it is left.
class WatchingReporter : public RecordingReporter {
public:
    // The base class records the text first, so a callback that reads `logs` already finds this
    // entry there. The check on `onLog` matters because calling an empty std::function throws.
    void addLog(const QString& text) override
    {
        RecordingReporter::addLog(text);
        if (onLog) {
            onLog(text);
        }
    }
    // Runs synchronously inside addLog, so it sees the application's state exactly as it was when
    // the breadcrumb was left. Until a test sets it, the reporter only records.
    std::function<void(const QString&)> onLog;
};

class StartupTest : public AppStateTest {
protected:
    // This device's metadata as start-up computes it.
    ProVaultDeviceMetadata currentMetadata() const
    {
        // Goes through the same cached device information and application version that the tests
        // expect to find stored, so the result can be compared for equality with a vault's
        // `deviceMetadata` after a refresh.
        return await(DeviceInfo::getDeviceMetadataWithCache()).toProVaultDeviceMetadata(AppVersion::cached());
    }
    // An organisation vault enrolled on `org`, with its device key pair stored on this device.
    ProVaultPublicDescription enrolledVault(FakeOrgServer& org, std::int64_t index, const QString& email,
                                            ProVaultDeviceMetadata metadata = {})
    {
        // The server gets only the public half while the whole pair is stored here under the
        // vault's index. Both sides must be set up with the same index, otherwise the device could
        // not answer the server's challenge when it sends its metadata.
        const Base64KeyPair pair = VornalisCryptographyV2::generateSigningKeyPair();
        org.enrolDevice(email, QStringLiteral("device-%1").arg(index), pair.publicKey);
        await(ProDeviceAuthenticationKeyPairPersistor::set(index, pair));
        return proVault(index, org.baseUrl(), email, {QStringLiteral("Bank"), false}, metadata);
    }
    // Puts the list in the registry only (nothing on disk): any save shows up as a file.
    void inRegistry(const QList<ProVaultPublicDescription>& pro)
    {
        // The next index, 10, is well above the index 2 that the tests give their vault, so the
        // list stays coherent.
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{10, {}, pro});
        vaultListOrchestrator().recomputeState();
    }
    // Each call builds a new client from the description it is given, as a fresh start would. The
    // client is also kept in `lastApi`, so a test can check which address it ended up with, and
    // the callback captures `this`, so a target must not outlive the fixture.
    ProVaultRefreshTarget targetFor(const ProVaultPublicDescription& description)
    {
        lastApi = std::make_shared<VornalisProApi>(description, AppVersion::cached());
        return ProVaultRefreshTarget{description.index, lastApi,
                                     [this](const ProVaultPublicDescription& d) { told.append(d); }};
    }
    // Reads the registry again on each call, so an assertion made after a refresh sees the
    // refreshed description and not the one the test started from.
    const ProVaultPublicDescription& listed(int i = 0) const
    {
        return vaultListOrchestrator().rawVaultList().proVaultList.at(i);
    }
    // Tells only that the file exists, not when it was written. A test that expects no save must
    // therefore begin without the file, which is why the loop over configuration replies removes
    // it before each case.
    bool listFileWritten() const { return QFile::exists(pathOf(QStringLiteral("vaults.json"))); }

    std::shared_ptr<VornalisProApi> lastApi;
    // Descriptions passed to the target's callback, oldest first. They pile up over successive
    // refreshes until a test clears them.
    QList<ProVaultPublicDescription> told;
};

TEST_F(StartupTest, WithoutAVaultListTheDefaultOneIsWrittenAndTheServicesAreInPlace)
{
    await(AppInitializer::startBusinessLogic());

    EXPECT_EQ(vaultListText(), kDefaultList);
    EXPECT_TRUE(vaultListOrchestrator().value().isEmpty());
    EXPECT_TRUE(vaultListOrchestrator().persoVaults().empty());
    EXPECT_TRUE(files().contains(QStringLiteral("v6-uuid")));
    EXPECT_FALSE(isBiometryAvailable());
    ServiceLocator& locator = ServiceLocator::instance();
    ASSERT_NE(locator.vornalisApi(), nullptr);
    EXPECT_EQ(locator.vornalisApi()->appVersion(), AppVersion::cached());
    ASSERT_NE(locator.socketServer(), nullptr);
    // Browser extensions can reach the server soon after: it listens, with no browser authorised yet.
    for (int wait = 0; wait < 500 && !locator.socketServer()->value().usedPort; ++wait) {
        // Listening starts asynchronously, so the port is polled: at most 500 rounds of 10 ms,
        // about five seconds. When the time runs out the loop simply ends and the assertion on the
        // port fails, instead of the test hanging.
        waitMilliseconds(10);
    }
    EXPECT_TRUE(locator.socketServer()->value().authorizedSocketClients.isEmpty());
    const std::optional<int> port = locator.socketServer()->value().usedPort;
    // Has to stop the test on failure, because the range checks below dereference the optional.
    ASSERT_TRUE(port.has_value());
    // On the range this process names (the tests name one of their own), never on the browsers' range,
    // where an extension would take this test for the application a person uses.
    const SocketPortRange named = SocketPortRange::forThisProcess();
    // The range is half-open: with a first port of 100 and a count of 10, ports 100 to 109 pass
    // and 110 does not.
    EXPECT_GE(*port, named.first);
    EXPECT_LT(*port, named.first + named.count);
    // A default-constructed SocketPortRange is the range browsers use. The port must lie below its
    // first port or at least at first plus count.
    EXPECT_TRUE(*port < SocketPortRange{}.first || *port >= SocketPortRange{}.first + SocketPortRange{}.count) << *port;
    // The engines find the app-wide state and the registry through the same locator.
    EXPECT_EQ(&vaultListServices(), static_cast<VaultListServices*>(&vaultListOrchestrator()));
    // Written through the locator's services and read back through currentVault(), which shows
    // that both lead to the same state.
    appStateServices().setCurrentVault(4, false);
    EXPECT_EQ(currentVault().value(), (CurrentVault{4, false}));
}

TEST_F(StartupTest, EveryListedVaultGetsALockedOrchestratorAndAnUnreachableServerOnlyDelays)
{
    // Nothing is expected to listen on port 1 of the loopback address, so requests fail locally
    // and the test needs no network.
    const QString deadServer = QStringLiteral("http://127.0.0.1:1");
    // Index 3 is listed before index 1 on purpose: the checks below then show that start-up keeps
    // the order of the list, personal vaults first, and does not sort by index.
    writeVaultList(PersistableVaultList{7,
                                        {{3, QStringLiteral("Home")}, {1, QStringLiteral("Work")}},
                                        {proVault(5, deadServer, QStringLiteral("me@bank.example"))}});
    // Taken before the start so that the comparison at the end covers the whole text of the file,
    // not just a few fields.
    const QString before = vaultListText();

    await(AppInitializer::startBusinessLogic());

    const auto shown = vaultListOrchestrator().value();
    // Stops the test if the size is wrong, since the next lines index into the list.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].index(), 3);
    EXPECT_EQ(shown[1].index(), 1);
    EXPECT_TRUE(shown[2].isPro());
    const auto personal = vaultListOrchestrator().persoVaults();
    ASSERT_EQ(personal.size(), 2u);
    EXPECT_EQ(personal[0]->vaultIndex(), 3);
    EXPECT_EQ(personal[1]->vaultIndex(), 1);
    EXPECT_FALSE(personal[0]->isUnlocked());
    // The configuration could not be asked: reported, nothing rewritten, and the metadata, which
    // would meet the same dead server, is left for the next start.
    EXPECT_TRUE(reporter->reported(QStringLiteral("subStoryUpdateProVaultConfig")));
    // `contains` on a string list matches whole entries. The longer breadcrumb that says the step
    // was skipped because the server is not reachable therefore does not count as this one.
    EXPECT_FALSE(reporter->logs.contains(QStringLiteral("subStorySyncProVaultDeviceMetadata")));
    EXPECT_EQ(vaultListText(), before);
}

TEST_F(StartupTest, AnUnreadableVaultListFailsTheStart)
{
    // A directory takes the place of the file: the path exists but cannot be read as a file. That
    // differs from a missing list, which would lead start-up to write the default one and succeed.
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("vaults.json"))));
    EXPECT_ANY_THROW(await(AppInitializer::startBusinessLogic()));
    EXPECT_TRUE(vaultListOrchestrator().value().isEmpty());
}

TEST_F(StartupTest, AStartFailureIsReportedUnderBootstrap)
{
    // The handler is called directly with a ready-made exception, so no start has to fail for
    // real.
    await(AppInitializer::onAppError(std::make_exception_ptr(std::runtime_error("no crypto")), std::nullopt));
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("bootstrap")});
}

// What the configuration step does with each kind of reply.
TEST_F(StartupTest, ConfigurationRepliesAndServerMoves)
{
    FakeOrgServer org;
    const QString url = org.baseUrl();
    // URL schemes are case-insensitive, so this differs from `url` as text but is equal once
    // parsed. A plain text comparison would take it for a move.
    const QString sameOnceParsed = QString(url).replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
    struct Case {
        const char* name;
        // An absent address and an empty one are separate cases; neither may count as a move.
        std::optional<QString> newUrl;
        QString replyBank;
        QString expectedUrl;
        // Whether vaults.json must exist afterwards. A reply that changes nothing must not cause a
        // save.
        bool written;
        bool moveLogged;
        bool refusalLogged;
    };
    // A refused address does not discard the rest of the reply: in the plain http case the URL
    // stays as it was, yet "New Bank" is stored, so the file is written. In the https case the
    // address is accepted although nothing answers there.
    const QList<Case> cases{
        {"nothing changed", std::nullopt, QStringLiteral("Bank"), url, false, false, false},
        {"empty new address", QString(), QStringLiteral("Bank"), url, false, false, false},
        {"same address once parsed", sameOnceParsed, QStringLiteral("Bank"), url, false, false, false},
        {"renamed organisation", std::nullopt, QStringLiteral("New Bank"), url, true, false, false},
        {"plain http elsewhere refused", QStringLiteral("http://moved.example/"), QStringLiteral("New Bank"), url, true,
         false, true},
        {"https followed", QStringLiteral("https://127.0.0.1:1"), QStringLiteral("Bank"),
         QStringLiteral("https://127.0.0.1:1"), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses vault index 2 and the same server, so state, file, reports, logs and
        // callback records are all put back first. A file or breadcrumb left by one case would
        // otherwise be counted for the next.
        resetAppStateForTests();
        QFile::remove(pathOf(QStringLiteral("vaults.json")));
        reporter->reports.clear();
        reporter->logs.clear();
        told.clear();
        org.setBankConfig(c.replyBank, c.newUrl, false);
        const auto vault = proVault(2, url, QStringLiteral("me@bank.example"));
        inRegistry({vault});

        // The result speaks of the server the vault was listed with. It answered in each case,
        // even in the one where the address it gave leads nowhere.
        const ProServerReach reach = await(subStoryUpdateProVaultConfig(targetFor(vault)));

        EXPECT_EQ(reach, ProServerReach::answered);
        EXPECT_EQ(listed().serverUrl, c.expectedUrl);
        EXPECT_EQ(listFileWritten(), c.written);
        if (c.written) {
            EXPECT_EQ(savedVaultList(), vaultListOrchestrator().rawVaultList());
            // Guards `last()`, which needs a non-empty list. Only the final description is
            // compared, so more than one notification during a refresh is acceptable.
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.last(), listed());
        }
        // Once a move is followed, the configuration in force is the new server's to give, so the
        // old server's reply is not the measure there.
        if (!c.moveLogged) {
            EXPECT_EQ(listed().config.bankName, c.replyBank);
        }
        const QString logs = reporter->logs.join(QLatin1Char('\n'));
        EXPECT_EQ(logs.contains(QStringLiteral("Organisation server moved")), c.moveLogged) << logs.toStdString();
        EXPECT_EQ(logs.contains(QStringLiteral("move refused")), c.refusalLogged) << logs.toStdString();
        if (c.moveLogged) {
            // The new server does not answer: the new address is kept, the client keeps the old
            // one until the next start, and the failure is reported.
            EXPECT_EQ(lastApi->description().serverUrl, url);
            EXPECT_TRUE(reporter->reported(QStringLiteral("subStoryUpdateProVaultConfig")));
        } else {
            EXPECT_TRUE(reporter->reports.empty());
        }
    }
}

TEST_F(StartupTest, AMovedServerIsFollowedOnceInARun)
{
    FakeOrgServer oldServer;
    FakeOrgServer newServer;
    FakeOrgServer thirdServer;
    // The servers form a chain, old to new to third, so following more than one move would show up
    // as a call on the third server.
    oldServer.setBankConfig(QStringLiteral("Bank"), newServer.baseUrl(), false);
    newServer.setBankConfig(QStringLiteral("Bank moved"), thirdServer.baseUrl(), true);
    const auto vault = proVault(2, oldServer.baseUrl(), QStringLiteral("me@bank.example"));
    inRegistry({vault});
    int published = 0;
    // Attached after inRegistry, so the recomputation made there is not counted and `published`
    // covers the refresh alone.
    listen(vaultListOrchestrator(), [&] { ++published; });

    // One refresh asks the old server, learns the new address, asks the new server for its
    // configuration and stops there, although that reply names yet another address.
    await(subStoryUpdateProVaultConfig(targetFor(vault)));

    EXPECT_EQ(listed().serverUrl, newServer.baseUrl());
    EXPECT_EQ(listed().config, (ProVaultConfig{QStringLiteral("Bank moved"), true}));
    EXPECT_EQ(lastApi->description().serverUrl, newServer.baseUrl());
    EXPECT_EQ(savedVaultList(), vaultListOrchestrator().rawVaultList());
    // Address, bank name and popup policy all change, but listeners must see them as one update.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(thirdServer.callCount(QStringLiteral("bank-config")), 0);

    // Asked again in the same run (an unlock that found the server gone): no second move.
    await(subStoryUpdateProVaultConfig(targetFor(listed())));
    EXPECT_EQ(listed().serverUrl, newServer.baseUrl());
    EXPECT_EQ(thirdServer.callCount(QStringLiteral("bank-config")), 0);
    // This second refresh starts at the new server, whose reply still points to the third one. The
    // earlier move is remembered for the run, so the address is left alone and the reason is
    // logged.
    EXPECT_TRUE(reporter->logs.join(QLatin1Char('\n')).contains(QStringLiteral("already moved in this run")));
}

TEST_F(StartupTest, AnAbsentPopupPolicyIsStoredAsFalse)
{
    FakeOrgServer org;
    // The injected body lacks the popup policy altogether. The vault starts with no value for it
    // either, so a stored `false` can only come from the refresh.
    org.injectOnce(QStringLiteral("bank-config"), 200, R"({"bankName":"Bank"})");
    const auto vault =
        proVault(2, org.baseUrl(), QStringLiteral("me@bank.example"), {QStringLiteral("Bank"), std::nullopt});
    inRegistry({vault});

    await(subStoryUpdateProVaultConfig(targetFor(vault)));

    // Compared with an engaged optional: an empty one would not be equal, so "unknown" cannot pass
    // for "false".
    EXPECT_EQ(listed().config.preventUpdatePopup, std::optional<bool>(false));
    EXPECT_EQ(savedVaultList().proVaultList.at(0).config.preventUpdatePopup, std::optional<bool>(false));
}

TEST_F(StartupTest, DeviceMetadataIsSentWhenChangedAndStoredOnlyOnceTheServerTookIt)
{
    FakeOrgServer org;
    const QString email = QStringLiteral("me@bank.example");

    // Unchanged since the last start: no request, no write.
    inRegistry({enrolledVault(org, 2, email, currentMetadata())});
    await(subStorySyncProVaultDeviceMetadata(targetFor(listed())));
    EXPECT_EQ(org.callCount(QStringLiteral("update-device-metadata")), 0);
    EXPECT_FALSE(listFileWritten());

    // Changed (an older version was recorded), but the server refuses: nothing is stored, so the
    // next start sends it again.
    ProVaultDeviceMetadata older = currentMetadata();
    // One differing field is enough for the metadata to count as changed.
    older.appVersion = QStringLiteral("0.9.0");
    resetAppStateForTests();
    // The vault is listed again but not enrolled again: the enrolment and key pair made in the
    // first part serve here too, since index and email are the same.
    inRegistry({proVault(2, org.baseUrl(), email, {QStringLiteral("Bank"), false}, older)});
    // Applies to one request only, so the second attempt below reaches the server's normal
    // handling. The refused attempt must end without throwing, or `await` would fail the test
    // here.
    org.injectOnce(QStringLiteral("update-device-metadata"), 500, R"({"error":"boom"})");
    await(subStorySyncProVaultDeviceMetadata(targetFor(listed())));
    EXPECT_EQ(listed().deviceMetadata, older);
    EXPECT_FALSE(listFileWritten());

    // Taken by the server: stored and saved.
    await(subStorySyncProVaultDeviceMetadata(targetFor(listed())));
    EXPECT_EQ(listed().deviceMetadata, currentMetadata());
    EXPECT_EQ(savedVaultList().proVaultList.at(0).deviceMetadata, currentMetadata());
    // Checks the record the server holds, so a local save without a real update would not be
    // enough.
    const Json record = Json::parse(org.deviceRecordJson(email, QStringLiteral("device-2")).toStdString());
    EXPECT_EQ(record["appVersion"], AppVersion::cached().toStdString());
}

TEST_F(StartupTest, OrganisationVaultsAreRefreshedOneAfterTheOther)
{
    FakeOrgServer org;
    org.setBankConfig(QStringLiteral("Bank"), std::nullopt, false);
    // Written to disk and not to the registry, because start-up itself has to read the list and
    // choose the order of the refreshes.
    writeVaultList(PersistableVaultList{3,
                                        {},
                                        {enrolledVault(org, 1, QStringLiteral("a@bank.example")),
                                         enrolledVault(org, 2, QStringLiteral("b@bank.example"))}});

    await(AppInitializer::startBusinessLogic());

    QStringList sequence;
    for (const auto& call : org.calls()) {
        // Parsing with exceptions turned off gives a discarded value for an empty or non-JSON
        // body. `contains` is then false and the call is listed by its route alone.
        const Json body = Json::parse(call.body.toStdString(), nullptr, false);
        const QString who =
            body.contains("userEmail") ? QString::fromStdString(body["userEmail"].get<std::string>()) : QString();
        sequence.append(call.route + (who.isEmpty() ? QString() : QStringLiteral(" ") + who));
    }
    // Each device answers a challenge, so its metadata takes two requests.
    EXPECT_EQ(sequence,
              (QStringList{QStringLiteral("bank-config"), QStringLiteral("update-device-metadata a@bank.example"),
                           QStringLiteral("update-device-metadata a@bank.example"), QStringLiteral("bank-config"),
                           QStringLiteral("update-device-metadata b@bank.example"),
                           QStringLiteral("update-device-metadata b@bank.example")}));
    for (const auto& description : savedVaultList().proVaultList) {
        EXPECT_EQ(description.deviceMetadata, currentMetadata());
    }
    EXPECT_TRUE(reporter->reports.empty()) << reporter->messages().join(QLatin1Char('\n')).toStdString();
}

// Each organisation vault gets a locked orchestrator, registered only once both refreshes are
// over, whose description and server client follow what the refreshes changed.
TEST_F(StartupTest, OrganisationOrchestratorsAreRegisteredLockedAfterTheirRefreshes)
{
    FakeOrgServer oldServer;
    FakeOrgServer newServer;
    oldServer.setBankConfig(QStringLiteral("Bank"), newServer.baseUrl(), false);
    newServer.setBankConfig(QStringLiteral("Moved Bank"), std::nullopt, true);
    // Enrolled on the new server but listed with the old address, like a device whose organisation
    // has moved. The metadata can be accepted only if the refresh has switched servers first.
    ProVaultPublicDescription moving = enrolledVault(newServer, 1, QStringLiteral("a@bank.example"));
    moving.serverUrl = oldServer.baseUrl();
    const ProVaultPublicDescription dead =
        proVault(2, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("b@bank.example"));
    writeVaultList(PersistableVaultList{3, {}, {moving, dead}});
    auto watching = std::make_shared<WatchingReporter>();
    // Both the locator and the fixture's `reporter` must point to the watching one, and before the
    // start, or the first breadcrumbs would go elsewhere.
    ServiceLocator::instance().registerErrorReporter(watching);
    reporter = watching;
    QStringList registeredDuringRefresh;
    // Keeps only the refresh steps' breadcrumbs and adds " +" when an organisation vault is
    // already registered at that moment. The order of registration thus becomes part of the text
    // compared below.
    watching->onLog = [&](const QString& text) {
        if (text.startsWith(QStringLiteral("subStory"))) {
            registeredDuringRefresh.append(
                text + (vaultListOrchestrator().proVaults().empty() ? QString() : QStringLiteral(" +")));
        }
    };

    await(AppInitializer::startBusinessLogic());

    // Vault 1 is registered only after both of its refreshes, before vault 2's start.
    EXPECT_EQ(registeredDuringRefresh.join(QLatin1Char('\n')).toStdString(),
              "subStoryUpdateProVaultConfig\n"
              "subStorySyncProVaultDeviceMetadata\n"
              "subStoryUpdateProVaultConfig +\n"
              "subStorySyncProVaultDeviceMetadata skipped: server not reachable +");
    const auto vaults = vaultListOrchestrator().proVaults();
    ASSERT_EQ(vaults.size(), 2u);
    EXPECT_EQ(vaults[0]->vaultIndex(), 1);
    EXPECT_EQ(vaults[1]->vaultIndex(), 2);
    for (const auto& vault : vaults) {
        EXPECT_FALSE(vault->isUnlocked());
    }
    const auto moved = vaultListOrchestrator().proVault(1);
    EXPECT_EQ(moved->description().serverUrl, newServer.baseUrl());
    EXPECT_EQ(moved->description().config, (ProVaultConfig{QStringLiteral("Moved Bank"), true}));
    // The new server answered, so the client changes address during this run. When the new server
    // is dead, the client keeps the old address until the next start.
    EXPECT_EQ(moved->proApi()->description().serverUrl, newServer.baseUrl());
    // The metadata went to the new server, which took it.
    EXPECT_EQ(newServer.callCount(QStringLiteral("update-device-metadata")), 2);
    EXPECT_EQ(savedVaultList().proVaultList.at(0).deviceMetadata, currentMetadata());
    // The displayed name uses the refreshed bank name, so it shows that the change reaches callers
    // beyond the orchestrator.
    EXPECT_EQ(vaultNameWithId(1), QStringLiteral("Moved Bank - a@bank.example"));
    // The whole description is compared: a vault whose server is dead is still registered, with
    // nothing about it altered.
    EXPECT_EQ(vaultListOrchestrator().proVault(2)->description(), dead);
}

} // namespace
} // namespace vornalis::test
