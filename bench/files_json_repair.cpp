// Reading a damaged vault list or settings file of 5 MB, as a full disk or a copy cut short leaves
// it: the text is parsed, found damaged, kept as a copy beside the file and cut back to what
// parses. Each shape must stay well under 200 ms, since the application waits for it at start.
#include "bench_main.h"
#include "business_logic/platform_and_web_services/files/json_repair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vornalis;

namespace {

// Times json_repair::parseWithRepair on about 5 MB of text damaged in several ways. main stores
// the temporary directory's path in g_dir before the benchmarks run; damaged() builds the bytes of
// one shape, and BM_RepairDamagedFile writes them once, then repairs the same in-memory text in
// each iteration.
constexpr qsizetype kFileSize = 5 * 1024 * 1024;

QString g_dir;

// A vault list of about 5 MB: many personal vaults with long names.
QByteArray largeVaultList()
{
    QByteArray text = R"({"nextVaultIndex":1,"persoVaultList":[)";
    // Stopping 100 bytes early leaves room for the closing text; an entry takes fewer than 100
    // bytes, so the result ends within 100 bytes of kFileSize.
    for (int index = 1; text.size() < kFileSize - 100; ++index) {
        if (index > 1) {
            text += ',';
        }
        // The raw string keeps the backslashes, so the name holds escaped quotes and braces that
        // must not be taken for the end of a string or object.
        text += R"({"index":)" + QByteArray::number(index) + R"(,"name":"Vault )" + QByteArray::number(index)
            + R"( with a rather long name, \"quoted\" and {braced}"})";
    }
    text += R"(],"proVaultList":[]})";
    return text;
}

QByteArray randomJunk(qsizetype size)
{
    QByteArray junk(size, Qt::Uninitialized);
    // The fixed seed gives the same junk on every run, which keeps timings comparable.
    QRandomGenerator generator(42);
    for (qsizetype i = 0; i < size; ++i) {
        // The upper bound is exclusive: bytes run from 1 to 255, with no zero byte.
        junk[i] = char(generator.bounded(1, 256));
    }
    return junk;
}

enum class Shape { cutShort, junkAfterList, junkInsideList, nestedCutShort, nestedComplete };

QByteArray damaged(Shape shape)
{
    const QByteArray list = largeVaultList();
    switch (shape) {
    case Shape::cutShort: // inside the last name
        // The closing text takes 20 of the 40 bytes and the end of the entry 2, so the cut falls
        // 18 bytes back in the name, just after \"quo.
        return list.left(list.size() - 40);
    case Shape::junkAfterList: {
        const QByteArray small = R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":"A"}],"proVaultList":[]})";
        return small + randomJunk(kFileSize - small.size());
    }
    case Shape::junkInsideList: // over a quarter of it
        // Junk replaces the third quarter, so the size hardly changes and intact entries follow
        // the damage.
        return list.left(list.size() / 2) + randomJunk(list.size() / 4) + list.mid(list.size() * 3 / 4);
    case Shape::nestedCutShort:
        return R"({"nextVaultIndex":2,"x":)" + QByteArray(kFileSize, '[');
    case Shape::nestedComplete:
        break;
    }
    // The brackets balance, so what is tested here is the depth, over 2.6 million levels, not a
    // missing end.
    return QByteArray(kFileSize / 2, '[') + QByteArray(kFileSize / 2, ']');
}

void removeCopies()
{
    QDir dir(g_dir);
    for (const QString& name : dir.entryList({QStringLiteral("*.damaged-*")}, QDir::Files)) {
        dir.remove(name);
    }
}

void BM_RepairDamagedFile(benchmark::State& state, Shape shape)
{
    const QString path = g_dir + QStringLiteral("/v6-vaults.json");
    const QByteArray bytes = damaged(shape);
    {
        // The inner scope closes the file, which flushes it to disk before the repair uses its
        // path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the damaged file");
            return;
        }
    }
    const QString text = QString::fromUtf8(bytes);
    for (auto _ : state) {
        const json_repair::Outcome outcome =
            json_repair::parseWithRepair(text, path, QStringLiteral("Vault list file bad format exception : "));
        benchmark::DoNotOptimize(outcome.value);
        // Without this check, a shape that parsed without repair would be timed as if it had been
        // repaired.
        if (!outcome.repair || !outcome.repair->damagedCopyPath) {
            state.SkipWithError("the file was not repaired with a copy");
            break;
        }
        // Copies would otherwise pile up at each iteration; deleting them is kept out of the
        // measured time.
        state.PauseTiming();
        removeCopies();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_RepairDamagedFile, cut_short, Shape::cutShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepairDamagedFile, junk_after_list, Shape::junkAfterList)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepairDamagedFile, junk_inside_list, Shape::junkInsideList)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepairDamagedFile, nested_cut_short, Shape::nestedCutShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepairDamagedFile, nested_complete, Shape::nestedComplete)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = dir.path();
    qputenv("VORNALIS_DATA_DIR", dir.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
