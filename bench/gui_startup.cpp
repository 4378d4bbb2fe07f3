// Start of the application offscreen, from the main window's creation to the vault list painted
// with its 20 personal vaults: the start body the entry point runs (window, visibility, business
// logic start-up, first screen), then one paint of the window. The toolkit's own start (the
// application object, the theme) happens once per process and is measured apart.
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
#include "gui/l10n/l10n.h"
#include "gui/shell/main_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/startup/bootstrap.h"
#include "gui/theme/theme.h"
#include "gui/vaults/vault_list_screen.h"
#include "support/coro_test.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace vornalis;

namespace {

constexpr int kVaults = 20;
double g_toolkitStartMs = 0;

// Whether the vault list on top shows the tile of the last vault.
bool listShown(MainWindow& window);

// Runs the event loop until the list shows, at most five seconds.
bool waitForList(MainWindow& window)
{
    QElapsedTimer waited;
    waited.start();
    while (!listShown(window)) {
        if (waited.elapsed() > 5000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool listShown(MainWindow& window)
{
    auto* list = qobject_cast<VaultListScreen*>(window.rootView()->navigator()->top());
    if (list == nullptr) {
        return false;
    }
    const QString last = QStringLiteral("Vault %1").arg(kVaults);
    for (auto* tile : list->findChildren<QAbstractButton*>()) {
        if (tile->accessibleName() == last) {
            return true;
        }
    }
    return false;
}

void BM_StartToVaultListPaintedWith20Vaults(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        resetAppStateForTests();
        ServiceLocator::instance().reset();
        SimpleStorage::resetCacheForTests();
        state.ResumeTiming();

        auto window = std::make_unique<MainWindow>();
        window->resize(900, 680);
        const QPointer<MainWindow> guarded(window.get());
        test::await(AppInitializer::setupErrors([guarded] { return runApplication(guarded); }));
        if (!waitForList(*window)) {
            state.SkipWithError("the vault list never showed its 20 vaults");
            return;
        }
        benchmark::DoNotOptimize(window->grab());

        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["toolkit_start_ms"] = g_toolkitStartMs;
}
BENCHMARK(BM_StartToVaultListPaintedWith20Vaults)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer toolkit;
    toolkit.start();
    QApplication app(argc, argv);
    Theme::apply(app);
    installToolkitTranslations(app);
    g_toolkitStartMs = double(toolkit.nsecsElapsed()) / 1e6;

    QTemporaryDir dir;
    bench::installStartupPlatform(dir.path(), QStringLiteral("VornalisGuiStartupBench"));
    PersistableVaultList list;
    for (int i = 1; i <= kVaults; ++i) {
        list.persoVaultList.append(PersoVaultPublicDescription{i, QStringLiteral("Vault %1").arg(i)});
    }
    list.nextVaultIndex = kVaults + 1;
    file_io::writeTextAtomically(dir.filePath(QStringLiteral("v6-vaults.json")), json::dumpString(list.toJson()));

    bench::runStartupBenchmarks(argc, argv);
    return 0;
}
