// The organisation server client through the real transport against the fake organisation server,
// which checks device signatures and password-challenge answers with libsodium on its own side.
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "servers_fixture.h"
#include "support/fake_org_server.h"

#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// The fixture enrols this account and device. Other clients in the tests reuse the same names with
// another key or address.
const QString kEmail = QStringLiteral("alice@org.example");
const QString kDevice = QStringLiteral("device-1");
const QString kPassword = QStringLiteral("correct horse");

// Gives each test its own fake server with one enrolled device, and a client holding the matching
// key and the right password. The account has no vault data until seedVault is called, and this
// decides which challenges the server gives: the device's alone, or the device's and the
// password's.
class OrgApiTest : public ServersTest {
protected:
    void SetUp() override
    {
        ServersTest::SetUp();
        // The server learns the public half and the client gets the whole pair. A new pair for
        // each test means that no signature from another test can fit.
        keyPair = VornalisCryptographyV2::generateSigningKeyPair();
        server.enrolDevice(kEmail, kDevice, keyPair.publicKey);
        api = makeApi(server.baseUrl(), keyPair);
        api->setMasterPassword(kPassword);
    }

    // Account and device are the same for every client made here; address and key vary. Passing
    // another pair therefore gives a client that claims the enrolled device without being able to
    // prove it.
    std::unique_ptr<VornalisProApi> makeApi(const QString& url, Base64KeyPair pair)
    {
        ProVaultPublicDescription description;
        description.index = 1;
        description.deviceId = kDevice;
        description.email = kEmail;
        description.serverUrl = url;
        // The last argument supplies the device key in place of the key file. The pair is captured
        // by copy, as the parameter is gone when the key is asked for. The coroutine reads it from
        // the closure, which must live as long as the task runs.
        return std::make_unique<VornalisProApi>(
            description, QStringLiteral("2.3.4"),
            [pair](std::int64_t) -> QCoro::Task<std::optional<Base64KeyPair>> { co_return pair; });
    }

    // Needed before fullReauth, which fails on an account without data. The content is encrypted
    // under the right password, so the password challenge can be answered.
    void seedVault()
    {
        server.setVaultData(kEmail, FakeOrgServer::makeVaultData(kPassword, QStringLiteral("content")));
    }

    // The route must have been called before, since last() may not be used on an empty list.
    Json lastBody(const QString& route) { return Json::parse(server.bodiesOf(route).last().toStdString()); }

    // Members are destroyed in reverse order, so the client declared last goes before the server
    // it talks to.
    FakeOrgServer server;
    Base64KeyPair keyPair;
    std::unique_ptr<VornalisProApi> api;
};

TEST_F(OrgApiTest, FullAuthenticationThenOptimisticVaultUpdates)
{
    seedVault();
    await(api->fullReauth());
    ASSERT_TRUE(api->deviceSession().has_value());
    EXPECT_EQ(server.successfulAuthentications(), 1);
    // The key lists are compared whole, so an added, dropped or renamed key in a request fails the
    // test.
    EXPECT_EQ(server.lastKeysOf("get-authentication-challenges"), (QStringList{"userEmail", "deviceId"}));
    EXPECT_EQ(server.lastKeysOf("authenticate"),
              (QStringList{"deviceId", "userEmail", "passwordChallengeResponse", "deviceChallengeResponse"}));

    const ProDataResponse data = await(api->getVaultData());
    EXPECT_EQ(data.encryptedData, server.vaultData(kEmail));
    // From here on the session stands in for the challenge answers, which are no longer sent.
    EXPECT_EQ(server.lastKeysOf("get-vault-data"),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion"}));

    const Json stats = Json::parse(R"({"nbAccounts":1})");
    // An update names the stamp of the data it was based on and gets the new stamp back. The
    // refused update below uses data.lastUpdatedAt again, which this one has made outdated.
    const QString stamp = await(api->updateVaultData(data.lastUpdatedAt, QStringLiteral("v2"), stats));
    EXPECT_EQ(server.lastUpdatedAt(kEmail), stamp);
    EXPECT_EQ(server.lastKeysOf("update-vault-data"),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "newEncryptedData", "lastUpdatedAt",
                           "vaultStats"}));
    // An upload based on the older stamp is refused.
    EXPECT_EQ(failureOf(api->updateVaultData(data.lastUpdatedAt, QStringLiteral("v3"), stats)),
              QStringLiteral("OutdatedDataException"));
    // The refused upload must leave the stored content as the accepted one wrote it.
    EXPECT_EQ(server.vaultData(kEmail), QStringLiteral("v2"));

    // Disconnecting forgets the master password as well as the session, so a later full
    // authentication needs the password set again.
    await(api->disconnect());
    EXPECT_FALSE(api->deviceSession().has_value());
    EXPECT_FALSE(api->masterPassword().has_value());
}

