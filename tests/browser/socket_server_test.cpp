// The socket server's frames, pairing, revocation, origins and ports, through a real WebSocket
// client on the loopback.
#include "browser_fixture.h"

#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"

#include <QTcpServer>

#include <optional>

namespace vornalis::test {
namespace {

// The rows go through one paired connection, one frame and one answer at a time, and the answers
// are compared as exact text, so the order of the keys and the absence of a requestId are both
// part of what is checked.
TEST_F(BrowserLinkTest, EveryMalformedOrUnauthorisedFrameGetsItsExactAnswer)
{
    start();
    auto paired = pairedExtension(QStringLiteral("paired"));
    // The text is well formed but encrypted under 64 bytes of 'x', while a TestExtension draws its
    // key at random. This makes the row fail on the key, and the "garbage" row further down fail
    // on the format.
    const QString foreignCipher =
        FirstVersionTextCipher::encrypt(QStringLiteral(R"({"request":"getVaultListContent"})"), QByteArray(64, 'x'));
    struct Case {
        const char* what;
        QString frame;
        const char* answer;
    };
    // An answer repeats the requestId only when the frame has every field it needs and an integer
    // id. Id 7 from an unknown browser comes back with the error, but id 4 without an
    // authorizationId does not, nor do 1.5 and "5". The last row is sent unencrypted and is
    // answered with "false" under encryptedResponse instead of an error.
    const Case cases[] = {
        {"not JSON", QStringLiteral("hello"), R"({"error":"secure_protocol_error"})"},
        {"JSON but not an object", QStringLiteral("[1,2]"), R"({"error":"app_error"})"},
        {"no requestId", QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"x"})"),
         R"({"error":"secure_protocol_error"})"},
        {"null requestId", QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"x","requestId":null})"),
         R"({"error":"secure_protocol_error"})"},
        {"no authorizationId", QStringLiteral(R"({"encryptedRequest":"x","requestId":4})"),
         R"({"error":"secure_protocol_error"})"},
        {"float requestId", QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"x","requestId":1.5})"),
         R"({"error":"app_error"})"},
        {"text requestId", QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"x","requestId":"5"})"),
         R"({"error":"app_error"})"},
        {"unknown browser", QStringLiteral(R"({"authorizationId":"nobody","encryptedRequest":"x","requestId":7})"),
         R"({"requestId":7,"error":"unauthorized_client"})"},
        {"empty request", QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"","requestId":8})"),
         R"({"requestId":8,"error":"empty_request"})"},
        {"another key's cipher text",
         QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"%1","requestId":9})").arg(foreignCipher),
         R"({"requestId":9,"error":"decryption_failed"})"},
        {"not a cipher text at all",
         QStringLiteral(R"({"authorizationId":"paired","encryptedRequest":"garbage","requestId":10})"),
         R"({"requestId":10,"error":"decryption_failed"})"},
        {"set-up material while no set-up is in progress",
         QStringLiteral(R"({"request":"startAppSetup","requestId":11,"encryptedSetupMaterial":"abc"})"),
         R"({"requestId":11,"encryptedResponse":"false"})"},
    };
    // A bad frame must not cost the browser its connection, since each row relies on the one the
    // previous row used. Had the server closed it, next() would return an empty string and the
    // comparison would fail with the row's name.
    for (const Case& c : cases) {
        paired->client.send(c.frame);
        EXPECT_EQ(paired->client.next().toStdString(), c.answer) << c.what;
    }
    // Failures inside the application are told as a code; their details stay in the local log.
    EXPECT_FALSE(reporter->reports.empty());
}

