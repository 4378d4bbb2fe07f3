// Import of a 100,000-row CSV file into a personal vault, up to the end of the synchronisation that
// sends its events to the (fake) personal server: reading, mapping, queuing, writing the vault file
// and uploading in bounded requests. The import is only counted when every row became an element
// and the queue left the device. Beside the time: the share of it the process spent working (its
// CPU time over the wall time; waiting for nothing shows as a low share), and the process's peak
// resident set during the import (the fake server's copy of the events included). A 1,000-row
// import is the smallest size, for smoke runs.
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
                                    QStringLiteral("user%1@mail.example").arg(i), QStringLiteral("pw-%1-Xy!9#qLm").arg(i),
                                    i % 4 == 0 ? QStringLiteral("A note for element %1").arg(i) : QString(), folder});
    }
    return exportCsv(list);
}

// The CPU time of every thread of the process so far, in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the process's peak resident set again from its current size.
void resetPeakResidentSet()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

void importAndSynchronise(benchmark::State& state, int rows)
{
    const QByteArray csv = generatedCsv(rows);
    std::int64_t index = 1;
    test::FakePersonalServer& server = g_importEngine->server();
    const QString route = QStringLiteral("update-perso-vault-events");
    for (auto _ : state) {
        state.PauseTiming();
        auto vault = test::await(
            PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{index++, QStringLiteral("Bench")}));
        test::await(vault->launchDeviceSynchroThenRefreshState());
        const QString syncId = *vault->content()->metadata.syncID;
        const int before = server.vaultEvents(syncId).size();
        server.clearCalls();
        syncLoaderStart();
        resetPeakResidentSet();
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        state.ResumeTiming();

        const ImportReport report = test::await(vault->importDataFromFile(csv, ImportType::csv));

        state.PauseTiming();
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["process_cpu_ms"] = (processCpuSeconds() - cpuBefore) * 1000;
        state.counters["busy_share"] = (processCpuSeconds() - cpuBefore) / wallSeconds;
        state.counters["peak_rss_MB"] = bench::statusMiB("VmHWM:") * 1024 * 1024 / 1e6;
        syncLoaderSuccess();
        const int sent = server.vaultEvents(syncId).size() - before;
        if (report.taken != rows || !vault->content()->eventQueue.isEmpty()
            || synchronizationState().value() != SyncState::success) {
            state.SkipWithError("the rows were not all imported and synchronised");
            break;
        }
        std::size_t largest = 0;
        for (const QByteArray& body : server.bodiesOf(route)) {
            largest = std::max(largest, nlohmann::json::parse(body.toStdString()).at("encryptedEventsQueue").size());
        }
        state.counters["rows_imported"] = double(report.taken);
        state.counters["events_on_server"] = double(sent);
        state.counters["upload_requests"] = double(server.callCount(route));
        state.counters["largest_request_events"] = double(largest);
        server.clearCalls();
        vault.reset();
        state.ResumeTiming();
    }
}
void BM_ImportAndSynchronise100k(benchmark::State& state) { importAndSynchronise(state, 100000); }
BENCHMARK(BM_ImportAndSynchronise100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportAndSynchronise1k(benchmark::State& state) { importAndSynchronise(state, 1000); }
BENCHMARK(BM_ImportAndSynchronise1k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident set of a fresh process during an import of 10,000 rows with its
// synchronisation, from a vault that is open and synchronised (the key derivation of the vault's
// writing, 64 MiB, included). The process is this program run again, so that nothing else of this
// run is counted; the server it synchronises with is this process's, so that the server's copy of
// the events is not counted either.
void BM_Import10kPeakInAFreshProcess(benchmark::State& state)
{
    QByteArray output;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--import-rows"), QStringLiteral("10000"), g_importEngine->server().baseUrl()});
        // The server answers on this thread: the loop runs until the child ends.
        while (child.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            child.waitForFinished(1);
        }
        output = child.readAllStandardOutput();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !output.contains("imported")) {
            state.SkipWithError("the process did not import the rows");
            return;
        }
    }
    state.counters["open_rss_MiB"] = bench::valueAfter(output, "openRssMiB");
    state.counters["peak_rss_MiB"] = bench::valueAfter(output, "peakRssMiB");
}
BENCHMARK(BM_Import10kPeakInAFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

// The child of BM_Import10kPeakInAFreshProcess: a vault of its own, synchronised with the server
// at `serverUrl`, then the import.
int importInAFreshProcess(int rows, const QString& serverUrl)
{
    QTemporaryDir dir;
    bench::installStartupPlatform(dir.path(), QStringLiteral("VornalisImportPeakBench"));
    test::await(VornalisCryptographyV2::init());
    bench::installEngineServices();
    ServiceLocator::instance().registerVornalisApi(std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), serverUrl));
    installDataImportRoutine(std::make_shared<ImportDataRoutine>());
    auto vault = test::await(PersoVaultOrchestrator::createViriginVault(PersoVaultPublicDescription{1, QStringLiteral("Bench")}));
    test::await(vault->launchDeviceSynchroThenRefreshState());
    const QByteArray csv = generatedCsv(rows);
    std::printf("openRssMiB=%.1f ", bench::statusMiB("VmRSS:"));
    resetPeakResidentSet();
    const ImportReport report = test::await(vault->importDataFromFile(csv, ImportType::csv));
    if (report.taken != rows || !vault->content()->eventQueue.isEmpty()) {
        return 1;
    }
    std::fputs("imported ", stdout);
    bench::printProcessCost();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--import-rows") {
        return importInAFreshProcess(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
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