TEST_F(OrgApiTest, ThePeerRefusesAWrongPasswordAnswerAndABadDeviceSignature)
{
    seedVault();
    api->setMasterPassword(QStringLiteral("wrong password"));
    EXPECT_EQ(failureOf(api->fullReauth()), QStringLiteral("WrongMasterPasswordException"));
    // Having no password ends in the same exception as a wrong one, so callers have one case to
    // handle.
    api->setMasterPassword(std::nullopt);
    EXPECT_EQ(failureOf(api->fullReauth()), QStringLiteral("WrongMasterPasswordException"));

    // This client knows the right password but signs with a key the server was not given, so the
    // device answer is the one thing that can fail.
    auto impostor = makeApi(server.baseUrl(), VornalisCryptographyV2::generateSigningKeyPair());
    impostor->setMasterPassword(kPassword);
    EXPECT_EQ(failureOf(impostor->fullReauth()), QStringLiteral("BadDeviceChallengeResponse"));
    // None of the three attempts may count as a success or leave a session behind.
    EXPECT_EQ(server.successfulAuthentications(), 0);
    EXPECT_EQ(server.sessionCount(), 0);

    // P002 data is answered with the first half of the derived key, and accepted.
    server.setVaultData(kEmail, FakeOrgServer::makeVaultData(kPassword, QStringLiteral("c"), true));
    // The password was cleared above and has to be set again before this attempt.
    api->setMasterPassword(kPassword);
    await(api->fullReauth());
    EXPECT_EQ(server.successfulAuthentications(), 1);
}

TEST_F(OrgApiTest, ExpiredSessionIsRenewedOnceAndSharedByConcurrentCalls)
{
    seedVault();
    await(api->fullReauth());
    // Copied now, because the renewal replaces the client's session and the first request body is
    // compared with the old one.
    const QString oldSession = *api->deviceSession();
    // The server drops its sessions but the client is not told, so it learns of it from the
    // refusal of its next request.
    server.expireAllSessions();

    const QList<ProAuthorizedDevice> devices = await(api->getAuthorizedDevices());
    EXPECT_EQ(devices.size(), 1);
    // One authentication from fullReauth and one from the renewal.
    EXPECT_EQ(server.successfulAuthentications(), 2);
    const QList<QByteArray> bodies = server.bodiesOf("get-authorized-devices");
    // The first body carries the refused session and the second the renewed one. The request must
    // be built again after the renewal; sending the same body twice would be refused twice.
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(Json::parse(bodies[0].toStdString())["deviceSession"], oldSession.toStdString());
    EXPECT_EQ(Json::parse(bodies[1].toStdString())["deviceSession"], api->deviceSession()->toStdString());

    // Three calls answered 401 at once share one renewal.
    server.expireAllSessions();
    // QCoro tasks start when they are created, so all three requests are under way before the
    // first await. Awaited one by one, the first would renew the session for the others and
    // nothing would be shared.
    auto t1 = api->getAuthorizedDevices();
    auto t2 = api->getUrlList();
    auto t3 = api->getVaultData();
    await(std::move(t1));
    await(std::move(t2));
    await(std::move(t3));
    // Two before, and one more for all three calls together.
    EXPECT_EQ(server.successfulAuthentications(), 3);

    // A failed renewal is raised to every caller and the request is not sent again.
    server.expireAllSessions();
    // The server still expects the original password, so the renewal itself now fails.
    api->setMasterPassword(QStringLiteral("changed elsewhere"));
    auto f1 = api->getAuthorizedDevices();
    auto f2 = api->getAuthorizedDevices();
    EXPECT_EQ(failureOf(std::move(f1)), QStringLiteral("WrongMasterPasswordException"));
    EXPECT_EQ(failureOf(std::move(f2)), QStringLiteral("WrongMasterPasswordException"));
    // This counts attempts, not successes: three that succeeded and a single failed one shared by
    // both callers.
    EXPECT_EQ(server.callCount("authenticate"), 4);

    // A second 401 after the renewal is the route's to judge: a status above 400 is a failure.
    api->setMasterPassword(kPassword);
    // The first reply sets off the renewal and the second meets the repeated request. With one
    // reply queued, the repeat would succeed.
    server.injectOnce("get-authorized-devices", 401, "{}");
    server.injectOnce("get-authorized-devices", 401, "{}");
    const QString secondUnauthorized = failureOf(api->getAuthorizedDevices());
    EXPECT_EQ(secondUnauthorized, QStringLiteral("UnexpectedApiResult"));
    // The renewal between the two replies did succeed, which makes four; the failure comes from
    // the route and not from the authentication.
    EXPECT_EQ(server.successfulAuthentications(), 4);
}

