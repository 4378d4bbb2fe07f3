// A paired browser extension's requests to an open vault of 10,000 elements (about 30,000 events),
// through a real WebSocket client on the loopback: the time from sending the encrypted frame until
// the answer is decrypted. The client does only what any extension must (decrypt the answer) and
// checks how the answer begins; reading the answer's JSON is the extension's own work, not the
// application's. Each benchmark reports the 95th percentile over its 1,000 requests ("p95_ms");
// the targets are 5 ms for an account's credentials and 50 ms for the whole tree.
#include "perso_bench_engine.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "support/coro_test.h"
#include "vornalis_core/linux/first_version_text_cipher.h"

#include <QCoreApplication>
#include <QWebSocket>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>

using namespace vornalis;

namespace {

using RequestClock = std::chrono::steady_clock;

// The extension's side: one connection, one key.
struct BenchExtension {
    QWebSocket socket;
    QByteArray key = QByteArray(64, '\x5a');
    std::deque<QString> frames;
    std::int64_t requestId = 0;

    QString nextFrame()
    {
        while (frames.empty()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QString frame = frames.front();
        frames.pop_front();
        return frame;
    }
    // The decrypted answer's text ("" when it carries none).
    QString requestText(const Json& request)
    {
        Json frame = Json::object();
        frame["authorizationId"] = "bench";
        frame["encryptedRequest"] = json::write(FirstVersionTextCipher::encrypt(json::dumpString(request), key));
        frame["requestId"] = ++requestId;
        socket.sendTextMessage(json::dumpString(frame));
        static const QString marker = QStringLiteral("\"encryptedResponse\":\"");
        for (;;) {
            const QString answer = nextFrame();
            if (!answer.startsWith(QStringLiteral("{\"requestId\""))) {
                continue; // a pushed message
            }
            const qsizetype start = answer.indexOf(marker);
            if (start < 0) {
                return QString();
            }
            const qsizetype from = start + marker.size();
            const auto clear = FirstVersionTextCipher::decrypt(answer.mid(from, answer.indexOf(QLatin1Char('"'), from) - from), key);
            return clear.value_or(QString());
        }
    }
    Json request(const Json& request) { return json::parse(requestText(request)); }
};

std::shared_ptr<PersoVaultOrchestrator> g_browserVault;
std::unique_ptr<BenchExtension> g_extension;
QString g_accountId;

// Runs the request once per iteration and reports its 95th percentile.
void measureRequests(benchmark::State& state, const Json& request, const QString& expectedStart)
{
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = RequestClock::now();
        const QString answer = g_extension->requestText(request);
        const double elapsed = std::chrono::duration<double>(RequestClock::now() - start).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
        if (!answer.startsWith(expectedStart)) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty()) {
        state.counters["p95_ms"] = milliseconds[std::size_t(double(milliseconds.size() - 1) * 0.95)];
        state.counters["max_ms"] = milliseconds.back();
    }
}

void BM_AccountCredentialsOverWebSocket(benchmark::State& state)
{
    measureRequests(state,
                    Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", g_accountId.toStdString()}},
                    QStringLiteral("{\"login\":"));
}
BENCHMARK(BM_AccountCredentialsOverWebSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_WholeVaultTreeOverWebSocket(benchmark::State& state)
{
    measureRequests(state, Json{{"request", "getVaultListContent"}}, QStringLiteral("{\"persoVaults\":[{"));
}
BENCHMARK(BM_WholeVaultTreeOverWebSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto engine = std::make_unique<bench::PersoBenchEngine>(QStringLiteral("VornalisBrowserBench"));
    g_browserVault = test::await(
        PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    for (const VornalisEvent& event : bench::generatedVaultEvents()) {
        g_browserVault->addEvent(event);
    }
    test::await(g_browserVault->launchDeviceSynchroThenRefreshState());
    test::await(vaultListOrchestrator().addPersoVault(g_browserVault));
    g_accountId = g_browserVault->unlockedState()->internetAccounts.at(5000).id;

    // A range away from the application's, so that a running Vornalis does not matter.
    auto server = std::make_shared<VornalisSocketServer>(SocketPortRange{49475, 20});
    ServiceLocator::instance().registerSocketServer(server);
    installBrowserExtensionBroadcast(server);
    test::await(BrowserExtensionConfigStories::startServerSocker());
    if (!server->value().usedPort) {
        return 1;
    }
    g_extension = std::make_unique<BenchExtension>();
    QObject::connect(&g_extension->socket, &QWebSocket::textMessageReceived,
                     [](const QString& frame) { g_extension->frames.push_back(frame); });
    g_extension->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(*server->value().usedPort)));
    if (g_extension->nextFrame() != QStringLiteral("Vornalis")) {
        return 1;
    }
    const SetupCode setup = server->generateSetupCode(QStringLiteral("Bench"), QStringLiteral("bench"),
                                                      QString::fromLatin1(g_extension->key.toBase64()), 1);
    if (!g_extension->request(Json{{"request", "verifySetupCode"}, {"code", setup.code.toStdString()}})
             .value("isVerified", false)) {
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_extension.reset();
    g_browserVault.reset();
    engine.reset();
    return 0;
}
