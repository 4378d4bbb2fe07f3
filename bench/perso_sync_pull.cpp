// A device synchronisation that pulls 30,000 events of a generated vault (10,000 elements) from the
// fake personal server through the real client and HTTP transport: download, decryption of every
// event, storing them, writing the vault file and reporting the status.
#include "bench_main.h"
#include "perso_bench_engine.h"

#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace vornalis;

namespace {

std::shared_ptr<PersoVaultOrchestrator> g_vault;

void BM_SyncPull30000Events(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_vault->content()->eventList.clear();
        state.ResumeTiming();
        test::await(g_vault->launchDeviceSynchro());
        state.PauseTiming();
        if (g_vault->content()->eventList.size() < 30000) {
            state.SkipWithError("the pull did not bring every event");
        }
        state.ResumeTiming();
    }
    state.counters["events"] = double(g_vault->content()->eventList.size());
}
BENCHMARK(BM_SyncPull30000Events)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    auto engine = std::make_unique<bench::PersoBenchEngine>(QStringLiteral("VornalisPersoBench"));
    g_vault = test::await(
        PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    for (const VornalisEvent& event : bench::generatedVaultEvents()) {
        g_vault->addEvent(event);
    }
    test::await(g_vault->launchDeviceSynchro()); // the whole log goes to the server

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_vault.reset();
    engine.reset();
    return 0;
}
