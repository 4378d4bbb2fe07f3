// Import of a 100,000-row CSV file into a personal vault, up to the end of the synchronisation that
// sends its events to the (fake) personal server: reading, mapping, queuing, writing the vault file
// and uploading in bounded requests. The import is only counted when every row became an element
// and the queue left the device. Each import runs in a fresh process (this program run again)
// against the server of this one, so that what is measured is the importing process alone: its
// time, the share of it it spent working (its CPU time over the wall time; waiting for nothing
// shows as a low share), and its peak resident set during the import. The 10,000-row import's
// peak includes the key derivation of the vault's writing (64 MiB); 1,000 rows is the smallest
// size, for smoke runs.
#include "bench_main.h"
#include "bench_platform.h"
#include "child_process.h"
#include "perso_bench_engine.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sys/resource.h>

#include <nlohmann/json.hpp>

using namespace vornalis;

namespace {

bench::PersoBenchEngine* g_importEngine = nullptr;

// Rows spread over 60 folders two levels deep, most with a URL, some with a note.
QByteArray generatedCsv(int rows)
{
    QList<ExportStructure> list;
    list.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QString folder = i % 7 == 0 ? QString() : QStringLiteral("Folder %1/Sub %2").arg(i % 12).arg(i % 5);
        QStringList urls;
        if (i % 10 != 0) {
            urls.append(QStringLiteral("https://site%1.example/login").arg(i));
        }
        list.append(ExportStructure{QStringLiteral("Account number %1").arg(i), urls,
                                    QStringLiteral("user%1@mail.example").arg(i),
                                    QStringLiteral("pw-%1-Xy!9#qLm").arg(i),
                                    i % 4 == 0 ? QStringLiteral("A note for element %1").arg(i) : QString(), folder});
    }
    return exportCsv(list);
}

// The CPU time of every thread of the process so far, in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the process's peak resident set again from its current size.
void resetPeakResidentSet()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Runs this program again to import `rows` rows, synchronising with this process's server (which
// answers on this thread meanwhile), and reports what the importing process measured of itself.
void importInAFreshProcess(benchmark::State& state, int rows)
{
    test::FakePersonalServer& server = g_importEngine->server();
    const QString route = QStringLiteral("update-perso-vault-events");
    QByteArray output;
    for (auto _ : state) {
        server.clearCalls();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--import-rows"), QString::number(rows), server.baseUrl()});
        while (child.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            child.waitForFinished(1);
        }
        output = child.readAllStandardOutput();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !output.contains("imported")) {
            state.SkipWithError("the rows were not all imported and synchronised");
            return;
        }
        state.SetIterationTime(bench::valueAfter(output, "importMs") / 1000);
    }
    std::size_t sent = 0;
    std::size_t largest = 0;
    for (const QByteArray& body : server.bodiesOf(route)) {
        const std::size_t events = nlohmann::json::parse(body.toStdString()).at("encryptedEventsQueue").size();
        sent += events;
        largest = std::max(largest, events);
    }
    const double cpuMs = bench::valueAfter(output, "cpuMs");
    state.counters["rows_imported"] = bench::valueAfter(output, "rows");
    state.counters["events_sent"] = double(sent);
    state.counters["upload_requests"] = double(server.callCount(route));
    state.counters["largest_request_events"] = double(largest);
    state.counters["process_cpu_ms"] = cpuMs;
    state.counters["busy_share"] = cpuMs / bench::valueAfter(output, "importMs");
    state.counters["open_rss_MiB"] = bench::valueAfter(output, "openRssMiB");
    state.counters["peak_rss_MiB"] = bench::valueAfter(output, "peakRssMiB");
    state.counters["peak_rss_MB"] = bench::valueAfter(output, "peakRssMiB") * 1024 * 1024 / 1e6;
    server.clearCalls();
}

void BM_ImportAndSynchronise100k(benchmark::State& state) { importInAFreshProcess(state, 100000); }
BENCHMARK(BM_ImportAndSynchronise100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak of BM_ImportAndSynchronise10k is the figure to watch: the key derivation of the vault's
// writing (64 MiB) is in it.
void BM_ImportAndSynchronise10k(benchmark::State& state) { importInAFreshProcess(state, 10000); }
BENCHMARK(BM_ImportAndSynchronise10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportAndSynchronise1k(benchmark::State& state) { importInAFreshProcess(state, 1000); }
BENCHMARK(BM_ImportAndSynchronise1k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The importing process: a vault of its own, synchronised with the server at `serverUrl`, then the
// import, timed from its start to the end of its synchronisation.
int importRows(int rows, const QString& serverUrl)
{
    QTemporaryDir dir;
    bench::installStartupPlatform(dir.path(), QStringLiteral("VornalisImportSyncBench"));
    test::await(VornalisCryptographyV2::init());
    bench::installEngineServices();
    ServiceLocator::instance().registerVornalisApi(std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), serverUrl));
    installDataImportRoutine(std::make_shared<ImportDataRoutine>());
    auto vault = test::await(
        PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    test::await(vault->launchDeviceSynchroThenRefreshState());
    const QByteArray csv = generatedCsv(rows);
    std::printf("openRssMiB=%.1f ", bench::statusMiB("VmRSS:"));
    syncLoaderStart();
    resetPeakResidentSet();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    auto report = std::make_shared<ImportReport>();
    const ChangeFate fate = test::await(vault->importDataFromFile(csv, ImportType::csv, report));
    const double importMs = double(wall.nsecsElapsed()) / 1e6;
    const double cpuMs = (processCpuSeconds() - cpuBefore) * 1000;
    syncLoaderSuccess();
    if (report->taken != rows || !fate.isSent() || !vault->content()->eventQueue.isEmpty()
        || synchronizationState().value() != SyncState::success) {
        return 1;
    }
    std::printf("imported rows=%d importMs=%.1f cpuMs=%.1f ", report->taken, importMs, cpuMs);
    bench::printProcessCost();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--import-rows") {
        return importRows(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    auto engine = std::make_unique<bench::PersoBenchEngine>(QStringLiteral("VornalisImportSyncBench"));
    g_importEngine = engine.get();
    installDataImportRoutine(std::make_shared<ImportDataRoutine>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_importEngine = nullptr;
    engine.reset();
    return 0;
}
