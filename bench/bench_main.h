#pragma once
// Every benchmark program runs under the application's own process settings: its main calls
// vornalis::setUpProcess() first, as the application's entry point does, so that a setting made
// there (the allocator's, the process's limits) is measured too. The build refuses a benchmark
// program that does not.
#include "vornalis_core/linux/process_setup.h"

#include <benchmark/benchmark.h>

// The benchmark library's own main, after the application's process set-up.
#define VORNALIS_BENCHMARK_MAIN()                                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        vornalis::setUpProcess();                                                                                      \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {                                                      \
            return 1;                                                                                                  \
        }                                                                                                              \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
