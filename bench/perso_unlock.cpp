// Opening a generated vault of 10,000 elements (about 30,000 events), and one of 100,000, from its
// file: one Argon2 derivation, decryption, reading the content and folding it. Compared with one
// Argon2 derivation alone, measured in turns with the unlocks (beyondDerivationMs,
// ratioToOneDerivation); the memory counter is the growth of the resident set while the vault is
// open.
//
// BM_OpenInAFreshProcess runs this program again as a process that only opens the vault (of 10,000
// or 100,000 elements) from its data folder and exits, beside one that only derives a key once: the
// whole process's wall time, peak resident set and page faults, as the system counts them.
#include "bench_main.h"
#include "child_process.h"
#include "generated_vault_file.h"
#include "perso_generated_vault.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

using namespace vornalis;

namespace {

constexpr std::int64_t kVaultIndex = 1;
constexpr int kElements = 10000; // the vault written at start, which the other benchmarks open

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// One derivation at the interactive limits, through the same layer an unlock uses.
double oneDerivationMs(const QString& encrypted)
{
    QElapsedTimer timer;
    timer.start();
    auto result = test::await(VornalisCryptographyV2::decryptWithPassword(encrypted, QStringLiteral("pw")));
    benchmark::DoNotOptimize(result);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets what an unlock or a lock left running in the background (the return of freed memory, events
// posted) end, so that the next measure does not pay for it.
void settle()
{
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// The generated vault of that many elements, written once per run under an index of its own.
std::int64_t vaultIndexWith(int elements)
{
    static std::map<int, std::int64_t> written;
    if (const auto it = written.find(elements); it != written.end()) {
        return it->second;
    }
    const std::int64_t index = elements == kElements ? kVaultIndex : kVaultIndex + std::int64_t(written.size()) + 1;
    if (elements != kElements) {
        bench::writeGeneratedVaultFile(index, elements);
    }
    written[elements] = index;
    settle();
    return index;
}

// Unlocks of the generated vault, each against a bare derivation of the same cost taken beside it:
// in turns, one iteration the derivation first and the next the unlock first, each started once the
// previous one's background work is over. An unlock is one derivation plus the opening of the
// vault, so beyondDerivationMs is what the opening costs; ratioToOneDerivation compares the mean
// unlock with the mean derivation of the same iterations.
void BM_UnlockVault(benchmark::State& state)
{
    const int elements = int(state.range(0));
    const std::int64_t vaultIndex = vaultIndexWith(elements);
    const QString encrypted =
        test::await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), QStringLiteral("pw"), false));
    double grownMegabytes = 0;
    double unlockMs = 0;
    double derivationMs = 0;
    bool derivationFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        if (derivationFirst) {
            derivationMs += oneDerivationMs(encrypted);
            settle();
        }
        const double before = residentMegabytes();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{vaultIndex, QStringLiteral("Bench")});
        test::await(vault->authWithoutPassword());
        unlockMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        // Most elements are accounts (a twentieth are folders, a quarter codes).
        if (!vault->isUnlocked() || vault->unlockedState()->internetAccounts.size() < elements * 7 / 10) {
            state.SkipWithError("the vault did not open");
        }
        grownMegabytes = std::max(grownMegabytes, residentMegabytes() - before);
        vault->lock();
        vault.reset();
        if (!derivationFirst) {
            settle();
            derivationMs += oneDerivationMs(encrypted);
        }
        derivationFirst = !derivationFirst;
        state.ResumeTiming();
    }
    const auto iterations = double(state.iterations());
    state.counters["openVaultMB"] = grownMegabytes;
    state.counters["oneDerivationMs"] = derivationMs / iterations;
    state.counters["beyondDerivationMs"] = (unlockMs - derivationMs) / iterations;
    state.counters["ratioToOneDerivation"] = unlockMs / derivationMs;
}
BENCHMARK(BM_UnlockVault)->Arg(kElements)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UnlockVault)->Arg(10 * kElements)->Unit(benchmark::kMillisecond)->Iterations(4);

// One derivation at the interactive limits (what any password check costs).
void BM_OneArgon2Derivation(benchmark::State& state)
{
    const QString encrypted =
        test::await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), QStringLiteral("pw"), false));
    for (auto _ : state) {
        auto result = test::await(VornalisCryptographyV2::decryptWithPassword(encrypted, QStringLiteral("pw")));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OneArgon2Derivation)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the decrypted content alone, from its UTF-8 bytes, as an unlock does.
