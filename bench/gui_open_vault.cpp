// The application (offscreen, or under X with QT_QPA_PLATFORM=xcb and a display) with the
// generated 10,000-element vault open: a fresh process starts as the entry point does, opens the
// vault from its data folder through the vault list, shows the vault screen, lets the forced
// synchronisation after the opening run (against a server address where nothing listens) and
// settles; then its resident set is read. The process is this program run again, so that nothing
// of the vault's generation is counted.
#include "bench_main.h"
#include "bench_platform.h"
#include "child_process.h"
#include "generated_vault_file.h"

#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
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

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

using namespace vornalis;

namespace {

constexpr std::int64_t kVaultIndex = 1;
QString g_dataDir;

bool runEventsUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void runEventsFor(int ms)
{
    runEventsUntil([] { return false; }, ms);
}

// The child: start, open the vault from the list, settle, print the resident set.
int openVaultInTheApplication(const QString& dataDir)
{
    bench::installStartupPlatform(dataDir, QStringLiteral("VornalisGuiOpenVaultBench"));
    auto window = std::make_unique<MainWindow>();
    window->resize(900, 680);
    window->show();
    const QPointer<MainWindow> guarded(window.get());
    test::await(AppInitializer::setupErrors([guarded] { return runApplication(guarded); }));
    auto* navigator = window->rootView()->navigator();
    if (!runEventsUntil([navigator] { return qobject_cast<VaultListScreen*>(navigator->top()) != nullptr; }, 20000)) {
        std::fputs("the vault list never showed\n", stderr);
        return 1;
    }
    runEventsFor(500);
    const double listedMiB = bench::statusMiB("VmRSS:");
    auto* list = qobject_cast<VaultListScreen*>(navigator->top());
    auto opening = list->onSelectVault(PersoVaultPublicDescription{kVaultIndex, QStringLiteral("Bench")}, false);
    const bool shown =
        runEventsUntil([navigator] { return qobject_cast<VaultScreen*>(navigator->top()) != nullptr; }, 30000);
    auto vault = personalVault(kVaultIndex);
    if (!shown || !vault || !vault->isUnlocked()) {
        std::fprintf(stderr, "the vault screen %s, the vault %s\n", shown ? "showed" : "never showed",
                     vault && vault->isUnlocked() ? "opened" : "stayed locked");
        return 2;
    }
    // The forced synchronisation runs about a second after the opening; then nothing more happens.
    runEventsFor(5000);
    std::printf("listedMiB=%.1f settledMiB=%.1f ", listedMiB, bench::statusMiB("VmRSS:"));
    bench::printProcessCost();
    return 0;
}

void BM_ApplicationWithTheVaultOpenSettled(benchmark::State& state)
{
    bench::ChildRun run;
    for (auto _ : state) {
        run = bench::runThisProgramWith({QStringLiteral("--open-in-app"), g_dataDir});
        if (!run.ok) {
            state.SkipWithError("the application did not open the vault");
            return;
        }
    }
    const double settledMiB = bench::valueAfter(run.output, "settledMiB");
    state.counters["listedRssMiB"] = bench::valueAfter(run.output, "listedMiB");
    state.counters["settledRssMiB"] = settledMiB;
    state.counters["settledRssMB"] = settledMiB * 1024.0 * 1024.0 / 1e6;
    state.counters["peakRssMiB"] = bench::valueAfter(run.output, "peakRssMiB");
}
BENCHMARK(BM_ApplicationWithTheVaultOpenSettled)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    if (argc == 3 && std::string_view(argv[1]) == "--open-in-app") {
        // Offscreen unless the run names a display server (QT_QPA_PLATFORM=xcb, to read the window
        // as it is under X).
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QApplication app(argc, argv);
        Theme::apply(app);
        installToolkitTranslations(app);
        return openVaultInTheApplication(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dataDir = dir.path();
    bench::writeDataFolderWithGeneratedVault(g_dataDir, kVaultIndex);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
