// Device synchronisation: two devices of one vault converge; superseded local edits are dropped;
// what is queued offline survives a restart; the server's answers are checked before use.
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_engine_fixture.h"
#include "support/local_http_server.h"

#include <nlohmann/json.hpp>

#include <QTimer>

using namespace vornalis;
using vornalis::test::PersoEngineTest;

namespace {

DateTime at(int hour, int minute) { return DateTime::fromParts(2024, 5, 2, hour, minute); }

VornalisEvent rename(const QString& id, const QString& name, DateTime date)
{
    return InternetAccountNameEditionEvent{.elId = id, .name = name, .date = date};
}

QString accountName(const PersoVaultOrchestrator& vault, const QString& id)
{
    for (const auto& account : vault.unlockedState()->internetAccounts) {
        if (account.id == id) {
            return account.name;
        }
    }
    return QStringLiteral("<missing>");
}

// Sends events to the vault's log as another device of the vault would.
void pushAsOtherDevice(const PersoVaultOrchestrator& vault, const QList<VornalisEvent>& events)
{
    const auto& metadata = vault.content()->metadata;
    const QByteArray key = QByteArray::fromBase64(metadata.syncKey.toLatin1());
    QList<EncryptedEventQueueItem> items;
    for (qsizetype i = 0; i < events.size(); ++i) {
        items.append(EncryptedEventQueueItem{
            i, VornalisCryptographyV2::encryptWithSecretKey(json::dumpString(events[i].toJsonSafe()), key)});
    }
    auto* api = ServiceLocator::instance().vornalisApi();
    test::await(api->updatePersoVaultEvents(*metadata.syncID, metadata.syncAuthCode, 9, items, {}));
}

} // namespace

TEST_F(PersoEngineTest, TwoDevicesConvergeAndLaterEditsWin)
{
    auto a = createVault(1);
    a->addEvent(InternetAccountCreationEvent{
        .elId = "1_0", .name = "Bank", .login = "me", .pwd = "p0", .parentID = kRootFolderId, .date = at(9, 0)});
    sync(a);

    onDevice(deviceB);
    auto b = pairedCopy(*a, 1);
    EXPECT_EQ(b->content()->metadata.currentDeviceIndex, 2);
    sync(b);
    EXPECT_EQ(accountName(*b, "1_0"), "Bank");

    onDevice(deviceA);
    sync(a);
    EXPECT_EQ(a->unlockedState()->devices.size(), 2);

    // A's older local edit is superseded by B's; A's login edit (another kind) is kept.
    a->content()->eventQueue.append(rename("1_0", "A at 10:00", at(10, 0)));
    a->content()->eventQueue.append(
        InternetAccountLoginEditionEvent{.elId = "1_0", .login = "a-login", .date = at(10, 0)});
    onDevice(deviceB);
    b->content()->eventQueue.append(rename("1_0", "B at 10:05", at(10, 5)));
    sync(b);
    onDevice(deviceA);
    sync(a);
    EXPECT_EQ(accountName(*a, "1_0"), "B at 10:05");

    // A's newer local edit stays and is pushed after B's.
    a->content()->eventQueue.append(rename("1_0", "A at 11:10", at(11, 10)));
    onDevice(deviceB);
    b->content()->eventQueue.append(rename("1_0", "B at 11:05", at(11, 5)));
    sync(b);
    onDevice(deviceA);
    sync(a);
    onDevice(deviceB);
    sync(b);

    EXPECT_EQ(accountName(*a, "1_0"), "A at 11:10");
    EXPECT_EQ(accountName(*b, "1_0"), "A at 11:10");
    EXPECT_EQ(a->unlockedState()->internetAccounts, b->unlockedState()->internetAccounts);
    EXPECT_EQ(a->unlockedState()->internetAccounts[0].login, "a-login");
    EXPECT_EQ(a->content()->eventList, b->content()->eventList);
    EXPECT_TRUE(a->content()->eventQueue.isEmpty());
    EXPECT_TRUE(b->content()->eventQueue.isEmpty());
}

