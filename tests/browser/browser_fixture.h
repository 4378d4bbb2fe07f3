#pragma once
// The browser-extension link against a real socket server on the loopback, driven by a WebSocket
// client in the test process that plays a paired extension: it pairs with the code, encrypts its
// requests with its own 64-byte key and decrypts the answers.
#include "appstate/engine_fixture.h"

#include "browser/test_extension.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"

#include <QCoreApplication>

namespace vornalis::test {

class BrowserLinkTest : public AppStateWithVaultsTest {
protected:
    void SetUp() override
    {
        AppStateWithVaultsTest::SetUp();
        server = std::make_shared<VornalisSocketServer>(testPorts());
        ServiceLocator::instance().registerSocketServer(server);
        installBrowserExtensionBroadcast(server);
        BrowserExtensionConfigStories::requestSelectVault = [this]() -> QCoro::Task<std::optional<std::int64_t>> {
            co_return chosenVault;
        };
        BrowserExtensionConfigStories::displaySetupCode = [this](QString code, std::shared_ptr<SetupCompletion> done) {
            shownCode = code;
            shownCompletion = done;
        };
    }
    void TearDown() override
    {
        BrowserExtensionConfigStories::requestSelectVault = nullptr;
        BrowserExtensionConfigStories::displaySetupCode = nullptr;
        AppStateWithVaultsTest::TearDown();
    }

    // A range of its own for each test process, so that tests run side by side never meet, and below
    // the browsers' own range, where an extension looks for the application a person uses.
    static SocketPortRange testPorts()
    {
        return SocketPortRange{20000 + int(QCoreApplication::applicationPid() % 1400) * 20, 20};
    }
    // Replaces the server by one with these limits (before start()).
    void useServer(SocketLimits limits)
    {
        server = std::make_shared<VornalisSocketServer>(testPorts(), limits);
        ServiceLocator::instance().registerSocketServer(server);
        installBrowserExtensionBroadcast(server);
    }
    void start()
    {
        await(BrowserExtensionConfigStories::startServerSocker());
        ASSERT_TRUE(server->value().usedPort.has_value());
        port = *server->value().usedPort;
    }
    // An extension paired with the code shown for a set-up link.
    std::unique_ptr<TestExtension> pairedExtension(const QString& authorizationId, std::int64_t vaultIndex = 1)
    {
        auto extension = std::make_unique<TestExtension>(authorizationId, port);
        const SetupCode setup = server->generateSetupCode(QStringLiteral("Browser ") + authorizationId, authorizationId,
                                                          extension->keyBase64(), vaultIndex);
        EXPECT_EQ(json::dumpString(extension->verifyCode(setup.code)), R"({"isVerified":true})");
        return extension;
    }

    std::shared_ptr<VornalisSocketServer> server;
    int port = 0;
    std::optional<std::int64_t> chosenVault = 1;
    QString shownCode;
    std::shared_ptr<SetupCompletion> shownCompletion;
};

} // namespace vornalis::test
