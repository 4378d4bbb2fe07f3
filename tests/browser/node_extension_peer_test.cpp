// The link against a browser extension outside this process: node with the npm package "ws"
// (installed by scripts/setup.sh through scripts/node-peers.sh) plays the extension from
// tests/data/browser/extension_peer.js, and this test plays the user at the window.
#include "browser_fixture.h"
#include "node_extension.h"

#include <functional>

namespace vornalis::test {
namespace {

TEST_F(BrowserLinkTest, ANodeExtensionPairsReadsWritesAndIsDroppedWhenRevoked)
{
    ASSERT_EQ(NodeExtension::missing().toStdString(), "");
    auto vault = openVault(1);
    const QString secret = QStringLiteral("JBSWY3DPEHPK3PXP");
    await(vault->createInternetAccount({.name = QStringLiteral("Node Site"),
                                        .login = QStringLiteral("node-user"),
                                        .password = QStringLiteral("node-pass-123"),
                                        .urls = QStringList{QStringLiteral("https://node.example")},
                                        .totp = TotpUrlDescriptor::fromSecret(secret),
                                        .parentID = QStringLiteral("0_0")}));
    start();

    bool finished = false;
    std::function<void(const Json&)> answer;
    NodeExtension peer([&answer](const Json& message) { answer(message); });
    // The code the window shows goes to the extension, as the user would type it.
    BrowserExtensionConfigStories::displaySetupCode = [&](QString code, std::shared_ptr<SetupCompletion>) {
        peer.tell(Json{{"code", code.toStdString()}});
    };
    answer = [&](const Json& message) {
        const std::string question = message.value("ask", "");
        if (question == "setupLink") {
            auto handling =
                BrowserExtensionConfigStories::handleBrowserSetupLink(QUrl(json::toQString(message["link"])));
            Q_UNUSED(handling);
        } else if (question == "totpSecret") {
            peer.tell(Json{{"secret", secret.toStdString()}});
        } else if (question == "alternativeSetup") {
            // The key pair is made before the story's first wait.
            auto starting = BrowserExtensionAlternativeSetupStories::storyStartAlternativeBrowserSetup([] {});
            Q_UNUSED(starting);
            const auto keyPair = BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value();
            peer.tell(Json{{"publicKey", keyPair ? keyPair->publicKey.toStdString() : std::string()}});
        } else if (question == "revoke") {
            auto revoking = BrowserExtensionConfigStories::storyRevokeBrowser(
                json::toQString(message["authorizationId"]), [] {},
                [&peer] {
                    peer.tell(Json{{"done", true}});
                },
                []() -> QCoro::Task<bool> { co_return true; });
            Q_UNUSED(revoking);
        } else if (question == "finished") {
            finished = true;
        }
    };
    const SocketPortRange range = testPorts();
    ASSERT_TRUE(
        peer.start(QStringLiteral("extension_peer.js"),
                   QStringList{QString::number(range.first), QString::number(range.count), QStringLiteral("Node Site"),
                               QStringLiteral("node-user"), QStringLiteral("node-pass-123")}));
    peer.waitUntilEnded(120000);
    const std::string errors = peer.errors();
    EXPECT_TRUE(finished) << errors;
    EXPECT_EQ(peer.exitCode(), 0) << errors;

    // What the extension did is in the vault, and only the alternative browser is still authorised.
    const auto& accounts = vault->unlockedState()->internetAccounts;
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [](const InternetAccountState& account) {
        return account.name == QStringLiteral("created.example")
            && account.password == QStringLiteral("second-password");
    }));
    ASSERT_EQ(server->value().authorizedSocketClients.size(), 1);
    EXPECT_EQ(server->value().authorizedSocketClients.first().name, QStringLiteral("NodeAlternative"));
}

} // namespace
} // namespace vornalis::test
