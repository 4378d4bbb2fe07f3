// The personal server client through the real transport against the fake personal server.
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "servers_fixture.h"
#include "support/fake_personal_server.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// Fixture that gives a test its own fake server and a client already pointed at it. GoogleTest
// builds a new fixture object for each test, so calls recorded, contacts created or a minimum
// version set in one test do not carry over through these members to the next.
class PersonalApiTest : public ServersTest {
protected:
    // Must stay above the client: members are initialised in declaration order and the client's
    // initialiser reads this server's base address. Destruction runs in reverse, so the client
    // goes away before the server it talks to.
    FakePersonalServer server;
    // The version is part of the expectations below: it has to be lower than the minimums "3.0"
    // and "9" set on the server, and it appears word for word in the expected body of the partner
    // check.
    VornalisApi api{QStringLiteral("2.3.4"), server.baseUrl()};
};

// Calls one route with plausible arguments; used by the error tables.
QCoro::Task<void> callRoute(const VornalisApi& api, QString route)
{
    // These values live in the coroutine frame, so they stay valid across the awaits below, as
    // does the route, which is taken by value. The client is taken by reference and is not copied,
    // so the caller has to keep it alive until the task ends.
    const QString id = QStringLiteral("v"), code = QStringLiteral("c"), sv = QStringLiteral("sv"),
                  rel = QStringLiteral("r");
    // The chain makes one client call per route name and drops the result, so what a caller can
    // observe is whether it threw. A name with no branch ends in std::logic_error instead of
    // finishing quietly, because a quiet finish would satisfy a table row that expects success. A
    // route added to the tables needs a branch here too.
    if (route == QLatin1String("create-perso-vault"))
        co_await api.getVaultSyncID(code);
    else if (route == QLatin1String("get-perso-vault-events"))
        co_await api.getPersoVaultEvents(id, code, 1, -1);
    else if (route == QLatin1String("get-all-perso-vault-events"))
        co_await api.getAllPersoVaultEvents(id, code);
    else if (route == QLatin1String("update-perso-vault-events"))
        co_await api.updatePersoVaultEvents(id, code, 1, {}, {});
    else if (route == QLatin1String("update-device-sync-status"))
        co_await api.updateDeviceSyncStatus(id, code, 1, -1, {});
    else if (route == QLatin1String("get-device-sync-statuses"))
        co_await api.listDeviceSyncStatuses(id, code, 1);
    else if (route == QLatin1String("revoke-device"))
        co_await api.revokeDevice(1, 2, code, id);
    else if (route == QLatin1String("create-shared-vault"))
        co_await api.createSharedVault(id, code, 1);
    else if (route == QLatin1String("update-shared-vault-events"))
        co_await api.updateSharedVaultEvents(id, code, 1, sv, {}, {});
    else if (route == QLatin1String("get-shared-vault-events"))
        co_await api.getSharedVaultEvents(id, code, 1, -1, sv);
    else if (route == QLatin1String("update-shared-vault-device-sync-status"))
        co_await api.updateSharedVaultDeviceSyncStatus(id, code, 1, sv, -1, {});
    else if (route == QLatin1String("acknowledge-shared-vault-revocation"))
        co_await api.acknowledgeSharedVaultRevocation(id, code, 1, sv);
    else if (route == QLatin1String("invite-contact-to-shared-vault"))
        co_await api.inviteContactToSharedVault(id, code, 1, sv, rel, {});
    else if (route == QLatin1String("remove-recipient-from-shared-vault"))
        co_await api.removeRecipientFromSharedVault(id, code, 1, sv, id);
    else if (route == QLatin1String("create-trusted-contact-relationship"))
        co_await api.createTrustedContactRelationship(id, code, 1);
    else if (route == QLatin1String("clean-up-contact-relationship"))
        co_await api.cleanupContactRelationship(rel, id, code, 1);
    else if (route == QLatin1String("revoke-contact-relationship"))
        co_await api.revokeContactRelationship(rel, id, code, 1);
    else if (route == QLatin1String("generate-contact-invitation"))
        co_await api.generateContactInvitation(id, code, 1, QStringLiteral("d"), code, rel);
    else if (route == QLatin1String("get-contact-invitation-data"))
        co_await api.getContactInvitationData(id, code, 1, QStringLiteral("i"), code);
    else if (route == QLatin1String("get-contact-vault-id"))
        co_await api.getContactVaultId(rel, id, code, 1);
    else if (route == QLatin1String("entrust-contact-with-data-backups"))
        co_await api.entrustContactWithDataBackups(rel, id, code, 1, QStringLiteral("b"));
    else if (route == QLatin1String("get-contact-data-backups"))
        co_await api.getContactDataBackups(rel, id, code, 1);
    else if (route == QLatin1String("stop-trusting-contact-with-data-backups"))
        co_await api.stopTrustingContactWithDataBackups(rel, id, code, 1);
    else if (route == QLatin1String("send-message-to-trusted-contact"))
        co_await api.sendMessageToTrustedContact(id, code, 1, rel, QStringLiteral("m"));
    else if (route == QLatin1String("get-contact-messages"))
        co_await api.getContactMessages(rel, id, code, 1);
    else if (route == QLatin1String("clean-up-contact-messages"))
        co_await api.cleanUpContactMessages(rel, id, code, 1);
    else if (route == QLatin1String("sendEncryptedDataForOneTimeSync"))
        co_await api.sendPhysicalTransferEncryptedData(QStringLiteral("d"), code,
                                                       PhysicalDataTransferType::devicePairing, 1, code, id);
    else if (route == QLatin1String("getEncryptedDataForOneTimeSync"))
        co_await api.getPhysicalTransferEncryptedData(id, code, PhysicalDataTransferType::dataRecovery);
    else if (route == QLatin1String("cancelOneTimeSync"))
        co_await api.cancelPhysicalTransfer(id, code);
    else if (route == QLatin1String("getOneTimeSyncStatus"))
        co_await api.getPhysicalTransferStatus(id, code);
    else if (route == QLatin1String("checkIsPro"))
        co_await api.checkIsPro(QStringLiteral("https://org.example"));
    else
        throw std::logic_error("unknown route in test table");
}