TEST_F(OrgApiTest, FirstUploadAnswersFreshChallengesWithinABound)
{
    // No vault data was seeded, so there is nothing to prove the password against and the server
    // asks for the device's signature alone. A full authentication is refused in this state.
    const AuthenticationChallenges challenges = await(api->getAuthenticationChallenges());
    ASSERT_TRUE(std::holds_alternative<DeviceChallenge>(challenges));
    EXPECT_EQ(failureOf(api->fullReauth()), QStringLiteral("other: Should not reauthenticate with a DeviceChallenge"));

    // Signed before the issued challenges expire, so that the upload starts with an answer the
    // server no longer takes.
    const QString signedChallenge = await(
        api->signDeviceChallenge(std::get<DeviceChallenge>(await(api->getAuthenticationChallenges())).deviceChallenge));
    server.expireIssuedChallenges();
    const auto [stamp, allowedOffline] = await(api->addProVaultData(
        signedChallenge, FakeOrgServer::makeVaultData(kPassword, QStringLiteral("c")), QStringLiteral("pk")));
    EXPECT_EQ(stamp, server.lastUpdatedAt(kEmail));
    EXPECT_TRUE(allowedOffline);
    // One refused upload with the old answer, then one with a fresh challenge signed by the client
    // itself.
    EXPECT_EQ(server.callCount("add-new-data"), 2);
    EXPECT_EQ(
        server.lastKeysOf("add-new-data"),
        (QStringList{"newEncryptedData", "sharingPublicKey", "deviceChallengeResponse", "deviceId", "userEmail"}));
    // The first upload opens a session by itself, with no full authentication.
    EXPECT_TRUE(api->deviceSession().has_value());

    // The two uploads above would otherwise be counted in the total checked at the end.
    server.clearCalls();
    // The loop includes the bound because the first attempt is no repeat. With a bound of 3, four
    // refusals are needed to meet four uploads.
    for (int i = 0; i <= VornalisProApi::kMaxChallengeRepeats; ++i) {
        server.injectOnce("add-new-data", 403, R"({"error":"expired"})");
    }
    server.setVaultData(kEmail, QString()); // no data again: challenges answer "empty_data"
    EXPECT_EQ(failureOf(api->addProVaultData(signedChallenge, QStringLiteral("x"), QStringLiteral("pk"))),
              QStringLiteral("UnexpectedApiResult"));
    // The first attempt plus the permitted repeats, and then the client gives up.
    EXPECT_EQ(server.callCount("add-new-data"), VornalisProApi::kMaxChallengeRepeats + 1);
}