TEST_F(BrowserLinkTest, AnEmptyRequestDoesNotRecordTheChannelForPushes)
{
    start();
    auto paired = pairedExtension(QStringLiteral("quiet"));
    paired->client.send(QStringLiteral(R"({"authorizationId":"quiet","encryptedRequest":"","requestId":1})"));
    EXPECT_EQ(paired->client.next(), QStringLiteral(R"({"requestId":1,"error":"empty_request"})"));
    // The browser is paired and connected here, yet it has sent nothing but an empty request, so
    // this refresh must not reach it. The wait that follows is cut to 200 ms because silence is
    // the expected result and the whole timeout is spent.
    server->refreshAllVaultsInBrowserExtensions();
    EXPECT_TRUE(paired->client.next(200).isEmpty());

    // Once it has sent a request, the browser is told of every change.
    EXPECT_TRUE(paired->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    server->refreshAllVaultsInBrowserExtensions();
    const QString pushed = paired->client.next();
    ASSERT_FALSE(pushed.isEmpty());
    // A push carries its text under encryptedMessage, sealed with the browser's own key. That
    // field name is what lets nextAnswer() tell a push from an answer.
    EXPECT_EQ(json::dumpString(paired->decrypt(json::toQString(json::parse(pushed)["encryptedMessage"]))),
              R"({"msgFromApp":"forceRefresh"})");
}

// The whole tree is written to the connection from buffers the server keeps between answers: the
// frame is the one every other answer has, whatever its size, and the buffers go back once no
// tree was asked for a while.
TEST_F(BrowserLinkTest, TheWholeTreeComesInTheUsualFrameAndItsBuffersAreGivenBackWhenQuiet)
{
    auto vault = openVault(1);
    // Trees of some hundred bytes, of some ten kilobytes, and of over 64 KiB: each length a frame
    // header can state.
    int added = 0;
    // The counter is captured by reference and runs on across calls, so the names stay distinct.
    // The three rounds below leave 1, then 2, then 5 accounts in the vault.
    const auto addAccounts = [&](int count, int loginLength) {
        for (int i = 0; i < count; ++i, ++added) {
            await(vault->createInternetAccount({.name = QStringLiteral("Site %1").arg(added),
                                                .login = QString(loginLength, QLatin1Char('l')),
                                                .password = QStringLiteral("pw"),
                                                .parentID = QStringLiteral("0_0")}));
        }
    };
    addAccounts(1, 10);
    start();
    // Four seconds has to outlast the pauses between the repeated requests below, or the buffers
    // would be given back and their addresses could change. It also has to stay well under the 15
    // seconds allowed for them to disappear.
    server->setAnswerBuffersKeptForTests(std::chrono::seconds(4));
    auto paired = pairedExtension(QStringLiteral("reader"));
    const Json treeRequest{{"request", "getVaultListContent"}};
    // The first round adds nothing and reads the tree with the single account made before the
    // start. The last adds three logins of 25000 letters, and those 75000 characters alone exceed
    // the 65536 of 64 KiB.
    for (const auto& [more, loginLength] : {std::pair{0, 0}, std::pair{1, 2000}, std::pair{3, 25000}}) {
        addAccounts(more, loginLength);
        // The expected text comes from calling the handler directly, without socket or cipher,
        // after the accounts of this round are in place. The decrypted frame must then match it
        // character for character.
        const QString expected = await(handleBrowserExtensionMessagesAsText(treeRequest, [] {}));
        paired->post(treeRequest);
        // The frame is taken raw from the client, because request() would parse and decrypt it and
        // the exact head and tail could no longer be checked. Accounts added after the first round
        // can put pushes ahead of the answer, and an empty string from a timeout ends the loop
        // below and fails at the head check.
        QString frame = paired->client.next();
        while (frame.startsWith(QStringLiteral(R"({"encryptedMessage")"))) {
            frame = paired->client.next(); // a change pushed meanwhile
        }
        const QString head =
            QStringLiteral(R"({"requestId":%1,"encryptedResponse":"formatT001-)").arg(paired->lastRequestId);
        ASSERT_TRUE(frame.startsWith(head)) << frame.left(80).toStdString();
        EXPECT_TRUE(frame.endsWith(QStringLiteral("\"}")));
        const QString cipherText = json::toQString(json::parse(frame)["encryptedResponse"]);
        EXPECT_EQ(FirstVersionTextCipher::decrypt(cipherText, paired->key), std::optional<QString>(expected));
        // Memory larger than the clear text shows that the answer went through the kept buffers.
        EXPECT_GT(server->answerBufferBytes(), expected.size());
    }
    // The same tree asked again and again is written into the same memory, taken once.
    const auto addresses = server->answerBufferAddresses();
    const qsizetype held = server->answerBufferBytes();
    for (int again = 0; again < 3; ++again) {
        // The five children are the accounts of all rounds, 1 + 0 + 1 + 3. request() steps over
        // any push still queued from the last additions, so the answer read is the one to this
        // request.
        EXPECT_EQ(paired->request(treeRequest)["persoVaults"][0]["children"].size(), 5u);
        EXPECT_EQ(server->answerBufferAddresses(), addresses);
        EXPECT_EQ(server->answerBufferBytes(), held);
    }
    // waitUntil() returns quietly at its timeout, so the size has to be checked again afterwards
    // for the test to fail when the buffers are kept.
    WsTestClient::waitUntil([&] { return server->answerBufferBytes() == 0; }, 15000);
    EXPECT_EQ(server->answerBufferBytes(), 0);
    // Asked again, the tree comes as before.
    EXPECT_EQ(paired->request(treeRequest)["persoVaults"][0]["children"].size(), 5u);
}

TEST_F(BrowserLinkTest, PairingAllowsThreeAttemptsPerPairingAndSavesTheVerifiedBrowser)
{
    start();
    TestExtension extension(QStringLiteral("ext-1"), port);
    const SetupCode setup =
        server->generateSetupCode(QStringLiteral("Firefox"), extension.authorizationId, extension.keyBase64(), 1);
    ASSERT_EQ(setup.code.size(), 6);
    // The wrong code is derived from the real one, so it can never match by chance: if the pairing
    // drew 000000, then 111111 is tried.
    const QString wrong = setup.code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");

    // A second connection of the same browser shares the attempts of the pairing.
    TestExtension sameBrowser(QStringLiteral("ext-1"), port);
    // The constructor gave this connection a random key of its own. It has to take over the key
    // the pairing was created with, or its attempt would fail on decryption and not count as a
    // wrong code.
    sameBrowser.key = extension.key;
    EXPECT_EQ(json::dumpString(extension.verifyCode(wrong)), R"({"isVerified":false})");
    EXPECT_EQ(json::dumpString(sameBrowser.verifyCode(wrong)), R"({"isVerified":false})");
    EXPECT_EQ(json::dumpString(extension.verifyCode(wrong)), R"({"isVerified":false})");
    // The attempts are counted on the pairing and not on the connection: two wrong codes from the
    // first connection and one from the second add up to the three that end it.
    EXPECT_FALSE(server->isSetupPending());
    // Even the right code is refused once the pairing has ended. sendRaw() keeps the whole frame
    // so that its id can be checked, which is 3 here: two attempts on this connection, then this
    // request.
    const Json refused = extension.sendRaw(Json{{"request", "verifySetupCode"}, {"code", setup.code.toStdString()}});
    EXPECT_EQ(json::dumpString(refused),
              QStringLiteral(R"({"requestId":%1,"error":"unauthorized_client"})").arg(extension.lastRequestId));
    EXPECT_FALSE(setup.completion->isCompleted());

    // A new pairing: the right code at the second attempt.
    const SetupCode second =
        server->generateSetupCode(QStringLiteral("Firefox"), extension.authorizationId, extension.keyBase64(), 1);
    bool completed = false;
    second.completion->onCompleted([&] { completed = true; });
    // The wrong code was chosen against the first pairing, so the second might happen to have
    // drawn it. In that case 222222 is sent, which differs from both 000000 and 111111.
    EXPECT_EQ(json::dumpString(extension.verifyCode(second.code == wrong ? QStringLiteral("222222") : wrong)),
              R"({"isVerified":false})");
    // Taken before the code is sent, this gives a lower bound for the creation date, which must be
    // set at or after the verification.
    const DateTime beforeVerification = DateTime::now();
    EXPECT_EQ(json::dumpString(extension.verifyCode(second.code)), R"({"isVerified":true})");
    EXPECT_TRUE(completed);
    EXPECT_FALSE(server->isSetupPending());

    ASSERT_EQ(server->value().authorizedSocketClients.size(), 1);
    const AuthorizedSocketClient client = server->value().authorizedSocketClients.first();
    EXPECT_EQ(client.name, QStringLiteral("Firefox"));
    EXPECT_EQ(client.secretKeyBase64, extension.keyBase64());
    EXPECT_GE(client.creationDate.microsecondsSinceEpoch(), beforeVerification.microsecondsSinceEpoch());
    // The condition never holds, so this is a plain pause of 50 ms that leaves time for the saved
    // list to be written before it is read back.
    WsTestClient::waitUntil([] { return false; }, 50);
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()), QList<AuthorizedSocketClient>{client});
    // The key is kept sealed in the settings, never in the clear.
    QFile settings(pathOf(SimpleStorage::kFileName));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsText = settings.readAll();
    // Finding the identifier first proves that the file already holds this browser's entry.
    // Without that, the absence of the key below would also hold for a file that was not written
    // yet.
    EXPECT_TRUE(settingsText.contains("ext-1"));
    EXPECT_FALSE(settingsText.contains(extension.keyBase64().toLatin1()));
    // The paired browser is now served.
    EXPECT_TRUE(extension.request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
}

