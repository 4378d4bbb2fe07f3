// The browser link against local programs that misuse it: connections that never finish their
// handshake, another program that keeps opening connections that never speak, a browser that
// floods requests, a peer that never reads its answers. Each case is bounded to a few seconds.
#include "browser/raw_socket_peer.h"
#include "browser_fixture.h"
#include "support/node_peers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <optional>
#include <vector>

#include <sys/resource.h>

namespace vornalis::test {
namespace {

// Lowers this process's descriptor limit to what it holds now plus `more`, for one test.
class DescriptorBudget {
public:
    explicit DescriptorBudget(rlim_t more)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count()) + more;
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorBudget() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool lowered() const { return m_lowered; }

private:
    rlimit m_saved{};
    bool m_lowered = false;
};

Json credentialsRequest() { return Json{{"request", "generateStrongPassword"}}; }

TEST_F(BrowserLinkTest, IdleConnectionsAreDroppedAndLockOutNeitherTheVaultFilesNorANewBrowser)
{
    SocketLimits limits;
    limits.handshakeTimeout = std::chrono::milliseconds(400);
    limits.maxHandshaking = 16;
    limits.maxOpen = 16;
    useServer(limits);
    auto vault = openVault(1);
    start();
    auto early = pairedExtension(QStringLiteral("early"));
    ASSERT_TRUE(early->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));

    // 200 connections that never speak and 40 that finish the handshake and stay silent, while
    // the process may open 300 more descriptors: holding a descriptor for each would use them all.
    const DescriptorBudget budget(300);
    ASSERT_TRUE(budget.lowered());
    std::vector<RawConnection> silent(200);
    for (std::size_t i = 0; i < silent.size(); ++i) {
        ASSERT_TRUE(silent[i].connectTo(port));
        if (i % 20 == 19) {
            waitMilliseconds(10); // within the listening queue, which the server empties as it turns
        }
    }
    waitMilliseconds(50);
    std::vector<std::unique_ptr<RawWebSocketPeer>> upgraded;
    for (int i = 0; i < 40; ++i) {
        upgraded.push_back(std::make_unique<RawWebSocketPeer>());
        EXPECT_TRUE(upgraded.back()->open(port, 0));
    }
    EXPECT_LE(server->handshakingConnectionCount(), limits.maxHandshaking);
    EXPECT_LE(server->openConnectionCount(), limits.maxOpen);

    // The vault is still written, a new browser still connects and pairs, the early one is kept.
    EXPECT_NO_THROW(await(vault->createInternetAccount({.name = QStringLiteral("Written"),
                                                        .login = QStringLiteral("me"),
                                                        .password = QStringLiteral("pw"),
                                                        .parentID = QStringLiteral("0_0")})));
    auto newcomer = pairedExtension(QStringLiteral("newcomer"));
    ASSERT_TRUE(newcomer->connected);
    EXPECT_TRUE(newcomer->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    EXPECT_TRUE(early->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));

    // Past the handshake's time, no connection that never finished it is left.
    WsTestClient::waitUntil(
        [&] { return std::all_of(silent.begin(), silent.end(), [](RawConnection& c) { return c.closedByServer(); }); },
        3000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](RawConnection& c) { return c.closedByServer(); }));
    EXPECT_EQ(server->handshakingConnectionCount(), 0);
    // Connections that finished it outlive that time.
    EXPECT_TRUE(newcomer->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
}

