// Folding a generated vault log of 10,000 elements (about 30,000 events) into the unlocked state,
// against the cost of parsing the same events' JSON.
#include "bench_main.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "perso_generated_vault.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace vornalis;

namespace {

const std::vector<VornalisEvent>& events()
{
    static const std::vector<VornalisEvent> generated = bench::generatedVaultEvents();
    return generated;
}

QByteArray eventsJsonText()
{
    Json array = Json::array();
    for (const VornalisEvent& event : events()) {
        array.push_back(event.toJsonSafe());
    }
    return json::dump(array);
}

void BM_FoldLog(benchmark::State& state)
{
    const auto& log = events();
    for (auto _ : state) {
        auto unlocked = PersoVaultStateUnlocked::initWithEvents(log, {});
        benchmark::DoNotOptimize(unlocked);
    }
    state.counters["events"] = double(log.size());
}
BENCHMARK(BM_FoldLog)->Unit(benchmark::kMillisecond);

// The reference: decoding the JSON text of the same events (no event built).
void BM_ParseEventsJson(benchmark::State& state)
{
    const QByteArray text = eventsJsonText();
    for (auto _ : state) {
        Json parsed = json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParseEventsJson)->Unit(benchmark::kMillisecond);

// The same events as a vault's content stores them: an object keyed by event index.
void BM_ParseContentJson(benchmark::State& state)
{
    Json list = Json::object();
    // Appended directly: the ordered map's operator[] searches its keys linearly.
    auto& entries = static_cast<Json::object_t::Container&>(list.get_ref<Json::object_t&>());
    std::int64_t index = 0;
    for (const VornalisEvent& event : events()) {
        entries.emplace_back(std::to_string(index++), event.toJsonSafe());
    }
    const QByteArray text = json::dump(Json{{"eventList", list}});
    for (auto _ : state) {
        Json parsed = json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParseContentJson)->Unit(benchmark::kMillisecond);

// Decoding and reading the same events, as an unlock does before folding.
void BM_ReadEventsFromJson(benchmark::State& state)
{
    const QByteArray text = eventsJsonText();
    for (auto _ : state) {
        Json parsed = json::parse(text);
        std::vector<VornalisEvent> read;
        read.reserve(parsed.size());
        for (auto& object : parsed) {
            read.push_back(VornalisEvent::fromJsonSafe(std::move(object)));
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadEventsFromJson)->Unit(benchmark::kMillisecond);

} // namespace

VORNALIS_BENCHMARK_MAIN()