TEST_F(BrowserLinkTest, APairingEndsAfterItsLifetimeOrWhenCancelled)
{
    start();
    // The lifetime is shortened before the code is generated, so that the new pairing expires by
    // itself within the default five seconds of waitUntil().
    server->setSetupLifetimeForTests(std::chrono::milliseconds(30));
    TestExtension extension(QStringLiteral("late"), port);
    const SetupCode expired =
        server->generateSetupCode(QStringLiteral("B"), extension.authorizationId, extension.keyBase64(), 1);
    WsTestClient::waitUntil([&] { return !server->isSetupPending(); });
    EXPECT_EQ(extension.sendRaw(Json{{"request", "verifySetupCode"}, {"code", expired.code.toStdString()}})["error"],
              "unauthorized_client");

    // With the lifetime back at a minute, the second pairing cannot expire during the test, so the
    // refusal below can only come from the cancellation.
    server->setSetupLifetimeForTests(std::chrono::seconds(60));
    const SetupCode cancelled =
        server->generateSetupCode(QStringLiteral("B"), extension.authorizationId, extension.keyBase64(), 1);
    BrowserExtensionConfigStories::cancelBrowserSetup();
    EXPECT_EQ(extension.sendRaw(Json{{"request", "verifySetupCode"}, {"code", cancelled.code.toStdString()}})["error"],
              "unauthorized_client");
    EXPECT_TRUE(server->value().authorizedSocketClients.isEmpty());
}