TEST_F(PersoEngineTest, PulledEditsDropOnlyOlderQueuedEditsOfTheSameKindAndElement)
{
    auto vault = createVault(1);
    sync(vault);
    auto& queue = vault->content()->eventQueue;
    const VornalisEvent duplicate = FolderCreationEvent{.elId = "9_0", .name = "shared", .parentID = kRootFolderId};
    queue = {
        rename("1_4", "old", at(10, 0)), // dropped: older
        SecureCodeNameEditionEvent{.elId = "1_4", .name = "code", .date = at(9, 0)}, // other kind: kept
        rename("1_5", "other element", at(9, 0)), // other element: kept
        rename("1_4", "newer", at(10, 5)), // newer: kept
        rename("1_4", "same time", at(10, 2)), // same date: kept
        InternetAccountPasswordEditionEvent{.elId = "1_4", .pwd = "mine", .date = at(9, 0)}, // never dropped
        duplicate,
        duplicate, // equal to a pulled event
    };
    pushAsOtherDevice(*vault,
                      {rename("1_4", "remote", at(10, 2)),
                       InternetAccountPasswordEditionEvent{.elId = "1_4", .pwd = "theirs", .date = at(10, 2)},
                       duplicate});

    // Look at the queue right after the pull: fail the upload so that nothing leaves it otherwise.
    server->injectOnce(QStringLiteral("update-perso-vault-events"), 500, QByteArrayLiteral("{}"));
    EXPECT_THROW(test::await(vault->launchDeviceSynchro()), ServerInternalErrorException);
    QStringList left;
    for (const auto& event : vault->content()->eventQueue) {
        left.append(QString::fromUtf8(event.tag().data(), qsizetype(event.tag().size())));
    }
    EXPECT_EQ(left,
              QStringList({"editSecureCodeName", "editInternetAccountName", "editInternetAccountName",
                           "editInternetAccountName", "editInternetAccountPassword"}));
    EXPECT_EQ(vault->content()->eventQueue[1].as<InternetAccountNameEditionEvent>()->elId, "1_5");
    EXPECT_EQ(vault->content()->eventQueue[2].as<InternetAccountNameEditionEvent>()->name, "newer");

    sync(vault);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
}

TEST_F(PersoEngineTest, EditMadeOfflineSurvivesARestartAndIsPushedNextTime)
{
    auto vault = createVault(1);
    sync(vault);
    const QString syncId = syncIdOf(*vault);
    const int onServer = server->vaultEvents(syncId).size();

    serverDown();
    vault->addEvent(SecureCodeCreationEvent{.elId = "1_0", .name = "Door", .code = "4321", .parentID = kRootFolderId});
    EXPECT_THROW(sync(vault), HttpTransportException);
    // The state is rebuilt all the same, and the change waits in the file.
    ASSERT_EQ(vault->unlockedState()->secureCodes.size(), 1);
    EXPECT_EQ(vault->content()->eventQueue.size(), 1);

    vault.reset();
    auto restarted = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("Perso")});
    test::await(restarted->authWithoutPassword());
    ASSERT_EQ(restarted->content()->eventQueue.size(), 1);
    EXPECT_EQ(restarted->unlockedState()->secureCodes.size(), 1);

    serverUp();
    sync(restarted);
    EXPECT_TRUE(restarted->content()->eventQueue.isEmpty());
    EXPECT_EQ(server->vaultEvents(syncId).size(), onServer + 1);
}

TEST_F(PersoEngineTest, InsertedIdsThatDoNotMatchWhatWasSentAreRefused)
{
    struct Case {
        const char* name;
        QByteArray reply;
    };
    const std::vector<Case> cases = {
        {"fewer", R"({"insertedEventIdsMap":{"0":40}})"},
        {"more", R"({"insertedEventIdsMap":{"0":40,"1":41,"2":42}})"},
        {"other ids", R"({"insertedEventIdsMap":{"0":40,"5":41}})"},
        {"same index twice", R"({"insertedEventIdsMap":{"0":40,"1":40}})"},
    };
    auto vault = createVault(1);
    sync(vault);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vault->content()->eventQueue = {FolderCreationEvent{.elId = "1_0", .name = "x", .parentID = kRootFolderId},
                                        FolderCreationEvent{.elId = "1_1", .name = "y", .parentID = kRootFolderId}};
        const auto heldBefore = vault->content()->eventList;
        server->injectOnce(QStringLiteral("update-perso-vault-events"), 200, c.reply);
        EXPECT_THROW(test::await(vault->launchDeviceSynchro()), IncompleteServerUpdateException);
        EXPECT_EQ(vault->content()->eventQueue.size(), 2);
        EXPECT_EQ(vault->content()->eventList, heldBefore);
    }
}