TEST_F(OrgApiTest, DeviceAuthorisationSendsTheRealOsFamily)
{
    server.setNewDevicePolicy(FakeOrgServer::NewDevicePolicy::mailSent);
    // A new key for a device name that the fixture already enrolled, so the request has to
    // register this key before the device can prove itself.
    const Base64KeyPair newPair = VornalisCryptographyV2::generateSigningKeyPair();
    auto fresh = makeApi(server.baseUrl(), newPair);
    EXPECT_EQ(await(fresh->requestDeviceAccess(QStringLiteral("Laptop"), newPair.publicKey, QStringLiteral("PC"),
                                               InstallType::msi, QStringLiteral("Debian 12"))),
              DeviceAccessRequestResult::mailSent);
    // The request carries neither a session nor a challenge answer, but it does carry the public
    // key, with which the server can check later signatures.
    EXPECT_EQ(server.lastKeysOf("request-device-access"),
              (QStringList{"userEmail", "deviceId", "deviceName", "deviceType", "osFamily", "osNameAndVersion",
                           "installType", "appVersion", "devicePublicKey"}));
    const Json sent = lastBody("request-device-access");
    // The msi install type does not make the family windows: it comes from the system the program
    // runs on. This line therefore needs the test to run on something other than Windows.
    EXPECT_NE(sent["osFamily"], "windows");
    EXPECT_EQ(sent["installType"], "msi");

    // A wrong code is refused and leaves the request open, so the right code still works on the
    // next line.
    EXPECT_EQ(failureOf(fresh->checkDevice(QStringLiteral("000000"))), QStringLiteral("WrongValidationCodeException"));
    await(fresh->checkDevice(server.validationCode(kEmail, kDevice)));
    EXPECT_EQ(server.deviceStatus(kEmail, kDevice), FakeOrgServer::DeviceStatus::authorized);

    // The second check answered 403 without an error code did not validate the device.
    server.injectOnce("check-device", 403, R"({"deviceChallenge":"AAAA"})");
    server.injectOnce("check-device", 403, "{}");
    EXPECT_EQ(failureOf(fresh->checkDevice(QStringLiteral("1"))), QStringLiteral("UnexpectedApiResult"));
    // Here the very first reply has no challenge to sign, and the outcome must be the same as when
    // the second one lacks an error code.
    server.injectOnce("check-device", 403, "{}");
    EXPECT_EQ(failureOf(fresh->checkDevice(QStringLiteral("1"))), QStringLiteral("UnexpectedApiResult"));

    // Every row is sent with status 403, so the body decides. AUTHORIZED is a success in spite of
    // the status, which is why its row names no exception, and an unknown status such as LATER is
    // a failure.
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {{R"({"error":"email_address_not_allowed"})", "UnauthorizedEmailAddressException"},
                 {R"({"error":"os_not_allowed"})", "UnauthorizedOSException"},
                 {R"({"authorizationStatus":"AUTHORIZED"})", ""},
                 {R"({"authorizationStatus":"LATER"})", "UnexpectedApiResult"}};
    for (const auto& c : cases) {
        server.injectOnce("request-device-access", 403, c.body);
        EXPECT_EQ(failureOf(fresh->requestDeviceAccess(QStringLiteral("n"), newPair.publicKey, QStringLiteral("PC"),
                                                       InstallType::store, QStringLiteral("o"))),
                  QLatin1String(c.expected))
            << c.body;
    }
    // Now the fake server judges the family that was sent. It admits windows alone, so the real
    // family of the test machine is refused.
    server.setAllowedOsFamilies({QStringLiteral("windows")});
    EXPECT_EQ(failureOf(fresh->requestDeviceAccess(QStringLiteral("n"), newPair.publicKey, QStringLiteral("PC"),
                                                   InstallType::store, QStringLiteral("o"))),
              QStringLiteral("UnauthorizedOSException"));
}

TEST_F(OrgApiTest, SelfRevocationSucceedsOnlyWhenTheServerRevoked)
{
    // No full authentication came before: a signed device challenge is enough to revoke the
    // device, and neither session nor password is used.
    await(api->selfRevokeDeviceWhithoutFullAuthentication(kDevice, std::nullopt));
    EXPECT_EQ(server.deviceStatus(kEmail, kDevice), FakeOrgServer::DeviceStatus::revoked);
    // The signature takes the place of the session, and the device to delete is named apart from
    // the device that asks.
    EXPECT_EQ(server.lastKeysOf("revoke-device"),
              (QStringList{"userEmail", "deviceId", "deviceToDelete", "deviceChallengeResponse"}));

    // 401 means nothing was revoked: local data must not be erased on it.
    server.injectOnce("revoke-device", 401, "");
    EXPECT_EQ(failureOf(api->selfRevokeDeviceWhithoutFullAuthentication(kDevice, std::nullopt)),
              QStringLiteral("UnexpectedApiResult"));
    // A 404 gets its own exception, so a caller can tell an absent server from a refusal.
    server.injectOnce("revoke-device", 404, "");
    EXPECT_EQ(failureOf(api->selfRevokeDeviceWhithoutFullAuthentication(kDevice, std::nullopt)),
              QStringLiteral("ProServerNotFoundException"));

    // A server that keeps asking for challenges is answered a bounded number of times.
    server.clearCalls();
    // Every reply asks for one more signature. As with the first upload, the queue holds one reply
    // more than the bound, for the attempt that is no repeat.
    for (int i = 0; i <= VornalisProApi::kMaxChallengeRepeats; ++i) {
        server.injectOnce("revoke-device", 403, R"({"deviceChallenge":"AAAA"})");
    }
    EXPECT_EQ(failureOf(api->selfRevokeDeviceWhithoutFullAuthentication(kDevice, std::nullopt)),
              QStringLiteral("UnexpectedApiResult"));
    EXPECT_EQ(server.callCount("revoke-device"), VornalisProApi::kMaxChallengeRepeats + 1);
}

