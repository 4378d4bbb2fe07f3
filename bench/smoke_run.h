#pragma once
// CI runs every benchmark program once, as a smoke run that checks that it runs to its end (never a
// timing): VORNALIS_BENCH_SMOKE is then set, and benchmarks that fix a large number of iterations
// take one instead.
#include <cstdlib>

namespace vornalis::bench {

inline bool smokeRun()
{
    static const bool smoke = std::getenv("VORNALIS_BENCH_SMOKE") != nullptr;
    return smoke;
}

inline int iterationsOr1(int iterations) { return smokeRun() ? 1 : iterations; }

} // namespace vornalis::bench
