// Device metadata, platform name, app version and the session-lock notice (handler and D-Bus).
#include "business_logic/platform_and_web_services/platform_facts/app_version.h"
#include "business_logic/platform_and_web_services/platform_facts/device_info.h"
#include "business_logic/platform_and_web_services/platform_facts/platform_name.h"
#include "business_logic/platform_and_web_services/platform_facts/session_lock_monitor.h"
#include "business_logic/platform_and_web_services/platform_facts/vornalis_platform_channel.h"
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "support/private_dbus.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QSysInfo>
#include <QTemporaryFile>

namespace vornalis::test {
namespace {

// Checks the facts gathered about the device and app, then the path from a session-lock notice to
// the locking of the vaults. Device metadata is put together from an os-release file, Qt's system
// information and the installed platform, which is a fake here so that tests can change its
// answers. DeviceInfo keeps a process-wide cache, so this fixture clears it before and after each
// test. The lock handler is driven through scripted actions, and the D-Bus monitor is tested apart
// from it with a plain counter as its callback.
class PlatformFactsTest : public ReporterTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it installs the reporter that the tests inspect for
        // unexpected or expected reports.
        ReporterTest::SetUp();
        fake = FakePlatform::install();
        ASSERT_TRUE(osRelease.open());
        osRelease.write("# comment\nNAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
        // DeviceInfo gets only the file name, so the content must be flushed before it reads the
        // file. The member keeps the temporary file in existence for the whole test.
        osRelease.flush();
        DeviceInfo::clearCache();
    }
    void TearDown() override
    {
        DeviceInfo::clearCache();
        ReporterTest::TearDown();
    }
    // Goes past the cache: each call computes the metadata anew, so a test can change the fake and
    // build again.
    DeviceMetadata build() { return await(DeviceInfo::buildDeviceMetadata(osRelease.fileName())); }

    std::shared_ptr<FakePlatform> fake;
    QTemporaryFile osRelease;
};

TEST_F(PlatformFactsTest, DeviceMetadataOfTheRunningSystem)
{
    fake->deviceType = QStringLiteral("Laptop");
    const DeviceMetadata metadata = build();
    EXPECT_EQ(metadata.osFamily, QStringLiteral("linux"));
    EXPECT_EQ(metadata.osNameAndVersion,
              QStringLiteral("Debian GNU/Linux 12 (bookworm) (%1)").arg(QSysInfo::kernelVersion()));
    EXPECT_EQ(metadata.deviceType, QStringLiteral("Laptop"));
    EXPECT_EQ(metadata.deviceName, QSysInfo::machineHostName());
    EXPECT_EQ(metadata.installType, InstallType::msi); // not a store build
    EXPECT_TRUE(reporter->reports.empty());

    // Only the store flag changes between the two builds, so the new install type can come from
    // nothing else.
    fake->storeApp = true;
    EXPECT_EQ(build().installType, InstallType::store);
}

TEST_F(PlatformFactsTest, DeviceTypeFallsBackToPC)
{
    // A null type and an empty one are normal answers: both become PC and leave no report. A
    // failing call, further down, also gives PC but is reported once.
    fake->deviceType = std::nullopt;
    EXPECT_EQ(build().deviceType, QStringLiteral("PC"));
    fake->deviceType = QString();
    EXPECT_EQ(build().deviceType, QStringLiteral("PC"));
    EXPECT_TRUE(reporter->reports.empty());

    fake->deviceTypeFailure = QStringLiteral("channel closed");
    EXPECT_EQ(build().deviceType, QStringLiteral("PC"));
    // ASSERT stops the test when the list is empty, since front() on an empty container is
    // undefined.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports.front().context, QStringLiteral("device_info._getWindowsDeviceMetadata"));
}

TEST_F(PlatformFactsTest, OsReleaseWithoutPrettyName)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    plain.write("NAME='Some Linux'\nVERSION=7\n");
    plain.flush();
    // Without PRETTY_NAME the text is NAME, a space and VERSION, with either kind of quotes
    // removed. On a kernel 6.1.0 this file gives "Some Linux 7 (6.1.0)".
    EXPECT_EQ(DeviceInfo::osNameAndVersion(plain.fileName()),
              QStringLiteral("Some Linux 7 (%1)").arg(QSysInfo::kernelVersion()));
    EXPECT_EQ(DeviceInfo::osNameAndVersion(QStringLiteral("/nonexistent/os-release")), std::nullopt);
}

TEST_F(PlatformFactsTest, MetadataIsComputedOnce)
{
    const DeviceMetadata first = await(DeviceInfo::getDeviceMetadataWithCache());
    // A second build would pick up Tablet, so equality with the first result shows that the cache
    // answered.
    fake->deviceType = QStringLiteral("Tablet");
    EXPECT_EQ(await(DeviceInfo::getDeviceMetadataWithCache()), first);
}

TEST(PlatformFacts, NameAndVersion)
{
    EXPECT_EQ(PlatformName::getCurrent(), QStringLiteral("linux"));
    EXPECT_TRUE(RealPlatform().isLinux());
    // The cached version is read without awaiting, so it has to be filled before that.
    await(AppVersion::initAppVersionCache());
    EXPECT_EQ(AppVersion::cached(), QStringLiteral(VORNALIS_VERSION));
    // The two parts are joined by a plus sign: version 1.2.0 with build 7 would read 1.2.0+7.
    EXPECT_EQ(await(AppVersion::getAppVersionWithBuildNumber()),
              QStringLiteral(VORNALIS_VERSION) + QLatin1Char('+') + AppVersion::buildNumber());
    // Screenshot protection is not available on Linux; the calls succeed and do nothing.
    EXPECT_FALSE(VornalisPlatformChannel::isScreenCaptureProtectionSupported());
    await(VornalisPlatformChannel::disableScreenCapture());
    await(VornalisPlatformChannel::enableScreenCapture());
}