TEST_F(OrgApiTest, PasswordBackupAndReset)
{
    seedVault();
    await(api->fullReauth());
    // Each backup pairs a sealed password with the device it belongs to. The text stored here is
    // the one read back further down.
    await(api->backupPassword({{QStringLiteral("sealed-password"), kDevice}}));
    EXPECT_EQ(server.lastKeysOf("backup-password"),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "backups"}));

    // Without a request the token is not judged at all: the answer is that no request was found,
    // not that the token is bad.
    EXPECT_EQ(failureOf(api->getPasswordBackup(QStringLiteral("t"), std::nullopt)),
              QStringLiteral("PasswordResetRequestNotFoundException"));
    server.setResetNeedsAdmin(true);
    EXPECT_EQ(await(api->requestPasswordReset(std::nullopt)), PasswordResetRequestStatus::pendingAdminCheck);
    const QString token = server.resetToken(kEmail);
    // The right token is not enough while the administrator has not decided.
    EXPECT_EQ(failureOf(api->getPasswordBackup(token, std::nullopt)),
              QStringLiteral("PasswordResetRequestNotYetAuthorizedException"));
    server.approveReset(kEmail);
    // After the approval the token is what counts, so a wrong one now gets its own exception.
    EXPECT_EQ(failureOf(api->getPasswordBackup(QStringLiteral("bad"), std::nullopt)),
              QStringLiteral("PasswordResetRequestBadTokenException"));
    EXPECT_EQ(await(api->getPasswordBackup(token, std::nullopt)), QStringLiteral("sealed-password"));
    // Token and device signature open the backup, with no session in the request.
    EXPECT_EQ(server.lastKeysOf("get-password-backup"),
              (QStringList{"userEmail", "deviceId", "resetToken", "deviceChallengeResponse"}));
    // The token that worked a moment ago stops working once the request has expired.
    server.expireReset(kEmail);
    EXPECT_EQ(failureOf(api->getPasswordBackup(token, std::nullopt)),
              QStringLiteral("PasswordResetRequestExpiredTokenException"));
    // Status 200 with an unknown reset status must not pass as a request that was made.
    server.injectOnce("request-password-reset", 200, R"({"resetStatus":"done"})");
    EXPECT_EQ(failureOf(api->requestPasswordReset(std::nullopt)), QStringLiteral("UnexpectedApiResult"));
}

TEST_F(OrgApiTest, ConfigurationDevicesAndMetadata)
{
    server.setBankConfig(QStringLiteral("Bank"), QStringLiteral("https://moved.example"), true);
    // The call is static and needs no account or session. The slash and the space at the end of
    // the address must be removed for the route to be found.
    const ProConfigResponse config = await(VornalisProApi::getProConfig(server.baseUrl() + QStringLiteral("/ ")));
    EXPECT_EQ(config.bankName, QStringLiteral("Bank"));
    EXPECT_EQ(config.newUrl, QStringLiteral("https://moved.example"));
    EXPECT_EQ(server.bodiesOf("bank-config").last(), QByteArray("{}"));
    // A redirect is told as a server that was not found, and not as a reply to be read.
    server.injectOnce("bank-config", 301, "");
    EXPECT_EQ(failureOf(VornalisProApi::getProConfig(server.baseUrl())), QStringLiteral("ProServerNotFoundException"));

    seedVault();
    await(api->fullReauth());
    EXPECT_EQ(await(api->getUrlList()).size(), 1);
    // The two routes judge a 400 differently: this one fails, while the device list just below
    // takes its body and gives an empty list.
    server.injectOnce("url-list", 400, "{}");
    EXPECT_EQ(failureOf(api->getUrlList()), QStringLiteral("UnexpectedApiResult"));
    server.injectOnce("get-authorized-devices", 400, R"({"devices":[]})");
    EXPECT_TRUE(await(api->getAuthorizedDevices()).isEmpty());
    await(api->renameDevice(kDevice, QStringLiteral("Renamed")));
    EXPECT_EQ(await(api->getAuthorizedDevices()).first().deviceName, QStringLiteral("Renamed"));

    EXPECT_TRUE(await(api->updateDeviceMetadata(QStringLiteral("Desk"), QStringLiteral("PC"), InstallType::store,
                                                QStringLiteral("Debian 12"))));
    const Json record = Json::parse(server.deviceRecordJson(kEmail, kDevice).toStdString());
    EXPECT_EQ(record["deviceName"], "Desk");
    EXPECT_EQ(record["osFamily"], DeviceInfo::osFamily().toStdString());
    const QList<QByteArray> sent = server.bodiesOf("update-device-metadata");
    // Two requests make one update: the first goes without an answer, gets a challenge, and the
    // second carries the signature.
    ASSERT_EQ(sent.size(), 2);
    // Reading an absent key of a non-const object gives null too, so this holds whether the key
    // was sent as null or left out.
    EXPECT_TRUE(Json::parse(sent[0].toStdString())["deviceChallengeResponse"].is_null());

    // Never fails: a 404 is reported and swallowed.
    server.injectOnce("update-device-metadata", 404, "");
    EXPECT_FALSE(await(api->updateDeviceMetadata(QStringLiteral("Desk"), QStringLiteral("PC"), InstallType::store,
                                                 QStringLiteral("x"))));
    // False is all the caller sees, so the report is where the cause can be found.
    EXPECT_TRUE(reporter->reported(QStringLiteral("VornalProApiAuthentication.updateDeviceMetadata")));
}

