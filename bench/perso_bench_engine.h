#pragma once
// The set-up of the benchmarks that drive a personal vault engine against the fake personal
// server: a data directory of its own, the Linux platform, the cryptography, the engine's
// neighbours and the server. The including .cpp must itself include a "support/" header, so that
// it is linked with the test support library.
#include "perso_generated_vault.h"

#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/service_locator.h"
#include "support/coro_test.h"
#include "support/fake_personal_server.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace vornalis::bench {

class PersoBenchEngine {
public:
    explicit PersoBenchEngine(const QString& keychainService)
    {
        qputenv("VORNALIS_DATA_DIR", m_dir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        LinuxNativeSide::Options options;
        options.keychainService = QStringLiteral("%1-%2").arg(keychainService).arg(QCoreApplication::applicationPid());
        auto native = std::make_shared<LinuxNativeSide>(options);
        const QString path = m_dir.path();
        VornalisCorePlatform::setInstance(std::make_shared<VornalisCoreLinux>(
            native, [path](const QString&) { return std::optional<QString>(path); }));
        test::await(VornalisCryptographyV2::init());
        installEngineServices();
        ServiceLocator::instance().registerVornalisApi(
            std::make_shared<VornalisApi>(QStringLiteral("1.0.0"), m_server.baseUrl()));
    }
    ~PersoBenchEngine()
    {
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
    }

    test::FakePersonalServer& server() { return m_server; }

private:
    QTemporaryDir m_dir;
    test::FakePersonalServer m_server;
};

} // namespace vornalis::bench
