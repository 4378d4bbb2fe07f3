#pragma once
// Set-up of the server-client tests: the real Linux platform (real HTTP transport), a recording
// error reporter, and the fake servers on 127.0.0.1.
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "support/coro_test.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vornalis::test {

class ServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reporter = RecordingReporter::install();
        ASSERT_TRUE(filesDir.isValid());
        LinuxNativeSide::Options options;
        options.keychainService = QStringLiteral("VornalisServersTests-%1").arg(QCoreApplication::applicationPid());
        native = std::make_shared<LinuxNativeSide>(options);
        const QString dir = filesDir.path();
        platform =
            std::make_shared<VornalisCoreLinux>(native, [dir](const QString&) { return std::optional<QString>(dir); });
        VornalisCorePlatform::setInstance(platform);
        await(VornalisCryptographyV2::init());
    }
    void TearDown() override
    {
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
    }

    std::shared_ptr<RecordingReporter> reporter;
    QTemporaryDir filesDir;
    std::shared_ptr<LinuxNativeSide> native;
    std::shared_ptr<VornalisCoreLinux> platform;
};

// Runs `task` and returns the class name of the failure it raised ("" when none, "other: <what>"
// for a failure outside the family).
template <class T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const VornalisException& e) {
        return e.className();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace vornalis::test