TEST_F(OrgApiTest, SharedVaultsAndRecipients)
{
    seedVault();
    await(api->fullReauth());
    const int bobId = server.addAccount(QStringLiteral("bob@org.example"));
    // Sharing needs the recipient's public key, which getRecipientPublicKey has to return below.
    server.setSharingPublicKey(QStringLiteral("bob@org.example"), QStringLiteral("bob-key"));

    const auto [id, stamp] =
        await(api->createProSharedVault(QStringLiteral("data"), QStringLiteral("key"), QStringLiteral("Team")));
    EXPECT_EQ(server.lastKeysOf("create-shared-vault"),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "encryptedData", "sharedVaultName",
                           "encryptedSharedVaultKey"}));
    // Whoever creates a shared vault is its manager; the later checks on rights start from this.
    const ProSharedVaultRemoteData shared = await(api->getSharedVaultData(id));
    EXPECT_EQ(shared.name, QStringLiteral("Team"));
    EXPECT_TRUE(shared.isManager);

    const Json details = Json::parse(R"({"accounts":[],"codes":[]})");
    const Json stats = Json::parse(R"({"nbAccounts":0})");
    // The stamp given at creation is used up here. The next update sends it again and is refused,
    // as with the personal vault.
    const QString next = await(api->updateSharedVaultData(details, stamp, QStringLiteral("d2"), id, stats));
    EXPECT_EQ(server.lastKeysOf("update-shared-vault-data"),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "sharedVaultId", "newEncryptedData",
                           "lastUpdatedAt", "vaultStats", "contentDetails"}));
    EXPECT_EQ(failureOf(api->updateSharedVaultData(details, stamp, QStringLiteral("d3"), id, stats)),
              QStringLiteral("OutdatedDataException"));
    // The refused update also leaves its response in the log.
    EXPECT_TRUE(reporter->logs.last().startsWith(QLatin1String("updateSharedVaultData response: ")));
    EXPECT_NE(next, stamp);

    EXPECT_EQ(await(api->getMatchingEmailAddressesForSharing(QStringLiteral("bob"))),
              QStringList{QStringLiteral("bob@org.example")});
    await(api->getMatchingEmailAddressesForSharing(QStringLiteral("b")));
    // The first search has no session to send. The second sends back the one the server gave, so
    // that both belong to the same search.
    EXPECT_EQ(server.receivedSearchSessions(), (QStringList{QString(), QStringLiteral("search-1")}));
    const ProSharedVaultRecipientWithPublicKey bob =
        await(api->getRecipientPublicKey(QStringLiteral("bob@org.example")));
    EXPECT_EQ(bob.id, bobId);
    EXPECT_EQ(bob.publicKey, QStringLiteral("bob-key"));

    await(api->addRecipientToSharedVault(QStringLiteral("sealed-for-bob"), bob.id, id));
    // A recipient is added without the manager's right, which has to be given in a separate call.
    EXPECT_FALSE(lastBody("add-recipient-to-shared-vault")["isManager"].get<bool>());
    // Alice, who created the vault, and Bob.
    EXPECT_EQ(await(api->getRecipientsForSharedVaults(id)).size(), 2);
    // Alice is the last manager and cannot lose the right.
    const std::int64_t aliceId = server.addAccount(kEmail);
    EXPECT_EQ(failureOf(api->updateRecipientRightsOnSharedVault(aliceId, id, false)),
              QStringLiteral("LastManagerException"));
    // The order matters: once Bob is a manager, Alice is no longer the last one, and the call that
    // failed above succeeds.
    await(api->updateRecipientRightsOnSharedVault(bob.id, id, true));
    await(api->updateRecipientRightsOnSharedVault(aliceId, id, false));
    // This route takes a 302 as success.
    server.injectOnce("update-recipient-rights-on-shared-vault", 302, "");
    await(api->updateRecipientRightsOnSharedVault(bob.id, id, true));
    // A 409 means the last manager just when its error code says so; with another code it is an
    // unexpected result.
    server.injectOnce("update-recipient-rights-on-shared-vault", 409, R"({"error":"other"})");
    EXPECT_EQ(failureOf(api->updateRecipientRightsOnSharedVault(bob.id, id, true)),
              QStringLiteral("UnexpectedApiResult"));
    // Alice is no manager any more: the server refuses her management routes.
    EXPECT_EQ(failureOf(api->renameSharedVaultData(QStringLiteral("x"), id)), QStringLiteral("UnexpectedApiResult"));
    EXPECT_EQ(failureOf(api->removeRecipientFromSharedVault(bob.id, id)), QStringLiteral("UnexpectedApiResult"));
    EXPECT_EQ(failureOf(api->deleteSharedVaultData(id)), QStringLiteral("UnexpectedApiResult"));

    // The identifier comes as text instead of a number and must not be converted. Just the
    // beginning of the failure is compared, as the rest of its wording is not fixed.
    server.injectOnce("create-shared-vault", 200, R"({"sharedVaultId":"7","lastUpdatedAt":"t"})");
    EXPECT_TRUE(failureOf(api->createProSharedVault(QStringLiteral("d"), QStringLiteral("k"), QStringLiteral("n")))
                    .startsWith(QLatin1String("other")));
}

