// The credentials list of a generated vault of 10,000 elements, through the app-wide values the
// screens read: one more typed character gives the new filtered tree, its rows and counts; one
// edit gives new lists (accounts rated), the whole-vault tree, the picker rows and the filtered tree.
#include "bench_main.h"
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "perso_generated_vault.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vornalis;

namespace {

// The generated vault, open and current.
std::shared_ptr<PersoVaultOrchestrator> openGeneratedVault()
{
    static std::shared_ptr<PersoVaultOrchestrator> vault = [] {
        installAppWideState();
        auto opened = PersoVaultOrchestrator::virgin(PersoVaultPublicDescription{1, QStringLiteral("Bench")});
        vaultListOrchestrator().registerPersoVault(opened);
        for (VornalisEvent& event : bench::generatedVaultEvents()) {
            opened->addEvent(std::move(event));
        }
        opened->initWithEvents();
        setCurrentVault(1, false);
        // Every value the screens read, created once (the first rating of every password included).
        benchmark::DoNotOptimize(filteredCredentials().value());
        benchmark::DoNotOptimize(flatFolderListState().value());
        benchmark::DoNotOptimize(filteredPaymentListState().value());
        return opened;
    }();
    return vault;
}

// A copy of the published state as a new fold gives it: every view model copied (a copy keeps the
// forms made from its name, nothing else it was asked), one account renamed.
std::shared_ptr<const PersoVaultStateUnlocked> freshCopy(const PersoVaultStateUnlocked& state, int edit)
{
    auto copy = std::make_shared<PersoVaultStateUnlocked>(state);
    copy->folders.detach();
    copy->secureCodes.detach();
    copy->connectorAccounts.detach();
    copy->internetAccounts.detach();
    copy->internetAccounts[1000].name = QStringLiteral("Edited %1").arg(edit); // the edit
    return copy;
}

// The query grows by one character per iteration, as typing does (after the footer's pause).
void BM_FilterOneMoreTypedCharacter(benchmark::State& state)
{
    openGeneratedVault();
    const QStringList queries{QStringLiteral("a"),       QStringLiteral("ac"),        QStringLiteral("acc"),
                              QStringLiteral("account"), QStringLiteral("account 4"), QStringLiteral("account 42")};
    setSearch(queries.first());
    qsizetype next = 1;
    int rows = 0;
    for (auto _ : state) {
        setSearch(queries[next++ % queries.size()]);
        const FolderTreePtr tree = filteredCredentials().value();
        const DisplayRows list = tree->getFlatListOfFoldersAndItems({});
        rows = int(list.size());
        benchmark::DoNotOptimize(tree->listItemCount());
        benchmark::DoNotOptimize(tree->hasAtLeastOnePassword());
    }
    setSearch(QString());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FilterOneMoreTypedCharacter)->Unit(benchmark::kMillisecond);

// Timed: publishing the edited state and every value recomputed from it; not the fold that made it.
void BM_FolderTreeAfterOneEdit(benchmark::State& state)
{
    const auto vault = openGeneratedVault();
    const auto published = vault->unlockedState();
    int edit = 0;
    for (auto _ : state) {
        const auto edited = freshCopy(*published, ++edit);
        const auto start = std::chrono::steady_clock::now();
        vault->setValue(edited);
        benchmark::DoNotOptimize(flatFolderListState().value().size());
        benchmark::DoNotOptimize(filteredCredentials().value()->elementCount());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    vault->setValue(published);
}
BENCHMARK(BM_FolderTreeAfterOneEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VORNALIS_BENCHMARK_MAIN()
