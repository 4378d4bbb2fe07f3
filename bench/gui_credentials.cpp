// The credentials list of a generated vault of 10,000 elements, drawn offscreen: opening the tab
// (the list built and painted), a search refresh (the rows of the new filtered tree put into the
// list and painted, beyond the filter itself), and scrolling through the whole list (painted rows,
// no widget per row), and the unfolding of a credential in the list.
#include "bench_main.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/theme/theme.h"
#include "perso_generated_vault.h"

#include <QApplication>
#include <QKeyEvent>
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

// The view shown and its rows laid out, so that its scroll range covers every row (an unshown
// view keeps the range of its first layout).
QAbstractItemView* showLaidOut(CredentialsView& view)
{
    view.resize(900, 640);
    view.show();
    QAbstractItemView* list = view.list();
    list->doItemsLayout();
    QCoreApplication::processEvents();
    return list;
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
// painted by one delegate.
void BM_ScrollTheWholeList(benchmark::State& state)
{
    openGeneratedVault();
    setSearch(QString());
    CredentialsView view;
    QAbstractItemView* list = showLaidOut(view);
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

// A tap on a credential's header, twice: its cards made and placed under it (the rows laid out
// again with the taller row), then folded away; each painted.
void BM_UnfoldAndFoldACredential(benchmark::State& state)
{
    openGeneratedVault();
    setSearch(QString());
    CredentialsView view;
    QAbstractItemView* list = showLaidOut(view);
    int row = 0;
    while (row < view.model()->rowCount() && view.model()->rowAt(row)->element->kind() == CredentialKind::folder) {
        ++row;
    }
    list->setCurrentIndex(view.model()->index(row));
    bool unfolded = false;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &press);
        unfolded = view.expandedContent() != nullptr;
        benchmark::DoNotOptimize(list->viewport()->grab());
    }
    if (state.iterations() % 2 == 1 && !unfolded) {
        state.SkipWithError("the credential did not unfold");
    }
}
BENCHMARK(BM_UnfoldAndFoldACredential)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