TEST_F(OrgApiTest, RepliesTheClientMustNotTakeForSuccess)
{
    seedVault();
    await(api->fullReauth());
    struct Case {
        const char* route;
        int status;
        const char* body;
        const char* expected;
    };
    // Status and body are judged together. A 200 fails when it holds an error, an empty body or a
    // value of the wrong type, and a stamp beside an error does not make an update succeed. Known
    // error codes get their own exceptions; unknown ones end in UnexpectedApiResult, even when a
    // session comes with them.
    const Case cases[] = {
        {"update-vault-data", 200, R"({"error":"other","lastUpdatedAt":"t"})", "UnexpectedApiResult"},
        {"update-vault-data", 200, "", "UnexpectedApiResult"},
        {"update-vault-data", 409, R"({"error":"outdated","lastUpdatedAt":"t"})", "OutdatedDataException"},
        {"get-vault-data", 200, R"({"authorizationStatus":"PENDING"})", "PendingAuthorizationException"},
        {"get-vault-data", 200, R"({"newEmailAddress":"new@org.example"})", "NewEmailAddressException"},
        {"get-vault-data", 403, R"({"error":"revoked"})", "ProDeviceRevokedException"},
        {"get-vault-data", 403, R"({"error":"revoked_by_admin"})", "RevokedByAdminException"},
        {"get-vault-data", 200, R"({"encryptedData":1})", "UnexpectedApiResult"},
        {"get-vault-data", 404, "", "ProServerNotFoundException"},
        {"get-authentication-challenges", 403, R"({"error":"revoked"})", "ProDeviceRevokedException"},
        {"get-authentication-challenges", 403, R"({"error":"revoked_by_admin"})", "RevokedByAdminException"},
        {"get-authentication-challenges", 403, R"({"error":"other_authorization_status"})",
         "PendingAuthorizationException"},
        {"get-authentication-challenges", 403, R"({"error":"pending_admin_authorization"})",
         "PendingAdminAuthorizationException"},
        {"get-authentication-challenges", 200, R"({"newEmailAddress":"n@o"})", "NewEmailAddressException"},
        {"get-authentication-challenges", 400, "{}", "UnexpectedApiResult"},
        {"get-authentication-challenges", 200, R"({"deviceChallenge":"AAAA"})", "UnexpectedApiResult"},
        {"authenticate", 403, R"({"error":"something","deviceSession":"s"})", "UnexpectedApiResult"},
        {"authenticate", 403, R"({"error":"expired"})", "UnexpectedApiResult"},
        {"authenticate", 200, "", "UnexpectedApiResult"},
        {"authenticate", 403, R"({"error":"blocked","nextRetryDate":"2030-01-02T03:04:05Z"})", "AuthBlockedException"},
    };
    for (const Case& c : cases) {
        // The reply is queued for one request, so each row has to make its call before the next
        // row is set up.
        server.injectOnce(c.route, c.status, c.body);
        QString failure;
        const QString route = QString::fromLatin1(c.route);
        // Picks the client call that uses the row's route. The last branch is for authenticate, so
        // a row for a further route needs a branch of its own.
        if (route == QLatin1String("update-vault-data")) {
            failure =
                failureOf(api->updateVaultData(server.lastUpdatedAt(kEmail), QStringLiteral("x"), Json::object()));
        } else if (route == QLatin1String("get-vault-data")) {
            failure = failureOf(api->getVaultData());
        } else if (route == QLatin1String("get-authentication-challenges")) {
            failure = failureOf(api->getAuthenticationChallenges());
        } else {
            // The answers are mere fillers, since the queued reply is given whatever they are.
            failure = failureOf(api->authenticate(QStringLiteral("d"), QStringLiteral("p")));
        }
        EXPECT_EQ(failure, QLatin1String(c.expected)) << c.route << " " << c.body;
    }
    EXPECT_TRUE(reporter->reported(QStringLiteral("VornalProApiAuthentication.getVaultData")));
    // The unknown code is lost in the exception's name, so the log has to keep it.
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("authenticate error: something")));

    // The blocked reply carries its retry date.
    server.injectOnce("authenticate", 403, R"({"error":"blocked","nextRetryDate":"2030-01-02T03:04:05Z"})");
    // Caught by hand because the date inside the exception is what is checked, not just its type.
    try {
        await(api->authenticate(QStringLiteral("d"), QStringLiteral("p")));
        ADD_FAILURE();
    } catch (const AuthBlockedException& e) {
        EXPECT_EQ(e.nextRetryDate(), DateTime::parse(QStringLiteral("2030-01-02T03:04:05Z")));
    }
}