// One row of the error table. The same route string arms the fake server and selects the branch in
// callRoute, so both must know it under exactly this spelling.
struct ErrorCase {
    const char* route;
    int status;
    const char* body;
    // The bare word "other" is a special value that accepts a failure text starting with it. A
    // longer text such as "other: Unknown TransferStatus pending" is compared in full.
    const char* expected; // class name, "" for success
};

// Works in two passes: first 26 routes are crossed with five shared replies, giving 130
// combinations, then a table covers what is particular to single routes. Both passes arm one
// canned reply, make one call and compare the name of the resulting failure.
TEST_F(PersonalApiTest, ErrorCodesAndReplyShapesOfEveryRoute)
{
    // The one-time transfer routes and checkIsPro are left out because they do not follow the
    // common rules. For example, "device_revoked" on getEncryptedDataForOneTimeSync gives
    // UnexpectedApiResult in the table below, not PersoDeviceRevokedException.
    const QStringList v2Routes{"create-perso-vault",
                               "get-perso-vault-events",
                               "get-all-perso-vault-events",
                               "update-perso-vault-events",
                               "update-device-sync-status",
                               "get-device-sync-statuses",
                               "revoke-device",
                               "create-shared-vault",
                               "update-shared-vault-events",
                               "get-shared-vault-events",
                               "update-shared-vault-device-sync-status",
                               "acknowledge-shared-vault-revocation",
                               "invite-contact-to-shared-vault",
                               "remove-recipient-from-shared-vault",
                               "create-trusted-contact-relationship",
                               "clean-up-contact-relationship",
                               "revoke-contact-relationship",
                               "generate-contact-invitation",
                               "get-contact-invitation-data",
                               "get-contact-vault-id",
                               "entrust-contact-with-data-backups",
                               "get-contact-data-backups",
                               "stop-trusting-contact-with-data-backups",
                               "send-message-to-trusted-contact",
                               "get-contact-messages",
                               "clean-up-contact-messages"};
    // The two common codes on every second-version route that reads "error", whatever the status.
    for (const QString& route : v2Routes) {
        // The five replies cover the two common codes, a code the client does not know, a gateway
        // status with a well-formed body, and an HTML page sent with status 200. The last one
        // shows that a good status does not make a non-JSON page acceptable. The std::tuple
        // deduction turns the literals into const char*, which gives the rows one common type
        // despite their different lengths.
        for (const auto& [status, body, expected] :
             {std::tuple{403, "{\"error\":\"deprecated_app\"}", "DeprecatedAppException"},
              std::tuple{403, "{\"error\":\"device_revoked\"}", "PersoDeviceRevokedException"},
              std::tuple{409, "{\"error\":\"some_new_code\"}", "UnexpectedApiResult"},
              std::tuple{502, "{}", "ServerInternalErrorException"},
              std::tuple{200, "<!DOCTYPE html><html></html>", "ServerInternalErrorException"}}) {
            // The reply has to be armed before the call it is meant for. callRoute sends one
            // request to the route per run, which matches the single injected reply.
            server.injectOnce(route, status, body);
            EXPECT_EQ(failureOf(callRoute(api, route)), QLatin1String(expected)) << route.toStdString() << " " << body;
        }
    }

    // Neighbouring rows often differ in one detail, and that contrast is the point. "revoked"
    // means RevokedContactException on get-shared-vault-events but is unknown to
    // invite-contact-to-shared-vault, which uses "contact_relationship_revoked". "device_revoked"
    // with status 200 is success for revoke-device, yet a failure for update-device-sync-status,
    // which reads the body. Among the broken maps, "x" is not a numeric index, "1" is a string
    // where a number is needed, and 9223372036854775808 is one more than a signed 64-bit integer
    // can hold.
    const ErrorCase cases[] = {
        // Value replies read "error" whatever the status.
        {"get-perso-vault-events", 200, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
        {"get-shared-vault-events", 200, R"({"error":"revoked"})", "RevokedContactException"},
        {"get-shared-vault-events", 403, R"({"error":"shared_vault_access_revoked"})",
         "SharedVaultAccessRevokedException"},
        {"get-shared-vault-events", 404, R"({"error":"shared_vault_missing_error"})", "SharedVaultMissingException"},
        {"update-shared-vault-events", 403, R"({"error":"shared_vault_access_revoked"})",
         "SharedVaultAccessRevokedException"},
        {"update-shared-vault-events", 403, R"({"error":"revoked"})", "UnexpectedApiResult"},
        {"invite-contact-to-shared-vault", 400, R"({"error":"revoked"})", "UnexpectedApiResult"},
        {"invite-contact-to-shared-vault", 400, R"({"error":"contact_relationship_revoked"})",
         "RevokedContactException"},
        {"invite-contact-to-shared-vault", 409, R"({"error":"pending_invitation"})", "PendingInvitationException"},
        {"invite-contact-to-shared-vault", 403, R"({"error":"shared_vault_access_revoked"})",
         "SharedVaultAccessRevokedException"},
        {"update-shared-vault-device-sync-status", 409, R"({"error":"shared_vault_access_revoked"})",
         "SharedVaultAccessRevokedException"},
        {"update-shared-vault-device-sync-status", 200, R"({"error":"shared_vault_access_revoked"})", ""},
        {"acknowledge-shared-vault-revocation", 204, "", ""},
        {"get-contact-invitation-data", 403, R"({"error":"cannot_self_accept_invitation"})", "SelfInvitationException"},
        {"get-contact-invitation-data", 404, R"({"error":"bad_sync_id"})", "ContactInvitationRevokedException"},
        {"get-contact-vault-id", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"get-contact-vault-id", 409, R"({"error":"pending_invitation"})", "PendingInvitationException"},
        {"entrust-contact-with-data-backups", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"entrust-contact-with-data-backups", 409, R"({"error":"pending_invitation"})", "PendingInvitationException"},
        {"get-contact-data-backups", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"get-contact-data-backups", 409, R"({"error":"pending_invitation"})", "PendingInvitationException"},
        {"stop-trusting-contact-with-data-backups", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"stop-trusting-contact-with-data-backups", 409, R"({"error":"pending_invitation"})",
         "PendingInvitationException"},
        {"send-message-to-trusted-contact", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"send-message-to-trusted-contact", 410, R"({"error":"pending_invitation"})", "UnexpectedApiResult"},
        {"get-contact-messages", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"get-contact-messages", 200, R"({"error":"pending_invitation"})", "PendingInvitationException"},
        {"clean-up-contact-messages", 403, R"({"error":"revoked"})", "RevokedContactException"},
        {"clean-up-contact-relationship", 404, R"({"error":"revoked"})", "UnexpectedApiResult"},
        // Acknowledged replies: a refusal without an error code is a failure, never a success.
        {"clean-up-contact-relationship", 400, R"({"message":"x"})", "UnexpectedApiResult"},
        {"revoke-contact-relationship", 403, "{}", "UnexpectedApiResult"},
        {"revoke-device", 403, "{}", "UnexpectedApiResult"},
        {"revoke-device", 403, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
        {"revoke-device", 200, R"({"error":"device_revoked"})", ""},
        // Optional-body replies.
        {"update-device-sync-status", 400, "", ""},
        {"update-device-sync-status", 200, R"({"error":"device_revoked"})", "PersoDeviceRevokedException"},
        {"cancelOneTimeSync", 200, "", ""},
        {"cancelOneTimeSync", 200, R"({"error":"expired"})", "UnexpectedApiResult"},
        // Status tests before the body.
        {"create-shared-vault", 408, R"({"sharedVaultId":"x"})", "TimeOutAPIException"},
        {"checkIsPro", 408, "", "TimeOutAPIException"},
        {"checkIsPro", 404, "", "ProServerNotFoundException"},
        {"checkIsPro", 200, R"({"error":"other"})", "UnexpectedApiResult"},
        // One-time transfers (first API version: no common codes).
        {"sendEncryptedDataForOneTimeSync", 200, R"({"syncId":"a","expirationDate":"2030-01-01T00:00:00Z"})",
         "UnexpectedApiResult"},
        {"getEncryptedDataForOneTimeSync", 404, R"({"error":"bad_sync_id"})", "PhysicalTransferBadId"},
        {"getEncryptedDataForOneTimeSync", 410, R"({"error":"expired"})", "PhysicalTransferExpired"},
        {"getEncryptedDataForOneTimeSync", 410, R"({"error":"already_consumed"})", "PhysicalTransferAlreadyConsumed"},
        {"getEncryptedDataForOneTimeSync", 403, R"({"error":"bad_sync_code"})", "PhysicalTransferBadCode"},
        {"getEncryptedDataForOneTimeSync", 403, R"({"error":"device_revoked"})", "UnexpectedApiResult"},
        {"getOneTimeSyncStatus", 200, R"({"error":"bad_sync_id"})", "UnexpectedApiResult"},
        {"getOneTimeSyncStatus", 200, R"({"syncStatus":"pending"})", "other: Unknown TransferStatus pending"},
        // Broken value replies.
        {"create-perso-vault", 200, "", "other"},
        {"create-perso-vault", 200, "[1]", "other"},
        {"create-perso-vault", 200, "{}", "other"},
        {"update-perso-vault-events", 200, R"({"insertedEventIdsMap":{"x":1}})", "other"},
        {"update-perso-vault-events", 200, R"({"insertedEventIdsMap":{"0":"1"}})", "other"},
        {"update-perso-vault-events", 200, R"({"insertedEventIdsMap":{"0":9223372036854775808}})", "other"},
        {"get-perso-vault-events", 200, R"({"events":[],"otherDevicesMissingEventIds":["1"]})", "other"},
    };
    // Rows are independent, since each arms its own reply, and EXPECT lets the loop go on after a
    // mismatch so that one run reports all the wrong rows.
    for (const ErrorCase& c : cases) {
        server.injectOnce(c.route, c.status, c.body);
        const QString failure = failureOf(callRoute(api, QString::fromLatin1(c.route)));
        // Just the exact word takes the prefix branch, where the detail after "other" is not
        // pinned because it comes from whichever error the broken reply caused. The row for the
        // unknown transfer status is longer than the bare word and so takes the exact comparison.
        if (QLatin1String(c.expected) == QLatin1String("other")) {
            EXPECT_TRUE(failure.startsWith(QLatin1String("other")))
                << c.route << " " << c.body << " -> " << failure.toStdString();
        } else {
            // An empty expected string means the call must finish without throwing. The status is
            // printed as well because some rows share route and body and differ in nothing else.
            EXPECT_EQ(failure, QLatin1String(c.expected)) << c.route << " " << c.status << " " << c.body;
        }
    }
}

// Follows one vault through its life with device indices 1 and 2: upload, download, repair of a
// lost event, revocation. The steps build on each other's server state, so they cannot be
// reordered freely. The minimum version is raised last because it makes later calls on these
// routes fail.
TEST_F(PersonalApiTest, TwoDevicesSynchroniseAVaultAndOneIsRevoked)
{
    // The vault is created with the code "auth", and the later calls have to present the same code
    // together with the returned id.
    const QString id = await(api.getVaultSyncID(QStringLiteral("auth")));
    // List equality depends on order, so this pins both the names of the request fields and the
    // sequence in which they are sent.
    EXPECT_EQ(server.lastKeysOf("create-perso-vault"), (QStringList{"appVersion", "syncAuthCode"}));
    EXPECT_EQ(server.calls().last().apiPrefix, QLatin1String("api2"));

    // The first map carries new events by index and the second carries events that other devices
    // lack. The vault is still empty, so events 0 and 1 keep their indices and the reply is the
    // identity map {0→0, 1→1}.
    const QMap<std::int64_t, std::int64_t> inserted = await(api.updatePersoVaultEvents(
        id, QStringLiteral("auth"), 1, {{0, QStringLiteral("e0")}, {1, QStringLiteral("e1")}}, {}));
    EXPECT_EQ(inserted, (QMap<std::int64_t, std::int64_t>{{0, 0}, {1, 1}}));
    EXPECT_EQ(server.lastKeysOf("update-perso-vault-events"),
              (QStringList{"appVersion", "vaultSyncId", "syncAuthCode", "deviceIndex", "encryptedEventsQueue",
                           "encryptedMissingEvents"}));

    // Device 2 pulls both, reports it misses nothing; device 1 then sees no missing index.
    PersoVaultEventsResponse pulled = await(api.getPersoVaultEvents(id, QStringLiteral("auth"), 2, -1));
    // ASSERT rather than EXPECT, because the next line reads element 1 and a shorter list would be
    // indexed out of range. The pull passed -1 as the last known index, which asks for everything
    // from event 0 on.
    ASSERT_EQ(pulled.events.size(), 2);
    EXPECT_EQ(pulled.events[1].encryptedData, QStringLiteral("e1"));
    // Device 2 reports 1 as its last index and an empty list of missing events, meaning it is up
    // to date.
    await(api.updateDeviceSyncStatus(id, QStringLiteral("auth"), 2, 1, {}));
    EXPECT_EQ(server.deviceStatus(id, 2)->lastEventIndex, 1);

    // A lost event is reported missing by device 2 and re-sent by device 1.
    server.dropEvent(id, 0);
    // The last index stays at 1 while 0 is listed as missing: a gap is reported separately and
    // does not move the device's position back.
    await(api.updateDeviceSyncStatus(id, QStringLiteral("auth"), 2, 1, {0}));
    // Device 1 already stands at index 1, so this pull is not about new events. It matters for the
    // other part of the reply, the indices that other devices have reported missing.
    pulled = await(api.getPersoVaultEvents(id, QStringLiteral("auth"), 1, 1));
    EXPECT_EQ(pulled.otherDevicesMissingEventIndices, (std::vector<std::int64_t>{0}));
    // The repair goes in the second map under its original index, and the first map is empty
    // because nothing new is added. Sending it as a new event would not fill the gap at 0.
    await(api.updatePersoVaultEvents(id, QStringLiteral("auth"), 1, {}, {{0, QStringLiteral("e0")}}));
    EXPECT_EQ(server.vaultEvents(id).value(0), QStringLiteral("e0"));

    // Two events again: without the repair above, only event 1 would be left.
    EXPECT_EQ(await(api.getAllPersoVaultEvents(id, QStringLiteral("auth"))).size(), 2);
    const QList<DeviceSyncStatusResponse> statuses = await(api.listDeviceSyncStatuses(id, QStringLiteral("auth"), 1));
    // Device 1 is counted even though it has not reported a sync status in this test.
    EXPECT_EQ(statuses.size(), 2);

    // The acting device comes first, then the one to revoke, then the code and the vault id. This
    // is the reverse of the id and code order in most neighbouring calls, and since both are
    // strings a swap would still compile.
    await(api.revokeDevice(1, 2, QStringLiteral("auth"), id));
    EXPECT_EQ(server.lastKeysOf("revoke-device"),
              (QStringList{"appVersion", "vaultId", "syncAuthCode", "deviceIndex", "deviceToRevokeIndex"}));
    // Device 2 presents the right id and code, so its refusal comes from the revocation alone.
    EXPECT_EQ(failureOf(api.getPersoVaultEvents(id, QStringLiteral("auth"), 2, 1)),
              QStringLiteral("PersoDeviceRevokedException"));

    // 3.0 is above the client's 2.3.4. The check uses device 1, which was not revoked, so the
    // failure can only be put down to the version.
    server.setMinimumAppVersion(QStringLiteral("3.0"));
    EXPECT_EQ(failureOf(api.getPersoVaultEvents(id, QStringLiteral("auth"), 1, 1)),
              QStringLiteral("DeprecatedAppException"));
}

// Plays both contacts through one client: the vault id and code passed to a call decide who is
// speaking. The relationship goes from pending to accepted to revoked, and the backups, messages
// and shared vault are tested while it is accepted.
TEST_F(PersonalApiTest, TrustedContactsShareAVault)
{
    // The codes repeat the values of the constants declared just below. They must stay equal, or
    // later calls would present a code the vaults were not created with.
    const QString a = await(api.getVaultSyncID(QStringLiteral("ca")));
    const QString b = await(api.getVaultSyncID(QStringLiteral("cb")));
    const QString ca = QStringLiteral("ca"), cb = QStringLiteral("cb");

    const QString rel = await(api.createTrustedContactRelationship(a, ca, 1));
    // The relationship exists as soon as one side creates it, but it has no second party yet, so
    // asking for the contact's vault is refused as pending.
    EXPECT_EQ(failureOf(api.getContactVaultId(rel, a, ca, 1)), QStringLiteral("PendingInvitationException"));
    const TrustedContactInvitationResponse invitation =
        await(api.generateContactInvitation(a, ca, 1, QStringLiteral("data"), QStringLiteral("code"), rel));
    EXPECT_EQ(server.lastKeysOf("generate-contact-invitation"),
              (QStringList{"appVersion", "vaultId", "vaultAuthCode", "deviceIndex", "encryptedContactData",
                           "invitationAuthCode", "contactRelationshipId"}));
    // A contact may not take up its own invitation. The refusal does not use the invitation up, as
    // the next call by the other contact shows.
    EXPECT_EQ(failureOf(api.getContactInvitationData(a, ca, 1, invitation.invitationId, QStringLiteral("code"))),
              QStringLiteral("SelfInvitationException"));
    // Reading the invitation data is also what accepts it: no separate call is made before the
    // relationship becomes usable.
    EXPECT_EQ(await(api.getContactInvitationData(b, cb, 1, invitation.invitationId, QStringLiteral("code"))),
              QStringLiteral("data"));
    // The invitation works once. A second read fails even for the contact that accepted it, with
    // the same exception the client uses for an unknown invitation id.
    EXPECT_EQ(failureOf(api.getContactInvitationData(b, cb, 1, invitation.invitationId, QStringLiteral("code"))),
              QStringLiteral("ContactInvitationRevokedException"));
    // The answer depends on who asks: b receives the id of a, the other party.
    EXPECT_EQ(await(api.getContactVaultId(rel, b, cb, 1)), a);
    EXPECT_EQ(server.lastKeysOf("get-contact-vault-id"),
              (QStringList{"appVersion", "contactRelationshipId", "vaultId", "vaultAuthCode", "deviceIndex"}));

    // Nothing entrusted is a normal answer, an empty optional, and not an error. The same answer
    // comes back after the trust is withdrawn below.
    EXPECT_EQ(await(api.getContactDataBackups(rel, b, cb, 1)), std::nullopt);
    // The direction matters: a hands over the backups and b reads them.
    await(api.entrustContactWithDataBackups(rel, a, ca, 1, QStringLiteral("backups")));
    EXPECT_EQ(await(api.getContactDataBackups(rel, b, cb, 1)), QStringLiteral("backups"));
    await(api.stopTrustingContactWithDataBackups(rel, a, ca, 1));
    EXPECT_EQ(await(api.getContactDataBackups(rel, b, cb, 1)), std::nullopt);

    await(api.sendMessageToTrustedContact(a, ca, 1, rel, QStringLiteral("m1")));
    EXPECT_EQ(server.lastKeysOf("send-message-to-trusted-contact"),
              (QStringList{"appVersion", "vaultId", "vaultAuthCode", "deviceIndex", "contactRelationshipId",
                           "encryptedMessage"}));
    EXPECT_EQ(await(api.getContactMessages(rel, b, cb, 1)), QStringList{QStringLiteral("m1")});
    // Messages are removed by the reader's explicit clean-up, after which the list is empty rather
    // than an error.
    await(api.cleanUpContactMessages(rel, b, cb, 1));
    EXPECT_TRUE(await(api.getContactMessages(rel, b, cb, 1)).isEmpty());

    // A shares a vault with B, then removes B.
    const QString sv = await(api.createSharedVault(a, ca, 1));
    await(api.updateSharedVaultEvents(a, ca, 1, sv, {{0, QStringLiteral("s0")}}, {}));
    // The invitation carries its own copy of the events for the recipient, here the single event
    // 0, and b can read the vault straight afterwards.
    await(api.inviteContactToSharedVault(a, ca, 1, sv, rel, {{0, QStringLiteral("s0")}}));
    EXPECT_EQ(await(api.getSharedVaultEvents(b, cb, 1, -1, sv)).events.size(), 1);
    await(api.updateSharedVaultDeviceSyncStatus(b, cb, 1, sv, 0, {}));
    // The recipient is named by its vault id, not by the relationship id used for the invitation.
    await(api.removeRecipientFromSharedVault(a, ca, 1, sv, b));
    EXPECT_EQ(failureOf(api.getSharedVaultEvents(b, cb, 1, 0, sv)),
              QStringLiteral("SharedVaultAccessRevokedException"));
    // Acknowledging must still work once access is gone, because this is the moment when the
    // removed contact needs it.
    await(api.acknowledgeSharedVaultRevocation(b, cb, 1, sv));

    // a revokes and b is then refused, so the revocation acts on both sides. The clean-up comes
    // last because the earlier steps still need the relationship id.
    await(api.revokeContactRelationship(rel, a, ca, 1));
    EXPECT_EQ(failureOf(api.getContactMessages(rel, b, cb, 1)), QStringLiteral("RevokedContactException"));
    await(api.cleanupContactRelationship(rel, a, ca, 1));
}

// Uses two transfers because the end states exclude each other: the first is downloaded and
// becomes complete, the second is left untouched and expires.
TEST_F(PersonalApiTest, OneTimeTransferIsDownloadedOnceAndExpires)
{
    const QString vault = await(api.getVaultSyncID(QStringLiteral("c")));
    // The call takes two codes: "code1" protects the transfer itself and "c" is the code of the
    // sending vault, which must match the one used to create it.
    const PhysicalDataTransferServerMetadata sent = await(
        api.sendPhysicalTransferEncryptedData(QStringLiteral("secret"), QStringLiteral("code1"),
                                              PhysicalDataTransferType::devicePairing, 1, QStringLiteral("c"), vault));
    EXPECT_EQ(server.lastKeysOf("sendEncryptedDataForOneTimeSync"),
              (QStringList{"appVersion", "encryptedData", "syncCode", "syncType", "vaultSyncId", "vaultAuthCode",
                           "deviceIndex"}));
    // The upload goes to the second API version while the status query below goes to the first, so
    // one transfer spans both prefixes.
    EXPECT_EQ(server.calls().last().apiPrefix, QLatin1String("api2"));
    EXPECT_EQ(await(api.getPhysicalTransferStatus(sent.syncId, QStringLiteral("code1"))),
              PhysicalDataTransferStatus::pending);
    EXPECT_EQ(server.calls().last().apiPrefix, QLatin1String("api"));
    // A wrong code is refused without consuming the transfer, so the correct attempt further down
    // still succeeds.
    EXPECT_EQ(failureOf(api.getPhysicalTransferEncryptedData(sent.syncId, QStringLiteral("nope"),
                                                             PhysicalDataTransferType::devicePairing)),
              QStringLiteral("PhysicalTransferBadCode"));
    // The id and code are right but the transfer type differs from the one it was sent with. The
    // client reports this as a bad id, not as a bad code.
    EXPECT_EQ(failureOf(api.getPhysicalTransferEncryptedData(sent.syncId, QStringLiteral("code1"),
                                                             PhysicalDataTransferType::dataRecovery)),
              QStringLiteral("PhysicalTransferBadId"));
    EXPECT_EQ(await(api.getPhysicalTransferEncryptedData(sent.syncId, QStringLiteral("code1"),
                                                         PhysicalDataTransferType::devicePairing)),
              QStringLiteral("secret"));
    // The same arguments that worked a moment ago now fail, because the first successful download
    // consumed the transfer. The status query below reports it as complete.
    EXPECT_EQ(failureOf(api.getPhysicalTransferEncryptedData(sent.syncId, QStringLiteral("code1"),
                                                             PhysicalDataTransferType::devicePairing)),
              QStringLiteral("PhysicalTransferAlreadyConsumed"));
    EXPECT_EQ(await(api.getPhysicalTransferStatus(sent.syncId, QStringLiteral("code1"))),
              PhysicalDataTransferStatus::complete);

    // A fresh transfer is needed here, since the first one already counts as consumed and could
    // not show the expired state.
    const PhysicalDataTransferServerMetadata other = await(
        api.sendPhysicalTransferEncryptedData(QStringLiteral("x"), QStringLiteral("k"),
                                              PhysicalDataTransferType::devicePairing, 1, QStringLiteral("c"), vault));
    server.expireAllTransfers();
    // Expiry shows up differently by call: the status query returns it as an ordinary value, while
    // the download throws.
    EXPECT_EQ(await(api.getPhysicalTransferStatus(other.syncId, QStringLiteral("k"))),
              PhysicalDataTransferStatus::expired);
    EXPECT_EQ(failureOf(api.getPhysicalTransferEncryptedData(other.syncId, QStringLiteral("k"),
                                                             PhysicalDataTransferType::devicePairing)),
              QStringLiteral("PhysicalTransferExpired"));
    // Cancelling is accepted for an expired transfer too and removes it from the server, which
    // then has no status for that id.
    await(api.cancelPhysicalTransfer(other.syncId, QStringLiteral("k")));
    EXPECT_TRUE(server.transferStatus(other.syncId).isEmpty());
}

TEST_F(PersonalApiTest, AppInformationRoutes)
{
    server.registerProServer(QStringLiteral("https://org.example"));
    EXPECT_TRUE(await(api.checkIsPro(QStringLiteral("https://org.example"))));
    EXPECT_FALSE(await(api.checkIsPro(QStringLiteral("https://other.example"))));
    EXPECT_EQ(server.calls().last().apiPrefix, QLatin1String("api"));
    // The same address was answered with true above, so false here comes from the injected empty
    // object: a missing field counts as not registered.
    server.injectOnce("checkIsPro", 200, "{}");
    EXPECT_FALSE(await(api.checkIsPro(QStringLiteral("https://org.example"))));

    server.registerPartner(QStringLiteral("https://partner.example/receive"));
    EXPECT_TRUE(await(api.checkIsPartner(QStringLiteral("https://partner.example/receive"))));
    EXPECT_FALSE(await(api.checkIsPartner(QStringLiteral("https://unknown.example"))));
    // Takes the body of the latest partner request, the one for the unknown address.
    const Json body = Json::parse(server.bodiesOf("checkPartner").last().toStdString());
    // Comparing the dumped text pins field order as well as values, which works because this Json
    // type keeps insertion order. Both version fields carry the client's version.
    EXPECT_EQ(body.dump(),
              R"({"appVersion":"2.3.4","dataReceiverUrl":"https://unknown.example","baseVersion":"2.3.4"})");

    // No common code is looked for on the app-information routes.
    server.setMinimumAppVersion(QStringLiteral("9"));
    // A minimum of 9 would make the vault routes refuse this 2.3.4 client, yet this route still
    // answers. The reported minimum of 1.0.0 is separate from the one set on the line above.
    EXPECT_EQ(await(api.fetchAppVersionInformations()).minimumAllowedAppVersion, QStringLiteral("1.0.0"));
    EXPECT_FALSE(await(api.getEmergencyMessage()).emergencyMessageDto.has_value());
}

// Checks the lookup in two steps, first with nothing stored and then with the fake server's
// address in the settings, so the default has to be tested before the value is written.
TEST_F(PersonalApiTest, BaseAddressComesFromTheSettingsWithABuiltInDefault)
{
    // Drops cached settings so that a value left by an earlier test cannot stand in for the
    // default.
    SimpleStorage::resetCacheForTests();
    EXPECT_EQ(await(api::personalServerBaseUrl()), api::defaultPersonalServerBaseUrl());
    await(
        SimpleStorage::set(QString::fromLatin1(api::kPersonalServerBaseUrlKey), Json(server.baseUrl().toStdString())));
    // Built without an address, unlike the fixture's client, so it has to find the server through
    // the stored setting.
    const VornalisApi fromSettings(QStringLiteral("2.3.4"));
    EXPECT_FALSE(await(fromSettings.getVaultSyncID(QStringLiteral("c"))).isEmpty());
    // Proves the request reached the fake server, and the fixture's own client made no call in
    // this test that could account for the count.
    EXPECT_EQ(server.callCount("create-perso-vault"), 1);
    // The cached address belongs to a server that ends with this test, so it must not be left for
    // later ones.
    SimpleStorage::resetCacheForTests();
}

} // namespace
} // namespace vornalis::test
