// Import of a 10,000-row CSV file (read, mapped to folders and elements, events queued) and
// export of 10,000 elements to each format (sorted, then built to bytes).
#include "business_logic/services/import_export/export_pdf.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "gui/services/pdf_export_writer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace vornalis;

namespace {

constexpr int kElements = 10000;

// Elements spread over 60 folders two levels deep, most with a URL, some with a note.
QList<ExportStructure> generatedExport()
{
    QList<ExportStructure> list;
    list.reserve(kElements);
    for (int i = 0; i < kElements; ++i) {
        const QString folder = i % 7 == 0 ? QString() : QStringLiteral("Folder %1/Sub %2").arg(i % 12).arg(i % 5);
        QStringList urls;
        if (i % 10 != 0) {
            urls.append(QStringLiteral("https://site%1.example/login?from=home").arg(i));
        }
        list.append(ExportStructure{QStringLiteral("Account number %1").arg(i), urls,
                                    i % 10 == 0 ? QString() : QStringLiteral("user%1@mail.example").arg(i),
                                    QStringLiteral("pw-%1-Xy!9#qLm").arg(i),
                                    i % 4 == 0 ? QStringLiteral("A note on two lines\nfor element %1").arg(i) : QString(),
                                    folder});
    }
    return list;
}

void BM_ImportCsv(benchmark::State& state)
{
    const QByteArray csv = exportCsv(generatedExport());
    for (auto _ : state) {
        QList<VornalisEvent> queue;
        int next = 0;
        const ImportReport report = importDataHelper(
            csv, [&queue](VornalisEvent event) { queue.append(std::move(event)); }, [] { return QList<FolderState>{}; },
            [&next] { return QStringLiteral("1_%1").arg(next++); }, ImportType::csv);
        if (report.taken != kElements) {
            state.SkipWithError("not every row was imported");
            break;
        }
        benchmark::DoNotOptimize(queue);
    }
    state.SetBytesProcessed(state.iterations() * csv.size());
}

void BM_Export(benchmark::State& state, ExportFormat format)
{
    const QList<ExportStructure> generated = generatedExport();
    const QtPdfExportWriter pdf;
    for (auto _ : state) {
        QList<ExportStructure> list = generated;
        sortExportList(list);
        QByteArray bytes;
        switch (format) {
        case ExportFormat::csv:
            bytes = exportCsv(list);
            break;
        case ExportFormat::json:
            bytes = ExportStructure::toJson(list);
            break;
        case ExportFormat::xlsx:
            bytes = generateXlsx(list);
            break;
        case ExportFormat::pdf:
            bytes = pdf.write(withUrlOrigins(list), QStringLiteral("2024/01/31"));
            break;
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
}

} // namespace

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, csv, ExportFormat::csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, json, ExportFormat::json)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, xlsx, ExportFormat::xlsx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, pdf, ExportFormat::pdf)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The PDF is drawn with the fonts of a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
