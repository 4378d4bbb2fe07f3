// What each browser request does to the vaults and what it answers, called as the socket server
// calls it once a frame is decrypted.
#include "browser_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/vault_unlock.h"
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"
#include "business_logic/stories/browser_extension/browser_ui_events.h"
#include "business_logic/stories/totp/totp_stories.h"

#include <QDateTime>

namespace vornalis::test {
namespace {

class RequestHandlerTest : public BrowserLinkTest {
protected:
    void TearDown() override
    {
        BrowserUIEvents::onUnlockVaultBrowserRequest = nullptr;
        BrowserUIEvents::onLockVaultBrowserRequest = nullptr;
        setUnlockInProgress(false);
        BrowserLinkTest::TearDown();
    }
    Json handle(Json request)
    {
        return await(handleBrowserExtensionMessages(std::move(request), [this] { ++refreshes; }));
    }
    std::string answer(Json request) { return json::dumpString(handle(std::move(request))).toStdString(); }
    const InternetAccountState& onlyAccount(const std::shared_ptr<PersoVaultOrchestrator>& vault)
    {
        const auto& accounts = vault->unlockedState()->internetAccounts;
        EXPECT_EQ(accounts.size(), 1);
        return accounts.first();
    }

    int refreshes = 0;
};

TEST_F(RequestHandlerTest, TheVaultListShowsLockedVaultsEmptyAndUnlockedOnesWithTheirTree)
{
    auto open = openVault(1);
    auto locked = openVault(2);
    locked->lock();
    await(open->createInternetAccount({.name = QStringLiteral("Mail"),
                                       .login = QStringLiteral("me"),
                                       .password = QStringLiteral("pw"),
                                       .urls = QStringList{QStringLiteral("https://mail.example")},
                                       .parentID = QStringLiteral("0_0")}));
    // An organisation vault whose engine has not opened it.
    PersistableVaultList registry = vaultListOrchestrator().rawVaultList();
    ProVaultPublicDescription organisation;
    organisation.index = 9;
    organisation.email = QStringLiteral("me@acme.example");
    organisation.config.bankName = QStringLiteral("Acme");
    registry.proVaultList.append(organisation);
    vaultListOrchestrator().setRawVaultList(registry);
    vaultListOrchestrator().recomputeState();

    const Json list = handle(Json{{"request", "getVaultListContent"}});
    ASSERT_EQ(list["persoVaults"].size(), 2u);
    const Json& first = list["persoVaults"][0];
    EXPECT_EQ(first["isLocked"], false);
    ASSERT_EQ(first["children"].size(), 1u);
    EXPECT_EQ(first["children"][0]["name"], "Mail");
    EXPECT_FALSE(first["children"][0].contains("password"));
    EXPECT_EQ(json::dumpString(list["persoVaults"][1]),
              R"({"id":2,"name":"V","isLocked":true,"children":[],"ownedSharedVaultIds":[]})");
    EXPECT_EQ(json::dumpString(list["proVaults"]),
              R"([{"id":9,"bankName":"Acme","userEmail":"me@acme.example",)"
              R"("isLocked":true,"children":[],"ownedSharedVaultIds":[]}])");
    EXPECT_EQ(answer(Json{{"request", "getAccountCredentials"}, {"vaultId", 9}, {"accountId", "1_1"}}),
              R"({"error":"contract_error"})");
    // The socket server's text form says the same.
    EXPECT_EQ(await(handleBrowserExtensionMessagesAsText(Json{{"request", "getVaultListContent"}}, [] {})),
              json::dumpString(list));
}

TEST_F(RequestHandlerTest, TheTreeTextFollowsEveryChangeOfTheVaults)
{
    auto vault = openVault(1);
    auto other = openVault(2);
    const auto text = [] {
        return await(handleBrowserExtensionMessagesAsText(Json{{"request", "getVaultListContent"}}, [] {}));
    };
    const auto sameAsMaps = [&](const QString& written) {
        EXPECT_EQ(written, json::dumpString(handle(Json{{"request", "getVaultListContent"}})));
    };
    await(vault->createInternetAccount({.name = QStringLiteral("Mail"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw"),
                                        .urls = QStringList{QStringLiteral("https://mail.example")},
                                        .parentID = QStringLiteral("0_0")}));
    const QString first = text();
    sameAsMaps(first);
    EXPECT_EQ(text(), first);

    // Each change of either vault shows at the next request: an account added, a password changed,
    // an account added in the other vault, a lock.
    await(vault->createInternetAccount({.name = QStringLiteral("Bank"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw"),
                                        .parentID = QStringLiteral("0_0")}));
    const QString added = text();
    EXPECT_TRUE(added.contains(QStringLiteral("\"name\":\"Bank\"")));
    sameAsMaps(added);
    const QString mailId = vault->unlockedState()->internetAccounts.first().id;
    EXPECT_EQ(answer(Json{{"request", "updateAccountInVault"},
                          {"vaultId", 1},
                          {"accountId", mailId.toStdString()},
                          {"newPassword", "a much longer password"}}),
              R"({"success":true})");
    const QString changed = text();
    EXPECT_TRUE(changed.contains(QStringLiteral("\"pwdLength\":22")));
    sameAsMaps(changed);
    await(other->createInternetAccount({.name = QStringLiteral("Shop"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw"),
                                        .parentID = QStringLiteral("0_0")}));
    const QString inOther = text();
    EXPECT_TRUE(inOther.contains(QStringLiteral("\"name\":\"Shop\"")));
    sameAsMaps(inOther);
    vault->lock();
    const QString locked = text();
    EXPECT_TRUE(
        locked.startsWith(QStringLiteral(R"({"persoVaults":[{"id":1,"name":"V","isLocked":true,"children":[],)")))
        << locked.toStdString();
    sameAsMaps(locked);
}

TEST_F(RequestHandlerTest, AnAccountsCredentialsOneTimeCodeAndAuthenticatedAddressAreRead)
{
    auto vault = openVault(1);
    await(vault->createInternetAccount({.name = QStringLiteral("Site"),
                                        .login = QStringLiteral("jo@x"),
                                        .password = QStringLiteral("p:w"),
                                        .urls = QStringList{QStringLiteral("https://site.example")},
                                        .totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP")),
                                        .parentID = QStringLiteral("0_0")}));
    const QString id = onlyAccount(vault).id;
    const Json credentials =
        handle(Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", id.toStdString()}});
    EXPECT_EQ(credentials["login"], "jo@x");
    EXPECT_EQ(credentials["password"], "p:w");
    EXPECT_EQ(credentials.begin().key(), "login");
    EXPECT_TRUE(credentials["passwordShield"].is_string());

    const Json totp = handle(Json{{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", id.toStdString()}});
    EXPECT_EQ(totp["totp"].get<std::string>().size(), 6u);
    EXPECT_GE(totp["remainingSeconds"].get<int>(), 1);
    EXPECT_LE(totp["remainingSeconds"].get<int>(), 30);

    EXPECT_EQ(answer(Json{{"request", "getHttpBasicAuthenticatedUrl"},
                          {"vaultId", 1},
                          {"accountId", id.toStdString()},
                          {"url", "https://intranet.example/path?q=1"}}),
              R"({"authenticatedUrl":"https://jo%40x:p%3Aw@intranet.example/path"})");
}

TEST_F(RequestHandlerTest, AOneTimeCodeWithAPeriodBeyondThirtyTwoBitsCountsDownFromItsPeriod)
{
    // The RFC 4226 key; a period of 99,999,999,999 seconds is still in its first step, whose code
    // is the RFC's count 0.
    auto vault = openVault(1);
    const QString link =
        QStringLiteral("otpauth://totp/Site:jo?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8&period=99999999999");
    await(vault->createInternetAccount({.name = QStringLiteral("Site"),
                                        .login = QStringLiteral("jo"),
                                        .password = QStringLiteral("pw"),
                                        .urls = QStringList{QStringLiteral("https://site.example")},
                                        .totp = TotpStories::extractDataFromUri(QUrl(link)).descriptor,
                                        .parentID = QStringLiteral("0_0")}));
    const QString id = onlyAccount(vault).id;
    const std::int64_t before = QDateTime::currentSecsSinceEpoch();
    const Json totp = handle(Json{{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", id.toStdString()}});
    const std::int64_t after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(totp["totp"], "84755224");
    ASSERT_TRUE(totp["remainingSeconds"].is_number_integer());
    EXPECT_GE(totp["remainingSeconds"].get<std::int64_t>(), 99999999999LL - after);
    EXPECT_LE(totp["remainingSeconds"].get<std::int64_t>(), 99999999999LL - before);
}

TEST_F(RequestHandlerTest, FailuresAreAnsweredWithTheirCodes)
{
    auto vault = openVault(1);
    await(vault->createInternetAccount({.name = QStringLiteral("NoCode"),
                                        .login = QStringLiteral("l"),
                                        .password = QStringLiteral("p"),
                                        .parentID = QStringLiteral("0_0")}));
    const std::string id = onlyAccount(vault).id.toStdString();
    auto lockedVault = openVault(2);
    lockedVault->lock();
    const std::pair<Json, const char*> cases[] = {
        {Json{{"vaultId", 1}}, R"({"error":"missing_request"})"},
        {Json{{"request", "somethingElse"}}, R"({"error":"unknwown_request"})"},
        {Json{{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", id}}, R"({"error":"contract_error"})"},
        {Json{{"request", "getAccountCredentials"}, {"vaultId", 2}, {"accountId", id}},
         R"({"error":"contract_error"})"},
        {Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "9_9"}},
         R"({"error":"contract_error"})"},
        {Json{{"request", "getAccountCredentials"}, {"vaultId", "1"}, {"accountId", id}},
         R"({"error":"contract_error"})"},
        // Writes to a locked or unknown vault are refused, never answered as done.
        {Json{{"request", "createAccountInVault"}, {"vaultId", 2}, {"url", "https://a.example"}},
         R"({"error":"contract_error"})"},
        {Json{{"request", "updateAccountInVault"}, {"vaultId", 7}, {"accountId", id}, {"newLogin", "x"}},
         R"({"error":"contract_error"})"},
        {Json{{"request", "addUrlToAccount"}, {"vaultId", 2}, {"accountId", id}, {"url", "https://b.example"}},
         R"({"error":"contract_error"})"},
        {Json{{"request", "addUrlToAccount"}, {"accountId", id}, {"url", "https://b.example"}}, R"({"success":false})"},
        // No window is there to answer lock and unlock requests.
        {Json{{"request", "lockVault"}, {"vaultId", 1}}, R"({"error":"contract_error"})"},
        {Json{{"request", "unlockVault"}, {"vaultId", 1}}, R"({"error":"contract_error"})"},
    };
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(answer(request), expected) << json::dumpString(request).toStdString();
        EXPECT_FALSE(loadingState().value().shown);
    }
    EXPECT_FALSE(isUnlockInProgress());
    EXPECT_TRUE(reporter->reported(QStringLiteral("handleBrowserExtensionMessages")));
}

TEST_F(RequestHandlerTest, CreatingAnAccountNamesItAfterTheHostAndSkipsTheSameOne)
{
    auto vault = openVault(1);
    const Json create{{"request", "createAccountInVault"},
                      {"vaultId", 1},
                      {"url", "https://shop.example:8443/cart?item=3#top"},
                      {"login", "buyer"},
                      {"password", "secret"}};
    EXPECT_EQ(answer(create), R"({"success":true})");
    EXPECT_EQ(answer(create), R"({"success":true})");
    const InternetAccountState account = onlyAccount(vault);
    EXPECT_EQ(account.name, QStringLiteral("shop.example"));
    EXPECT_EQ(account.urls, QStringList{QStringLiteral("https://shop.example:8443")});
    EXPECT_EQ(account.login, QStringLiteral("buyer"));
    EXPECT_EQ(account.password, QStringLiteral("secret"));
    EXPECT_EQ(account.parentID, QStringLiteral("0_0"));

    EXPECT_EQ(answer(Json{{"request", "updateAccountInVault"},
                          {"vaultId", 1},
                          {"accountId", account.id.toStdString()},
                          {"newLogin", ""},
                          {"newPassword", "better"}}),
              R"({"success":true})");
    EXPECT_EQ(answer(Json{{"request", "addUrlToAccount"},
                          {"vaultId", 1},
                          {"accountId", account.id.toStdString()},
                          {"url", "https://shop.example/login?next=/#frag"}}),
              R"({"success":true})");
    const InternetAccountState updated = onlyAccount(vault);
    EXPECT_EQ(updated.login, QStringLiteral("buyer"));
    EXPECT_EQ(updated.password, QStringLiteral("better"));
    EXPECT_EQ(updated.urls,
              (QStringList{QStringLiteral("https://shop.example:8443"), QStringLiteral("https://shop.example/login")}));
}

TEST_F(RequestHandlerTest, OneBrowserUnlockAtATimeReachesTheWindow)
{
    openVault(1);
    int unlockFlows = 0;
    std::shared_ptr<bool> release = std::make_shared<bool>(false);
    BrowserUIEvents::onUnlockVaultBrowserRequest = [&unlockFlows, release](std::int64_t) -> QCoro::Task<void> {
        ++unlockFlows;
        while (!*release) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        }
    };
    auto first =
        handleBrowserExtensionMessages(Json{{"request", "unlockVault"}, {"vaultId", 1}}, [this] { ++refreshes; });
    EXPECT_TRUE(isUnlockInProgress());
    EXPECT_EQ(answer(Json{{"request", "unlockVault"}, {"vaultId", 1}}), "{}");
    *release = true;
    EXPECT_EQ(json::dumpString(await(std::move(first))), "{}");
    EXPECT_EQ(unlockFlows, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(isUnlockInProgress());
}

TEST_F(RequestHandlerTest, EveryRequestRestartsTheRunningAutomaticLockTimers)
{
    auto vault = openVault(1);
    bool locked = false;
    vault->setAutolockTimer(1, [&] { locked = true; });
    for (int i = 0; i < 2; ++i) {
        waitMilliseconds(600);
        handle(Json{{"request", "generateStrongPassword"}});
    }
    EXPECT_FALSE(locked);
    EXPECT_TRUE(vault->isUnlocked());
    const Json generated = handle(Json{{"request", "generateStrongPassword"}});
    EXPECT_EQ(generated["generatedPassword"].get<std::string>().size(), 18u);
    vault->cancelAutolockTimer();
}

} // namespace
} // namespace vornalis::test