TEST_F(PersoEngineTest, SynchronisationsOfOneVaultDoNotOverlap)
{
    auto vault = createVault(1);
    sync(vault);
    server->clearCalls();
    vault->addEvent(FolderCreationEvent{.elId = "1_0", .name = "once", .parentID = kRootFolderId});
    auto first = vault->launchDeviceSynchro();
    auto second = vault->launchDeviceSynchro();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(server->callCount(QStringLiteral("update-perso-vault-events")), 1);
    EXPECT_EQ(server->vaultEvents(syncIdOf(*vault)).size(), 3);
}

// A scripted server whose upload answer is slow: an edit queued while the upload is awaited must
// stay queued, and only the event sent leaves the queue.
TEST_F(PersoEngineTest, EditQueuedDuringTheUploadStaysQueued)
{
    auto vault = createVault(1);
    test::LocalHttpServer slow;
    slow.setHandler([](const test::HttpRequest& request) {
        if (request.path.endsWith("/update-perso-vault-events")) {
            auto response = test::HttpResponse::json(200, R"({"insertedEventIdsMap":{"0":0,"1":1}})");
            response.delayMs = 400;
            return response;
        }
        if (request.path.endsWith("/get-perso-vault-events")) {
            return test::HttpResponse::json(200, R"({"events":[],"otherDevicesMissingEventIds":[]})");
        }
        return test::HttpResponse::json(200, "{}");
    });
    ServiceLocator::instance().registerVornalisApi(
        std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), slow.baseUrl()));

    const VornalisEvent late = FolderCreationEvent{.elId = "1_9", .name = "late", .parentID = kRootFolderId};
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const auto& request : slow.requests()) {
            if (request.path.endsWith("/update-perso-vault-events")) {
                vault->addEvent(late);
                poll.stop();
                return;
            }
        }
    });
    poll.start();
    test::await(vault->launchDeviceSynchro());
    ASSERT_EQ(vault->content()->eventQueue.size(), 1);
    EXPECT_EQ(vault->content()->eventQueue[0], late);
    EXPECT_EQ(vault->content()->eventList.size(), 2u);
}

namespace {

// A pulled text that is not a JSON object stops the synchronisation there: the events before it are
// taken in and written to the file, nothing after it is.
TEST_F(PersoEngineTest, AnUnreadablePulledEventStopsThePullAfterTheEventsBeforeIt)
{
    auto account = [](const QString& id) {
        return json::dumpString(VornalisEvent(InternetAccountCreationEvent{.elId = id,
                                                                           .name = id,
                                                                           .urls = {},
                                                                           .login = QString(),
                                                                           .pwd = QString(),
                                                                           .parentID = kRootFolderId,
                                                                           .date = at(10, 0)})
                                    .toJson());
    };
    const struct {
        const char* what;
        bool encrypt;
        QString text;
    } cases[] = {
        {"a text that is not a JSON object", true, QStringLiteral("[1]")},
        {"a malformed cipher text", false, QStringLiteral("formatK002-not-base64!")},
    };
    std::int64_t index = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto vault = createVault(index, QStringLiteral("V%1").arg(index));
        sync(vault);
        const auto& metadata = vault->content()->metadata;
        const QByteArray key = QByteArray::fromBase64(metadata.syncKey.toLatin1());
        auto encrypted = [&](const QString& text) { return VornalisCryptographyV2::encryptWithSecretKey(text, key); };
        const QList<EncryptedEventQueueItem> items{{0, encrypted(account(QStringLiteral("9_0")))},
                                                   {1, c.encrypt ? encrypted(c.text) : c.text},
                                                   {2, encrypted(account(QStringLiteral("9_1")))}};
        test::await(ServiceLocator::instance().vornalisApi()->updatePersoVaultEvents(
            *metadata.syncID, metadata.syncAuthCode, 9, items, {}));
        const std::int64_t before = vault->content()->eventList.rbegin()->first;

        EXPECT_ANY_THROW(sync(vault));
        EXPECT_TRUE(vault->content()->eventList.contains(before + 1));
        EXPECT_FALSE(vault->content()->eventList.contains(before + 2));
        EXPECT_FALSE(vault->content()->eventList.contains(before + 3));

        auto reopened = PersoVaultOrchestrator::create(PersoVaultPublicDescription{index, QStringLiteral("V")});
        test::await(reopened->authWithoutPassword());
        EXPECT_EQ(reopened->content()->eventList, vault->content()->eventList);
        ++index;
    }
}