TEST_F(BrowserLinkTest, ABrowserConnectsWhileAnotherProgramChurnsSilentConnections)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup.sh";
    ASSERT_TRUE(QFile::exists(nodePeersFolder() + QStringLiteral("/node_modules/ws/package.json")))
        << "run scripts/setup.sh";
    start();
    const qsizetype descriptorsBefore = QDir(QStringLiteral("/proc/self/fd")).count();

    // Another local program keeps 300 connections that never speak, opening a new one for each
    // one the server drops.
    QProcess churner;
    QByteArray pending;
    Json counts{{"opened", 0}, {"closed", 0}};
    QObject::connect(&churner, &QProcess::readyReadStandardOutput, [&] {
        pending += churner.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            counts = json::parse(pending.left(end));
            pending.remove(0, end + 1);
        }
    });
    const auto closed = [&counts] { return counts.value("closed", 0); };
    churner.start(
        node,
        QStringList{qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/browser/handshake_churner.js"),
                    QString::number(port), QStringLiteral("300")});
    ASSERT_TRUE(churner.waitForStarted(10000));
    WsTestClient::waitUntil([&] { return closed() >= 300; }, 10000);
    ASSERT_GE(closed(), 300) << "the server never had to make room";

    // An extension in its own process connects 20 times: a browser that sends its upgrade request
    // is never the one that gives way. What the application holds stays bounded meanwhile: the
    // other connections wait in the system's queue.
    QProcess extension;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), nodePeersFolder() + QStringLiteral("/node_modules"));
    extension.setProcessEnvironment(environment);
    const int churnedBefore = closed();
    extension.start(
        node,
        QStringList{qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/browser/extension_connects.js"),
                    QString::number(port), QStringLiteral("20")});
    ASSERT_TRUE(extension.waitForStarted(10000));
    const SocketLimits limits;
    qsizetype mostDescriptors = 0;
    int mostHandshaking = 0;
    WsTestClient::waitUntil(
        [&] {
            mostDescriptors =
                std::max(mostDescriptors, QDir(QStringLiteral("/proc/self/fd")).count() - descriptorsBefore);
            mostHandshaking = std::max(mostHandshaking, server->handshakingConnectionCount());
            return extension.state() == QProcess::NotRunning;
        },
        120000);
    const Json outcomes = json::parse(extension.readAllStandardOutput());
    EXPECT_EQ(outcomes, Json(std::vector<std::string>(20, "connected")))
        << extension.readAllStandardError().toStdString();
    EXPECT_LE(mostHandshaking, limits.maxHandshaking);
    EXPECT_LE(mostDescriptors, limits.maxHandshaking + limits.maxOpen + 40);

    // The churn went on all along, and a browser pairs and is served.
    EXPECT_GT(closed(), churnedBefore + 300);
    auto paired = pairedExtension(QStringLiteral("after-churn"));
    EXPECT_TRUE(paired->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));
    churner.closeWriteChannel();
    WsTestClient::waitUntil([&] { return churner.state() == QProcess::NotRunning; });
}

// A browser on a busy machine may send its upgrade request a while after the system connected it.
// While another program keeps every handshake slot taken by connections that never speak, and
// reopens each one dropped, such a browser is still served.
TEST_F(BrowserLinkTest, ABrowserSlowToSendItsRequestIsServedWhileSilentConnectionsChurn)
{
    start();
    std::vector<std::optional<RawConnection>> silent(std::size_t(SocketLimits{}.maxHandshaking + 8));
    int reopened = 0;
    const auto churn = [&] {
        for (std::optional<RawConnection>& connection : silent) {
            if (!connection || connection->closedByServer()) {
                reopened += connection.has_value() ? 1 : 0;
                connection.emplace();
                connection->connectTo(port);
            }
        }
    };
    churn();
    QTimer churning;
    QObject::connect(&churning, &QTimer::timeout, churn);
    churning.start(2);
    WsTestClient::waitUntil([&] { return reopened >= 100; }, 10000);
    ASSERT_GE(reopened, 100) << "the server never had to make room";

    for (const int silentFor : {0, 40}) {
        RawWebSocketPeer browser;
        EXPECT_TRUE(browser.open(port, 0, std::chrono::milliseconds(silentFor))) << "silent for " << silentFor << " ms";
    }
    EXPECT_GT(reopened, 100) << "the churn went on";
}