TEST_F(BrowserLinkTest, ASetupLinkForAKnownBrowserReplacesItOnlyOnceTheNewCodeIsVerified)
{
    start();
    auto original = pairedExtension(QStringLiteral("same-id"));
    EXPECT_TRUE(original->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));

    // Someone crafts a link with the same identifier and a key of their own.
    TestExtension impostor(QStringLiteral("same-id"), port);
    // Base64 text can contain +, / and =, which have meanings of their own in a query string.
    // Percent-encoding brings the key through the link unchanged, as the comparison of the stored
    // key at the end requires.
    const QString link = QStringLiteral("vornalis://browser-setup?authorizationId=same-id&secretKey=%1&name=Other")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(impostor.keyBase64())));
    ASSERT_TRUE(BrowserExtensionConfigStories::isBrowserSetupLink(QUrl(link)));
    await(BrowserExtensionConfigStories::handleBrowserSetupLink(QUrl(link)));
    ASSERT_EQ(shownCode.size(), 6);
    // Until the code is verified, the original browser keeps its access and its entry.
    EXPECT_TRUE(original->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    EXPECT_EQ(server->value().authorizedSocketClients.size(), 1);
    // Cancelling drops the pending pairing only. The entry of the original browser was never
    // touched, so its next request is still answered with the tree.
    BrowserExtensionConfigStories::cancelBrowserSetup();
    EXPECT_TRUE(original->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));

    // A real re-pairing: once verified, the earlier key is told it is revoked and loses access.
    await(BrowserExtensionConfigStories::handleBrowserSetupLink(QUrl(link)));
    EXPECT_EQ(json::dumpString(impostor.verifyCode(shownCode)), R"({"isVerified":true})");
    EXPECT_TRUE(shownCompletion->isCompleted());
    // The close is awaited before the push is read, which works because the client queues frames
    // as they arrive and next() hands out a queued one even after the connection is gone.
    EXPECT_TRUE(original->client.waitClosed());
    const QString pushed = original->client.next();
    ASSERT_FALSE(pushed.isEmpty());
    // The farewell is sealed with the earlier key, the only one the original browser has, so it
    // must be sent under that key although the stored entry now holds the new one.
    EXPECT_EQ(json::dumpString(original->decrypt(json::toQString(json::parse(pushed)["encryptedMessage"]))),
              R"({"msgFromApp":"revoked"})");
    ASSERT_EQ(server->value().authorizedSocketClients.size(), 1);
    // The list still has one entry and it now carries the key and name from the link: the
    // identifier decides which entry is replaced.
    EXPECT_EQ(server->value().authorizedSocketClients.first().secretKeyBase64, impostor.keyBase64());
    EXPECT_EQ(server->value().authorizedSocketClients.first().name, QStringLiteral("Other"));
}