// A server that numbers an event far beyond the log is refused before anything is taken in: the
// index would be kept in the file and every later status would list the whole gap as missing.
TEST_F(PersoEngineTest, AnEventIndexFarBeyondTheLogIsRefused)
{
    auto vault = createVault(1);
    sync(vault);
    const QString stored = server->vaultEvents(syncIdOf(*vault)).first();
    const EventMap before = vault->content()->eventList;
    for (const char* index : {"10000000000", "-1"}) {
        SCOPED_TRACE(index);
        server->injectOnce(QStringLiteral("get-perso-vault-events"), 200,
                           QByteArray(R"({"events":[{"eventIndex":)") + index + R"(,"encryptedData":")"
                               + stored.toUtf8()
                               + R"(","createdAt":"2024-01-01T00:00:00.000Z"}],"otherDevicesMissingEventIds":[]})");
        EXPECT_ANY_THROW(sync(vault));
        EXPECT_EQ(vault->content()->eventList, before);
    }
    sync(vault);
    EXPECT_EQ(vault->content()->eventList, before);
}

} // namespace

namespace {

// An event the server lost comes back from the device that holds it: the device missing it reports
// the gap (with an event it cannot open, unreported), the other re-sends what it holds.
TEST_F(PersoEngineTest, EventsOneDeviceMissesAreSentAgainByAnother)
{
    auto a = createVault(1);
    sync(a);
    onDevice(deviceB);
    auto b = pairedCopy(*a, 1);
    sync(b);
    onDevice(deviceA);
    sync(a);

    a->addEvent(
        InternetAccountCreationEvent{.elId = "1_0", .name = "Lost", .parentID = kRootFolderId, .date = at(9, 0)});
    a->addEvent(
        InternetAccountCreationEvent{.elId = "1_1", .name = "Kept", .parentID = kRootFolderId, .date = at(9, 0)});
    sync(a);
    const QString syncID = syncIdOf(*a);
    const int lost = a->content()->eventList.rbegin()->first - 1;
    server->dropEvent(syncID, lost);
    // A third device writes one event under another key, then one under the vault's key.
    const auto& metadata = a->content()->metadata;
    auto* api = ServiceLocator::instance().vornalisApi();
    const QList<EncryptedEventQueueItem> foreign{
        {0,
         VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral(R"({"T":"deleteFolder","elId":"1_9"})"),
                                                      VornalisCryptographyV2::generateSecretKeyForEncryption())}};
    test::await(api->updatePersoVaultEvents(syncID, metadata.syncAuthCode, 9, foreign, {}));
    pushAsOtherDevice(*a, {rename("1_1", "Kept and renamed", at(9, 30))});
    const int unreadable = lost + 2;
    reporter->reports.clear();

    onDevice(deviceB);
    sync(b);
    EXPECT_EQ(accountName(*b, "1_1"), "Kept and renamed");
    EXPECT_EQ(accountName(*b, "1_0"), "<missing>");
    const auto statusB = server->deviceStatus(syncID, 2);
    ASSERT_TRUE(statusB.has_value());
    EXPECT_EQ(statusB->missingEventIds, (QList<int>{lost, unreadable}));
    EXPECT_EQ(statusB->lastEventIndex, unreadable + 1);
    EXPECT_TRUE(reporter->reports.empty());

