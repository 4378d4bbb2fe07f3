// A paired browser extension's requests to an open vault of 10,000 elements (about 30,000 events)
// in the application as it runs: the window offscreen, the start-up the entry point runs (error
// reporter, business logic, the socket server on the first free port of its range), the vault
// opened from the vault list and shown on its screen, so that everything the window does when the
// vault's state changes runs as well. The time is measured from sending the encrypted frame through
// a real WebSocket client on the loopback until the answer is decrypted. The client does only what
// any extension must (decrypt the answer) and checks how the answer begins; reading the answer's
// JSON is the extension's own work, not the application's. Each benchmark reports the median and
// the 95th percentile over its 1,000 requests ("p50_ms", "p95_ms"); the targets are 5 ms for an
// account's credentials and 20 ms for the whole tree of 10,000 elements. "p95_answer_arrived_ms"
// stops the clock when the answer's frame reaches the extension, before it decrypts: the
// application's share of the round trip. "cpu_ms" is the CPU time of the whole process (the
// application's threads and the extension's decryption) per request, also the "CPU" column.
#include "bench_extension.h"
#include "bench_main.h"
#include "bench_platform.h"
#include "percentile.h"
#include "perso_generated_vault.h"
#include "smoke_run.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/main_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/startup/bootstrap.h"
#include "gui/theme/theme.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/coro_test.h"
#include "support/fake_personal_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>

using namespace vornalis;

namespace {

using bench::BenchExtension;
using bench::RequestClock;

// The CPU time of every thread of the process so far, in seconds.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::shared_ptr<PersoVaultOrchestrator> g_browserVault;
std::unique_ptr<BenchExtension> g_extension;
QString g_accountId;

// Runs the request once per iteration and reports its 95th percentile.
void measureRequests(benchmark::State& state, const Json& request, const QString& expectedStart)
{
    // Every state the vault publishes while browsers read it makes its tree be written again and
    // every browser be told to refresh: in a vault nobody edits, none should be published.
    int published = 0;
    const auto listening = g_browserVault->addListener([&published] { ++published; });
    const int pushesBefore = g_extension->pushes;
    std::vector<double> milliseconds;
    std::vector<double> arrivedMilliseconds;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        const auto start = RequestClock::now();
        const QString answer = g_extension->requestText(request).value_or(QString());
        const double elapsed = std::chrono::duration<double>(RequestClock::now() - start).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
        arrivedMilliseconds.push_back(
            std::chrono::duration<double, std::milli>(g_extension->answerArrived - start).count());
        if (!answer.startsWith(expectedStart)) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    if (!milliseconds.empty()) {
        state.counters["p50_ms"] = bench::percentile(milliseconds, 0.5);
        state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
        state.counters["max_ms"] = bench::percentile(milliseconds, 1);
        // Up to the answer's frame in the extension's hands, before it decrypts: the application's share.
        state.counters["p95_answer_arrived_ms"] = bench::percentile(arrivedMilliseconds, 0.95);
        state.counters["cpu_ms"] = cpuSeconds * 1000 / double(milliseconds.size());
    }
    g_browserVault->removeListener(listening);
    const int pushes = g_extension->pushes - pushesBefore;
    state.counters["states_published"] = published;
    state.counters["pushes"] = pushes;
    if (published != 0 || pushes != 0) {
        state.SkipWithError("the vault published a state, or browsers were told to refresh, while nobody edited it");
    }
}

void BM_AccountCredentialsOverWebSocket(benchmark::State& state)
{
    measureRequests(
        state, Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", g_accountId.toStdString()}},
        QStringLiteral("{\"login\":"));
}
BENCHMARK(BM_AccountCredentialsOverWebSocket)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterationsOr1(1000));

void BM_WholeVaultTreeOverWebSocket(benchmark::State& state)
{
    measureRequests(state, Json{{"request", "getVaultListContent"}}, QStringLiteral("{\"persoVaults\":[{"));
}
BENCHMARK(BM_WholeVaultTreeOverWebSocket)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterationsOr1(1000));

// Runs the event loop until `done`, at most `seconds`.
template <typename Condition>
bool waitUntil(Condition done, int seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The generated vault, made as the engine makes any vault, then opened from the vault list as a
// person would open it: its screen shows and follows its state.
bool openGeneratedVault(MainWindow& window)
{
    g_browserVault = test::await(
        PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    for (const VornalisEvent& event : bench::generatedVaultEvents()) {
        g_browserVault->addEvent(event);
    }
    test::await(g_browserVault->launchDeviceSynchroThenRefreshState());
    test::await(vaultListOrchestrator().addPersoVault(g_browserVault));
    g_accountId = g_browserVault->unlockedState()->internetAccounts.at(5000).id;
    // Read back from its file by the unlock a person starts from the vault list (the vault has no
    // master password of its own), which also starts its automatic lock.
    g_browserVault->lock();

    Navigator* navigator = window.rootView()->navigator();
    if (!waitUntil([&] { return qobject_cast<VaultListScreen*>(navigator->top()) != nullptr; }, 10)) {
        return false;
    }
    auto* list = qobject_cast<VaultListScreen*>(navigator->top());
    test::await(list->onSelectVault(*vaultListOrchestrator().value().begin(), false));
    return waitUntil([&] { return qobject_cast<VaultScreen*>(navigator->top()) != nullptr; }, 30)
        && g_browserVault->isUnlocked();
}

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(app);
    installToolkitTranslations(app);
    QTemporaryDir dir;
    bench::installStartupPlatform(dir.path(), QStringLiteral("VornalisBrowserBench"));
    test::FakePersonalServer personalServer;

    auto window = std::make_unique<MainWindow>();
    window->resize(900, 680);
    const QPointer<MainWindow> guarded(window.get());
    test::await(AppInitializer::setupErrors([guarded] { return runApplication(guarded); }));
    // The engines speak to the fake personal server.
    ServiceLocator::instance().registerVornalisApi(
        std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), personalServer.baseUrl()));
    if (!openGeneratedVault(*window)) {
        return 1;
    }

    // The server the start-up started, on the first free port of its range.
    auto server = ServiceLocator::instance().shared<VornalisSocketServer>();
    if (!server || !waitUntil([&] { return server->value().usedPort.has_value(); }, 10)) {
        return 1;
    }
    g_extension = std::make_unique<BenchExtension>();
    if (!g_extension->connect(*server->value().usedPort)) {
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
    window.reset();
    return 0;
}