// The session-lock handler with scripted application state.
class SessionLockTest : public ReporterTest {
protected:
    // The lambdas capture the fixture and read its fields when they run, so a test may change the
    // script after calling this. They must not run once the fixture is gone.
    SessionLockActions actions()
    {
        SessionLockActions a;
        a.currentVaultIndex = [this] { return current; };
        // The index is recorded before the failure, so a test can see the question even when no
        // answer comes. As this is a coroutine, the exception is held in the task and rises where
        // the handler awaits it.
        a.shouldAutolockWithSession = [this](int index) -> QCoro::Task<bool> {
            asked.append(index);
            if (settingFails) {
                throw PlatformError(QStringLiteral("settings unreadable"));
            }
            co_return setting;
        };
        // The lone co_return makes this lambda a coroutine, and without it there would be no task
        // to return.
        a.lockAll = [this]() -> QCoro::Task<void> {
            ++locks;
            co_return;
        };
        a.popToRoot = [this] { ++popped; };
        return a;
    }
    std::optional<int> current;
    bool setting = false;
    bool settingFails = false;
    QList<int> asked;
    int locks = 0;
    int popped = 0;
};

TEST_F(SessionLockTest, LocksEveryVaultOnlyWhenTheCurrentVaultAsks)
{
    await(VornalisPlatformChannel::onPlatformSessionLock(actions()));
    EXPECT_TRUE(asked.isEmpty()); // no current vault: nothing happens
    EXPECT_EQ(locks, 0);

    // Vault 3 is asked, but its setting is still false, so nothing is locked.
    current = 3;
    await(VornalisPlatformChannel::onPlatformSessionLock(actions()));
    EXPECT_EQ(asked, QList<int>{3});
    EXPECT_EQ(locks, 0);

    setting = true;
    // The counters carry over between steps: locks stays 0 for the first two calls, becomes 1 here
    // and 2 after the call without a navigator.
    await(VornalisPlatformChannel::onPlatformSessionLock(actions()));
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(popped, 1);

    // No navigator yet: locking still happens.
    SessionLockActions withoutNavigator = actions();
    withoutNavigator.popToRoot = nullptr;
    await(VornalisPlatformChannel::onPlatformSessionLock(withoutNavigator));
    EXPECT_EQ(locks, 2);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(SessionLockTest, FailuresAreReportedOnceAndDoNotLock)
{
    current = 1;
    settingFails = true;
    // The handler catches the failure itself, so nothing reaches its caller. The setting is read
    // before any locking, which is why an unreadable one leaves the vaults as they are.
    EXPECT_NO_THROW(await(VornalisPlatformChannel::onPlatformSessionLock(actions())));
    EXPECT_EQ(locks, 0);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports.front().context,
              QStringLiteral("VornalisPlatformChannel.addPlatformSessionLockListener"));
}

TEST_F(SessionLockTest, HostCallsOtherThanTheLockAreIgnored)
{
    current = 1;
    setting = true;
    // A host call carries only a method name, so the handler works with the actions registered
    // here.
    VornalisPlatformChannel::addPlatformSessionLockListener(actions());
    await(VornalisPlatformChannel::handleHostCall(QStringLiteral("somethingElse")));
    EXPECT_EQ(locks, 0);
    await(VornalisPlatformChannel::handleHostCall(QStringLiteral("platformSessionLock")));
    EXPECT_EQ(locks, 1);
}

// The D-Bus signals on a private bus: one connection listens, another emits.
TEST(SessionLockMonitorTest, DBusSignalsOnAPrivateBus)
{
    if (!PrivateDBus::available()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    PrivateDBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection listener = bus.listener();
    ASSERT_TRUE(listener.isConnected() && bus.emitter().isConnected());
    int locks = 0;
    const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
    // Both connection arguments are the same private one, so a single emitter can play the screen
    // saver and the login manager.
    SessionLockMonitor monitor(
        listener, listener, [&locks] { ++locks; }, sessionPath);
    EXPECT_TRUE(monitor.listensToScreenSaver());
    EXPECT_TRUE(monitor.listensToLogind());

    QDBusMessage active =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
    active << false;
    // This condition must not come true. Waiting on it gives a wrongly counted lock the chance to
    // arrive before the check.
    bus.emitAndWait(active, [&] { return locks >= 1; });
    EXPECT_EQ(locks, 0); // the screen saver going away is no lock

    QDBusMessage activated =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
    activated << true;
    bus.emitAndWait(activated, [&] { return locks >= 1; });
    EXPECT_EQ(locks, 1);

    // The login manager's Lock on another session is not ours. (On the real system bus only
    // org.freedesktop.login1 may send it; here the sender is not checked by name.)
    bus.emitAndWait(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/_32"),
                                               QStringLiteral("org.freedesktop.login1.Session"),
                                               QStringLiteral("Lock")),
                    [&] { return locks >= 2; });
    // Only the object path differs, _32 against the monitor's _31, so the count keeps the 1 that
    // came from the screen saver.
    EXPECT_EQ(locks, 1);
}

} // namespace
} // namespace vornalis::test
