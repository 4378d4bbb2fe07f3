// Import of a 100,000-row CSV file into a personal vault, up to the end of the synchronisation that
// sends its events to the (fake) personal server: reading, mapping, queuing, writing the vault file
// and uploading in bounded requests. The import is only counted when every row became an element
// and the queue left the device.
#include "perso_bench_engine.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

using namespace vornalis;

namespace {

constexpr int kRows = 100000;

bench::PersoBenchEngine* g_importEngine = nullptr;

// Rows spread over 60 folders two levels deep, most with a URL, some with a note.
QByteArray generatedCsv()
{
    QList<ExportStructure> list;
    list.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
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

void BM_ImportAndSynchronise100k(benchmark::State& state)
{
    const QByteArray csv = generatedCsv();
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
        state.ResumeTiming();

        const ImportReport report = test::await(vault->importDataFromFile(csv, ImportType::csv));

        state.PauseTiming();
        syncLoaderSuccess();
        const int sent = server.vaultEvents(syncId).size() - before;
        if (report.taken != kRows || !vault->content()->eventQueue.isEmpty()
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
BENCHMARK(BM_ImportAndSynchronise100k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
