// Opening a generated vault of 10,000 elements (about 30,000 events) from its file: one Argon2
// derivation, decryption, reading the content and folding it. Compared with one Argon2 derivation
// alone; the memory counter is the growth of the resident set while the vault is open.
#include "perso_generated_vault.h"

#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace vornalis;

namespace {

constexpr std::int64_t kVaultIndex = 1;

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void writeGeneratedVaultFile()
{
    RawPersoVaultContent content = bench::generatedVaultContent();
    content.metadata = PersoVaultMetadata{1, QStringLiteral("bench"), QStringLiteral("code"),
                                          QString::fromLatin1(QByteArray(32, 'k').toBase64()), 20000};
    const QString line1 =
        test::await(VornalisCryptographyV2::encryptWithPassword(content.toJsonString(), defaultMasterPassword(), false));
    test::await(perso_storage::writeVaultFile(kVaultIndex, PersoDataFileContent{line1, QString()}.toString()));
}

void BM_UnlockVault(benchmark::State& state)
{
    double grownMegabytes = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{kVaultIndex, QStringLiteral("Bench")});
        test::await(vault->authWithoutPassword());
        state.PauseTiming();
        if (!vault->isUnlocked() || vault->unlockedState()->internetAccounts.size() < 7000) {
            state.SkipWithError("the vault did not open");
        }
        grownMegabytes = std::max(grownMegabytes, residentMegabytes() - before);
        vault->lock();
        state.ResumeTiming();
    }
    state.counters["openVaultMB"] = grownMegabytes;
}
BENCHMARK(BM_UnlockVault)->Unit(benchmark::kMillisecond)->Iterations(5);

// One derivation at the interactive limits (what any password check costs).
void BM_OneArgon2Derivation(benchmark::State& state)
{
    const QString encrypted = test::await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), QStringLiteral("pw"), false));
    for (auto _ : state) {
        auto result = test::await(VornalisCryptographyV2::decryptWithPassword(encrypted, QStringLiteral("pw")));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OneArgon2Derivation)->Unit(benchmark::kMillisecond)->Iterations(5);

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    SimpleStorage::resetCacheForTests();
    bench::installEngineServices();
    test::await(VornalisCryptographyV2::init());
    writeGeneratedVaultFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