TEST_F(BrowserLinkTest, ABrowserPairedAgainWithItsOwnKeyIsServedUntilItProvesTheNewCode)
{
    start();
    auto browser = pairedExtension(QStringLiteral("again"));
    const Json listRequest{{"request", "getVaultListContent"}};
    EXPECT_TRUE(browser->request(listRequest).contains("persoVaults"));

    // The extension asks to be paired again and sends the key it already has.
    const SetupCode again =
        server->generateSetupCode(QStringLiteral("Browser again"), browser->authorizationId, browser->keyBase64(), 1);
    // A pending pairing for the same identifier must not get in the way of ordinary requests under
    // the key already authorised.
    EXPECT_TRUE(browser->request(listRequest).contains("persoVaults"));
    EXPECT_EQ(json::dumpString(browser->verifyCode(again.code)), R"({"isVerified":true})");
    // This request also serves the last check. Pushes are collected only while an answer is
    // awaited, so a revocation sent on verification would be picked up here and land in pushed.
    EXPECT_TRUE(browser->request(listRequest).contains("persoVaults"));
    ASSERT_EQ(server->value().authorizedSocketClients.size(), 1);
    EXPECT_EQ(server->value().authorizedSocketClients.first().name, QStringLiteral("Browser again"));
    EXPECT_TRUE(browser->pushed.empty()); // never told it was revoked
}