TEST_F(OrgApiTest, TheDeviceKeyIsReadFromTheVaultKeyFileByDefault)
{
    seedVault();
    ProVaultPublicDescription description;
    // The key file is found by this index. It differs from the 1 used by the fixture's clients,
    // and the key is stored under the same 7 below.
    description.index = 7;
    description.deviceId = kDevice;
    description.email = kEmail;
    description.serverUrl = server.baseUrl();
    // No key supplier is passed, so the client falls back on the stored key pair.
    VornalisProApi fromFile(description, QStringLiteral("2.3.4"));
    fromFile.setMasterPassword(kPassword);
    // No key file: the device cannot prove itself, but it is not revoked for that.
    EXPECT_EQ(failureOf(fromFile.fullReauth()), QStringLiteral("DeviceKeyUnavailableException"));
    // The key is stored after the failure and the same client then succeeds, so an absent key must
    // not be remembered.
    await(ProDeviceAuthenticationKeyPairPersistor::set(7, keyPair));
    await(fromFile.fullReauth());
    EXPECT_TRUE(fromFile.deviceSession().has_value());
}

TEST_F(OrgApiTest, AddressesAreTrimmedAndPlainHttpIsRefusedOutsideLoopback)
{
    // White space is trimmed at both ends, then a single slash is removed from the end. An address
    // ending in two slashes therefore keeps one, and the route follows it as //api2/r.
    const struct {
        const char* url;
        const char* expected;
    } urls[] = {{"https://org.example/ ", "https://org.example/api2/r"},
                {"https://org.example//", "https://org.example//api2/r"},
                {"  https://org.example", "https://org.example/api2/r"}};
    for (const auto& u : urls) {
        EXPECT_EQ(VornalisProApi::routeUrl(QString::fromLatin1(u.url), QStringLiteral("r")), QLatin1String(u.expected));
    }
    // A private network address is not loopback and is refused over http like a public one, and
    // ftp is refused too.
    for (const char* insecure : {"http://org.example", "http://10.0.0.1", "ftp://org.example"}) {
        auto client = makeApi(QString::fromLatin1(insecure), keyPair);
        EXPECT_EQ(failureOf(client->getAuthenticationChallenges()), QStringLiteral("HttpTransportException"))
            << insecure;
    }
    // Loopback over http is allowed (the fake listens there).
    const QString localhost = server.baseUrl().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // With vault data the server answers with both challenges, the type expected below; without it
    // the device's challenge would come alone.
    seedVault();
    EXPECT_TRUE(std::holds_alternative<DeviceAndPasswordChallenge>(
        await(makeApi(localhost, keyPair)->getAuthenticationChallenges())));
}

} // namespace
} // namespace vornalis::test