    onDevice(deviceA);
    sync(a); // A holds the lost event and sends it again; nobody holds the unreadable one
    EXPECT_EQ(server->vaultEvents(syncID).count(lost), 1);

    onDevice(deviceB);
    sync(b);
    EXPECT_EQ(accountName(*b, "1_0"), "Lost");
    EXPECT_EQ(server->deviceStatus(syncID, 2)->missingEventIds, QList<int>{unreadable});
}

} // namespace

// A queue of 1,200 events (an import) goes in requests of at most 500 events, each with its
// temporary ids counted from 0. A request that fails leaves the earlier ones filed, and the next
// synchronisation sends only the rest: every event reaches the server exactly once.
TEST_F(PersoEngineTest, ALargeQueueIsUploadedInBoundedRequestsAndResumesAfterAFailedOne)
{
    auto vault = createVault(1);
    sync(vault);
    const QString syncId = syncIdOf(*vault);
    const int onServer = server->vaultEvents(syncId).size();
    constexpr int kQueued = 1200;
    for (int i = 0; i < kQueued; ++i) {
        vault->addEvent(FolderCreationEvent{
            .elId = QStringLiteral("1_%1").arg(i), .name = QString::number(i), .parentID = kRootFolderId});
    }
    const QString route = QStringLiteral("update-perso-vault-events");
    server->clearCalls();
    server->injectAfter(route, 1, 504, QByteArray());
    EXPECT_ANY_THROW(test::await(vault->launchDeviceSynchro()));
    EXPECT_EQ(server->callCount(route), 2);
    EXPECT_EQ(server->vaultEvents(syncId).size(), onServer + 500);
    EXPECT_EQ(vault->content()->eventQueue.size(), kQueued - 500);

    // What was filed is in the file too: reopened, the vault sends only the rest.
    vault->lock();
    test::await(vault->authWithoutPassword());
    ASSERT_EQ(vault->content()->eventQueue.size(), kQueued - 500);
    server->clearCalls();
    sync(vault);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    EXPECT_EQ(server->vaultEvents(syncId).size(), onServer + kQueued);
    EXPECT_EQ(vault->unlockedState()->folders.size(), kQueued);
    const QList<QByteArray> bodies = server->bodiesOf(route);
    ASSERT_EQ(bodies.size(), 2);
    for (const QByteArray& body : bodies) {
        const nlohmann::json request = nlohmann::json::parse(body.toStdString());
        const auto& queue = request.at("encryptedEventsQueue");
        EXPECT_LE(queue.size(), 500u);
        ASSERT_FALSE(queue.empty());
        EXPECT_EQ(queue.front().at("tempId"), 0);
        EXPECT_EQ(queue.back().at("tempId"), int(queue.size()) - 1);
    }
}

// A synchronisation that brings nothing new shows nothing new: no state is published and no
// browser is told to read the vault again. One that brings another device's change does both.
TEST_F(PersoEngineTest, ASynchronisationThatBringsNothingNewPublishesNoState)
{
    auto vault = createVault(1);
    vault->addEvent(test::newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    sync(vault);
    const auto shown = vault->unlockedState();
    int published = 0;
    const auto listening = vault->addListener([&published] { ++published; });
    const int broadcastsBefore = broadcast->count();

    sync(vault);
    test::await(vault->launchFullSynchro());
    EXPECT_EQ(published, 0);
    EXPECT_EQ(broadcast->count(), broadcastsBefore);
    EXPECT_EQ(vault->unlockedState(), shown);

    pushAsOtherDevice(*vault, {rename(QStringLiteral("1_0"), QStringLiteral("Mail box"), at(10, 0))});
    sync(vault);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(broadcast->count(), broadcastsBefore + 1);
    EXPECT_EQ(accountName(*vault, QStringLiteral("1_0")), QStringLiteral("Mail box"));
    vault->removeListener(listening);
}