TEST_F(BrowserLinkTest, RevocationTellsTheBrowserClosesItsConnectionAndForgetsIt)
{
    start();
    auto connectedOne = pairedExtension(QStringLiteral("connected"));
    // The request makes the server record this connection for pushes, which is how the revocation
    // can reach it. The second browser below is paired but sends nothing, so there is no channel
    // to tell it through.
    EXPECT_TRUE(connectedOne->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    auto neverSentOne = pairedExtension(QStringLiteral("silent"));

    await(server->revokeAuthorizedSocketClient(QStringLiteral("connected")));
    const QString pushed = connectedOne->client.next();
    ASSERT_FALSE(pushed.isEmpty());
    EXPECT_EQ(json::dumpString(connectedOne->decrypt(json::toQString(json::parse(pushed)["encryptedMessage"]))),
              R"({"msgFromApp":"revoked"})");
    EXPECT_TRUE(connectedOne->client.waitClosed());

    await(server->revokeAuthorizedSocketClient(QStringLiteral("silent")));
    EXPECT_TRUE(neverSentOne->client.next(200).isEmpty());
    EXPECT_TRUE(server->value().authorizedSocketClients.isEmpty());
    EXPECT_TRUE(await(AuthorizedSocketClientsPersistor::getClients()).isEmpty());
    // The silent browser's connection was not closed by its revocation. It can still send, and the
    // refusal it gets shows that its key no longer counts.
    EXPECT_EQ(neverSentOne->sendRaw(Json{{"request", "getVaultListContent"}})["error"], "unauthorized_client");
}

TEST_F(BrowserLinkTest, WebPagesCannotConnectButExtensionsAndOriginlessClientsCan)
{
    start();
    // Browsers send the literal text "null" as the origin of pages without a usable one, such as
    // sandboxed frames, so it must be refused like a web address and not be taken for a client
    // without origin.
    const std::pair<const char*, bool> origins[] = {
        {"", true},
        {"chrome-extension://abcdefghijklmnop", true},
        {"moz-extension://1234-5678", true},
        {"safari-web-extension://ABCD", true},
        {"https://evil.example", false},
        {"http://localhost:8080", false},
        {"null", false},
    };
    for (const auto& [origin, accepted] : origins) {
        // The origin is fixed when the socket is constructed, so each row needs a client of its
        // own.
        WsTestClient client{QString::fromLatin1(origin)};
        EXPECT_EQ(client.open(port), accepted) << origin;
        if (accepted) {
            // The greeting comes unencrypted and before any request. TestExtension reads it in its
            // constructor, so that the first frame it takes later is an answer.
            EXPECT_EQ(client.next(), QStringLiteral("Vornalis")) << origin;
        }
    }
}

TEST_F(BrowserLinkTest, TheServerTakesTheFirstFreePortOfItsRangeOnTheLoopbackOnly)
{
    // Two neighbouring ports held here, before a third that is free: another process (a client's
    // own end of a connection included) may hold some of this process's ports, so the three are
    // looked for, and the server is given a range that starts at the two held.
    QTcpServer first;
    QTcpServer second;
    std::optional<int> held;
    // The bound keeps all three ports inside the range: with 1000 ports from 50000, the last start
    // tried is 50997, which reaches 50999.
    for (int at = testPorts().first; at + 2 < testPorts().first + testPorts().count && !held; ++at) {
        // This one lives for a single pass, so its port is free again when the loop body ends,
        // while the two declared outside stay held for the rest of the test.
        QTcpServer third;
        if (first.listen(QHostAddress::LocalHost, quint16(at))
            && second.listen(QHostAddress::LocalHost, quint16(at + 1))
            && third.listen(QHostAddress::LocalHost, quint16(at + 2))) {
            held = at;
        } else {
            // Either listener may have succeeded before a later one failed. Both are closed,
            // because a QTcpServer that is already listening refuses to listen again on the next
            // pass.
            first.close();
            second.close();
        }
    }
    ASSERT_TRUE(held.has_value());
    // The replacement is registered before start(), so that the start-up works on this server and
    // its range of three ports. The first two are taken, which leaves only the third.
    server = std::make_shared<VornalisSocketServer>(SocketPortRange{*held, 3});
    ServiceLocator::instance().registerSocketServer(server);
    installBrowserExtensionBroadcast(server);
    start();
    EXPECT_EQ(port, *held + 2);
    WsTestClient loopback;
    EXPECT_TRUE(loopback.open(port));
}

TEST_F(BrowserLinkTest, NoFreePortLeavesTheServerWithoutPortAndReportsIt)
{
    // Two neighbouring ports held here: another process (a client's own end of a connection
    // included) may hold some of this process's ports, so the pair is looked for.
    QTcpServer first;
    QTcpServer second;
    std::optional<SocketPortRange> held;
    for (int port = testPorts().first; port + 1 < testPorts().first + 20 && !held; ++port) {
        if (first.listen(QHostAddress::LocalHost, quint16(port))
            && second.listen(QHostAddress::LocalHost, quint16(port + 1))) {
            // The range is exactly the two held ports, so the server has nothing to fall back on.
            held = SocketPortRange{port, 2};
        } else {
            first.close();
            second.close();
        }
    }
    ASSERT_TRUE(held.has_value());
    const SocketPortRange range = *held;
    auto tight = std::make_shared<VornalisSocketServer>(range);
    ServiceLocator::instance().registerSocketServer(tight);
    // The start-up returns normally although no port could be taken. The failure shows only in the
    // empty usedPort and in the report, which is why both are checked.
    await(BrowserExtensionConfigStories::startServerSocker());
    EXPECT_FALSE(tight->value().usedPort.has_value());
    ASSERT_FALSE(reporter->reports.empty());
    EXPECT_EQ(reporter->reports.back().context, QStringLiteral("VornalisSocketServer.initOnMainThread"));
}

TEST_F(BrowserLinkTest, UnreadableAuthorisedBrowsersAreSkippedAndKeptWhileTheOthersAreServed)
{
    const AuthorizedSocketClient readable{QStringLiteral("good"), QString::fromLatin1(QByteArray(64, 'k').toBase64()),
                                          QStringLiteral("Good"), DateTime::now(), 1};
    // The entry is stored before the server starts, since the test is about what the start-up
    // makes of a list it finds in the settings.
    await(AuthorizedSocketClientsPersistor::addClient(readable));
    // An entry whose key was sealed by another installation, and one that is not a browser at all.
    Json stored = *await(SimpleStorage::get(settings_keys::authorizedSocketClients));
    // The map leaves the key out, so the foreign entry gets one by hand that has the look of a
    // sealed key but cannot be opened here. The 42 added after it is not even an object.
    Json foreign = readable.toMapWithoutSecret();
    foreign["authorizationId"] = "foreign";
    foreign["secretKeyBase64"] = "formatK002-AAAA-BBBB";
    stored.push_back(foreign);
    stored.push_back(42);
    await(SimpleStorage::set(settings_keys::authorizedSocketClients, stored));

    start();
    // Of the three stored entries only the readable one is served. The other two must neither stop
    // the start nor hide it.
    EXPECT_EQ(server->value().authorizedSocketClients, QList<AuthorizedSocketClient>{readable});

    // Changing the list keeps what could not be read; removing it by identifier drops it.
    const AuthorizedSocketClient added{QStringLiteral("new"), readable.secretKeyBase64, QStringLiteral("New"),
                                       DateTime::now(), 2};
    await(AuthorizedSocketClientsPersistor::addClient(added));
    // The three stored entries plus the new one make four. A list rewritten from the readable
    // browsers alone would hold two and lose the rest for good.
    EXPECT_EQ(await(SimpleStorage::get(settings_keys::authorizedSocketClients))->size(), 4u);
    // The identifier is stored in the clear, so an entry can be removed by it even when its key
    // cannot be opened. Three remain: the readable one, the 42 and the new one.
    await(AuthorizedSocketClientsPersistor::removeClient(QStringLiteral("foreign")));
    EXPECT_EQ(await(SimpleStorage::get(settings_keys::authorizedSocketClients))->size(), 3u);
}

TEST_F(BrowserLinkTest, RemovingAVaultsDataDropsTheBrowsersItAuthorised)
{
    start();
    // The second argument ties each browser to a vault, and removeClientsOfVault(1) picks its
    // browsers by that number.
    auto first = pairedExtension(QStringLiteral("by-1"), 1);
    auto second = pairedExtension(QStringLiteral("by-2"), 2);
    EXPECT_TRUE(first->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    await(server->removeClientsOfVault(1));
    // The browser still gets an answer on its open connection, but as an unknown client. The one
    // authorised by the other vault goes on being served.
    EXPECT_EQ(first->sendRaw(Json{{"request", "getVaultListContent"}})["error"], "unauthorized_client");
    EXPECT_TRUE(second->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    // The removal must reach the saved list as well, or the dropped browser would be authorised
    // again at the next start.
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()).size(), 1);
}

} // namespace
} // namespace vornalis::test