void BM_ReadContent(benchmark::State& state)
{
    const QByteArray utf8 = bench::generatedVaultContent().toUtf8();
    for (auto _ : state) {
        const RawPersoVaultContent read = RawPersoVaultContent::fromUtf8(utf8);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadContent)->Unit(benchmark::kMillisecond)->Iterations(10);

// The parts of an unlock after the derivation: reading the decrypted content text, and the fold.
void BM_ReadContentAndFold(benchmark::State& state)
{
    const RawPersoVaultContent content = bench::generatedVaultContent();
    const QString text = content.toJsonString();
    for (auto _ : state) {
        const RawPersoVaultContent read = RawPersoVaultContent::fromJsonString(text);
        std::vector<VornalisEvent> events;
        events.reserve(read.eventList.size());
        for (const auto& entry : read.eventList) {
            events.push_back(entry.second);
        }
        auto unlocked = PersoVaultStateUnlocked::initWithEvents(events, {});
        benchmark::DoNotOptimize(unlocked);
    }
}
BENCHMARK(BM_ReadContentAndFold)->Unit(benchmark::kMillisecond)->Iterations(5);

QString g_dataDir;

// A whole process that opens the vault of that many elements and exits, against one that derives a
// key once and exits; taken in turns so that both see the same load.
void BM_OpenInAFreshProcess(benchmark::State& state)
{
    const QString vaultIndex = QString::number(vaultIndexWith(int(state.range(0))));
    const QString encrypted =
        test::await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), QStringLiteral("pw"), false));
    double openMs = 0;
    double deriveMs = 0;
    bench::ChildRun open;
    bench::ChildRun derive;
    for (auto _ : state) {
        open = bench::runThisProgramWith({QStringLiteral("--open-vault-in"), g_dataDir, vaultIndex});
        state.PauseTiming();
        derive = bench::runThisProgramWith({QStringLiteral("--derive-once"), encrypted});
        state.ResumeTiming();
        if (!open.ok || !derive.ok || !open.output.contains("opened")) {
            state.SkipWithError("the process did not open the vault");
            return;
        }
        openMs += open.wallMs;
        deriveMs += derive.wallMs;
    }
    state.counters["peakRssMiB"] = bench::valueAfter(open.output, "peakRssMiB");
    state.counters["minorFaults"] = bench::valueAfter(open.output, "minorFaults");
    state.counters["deriveOnlyPeakRssMiB"] = bench::valueAfter(derive.output, "peakRssMiB");
    state.counters["deriveOnlyMinorFaults"] = bench::valueAfter(derive.output, "minorFaults");
    state.counters["ratioToDeriveOnlyProcess"] = openMs / deriveMs;
}
BENCHMARK(BM_OpenInAFreshProcess)->Arg(kElements)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenInAFreshProcess)->Arg(10 * kElements)->Unit(benchmark::kMillisecond)->Iterations(3);

// The child processes of BM_OpenInAFreshProcess: what a small tool opening a vault does, and a
// process that derives one key (the floor of any opening).
int openVaultAndExit(const QString& dataDir, std::int64_t vaultIndex)
{
    qputenv("VORNALIS_DATA_DIR", dataDir.toUtf8());
    bench::installEngineServices();
    test::await(VornalisCryptographyV2::init());
    auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{vaultIndex, QStringLiteral("Bench")});
    test::await(vault->authWithoutPassword());
    if (!vault->isUnlocked()) {
        return 1;
    }
    std::fputs("opened\n", stdout);
    bench::printProcessCost();
    return 0;
}

int deriveOnceAndExit(const QString& encrypted)
{
    test::await(VornalisCryptographyV2::init());
    auto result = test::await(VornalisCryptographyV2::decryptWithPassword(encrypted, QStringLiteral("pw")));
    bench::printProcessCost();
    return result.authenticationSuccess ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--open-vault-in") {
        return openVaultAndExit(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]));
    }
    if (argc == 3 && std::string_view(argv[1]) == "--derive-once") {
        return deriveOnceAndExit(QString::fromLatin1(argv[2]));
    }
    QTemporaryDir dir;
    g_dataDir = dir.path();
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    SimpleStorage::resetCacheForTests();
    bench::installEngineServices();
    test::await(VornalisCryptographyV2::init());
    bench::writeGeneratedVaultFile(kVaultIndex);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
