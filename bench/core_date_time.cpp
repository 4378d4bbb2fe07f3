// Date-times are read and written for every event of a vault file; these measure both directions.
#include "bench_main.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace vornalis;

// Times parsing a date-time that ends in Z, parsing one without an offset, writing a date-time as
// ISO 8601 text, and parsing a small JSON object. Inputs are built before the loop, so an
// iteration holds just the call under test, and DoNotOptimize keeps the compiler from dropping its
// unused result.
static void BM_DateTimeParse(benchmark::State& state)
{
    const QString text = QStringLiteral("2024-03-05T13:07:09.123456Z");
    for (auto _ : state) {
        benchmark::DoNotOptimize(DateTime::parse(text));
    }
}
// Runs with 1, 2, 4 and 8 threads: contention on state shared between parsing threads would show
// as a growing time.
BENCHMARK(BM_DateTimeParse)->ThreadRange(1, 8);

// Vault events carry local times, whose reading needs the local offset.
static void BM_DateTimeParseLocal(benchmark::State& state)
{
    const QString text = QStringLiteral("2024-03-05T13:07:09.123");
    for (auto _ : state) {
        benchmark::DoNotOptimize(DateTime::parse(text));
    }
}
BENCHMARK(BM_DateTimeParseLocal)->ThreadRange(1, 8);

static void BM_DateTimeWriteLocal(benchmark::State& state)
{
    const DateTime value = DateTime::parse(QStringLiteral("2024-03-05T13:07:09.123456"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(value.toIso8601String());
    }
}
BENCHMARK(BM_DateTimeWriteLocal);

static void BM_JsonParseEventLikeObject(benchmark::State& state)
{
    const QByteArray text(R"({"elId":"1_42","name":"Bank","date":"2024-03-05T13:07:09.123","T":"editSecureCodeName"})");
    for (auto _ : state) {
        benchmark::DoNotOptimize(json::parse(text));
    }
}
BENCHMARK(BM_JsonParseEventLikeObject);

VORNALIS_BENCHMARK_MAIN()
