// A paired browser extension's requests to the application as a person runs it: the program itself
// in its own process (its process set-up, the start-up, its event loop), offscreen, with a data
// folder prepared beforehand that holds the generated vault of 10,000 elements (without a master
// password of its own) and the extension's authorisation. The extension, in this benchmark's
// process, finds the application in the ports given to it, asks it to unlock the vault, to lock it
// and to unlock it again, as a browser can, then sends its requests. Each benchmark reports the
// median and the 95th percentile of the round trip from sending the encrypted frame to the
// decrypted answer ("p50_ms", "p95_ms"), and, counted by the system for the application's process
// alone, its CPU time ("app_cpu_ms") and minor page faults ("app_minflt") per request: pages the
// application takes again on every answer show there. VORNALIS_BENCH_APPLICATION names another build
// of the program, to measure two versions with the same harness and data.
#include "application_process.h"
#include "bench_extension.h"
#include "bench_main.h"
#include "generated_vault_file.h"
#include "percentile.h"
#include "smoke_run.h"

#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace vornalis;

namespace {

constexpr std::int64_t kVaultIndex = 1;
// The ports tried for the application: twenty of this run's own, so that applications started by
// runs side by side never answer each other's extension.
constexpr int kPortsPerRun = 20;

std::unique_ptr<bench::ApplicationProcess> g_application;
std::unique_ptr<bench::BenchExtension> g_extension;

// The data folder: the generated vault, listed, and the extension authorised by it, as pairing
// leaves it.
void prepareDataFolder(const QString& dataDir)
{
    bench::writeDataFolderWithGeneratedVault(dataDir, kVaultIndex);
    const bench::BenchExtension extension;
    test::await(AuthorizedSocketClientsPersistor::addClient(
        AuthorizedSocketClient{extension.authorizationId, QString::fromLatin1(extension.key.toBase64()),
                               QStringLiteral("Bench"), DateTime::now(), kVaultIndex}));
}

// The first port given to the application, within the range the run names (or one of the
// benchmarks' own).
int firstApplicationPort()
{
    const SocketPortRange named = SocketPortRange::forThisProcess();
    const SocketPortRange range =
        qEnvironmentVariableIsSet("VORNALIS_BROWSER_PORTS") ? named : SocketPortRange{50000, 10000};
    const int slots = std::max(range.count / kPortsPerRun, 1);
    return range.first + int(QCoreApplication::applicationPid() % slots) * kPortsPerRun;
}

void runEventsFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

const Json& wholeTreeRequest()
{
    static const Json request{{"request", "getVaultListContent"}};
    return request;
}

// The extension connected to the application in its ports, as an extension looks for it: the
// first that greets and answers a request under this extension's key.
std::unique_ptr<bench::BenchExtension> findApplication(int firstPort, int seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < seconds * 1000 && g_application->isRunning()) {
        for (int port = firstPort; port < firstPort + kPortsPerRun; ++port) {
            auto extension = std::make_unique<bench::BenchExtension>();
            if (!extension->connect(port, 2000)) {
                continue;
            }
            const std::optional<QString> answer = extension->requestText(wholeTreeRequest(), 30000);
            if (answer && answer->startsWith(QStringLiteral("{\"persoVaults\""))) {
                return extension;
            }
        }
        runEventsFor(200);
    }
    return nullptr;
}

// Asks for the whole tree until the vault shows as `locked`.
bool waitForVault(bool locked, int seconds)
{
    const QString wanted = locked ? QStringLiteral("\"isLocked\":true") : QStringLiteral("\"isLocked\":false");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < seconds * 1000) {
        const std::optional<QString> answer = g_extension->requestText(wholeTreeRequest());
        if (!answer) {
            return false;
        }
        if (answer->left(200).contains(wanted)) {
            return true;
        }
        runEventsFor(100);
    }
    return false;
}

