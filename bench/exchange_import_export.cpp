// Import of a 10,000-row CSV file (read, mapped to folders and elements, events queued) and
// export of 10,000 elements to each format (sorted, then built to bytes). Hostile shapes (a sheet
// whose header is n columns wide over n short rows, a folder path of n levels) are measured at
// growing n: their time must grow linearly, which no test can check.
#include "bench_main.h"
#include "percentile.h"
#include "smoke_run.h"

#include "business_logic/services/import_export/export_pdf.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/services/import_export/xlsx_import.h"
#include "business_logic/stories/csv/import_data_helper.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/pdf_export_writer.h"
#include "support/coro_test.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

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
        list.append(ExportStructure{
            QStringLiteral("Account number %1").arg(i), urls,
            i % 10 == 0 ? QString() : QStringLiteral("user%1@mail.example").arg(i),
            QStringLiteral("pw-%1-Xy!9#qLm").arg(i),
            i % 4 == 0 ? QStringLiteral("A note on two lines\nfor element %1").arg(i) : QString(), folder});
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
    installQtPdfExportWriter();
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
            // As the application draws it: on a worker thread, with the writer it installs.
            bytes = test::await(generatePdf(list));
            break;
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes.size());
    }
}

// A sheet whose header is n columns wide, its last two known, over n rows of one cell each. A
// sheet has 16,384 columns: the widest case fills every one of them. Empty when the sheet could
// not be written whole.
QByteArray wideHeaderWorkbook(int n)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("wide.xlsx")).toUtf8();
    lxw_workbook* workbook = workbook_new(path.constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "S");
    bool written = true;
    const auto write = [&](int row, int column, const QByteArray& text) {
        written = written
            && worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.constData(), nullptr)
                == LXW_NO_ERROR;
    };
    for (int c = 0; c < n - 2; ++c) {
        write(0, c, QByteArray("c") + QByteArray::number(c));
    }
    write(0, n - 2, "name");
    write(0, n - 1, "password");
    for (int r = 1; r <= n; ++r) {
        write(r, 0, "x");
    }
    written = workbook_close(workbook) == LXW_NO_ERROR && written;
    QFile file(QString::fromUtf8(path));
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_ImportHostileWideSheet(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QByteArray book = wideHeaderWorkbook(n);
    if (book.isEmpty()) {
        state.SkipWithError("the sheet could not be written");
        return;
    }
    for (auto _ : state) {
        QList<ImportRow> rows;
        try {
            rows = xlsxImportRows(book);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        if (rows.size() != n) {
            state.SkipWithError("not every row was read");
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetComplexityN(n);
}

void BM_ImportHostileDeepFolder(benchmark::State& state)
{
    const int n = int(state.range(0));
    QString csv = QStringLiteral("folder,name,url\n");
    for (int level = 0; level < n; ++level) {
        csv += level == 0 ? QStringLiteral("a") : QStringLiteral("/a");
    }
    csv += QStringLiteral(",Site,https://site.example\n");
    const QByteArray bytes = csv.toUtf8();
    for (auto _ : state) {
        int events = 0;
        int next = 0;
        const ImportReport report = importDataHelper(
            bytes, [&events](VornalisEvent) { ++events; }, [] { return QList<FolderState>{}; },
            [&next] { return QStringLiteral("1_%1").arg(next++); }, ImportType::csv);
        if (report.taken != 1 || events != kMaxImportedFolderDepth + 1) {
            state.SkipWithError("the path was not cut to the folder depth limit");
            break;
        }
    }
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_ImportHostileWideSheet)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportHostileDeepFolder)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, csv, ExportFormat::csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, json, ExportFormat::json)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, xlsx, ExportFormat::xlsx)->Unit(benchmark::kMillisecond);
// Each repetition draws the whole PDF once, on a worker thread as the application does: the report
// gives the mean, the median and the 95th percentile over the repetitions, in wall time and in the
// CPU time of every thread of the process.
BENCHMARK_CAPTURE(BM_Export, pdf, ExportFormat::pdf)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(bench::iterationsOr1(10))
    ->ComputeStatistics("p95", bench::percentile95);

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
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
