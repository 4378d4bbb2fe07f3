// Start-up of the business logic, from the entry point's start-up call to the vault list the first
// screen shows: with 20 personal vaults in the list (no network), and with two organisation vaults
// whose servers accept connections but never answer (each request bounded by the start-up time-out).
#include "bench_main.h"
#include "bench_platform.h"
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "support/coro_test.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace vornalis;

namespace {

QString g_listPath;

void writeList(const PersistableVaultList& list)
{
    file_io::writeTextAtomically(g_listPath, json::dumpString(list.toJson()));
}

// From the entry point's start-up call (flavour, error reporter, then the start body without its
// window) until the list of the first screen is published.
void startOnce(benchmark::State& state)
{
    state.PauseTiming();
    resetAppStateForTests();
    ServiceLocator::instance().reset();
    state.ResumeTiming();
    test::await(AppInitializer::setupErrors([] { return AppInitializer::startBusinessLogic(); }));
    benchmark::DoNotOptimize(vaultListOrchestrator().value());
}

void BM_StartupWith20PersonalVaults(benchmark::State& state)
{
    PersistableVaultList list;
    for (int i = 1; i <= 20; ++i) {
        list.persoVaultList.append(PersoVaultPublicDescription{i, QStringLiteral("Vault %1").arg(i)});
    }
    list.nextVaultIndex = 21;
    writeList(list);
    for (auto _ : state) {
        startOnce(state);
        if (vaultListOrchestrator().value().size() != 20) {
            state.SkipWithError("the vaults were not all listed");
        }
    }
}
BENCHMARK(BM_StartupWith20PersonalVaults)->Unit(benchmark::kMillisecond)->Iterations(50);

// Servers that accept connections and never answer: the worst an unreachable server can do.
void BM_StartupWithTwoSilentOrganisationServers(benchmark::State& state)
{
    QTcpServer silentA;
    QTcpServer silentB;
    silentA.listen(QHostAddress::LocalHost);
    silentB.listen(QHostAddress::LocalHost);
    PersistableVaultList list;
    for (int i = 1; i <= 2; ++i) {
        const QTcpServer& server = i == 1 ? silentA : silentB;
        list.proVaultList.append(
            ProVaultPublicDescription{i,
                                      QStringLiteral("device"),
                                      QStringLiteral("me@bank.example"),
                                      {QStringLiteral("Bank"), false},
                                      QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                      {}});
    }
    list.nextVaultIndex = 3;
    writeList(list);
    for (auto _ : state) {
        startOnce(state);
    }
}
BENCHMARK(BM_StartupWithTwoSilentOrganisationServers)->Unit(benchmark::kMillisecond)->Iterations(1);

// Servers that refuse connections (nothing listens).
void BM_StartupWithTwoRefusingOrganisationServers(benchmark::State& state)
{
    PersistableVaultList list;
    for (int i = 1; i <= 2; ++i) {
        list.proVaultList.append(ProVaultPublicDescription{i,
                                                           QStringLiteral("device"),
                                                           QStringLiteral("me@bank.example"),
                                                           {QStringLiteral("Bank"), false},
                                                           QStringLiteral("http://127.0.0.1:%1").arg(i),
                                                           {}});
    }
    list.nextVaultIndex = 3;
    writeList(list);
    for (auto _ : state) {
        startOnce(state);
    }
}
BENCHMARK(BM_StartupWithTwoRefusingOrganisationServers)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_listPath = dir.filePath(QStringLiteral("v6-vaults.json"));
    bench::installStartupPlatform(dir.path(), QStringLiteral("VornalisStartupBench"));
    bench::runStartupBenchmarks(argc, argv);
    return 0;
}
