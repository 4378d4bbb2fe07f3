// A browser's writes while the personal server cannot be reached, sent by a paired extension over
// the WebSocket link: each is done once it is in the vault file, so it answers success and applies
// the whole change (a new login and password both), and the next synchronisation sends it.
#include "browser_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"

namespace vornalis::test {
namespace {

class OfflineWritesTest : public BrowserLinkTest {
protected:
    // The fake personal server (`server` is the browser link's socket server here).
    FakePersonalServer& personalServer() { return AppStateWithVaultsTest::server; }
    // The events waiting in the vault file, read by a second engine as a restart would.
    static qsizetype queuedInFile(std::int64_t index)
    {
        auto reader = PersoVaultOrchestrator::create(PersoVaultPublicDescription{index, QStringLiteral("V")});
        await(reader->authWithoutPassword());
        return reader->content()->eventQueue.size();
    }
};

TEST_F(OfflineWritesTest, WritesWithoutTheServerAnswerSuccessApplyTheWholeChangeAndAreSentLater)
{
    struct Outage {
        const char* name;
        QString address;
    };
    const std::vector<Outage> outages = {
        {"server stopped", QStringLiteral("http://127.0.0.1:1")},
        {"address that does not resolve", QStringLiteral("http://personal-server.invalid")},
    };
    auto vault = openVault(1);
    await(vault->launchDeviceSynchroThenRefreshState());
    start();
    auto extension = pairedExtension(QStringLiteral("offline"));
    const QString syncId = *vault->content()->metadata.syncID;
    int round = 0;
    for (const Outage& outage : outages) {
        SCOPED_TRACE(outage.name);
        ++round;
        const int onServer = personalServer().vaultEvents(syncId).size();
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("7.1.0"), outage.address));
        const std::string host = "shop" + std::to_string(round) + ".example";

        EXPECT_EQ(json::dumpString(extension->request(Json{{"request", "createAccountInVault"},
                                                           {"vaultId", 1},
                                                           {"url", "https://" + host + "/cart"},
                                                           {"login", "buyer"},
                                                           {"password", "first"}})),
                  QStringLiteral(R"({"success":true})"));
        const auto created = [&] {
            for (const InternetAccountState& account : vault->unlockedState()->internetAccounts) {
                if (account.name == QString::fromStdString(host)) {
                    return account;
                }
            }
            ADD_FAILURE() << "no account " << host;
            return InternetAccountState{};
        };
        const std::string id = created().id.toStdString();
        EXPECT_EQ(json::dumpString(extension->request(Json{{"request", "updateAccountInVault"},
                                                           {"vaultId", 1},
                                                           {"accountId", id},
                                                           {"newLogin", "renamed"},
                                                           {"newPassword", "second"}})),
                  QStringLiteral(R"({"success":true})"));
        EXPECT_EQ(json::dumpString(extension->request(Json{{"request", "addUrlToAccount"},
                                                           {"vaultId", 1},
                                                           {"accountId", id},
                                                           {"url", "https://" + host + "/login?next=1"}})),
                  QStringLiteral(R"({"success":true})"));

        const InternetAccountState account = created();
        EXPECT_EQ(account.login, QStringLiteral("renamed"));
        EXPECT_EQ(account.password, QStringLiteral("second"));
        EXPECT_EQ(account.urls,
                  (QStringList{QStringLiteral("https://%1").arg(QString::fromStdString(host)),
                               QStringLiteral("https://%1/login").arg(QString::fromStdString(host))}));
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        // Creation, login, password and address: four events kept in the file, none on the server.
        EXPECT_EQ(queuedInFile(1), 4);
        EXPECT_EQ(personalServer().vaultEvents(syncId).size(), onServer);

        serverUp(QStringLiteral("7.1.0"));
        await(vault->launchDeviceSynchroThenRefreshState());
        EXPECT_EQ(personalServer().vaultEvents(syncId).size(), onServer + 4);
        EXPECT_EQ(queuedInFile(1), 0);
    }
}

} // namespace
} // namespace vornalis::test
