// Pairing browser extensions while the machine is busy: threads of this test keep every core
// spinning, as other programs do on a loaded machine, while node with the npm package "ws" plays
// twenty extensions that pair one after the other (tests/data/browser/pairing_peer.js) and this
// test plays the user, who hands each code shown to its extension.
#include "browser_fixture.h"
#include "node_extension.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace vornalis::test {
namespace {

// Threads that keep every core busy for as long as the object lives: several for each core, so
// that this process's own threads wait for their turn as on a machine whose load is several times
// its number of cores.
class BusyMachine {
public:
    BusyMachine()
    {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency()) * 3;
        for (unsigned i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {}
            });
        }
    }
    ~BusyMachine()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

TEST_F(BrowserLinkTest, EveryExtensionPairsWhileTheMachineIsBusy)
{
    ASSERT_EQ(NodeExtension::missing().toStdString(), "");
    start();

    Json outcomes;
    std::function<void(const Json&)> answer;
    NodeExtension peer([&answer](const Json& message) { answer(message); });
    // The code the window shows goes to the extension that asked, as the user would type it.
    BrowserExtensionConfigStories::displaySetupCode = [&peer](QString code, std::shared_ptr<SetupCompletion>) {
        peer.tell(Json{{"code", code.toStdString()}});
    };
    answer = [&outcomes](const Json& message) {
        if (message.value("ask", "") == "setupLink") {
            auto handling =
                BrowserExtensionConfigStories::handleBrowserSetupLink(QUrl(json::toQString(message["link"])));
            Q_UNUSED(handling);
        } else if (message.value("ask", "") == "finished") {
            outcomes = message["outcomes"];
        }
    };

    constexpr int kExtensions = 20;
    {
        const BusyMachine busy;
        const SocketPortRange range = testPorts();
        ASSERT_TRUE(peer.start(
            QStringLiteral("pairing_peer.js"),
            QStringList{QString::number(range.first), QString::number(range.count), QString::number(kExtensions)}));
        peer.waitUntilEnded(240000);
    }
    ASSERT_TRUE(outcomes.is_array()) << peer.errors();
    EXPECT_EQ(json::dumpString(outcomes), json::dumpString(Json(std::vector<std::string>(kExtensions, "paired"))));
    EXPECT_EQ(server->value().authorizedSocketClients.size(), kExtensions);
}

} // namespace
} // namespace vornalis::test
