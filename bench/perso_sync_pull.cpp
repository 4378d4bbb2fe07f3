// A device synchronisation that pulls 30,000 events of a generated vault (10,000 elements) from the
// fake personal server through the real client and HTTP transport: download, decryption of every
// event, storing them, writing the vault file and reporting the status.
#include "perso_generated_vault.h"

#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/service_locator.h"
#include "support/coro_test.h"
#include "support/fake_personal_server.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QTemporaryDir>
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
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    SimpleStorage::resetCacheForTests();
    LinuxNativeSide::Options options;
    options.keychainService = QStringLiteral("VornalisPersoBench-%1").arg(QCoreApplication::applicationPid());
    auto native = std::make_shared<LinuxNativeSide>(options);
    const QString path = dir.path();
    VornalisCorePlatform::setInstance(
        std::make_shared<VornalisCoreLinux>(native, [path](const QString&) { return std::optional<QString>(path); }));
    test::await(VornalisCryptographyV2::init());

    bench::installEngineServices();
    test::FakePersonalServer server;
    ServiceLocator::instance().registerVornalisApi(std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), server.baseUrl()));
    g_vault = test::await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    for (const VornalisEvent& event : bench::generatedVaultEvents()) {
        g_vault->addEvent(event);
    }
    test::await(g_vault->launchDeviceSynchro()); // the whole log goes to the server

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_vault.reset();
    ServiceLocator::instance().reset();
    VornalisCorePlatform::resetInstance();
    return 0;
}
