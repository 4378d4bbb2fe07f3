// The credentials list of a generated vault of 10,000 elements, drawn offscreen: opening the tab
// (the list built and painted), a search refresh (the rows of the new filtered tree put into the
// list and painted, beyond the filter itself), and scrolling through the whole list (painted rows,
// no widget per row).
#include "perso_generated_vault.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "gui/theme/theme.h"
#include "gui/widgets/credential_list_model.h"
#include "gui/widgets/credentials_view.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace vornalis;

namespace {

void openGeneratedVault()
{
    static const bool opened = [] {
        bench::installEngineServices();
        auto vault = PersoVaultOrchestrator::virgin(PersoVaultPublicDescription{1, QStringLiteral("Bench")});
        vaultListOrchestrator().registerPersoVault(vault);
        for (VornalisEvent& event : bench::generatedVaultEvents()) {
            vault->addEvent(std::move(event));
        }
        vault->initWithEvents();
        setCurrentVault(1, false);
        benchmark::DoNotOptimize(filteredCredentials().value());
        return true;
    }();
    benchmark::DoNotOptimize(opened);
}

// From nothing to the painted tab: the view, its rows, the statistics, one paint.
void BM_OpenCredentialsTabPainted(benchmark::State& state)
{
    openGeneratedVault();
    setSearch(QString());
    for (auto _ : state) {
        CredentialsView view;
        view.resize(900, 640);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_OpenCredentialsTabPainted)->Unit(benchmark::kMillisecond);

// One more typed character: the filter (measured apart, in bench_views_filter) is set, then only
// the list's refresh and paint are timed.
void BM_SearchRefreshOfTheList(benchmark::State& state)
{
    openGeneratedVault();
    CredentialsView view;
    view.resize(900, 640);
    const QStringList queries{QStringLiteral("a"), QStringLiteral("ac"), QStringLiteral("acc"), QString()};
    int i = 0;
    for (auto _ : state) {
        setSearch(queries[i++ % queries.size()]); // filters, then the view rebuilds its rows
        const auto start = std::chrono::steady_clock::now();
        view.list()->reset();
        benchmark::DoNotOptimize(view.list()->viewport()->grab());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_SearchRefreshOfTheList)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole list scrolled page by page and painted, from the first row to the last; the rows are
// painted by one delegate. The view is shown and laid out first, so that its scroll range covers
// every row (an unshown view keeps the range of its first layout).
void BM_ScrollTheWholeList(benchmark::State& state)
{
    openGeneratedVault();
    setSearch(QString());
    CredentialsView view;
    view.resize(900, 640);
    view.show();
    QAbstractItemView* list = view.list();
    list->doItemsLayout();
    QCoreApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    const int rows = view.model()->rowCount();
    int paints = 0;
    bool lastRowReached = false;
    for (auto _ : state) {
        paints = 0;
        for (int value = 0;; value = std::min(value + bar->pageStep(), bar->maximum())) {
            bar->setValue(value);
            benchmark::DoNotOptimize(list->viewport()->grab());
            ++paints;
            if (value >= bar->maximum()) {
                break;
            }
        }
        // Reached only when the list's last row lies, from its top to its bottom, in the painted area.
        const QRect lastRow = rows > 0 ? list->visualRect(list->model()->index(rows - 1, 0)) : QRect();
        lastRowReached = lastRow.isValid() && lastRow.top() >= 0 && lastRow.bottom() < list->viewport()->height();
    }
    if (!lastRowReached) {
        state.SkipWithError("the list was not scrolled down to its last row");
    }
    state.counters["rows"] = rows;
    state.counters["paints"] = paints;
    state.counters["widgets"] = double(view.findChildren<QWidget*>().size());
}
BENCHMARK(BM_ScrollTheWholeList)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
