// Creating, editing and deleting one element in an open vault of 10,000 elements (about 30,000
// events): the time from the call until the published state shows the change (an edit with the
// save of its form). The write and the synchronisation that follow (with the fake personal server)
// are awaited outside the measured time. BM_FoldWholeLog is the cost that every change would pay
// if the whole log were folded again.
#include "bench_main.h"
#include "perso_bench_engine.h"
#include "smoke_run.h"

#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace vornalis;

namespace {

std::shared_ptr<PersoVaultOrchestrator> g_opsVault;

using OpsClock = std::chrono::steady_clock;

double secondsSince(OpsClock::time_point start)
{
    return std::chrono::duration<double>(OpsClock::now() - start).count();
}

bool showsCode(const QString& id, const QString& name)
{
    for (const SecureCodeState& code : g_opsVault->unlockedState()->secureCodes) {
        if (code.id == id) {
            return code.name == name;
        }
    }
    return false;
}

QString lastCodeId() { return g_opsVault->unlockedState()->secureCodes.last().id; }

// A field edit as its form makes it: the edit, then the save that shows it.
template <typename T>
QCoro::Task<void> editThenSave(QCoro::Task<T> edit)
{
    co_await std::move(edit);
    co_await g_opsVault->saveChanges();
}

void BM_CreateUntilShown(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = OpsClock::now();
        auto task = g_opsVault->createSecureCode(
            {.name = QStringLiteral("New"), .code = QStringLiteral("1"), .parentID = kRootFolderId});
        state.SetIterationTime(secondsSince(start));
        if (!showsCode(lastCodeId(), QStringLiteral("New"))) {
            state.SkipWithError("the creation is not shown");
        }
        test::await(std::move(task));
    }
    state.counters["elements"] =
        double(g_opsVault->unlockedState()->secureCodes.size() + g_opsVault->unlockedState()->internetAccounts.size()
               + g_opsVault->unlockedState()->folders.size());
}
BENCHMARK(BM_CreateUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(10));

void BM_EditUntilShown(benchmark::State& state)
{
    const QString id = lastCodeId();
    int round = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("Name %1").arg(++round);
        const auto start = OpsClock::now();
        auto task = editThenSave(g_opsVault->editSecureCodeName(id, name));
        state.SetIterationTime(secondsSince(start));
        if (!showsCode(id, name)) {
            state.SkipWithError("the edit is not shown");
        }
        test::await(std::move(task));
    }
}
BENCHMARK(BM_EditUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(50));

// An account's password: the count of accounts per password follows the change as well.
void BM_EditAccountPasswordUntilShown(benchmark::State& state)
{
    const QString id = g_opsVault->unlockedState()->internetAccounts.last().id;
    int round = 0;
    for (auto _ : state) {
        const QString password = QStringLiteral("Password %1").arg(++round);
        const auto start = OpsClock::now();
        auto task = editThenSave(g_opsVault->editInternetAccountPassword(id, password));
        state.SetIterationTime(secondsSince(start));
        if (g_opsVault->passwordOccurrences().value(password) != 1) {
            state.SkipWithError("the edit is not shown");
        }
        test::await(std::move(task));
    }
}
BENCHMARK(BM_EditAccountPasswordUntilShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterationsOr1(50));

void BM_DeleteUntilShown(benchmark::State& state)
{
    for (auto _ : state) {
        const QString id = lastCodeId();
        const auto start = OpsClock::now();
        auto task = g_opsVault->deleteSecureCode(id);
        state.SetIterationTime(secondsSince(start));
        if (lastCodeId() == id) {
            state.SkipWithError("the deletion is not shown");
        }
        test::await(std::move(task));
    }
}
BENCHMARK(BM_DeleteUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterationsOr1(10));

void BM_FoldWholeLog(benchmark::State& state)
{
    const std::vector<VornalisEvent> log = g_opsVault->allVaultEvents();
    for (auto _ : state) {
        auto unlocked = PersoVaultStateUnlocked::initWithEvents(log, {});
        benchmark::DoNotOptimize(unlocked);
    }
    state.counters["events"] = double(log.size());
}
BENCHMARK(BM_FoldWholeLog)->Unit(benchmark::kMillisecond);

// The fold of the change alone: one more event after a fold of the log.
void BM_FoldOneMoreEvent(benchmark::State& state)
{
    std::vector<VornalisEvent> log = g_opsVault->allVaultEvents();
    PersoVaultFolder folder;
    folder.fold(log, {});
    int round = 0;
    for (auto _ : state) {
        log.push_back(SecureCodeNameEditionEvent{
            .elId = lastCodeId(), .name = QString::number(++round), .date = DateTime::now()});
        auto unlocked = folder.fold(log, {});
        benchmark::DoNotOptimize(unlocked);
    }
}
BENCHMARK(BM_FoldOneMoreEvent)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    auto engine = std::make_unique<bench::PersoBenchEngine>(QStringLiteral("VornalisOpsBench"));
    g_opsVault = test::await(
        PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    for (const VornalisEvent& event : bench::generatedVaultEvents()) {
        g_opsVault->addEvent(event);
    }
    test::await(g_opsVault->launchDeviceSynchroThenRefreshState());
    // One code of this device's own numbering to start from.
    test::await(g_opsVault->createSecureCode(
        {.name = QStringLiteral("Seed"), .code = QStringLiteral("1"), .parentID = kRootFolderId}));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_opsVault.reset();
    engine.reset();
    return 0;
}
