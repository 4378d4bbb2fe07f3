#pragma once
// Shared set-up of the platform tests: a recording error reporter, and either the real Linux
// platform (native side with a keychain service of its own) or the in-memory fake.
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "support/recording_reporter.h"
#include "vornalis_core/linux/linux_native_side.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QCoreApplication>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vornalis::test {

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override { reporter = RecordingReporter::install(); }
    void TearDown() override
    {
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
    }
    std::shared_ptr<RecordingReporter> reporter;
};

// The real Linux platform on a temporary files directory.
class LinuxPlatformTest : public ReporterTest {
protected:
    void SetUp() override
    {
        ReporterTest::SetUp();
        ASSERT_TRUE(filesDir.isValid());
        LinuxNativeSide::Options options;
        options.keychainService = QStringLiteral("VornalisTests-%1").arg(QCoreApplication::applicationPid());
        native = std::make_shared<LinuxNativeSide>(options);
        const QString dir = filesDir.path();
        platform =
            std::make_shared<VornalisCoreLinux>(native, [dir](const QString&) { return std::optional<QString>(dir); });
        VornalisCorePlatform::setInstance(platform);
    }
    QTemporaryDir filesDir;
    std::shared_ptr<LinuxNativeSide> native;
    std::shared_ptr<VornalisCoreLinux> platform;
};

} // namespace vornalis::test
