// The credentials list of a generated vault of 10,000 elements: one more typed character gives a
// new tree, narrowed, flattened into rows and counted; one edit gives a new folder tree of the
// whole vault. Both start from the published unlocked state, as the derived values do.
#include "perso_generated_vault.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_to_ui_model/folder_tree.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vornalis;

namespace {

std::shared_ptr<const PersoVaultStateUnlocked> foldedVault(int edits)
{
    std::vector<VornalisEvent> events = bench::generatedVaultEvents();
    for (int i = 0; i < edits; ++i) {
        events.push_back(InternetAccountNameEditionEvent{.elId = QStringLiteral("1_9000"),
                                                         .name = QStringLiteral("Edited %1").arg(i),
                                                         .date = DateTime::fromParts(2024, 6, 1, 8, 0)});
    }
    return PersoVaultStateUnlocked::initWithEvents(events, {});
}

struct Lists {
    FolderStateList folders;
    InternetAccountStateList accounts;
    SecureCodeStateList codes;
    ConnectorAccountStateList connectors;

    explicit Lists(const std::shared_ptr<const PersoVaultStateUnlocked>& state)
        : folders(viewModelsOf(state, state->folders))
        , accounts(viewModelsOf(state, state->internetAccounts))
        , codes(viewModelsOf(state, state->secureCodes))
        , connectors(viewModelsOf(state, state->connectorAccounts))
    {
    }
    std::shared_ptr<FolderTree> build(const CredentialFilter& filter) const
    {
        return buildFilteredFolderTree(connectors, filter, folders, accounts, codes);
    }
};

// The query grows by one character per iteration, as typing does; the view models keep their
// searchable forms from the first pass, as they do between keystrokes.
void BM_FilterOneMoreTypedCharacter(benchmark::State& state)
{
    const auto vault = foldedVault(0);
    const Lists lists(vault);
    const CredentialFilter filter;
    const QStringList queries{QStringLiteral("a"), QStringLiteral("ac"), QStringLiteral("acc"), QStringLiteral("account"),
                              QStringLiteral("account 4"), QStringLiteral("account 42")};
    lists.build(filter)->formatAndApplySearch(queries.first(), filter); // the forms of the first keystroke
    qsizetype next = 0;
    int rows = 0;
    for (auto _ : state) {
        const QString& query = queries[next++ % queries.size()];
        auto tree = lists.build(filter);
        tree->formatAndApplySearch(query, filter);
        const DisplayRows list = tree->getFlatListOfFoldersAndItems({});
        rows = int(list.size());
        benchmark::DoNotOptimize(tree->listItemCount());
        benchmark::DoNotOptimize(tree->hasAtLeastOnePassword());
    }
    state.counters["rows"] = rows;

}
BENCHMARK(BM_FilterOneMoreTypedCharacter)->Unit(benchmark::kMillisecond);

// After an edit the vault state is new: new view models whose forms are not computed yet. Timed:
// the lists of the new state, the whole tree, the folder rows of the pickers, and freeing the
// previous tree; not the copy that stands for the new state.
void BM_FolderTreeAfterOneEdit(benchmark::State& state)
{
    const auto folded = foldedVault(1);
    const CredentialFilter filter;
    std::shared_ptr<FolderTree> previous = Lists(folded).build(filter);
    for (auto _ : state) {
        auto copy = std::make_shared<PersoVaultStateUnlocked>(*folded);
        copy->folders.detach();
        copy->internetAccounts.detach();
        copy->secureCodes.detach();
        copy->connectorAccounts.detach();
        const std::shared_ptr<const PersoVaultStateUnlocked> fresh = std::move(copy);

        const auto start = std::chrono::steady_clock::now();
        const Lists lists(fresh);
        previous = lists.build(filter);
        DisplayRows pickerRows;
        previous->reduceToFlatFoldersList(pickerRows, 0);
        benchmark::DoNotOptimize(pickerRows.size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_FolderTreeAfterOneEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
