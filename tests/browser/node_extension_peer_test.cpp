// The link against a browser extension outside this process: node with the npm package "ws"
// (installed by scripts/setup.sh through scripts/node-peers.sh) plays the extension from
// tests/data/browser/extension_peer.js, and this test plays the user at the window.
#include "browser_fixture.h"
#include "support/node_peers.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace vornalis::test {
namespace {

TEST_F(BrowserLinkTest, ANodeExtensionPairsReadsWritesAndIsDroppedWhenRevoked)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup.sh";
    const QString modules = nodePeersFolder() + QStringLiteral("/node_modules");
    ASSERT_TRUE(QFile::exists(modules + QStringLiteral("/ws/package.json"))) << "run scripts/setup.sh";

    auto vault = openVault(1);
    const QString secret = QStringLiteral("JBSWY3DPEHPK3PXP");
    await(vault->createInternetAccount(QStringLiteral("Node Site"), QStringLiteral("node-user"),
                                       QStringLiteral("node-pass-123"), std::nullopt,
                                       TotpUrlDescriptor::fromSecret(secret),
                                       QStringList{QStringLiteral("https://node.example")}, QStringLiteral("0_0")));
    start();

    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), modules);
    peer.setProcessEnvironment(environment);
    auto tell = [&peer](const Json& message) { peer.write((json::dumpString(message) + QLatin1Char('\n')).toUtf8()); };
    // The code the window shows goes to the extension, as the user would type it.
    BrowserExtensionConfigStories::displaySetupCode = [&](QString code, std::shared_ptr<SetupCompletion>) {
        tell(Json{{"code", code.toStdString()}});
    };

    bool finished = false;
    QByteArray pending;
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        pending += peer.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const Json message = json::parse(pending.left(end));
            pending.remove(0, end + 1);
            const std::string question = message.value("ask", "");
            if (question == "setupLink") {
                auto handling = BrowserExtensionConfigStories::handleBrowserSetupLink(
                    QUrl(json::toQString(message["link"])));
                Q_UNUSED(handling);
            } else if (question == "totpSecret") {
                tell(Json{{"secret", secret.toStdString()}});
            } else if (question == "alternativeSetup") {
                // The key pair is made before the story's first wait.
                auto starting = BrowserExtensionAlternativeSetupStories::storyStartAlternativeBrowserSetup([] {});
                Q_UNUSED(starting);
                const auto keyPair = BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value();
                tell(Json{{"publicKey", keyPair ? keyPair->publicKey.toStdString() : std::string()}});
            } else if (question == "revoke") {
                auto revoking = BrowserExtensionConfigStories::storyRevokeBrowser(
                    json::toQString(message["authorizationId"]), [] {}, [&tell] { tell(Json{{"done", true}}); },
                    []() -> QCoro::Task<bool> { co_return true; });
                Q_UNUSED(revoking);
            } else if (question == "finished") {
                finished = true;
            }
        }
    });
    const SocketPortRange range = testPorts();
    peer.start(node, QStringList{qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/browser/extension_peer.js"),
                                 QString::number(range.first), QString::number(range.count),
                                 QStringLiteral("Node Site"), QStringLiteral("node-user"),
                                 QStringLiteral("node-pass-123")});
    ASSERT_TRUE(peer.waitForStarted(10000));
    WsTestClient::waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 120000);
    EXPECT_TRUE(finished) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

    // What the extension did is in the vault, and only the alternative browser is still authorised.
    const auto& accounts = vault->unlockedState()->internetAccounts;
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [](const InternetAccountState& account) {
        return account.name == QStringLiteral("created.example") && account.password == QStringLiteral("second-password");
    }));
    ASSERT_EQ(server->value().authorizedSocketClients.size(), 1);
    EXPECT_EQ(server->value().authorizedSocketClients.first().name, QStringLiteral("NodeAlternative"));
}

} // namespace
} // namespace vornalis::test
