// The application's resident memory when idle: the program itself, started offscreen with an empty
// data folder (no vault), left to settle, then its resident set read from outside. Two start-ups:
// with the servers at a local http address that refuses (nothing at start needs TLS), and at a
// local https address that refuses (the start-up's version and message checks then load the TLS
// stack, as they do against the real servers).
#include "application_process.h"
#include "bench_main.h"
#include "bench_platform.h"

#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

using namespace vornalis;

namespace {

constexpr auto kSettle = std::chrono::seconds(4);

// Starts the application with `dataDir` as its data folder, lets it settle, reads its resident set,
// then ends it. 0 when it did not start or ended by itself.
double idleResidentMB(const QString& dataDir)
{
    bench::ApplicationProcess application;
    if (!application.start(dataDir)) {
        return 0;
    }
    std::this_thread::sleep_for(kSettle);
    return application.isRunning() ? application.residentMiB() * 1024 * 1024 / 1e6 : 0;
}

// A data folder with no vault whose servers are at `serverAddress`.
void prepareDataFolder(const QString& dataDir, const QString& serverAddress)
{
    bench::installStartupPlatform(dataDir, QStringLiteral("VornalisIdleBench"));
    test::await(
        SimpleStorage::set(QString::fromLatin1(api::kPersonalServerBaseUrlKey), Json(serverAddress.toStdString())));
    SimpleStorage::resetCacheForTests();
    VornalisCorePlatform::resetInstance();
}

void BM_IdleApplicationWithNoVault(benchmark::State& state)
{
    QTemporaryDir plain;
    QTemporaryDir withTls;
    prepareDataFolder(plain.path(), QStringLiteral("http://127.0.0.1:1"));
    prepareDataFolder(withTls.path(), QStringLiteral("https://127.0.0.1:1"));
    double plainMB = 0;
    double tlsMB = 0;
    for (auto _ : state) {
        plainMB = idleResidentMB(plain.path());
        tlsMB = idleResidentMB(withTls.path());
        if (plainMB == 0 || tlsMB == 0) {
            state.SkipWithError("the application did not start, or ended by itself");
            return;
        }
    }
    state.counters["idle_rss_MB"] = plainMB;
    state.counters["idle_rss_after_tls_checks_MB"] = tlsMB;
}
BENCHMARK(BM_IdleApplicationWithNoVault)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
