// The real keychain: QtKeychain against a Secret Service (gnome-keyring) on a private session bus.
// The test re-runs this executable under dbus-run-session with the daemon holding a throw-away
// login keyring in a temporary home, so nothing touches the user's own keyring.
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "vornalis_core/vornalis_platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace vornalis::test {
namespace {

bool isChild()
{
    return !QProcessEnvironment::systemEnvironment().value(QStringLiteral("VORNALIS_KEYCHAIN_CHILD")).isEmpty();
}

TEST(RealKeychain, UnderAPrivateSecretService)
{
    if (isChild()) {
        GTEST_SKIP() << "runs the child's tests instead";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    }
    QTemporaryDir home;
    // The daemon makes its control socket in the runtime folder, whose path must fit in a socket
    // address: a folder in the build tree can lie too deep for that, the system's own does not.
    QTemporaryDir runtime(QStringLiteral("/tmp/vornalis-keyring-XXXXXX"));
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORNALIS_KEYCHAIN_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("printf 'vornalis-tests' | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
                        "exec \"$0\" --gtest_filter='RealKeychainChild.*'"),
         QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

class RealKeychainChild : public LinuxPlatformTest {};

TEST_F(RealKeychainChild, ItemsAndBiometricStoreRoundTrip)
{
    if (!isChild()) {
        GTEST_SKIP() << "runs only under the private Secret Service";
    }
    const auto call = [this](const QString& method, const QVariantMap& arguments) {
        return await(native->invokeMethod(method, arguments)).toMap();
    };
    const QVariantMap absent =
        call(QStringLiteral("getKeychainItem"), {{QStringLiteral("itemKey"), QStringLiteral("k1")}});
    EXPECT_EQ(absent.value(QStringLiteral("success")), QVariant(true))
        << absent.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_TRUE(absent.value(QStringLiteral("itemValue")).isNull());

    const QVariantMap stored =
        call(QStringLiteral("upsertBiometricSecureItem"),
             {{QStringLiteral("itemKey"), QStringLiteral("k1")}, {QStringLiteral("itemValue"), QStringLiteral("v1")}});
    EXPECT_EQ(stored.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    const QVariantMap read =
        call(QStringLiteral("getKeychainItem"), {{QStringLiteral("itemKey"), QStringLiteral("k1")}});
    EXPECT_EQ(read.value(QStringLiteral("itemValue")).toString(), QStringLiteral("v1"));

    // A biometric item: the app key goes to the Secret Service, the value to an encrypted file;
    // reading needs the biometric prompt, which Linux does not have.
    const auto upsert = await(VornalisPlatform::upsertBiometricSecureItem(
        QStringLiteral("vault1.PASSWORD"), QStringLiteral("pw"), QStringLiteral("prod")));
    EXPECT_EQ(upsert.status, BiometryUpsertStatus::ok) << upsert.error.value_or(QString()).toStdString();
    EXPECT_TRUE(QFile::exists(filesDir.filePath(QStringLiteral("KEYCHAIN_PROTECTED_vault1.PASSWORD.txt"))));
    const QVariantMap appKey = call(QStringLiteral("getKeychainItem"),
                                    {{QStringLiteral("itemKey"), QStringLiteral("YTPXZGLX_LZRRQKLAI_ZLG_WYX")}});
    EXPECT_EQ(QByteArray::fromBase64(appKey.value(QStringLiteral("itemValue")).toString().toLatin1()).size(), 64);
    const auto get = await(VornalisPlatform::getBiometricSecureItem(
        QStringLiteral("vault1.PASSWORD"), QStringLiteral("p"), QStringLiteral("c"), QStringLiteral("prod")));
    EXPECT_EQ(get.status, BiometryGetStatus::missingDevice);
    EXPECT_FALSE(get.itemValue.has_value());
}

} // namespace
} // namespace vornalis::test