// Unlocks the vault, locks it and unlocks it again, as a browser asks, so that each leaves
// behind what it leaves in the process.
bool unlockLockAndUnlock()
{
    const Json vault{{"vaultId", kVaultIndex}};
    auto ask = [&vault](const char* kind) {
        Json request = vault;
        request["request"] = kind;
        return g_extension->requestText(request).has_value();
    };
    return ask("unlockVault") && waitForVault(false, 60) && ask("lockVault") && waitForVault(true, 30)
        && ask("unlockVault") && waitForVault(false, 60);
}

void measureRequests(benchmark::State& state, const Json& request, const QString& expectedStart)
{
    const int pushesBefore = g_extension->pushes;
    std::vector<double> milliseconds;
    std::vector<double> arrivedMilliseconds;
    const std::optional<bench::ProcessCounters> before = g_application->counters();
    for (auto _ : state) {
        const auto start = bench::RequestClock::now();
        const std::optional<QString> answer = g_extension->requestText(request);
        const double elapsed = std::chrono::duration<double>(bench::RequestClock::now() - start).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
        arrivedMilliseconds.push_back(
            std::chrono::duration<double, std::milli>(g_extension->answerArrived - start).count());
        if (!answer || !answer->startsWith(expectedStart)) {
            state.SkipWithError(answer ? "unexpected answer" : "no answer");
            return;
        }
    }
    const std::optional<bench::ProcessCounters> after = g_application->counters();
    if (!before || !after) {
        state.SkipWithError("the application's counters could not be read");
        return;
    }
    const double requests = double(milliseconds.size());
    state.counters["p50_ms"] = bench::percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = bench::percentile(milliseconds, 0.95);
    state.counters["max_ms"] = bench::percentile(milliseconds, 1);
    // Up to the answer's frame in the extension's hands, before it decrypts: the application's share.
    state.counters["p95_answer_arrived_ms"] = bench::percentile(arrivedMilliseconds, 0.95);
    state.counters["app_cpu_ms"] = (after->cpuSeconds - before->cpuSeconds) * 1000 / requests;
    state.counters["app_minflt"] = (after->minorFaults - before->minorFaults) / requests;
    state.counters["app_rss_MiB"] = g_application->residentMiB();
    state.counters["pushes"] = g_extension->pushes - pushesBefore;
}

void BM_WholeVaultTreeInTheApplication(benchmark::State& state)
{
    measureRequests(state, wholeTreeRequest(), QStringLiteral("{\"persoVaults\":[{"));
}
BENCHMARK(BM_WholeVaultTreeInTheApplication)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterationsOr1(1000));

void BM_AccountCredentialsInTheApplication(benchmark::State& state)
{
    measureRequests(state,
                    Json{{"request", "getAccountCredentials"}, {"vaultId", kVaultIndex}, {"accountId", "1_8000"}},
                    QStringLiteral("{\"login\":"));
}
BENCHMARK(BM_AccountCredentialsInTheApplication)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterationsOr1(1000));

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir dataDir;
    prepareDataFolder(dataDir.path());
    const int firstPort = firstApplicationPort();
    g_application = std::make_unique<bench::ApplicationProcess>();
    if (!g_application->start(
            dataDir.path(),
            {QStringLiteral("VORNALIS_BROWSER_PORTS=%1-%2").arg(firstPort).arg(firstPort + kPortsPerRun - 1)})) {
        std::fprintf(stderr, "%s could not be started\n", bench::ApplicationProcess::program().c_str());
        return 1;
    }
    g_extension = findApplication(firstPort, 60);
    if (!g_extension) {
        std::fputs("the application never answered the extension\n", stderr);
        return 1;
    }
    if (!unlockLockAndUnlock()) {
        std::fputs("the application did not unlock, lock and unlock the vault\n", stderr);
        return 1;
    }
    // The forced synchronisation after the opening, and the memory given back after it, pass.
    runEventsFor(3000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_extension.reset();
    g_application.reset();
    return 0;
}