TEST_F(BrowserLinkTest, AFloodingBrowserKeepsNoOtherWaitingAndIsClosedPastItsQueue)
{
    start();
    auto flooder = pairedExtension(QStringLiteral("flooder"));
    auto other = pairedExtension(QStringLiteral("other"));
    const int flood = 300;
    for (int i = 0; i < flood; ++i) {
        flooder->post(credentialsRequest());
    }
    WsTestClient::waitUntil([&] { return flooder->client.waiting() > 0; });
    ASSERT_GT(flooder->client.waiting(), 0u);

    // The other browser is answered while the flood is still being served.
    const Json answer = other->request(credentialsRequest());
    EXPECT_TRUE(answer.contains("generatedPassword"));
    EXPECT_LT(flooder->client.waiting(), std::size_t(flood));
    // Every flooded request is answered in the end.
    WsTestClient::waitUntil([&] { return flooder->client.waiting() == std::size_t(flood); }, 10000);
    EXPECT_EQ(flooder->client.waiting(), std::size_t(flood));

    // Far more than a connection may have waiting: it is closed, and the others are still served.
    for (int i = 0; i < 3 * SocketLimits{}.maxQueuedFrames; ++i) {
        flooder->post(credentialsRequest());
    }
    EXPECT_TRUE(flooder->client.waitClosed());
    EXPECT_TRUE(other->request(credentialsRequest()).contains("generatedPassword"));
}

TEST_F(BrowserLinkTest, APeerThatDoesNotReadHasItsRequestsHeldBackNotItsAnswersPiledUp)
{
    SocketLimits limits;
    limits.maxUnsentBytes = 256 * 1024;
    useServer(limits);
    auto vault = openVault(1);
    // A tree of about 300 KB.
    for (int i = 0; i < 5; ++i) {
        await(vault->createInternetAccount({.name = QStringLiteral("Big %1").arg(i),
                                            .login = QString(60000, QLatin1Char('a' + i)),
                                            .password = QStringLiteral("pw"),
                                            .parentID = QStringLiteral("0_0")}));
    }
    start();

    RawWebSocketPeer peer;
    ASSERT_TRUE(peer.open(port, 4096));
    TestExtension keys(QStringLiteral("reader"), port);
    const SetupCode setup =
        server->generateSetupCode(QStringLiteral("Reader"), QStringLiteral("reader"), keys.keyBase64(), 1);
    std::int64_t requestId = 0;
    auto frameOf = [&](const Json& request) {
        Json frame = Json::object();
        frame["authorizationId"] = "reader";
        frame["encryptedRequest"] = json::write(keys.encrypt(request));
        frame["requestId"] = ++requestId;
        return json::dumpString(frame);
    };
    ASSERT_TRUE(peer.sendText(frameOf(Json{{"request", "verifySetupCode"}, {"code", setup.code.toStdString()}})));
    WsTestClient::waitUntil([&] { return !server->value().authorizedSocketClients.isEmpty(); });
    ASSERT_EQ(server->value().authorizedSocketClients.size(), 1);

    // 60 whole trees, about 18 MB of answers, that the peer does not read.
    const int requests = 60;
    for (int i = 0; i < requests; ++i) {
        ASSERT_TRUE(peer.sendText(frameOf(Json{{"request", "getVaultListContent"}})));
    }
    WsTestClient::waitUntil([&] { return server->unsentBytes() > limits.maxUnsentBytes; });
    waitMilliseconds(300);
    EXPECT_GT(server->unsentBytes(), 0);
    EXPECT_LT(server->unsentBytes(), 2 * 1024 * 1024);

    // Once it reads, it gets every answer: the greeting, the code's check and every tree.
    WsTestClient::waitUntil([&] { return peer.readTextFrames() >= 2 + requests; }, 15000);
    EXPECT_EQ(peer.readTextFrames(), 2 + requests);
}

} // namespace
} // namespace vornalis::test
