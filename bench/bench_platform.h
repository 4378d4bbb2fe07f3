#pragma once
// The Linux platform of a start-up benchmark: a data directory of its own and a keychain service
// named for this run, then, after the run, everything reset.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/service_locator.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace vornalis::bench {

// Points the files directory at `dataDir` and installs the platform. Browsers are served on ports
// of this run's own, as in the tests, unless the run names them: an extension looks for the
// application a person uses in the browsers' range, and must not find a benchmark there (nor the
// application this benchmark starts).
inline void installStartupPlatform(const QString& dataDir, const QString& keychainService)
{
    if (!qEnvironmentVariableIsSet("VORNALIS_BROWSER_PORTS")) {
        const int first = 50000 + int(QCoreApplication::applicationPid() % 500) * 20;
        qputenv("VORNALIS_BROWSER_PORTS", QByteArray::number(first) + '-' + QByteArray::number(first + 19));
    }
    qputenv("VORNALIS_DATA_DIR", dataDir.toUtf8());
    SimpleStorage::resetCacheForTests();
    LinuxNativeSide::Options options;
    options.keychainService = keychainService + QStringLiteral("-%1").arg(QCoreApplication::applicationPid());
    VornalisCorePlatform::setInstance(
        std::make_shared<VornalisCoreLinux>(std::make_shared<LinuxNativeSide>(options),
                                            [dataDir](const QString&) { return std::optional<QString>(dataDir); }));
}

// Runs the benchmarks given on the command line, then resets the platform and the state.
inline void runStartupBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ServiceLocator::instance().reset();
    resetAppStateForTests();
    VornalisCorePlatform::resetInstance();
}

} // namespace vornalis::bench
