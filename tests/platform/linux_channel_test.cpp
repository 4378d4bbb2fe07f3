// Every channel method of the Linux implementation, through the facade and as raw reply maps, and
// the default instance that implements nothing.
#include "business_logic/services/cryptography/password_encrypted_data_format.h"
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "vornalis_core/linux/device_type.h"
#include "vornalis_core/linux/files_directory.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/platform_interface/sensitive_clipboard.h"
#include "vornalis_core/vornalis_platform.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryFile>

namespace vornalis::test {
namespace {

// Calls the platform channel through the VornalisPlatform facade and, for some methods, again
// through invokeMethod, where the raw reply shows. The facade acts on whichever
// VornalisCorePlatform is installed, so a test resets that instance, takes the one its fixture
// installed or puts its own in place. The clipboard is a second process-wide slot, filled here by
// a recorder that keeps the texts and lifetimes in call order. The keychain test expects failure
// and the chassis test reads temporary files, so neither needs special services.
class RecordingClipboard final : public SensitiveClipboard {
public:
    void copySensitiveText(const QString& text, int secondsToLive) override { copies.append({text, secondsToLive}); }
    QList<std::pair<QString, int>> copies;
};

TEST(DefaultPlatform, ImplementsOnlyTheStoreAnswers)
{
    // The instance is process-wide and a plain TEST has no fixture to restore it, so the reset
    // makes the result independent of what ran before.
    VornalisCorePlatform::resetInstance();
    EXPECT_EQ(await(VornalisPlatform::hasUpdatesAvailableOnStore()),
              HasUpdatesAvailableOnStoreResponse(HasUpdateAvailableOnStoreSuccessResponse{false}));
    EXPECT_EQ(await(VornalisPlatform::installWindowsStoreUpdate(nullptr)),
              StoreUpdateResponse(StoreUpdateNoUpdateAvailable{}));
    EXPECT_TRUE(VornalisPlatform::isStoreApp());
    EXPECT_FALSE(VornalisPlatform::isIOS16OrLess());
    EXPECT_THROW(await(VornalisPlatform::getFilesDir(QStringLiteral("prod"))), UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::sendNativeRequest({})), UnimplementedError);
    // 64 bytes is the key size the Linux cipher accepts, so the exception here is about the method
    // being absent and not about the key.
    EXPECT_THROW(await(VornalisPlatform::encryptToStringWithKey(QStringLiteral("x"), QByteArray(64, 'k'))),
                 UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::decryptStringWithKey(QStringLiteral("x"), QByteArray(64, 'k'))),
                 UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::upsertBiometricSecureItem(QStringLiteral("k"), QStringLiteral("v"),
                                                                   QStringLiteral("prod"))),
                 UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::getBiometricSecureItem(QStringLiteral("k"), QStringLiteral("p"),
                                                                QStringLiteral("c"), QStringLiteral("prod"))),
                 UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::deleteKeychainItem(QStringLiteral("k"), QStringLiteral("prod"))),
                 UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::getBiometryAvailability()), UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::copySensitiveDataToClipboard(QStringLiteral("x"), 45)), UnimplementedError);
    EXPECT_THROW(await(VornalisPlatform::getDeviceType()), UnimplementedError);
    // Null is refused at the call itself, with no task to await, so the facade cannot be left
    // without an instance.
    EXPECT_THROW(VornalisCorePlatform::setInstance(nullptr), std::invalid_argument);
}

TEST_F(LinuxPlatformTest, StoreBiometricsAndFacts)
{
    EXPECT_FALSE(VornalisPlatform::isStoreApp());
    EXPECT_EQ(await(VornalisPlatform::hasUpdatesAvailableOnStore()),
              HasUpdatesAvailableOnStoreResponse(HasUpdateAvailableOnStoreSuccessResponse{false}));
    // The callback writes to this local by reference, so one flag shows both whether the
    // installation reported progress and whether a later native call still reaches the callback.
    bool progressed = false;
    EXPECT_EQ(await(VornalisPlatform::installWindowsStoreUpdate([&](double) { progressed = true; })),
              StoreUpdateResponse(StoreUpdateNoUpdateAvailable{}));
    // A progress call when no installation runs changes nothing.
    native->deliverNativeCall(QStringLiteral("storeUpdateProgress"), 0.5);
    EXPECT_FALSE(progressed);

    // The facade turns the reply text into an enum. Checking the raw text as well separates a
    // changed channel word from a changed mapping.
    EXPECT_EQ(await(VornalisPlatform::getBiometryAvailability()), BiometryAvailabilityStatus::notAvailable);
    EXPECT_EQ(await(native->invokeMethod(QStringLiteral("getBiometryAvailability"))).toString(),
              QStringLiteral("not_available"));
    // A missing biometric device is a status inside the reply, not an exception, and the value
    // stays null beside it.
    const QVariantMap prompt =
        await(native->invokeMethod(QStringLiteral("getBiometricSecureItem"),
                                   QVariantMap{{QStringLiteral("itemKey"), QStringLiteral("k")}}))
            .toMap();
    EXPECT_EQ(prompt.value(QStringLiteral("status")).toString(), QStringLiteral("device_not_present"));
    EXPECT_TRUE(prompt.value(QStringLiteral("itemValue")).isNull());

    EXPECT_EQ(await(VornalisPlatform::getFilesDir(QStringLiteral("prod"))), filesDir.path());
    // The first directory found stays, whatever flavour later calls pass.
    EXPECT_EQ(await(VornalisPlatform::getFilesDir(QStringLiteral("dev"))), filesDir.path());

    // The device type answers a text or null, never fails.
    const QVariant type = await(native->invokeMethod(QStringLiteral("getDeviceType")));
    // The answer can differ between machines, so only its form is checked.
    EXPECT_TRUE(type.isNull() || type.typeId() == QMetaType::QString);

    EXPECT_THROW(await(native->invokeMethod(QStringLiteral("noSuchMethod"))), PlatformError);
}

TEST_F(LinuxPlatformTest, FilesDirectoryMissing)
{
    // This instance replaces the one from the fixture because its directory lookup must find
    // nothing. It shares the fixture's native side, and TearDown drops it again.
    VornalisCorePlatform::setInstance(
        std::make_shared<VornalisCoreLinux>(native, [](const QString&) { return std::optional<QString>(); }));
    // EXPECT_THROW would check only the type. The catch also compares the message, and ADD_FAILURE
    // covers the case where the call returns normally.
    try {
        await(VornalisPlatform::getFilesDir(QStringLiteral("prod")));
        ADD_FAILURE() << "no exception";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Files dir not found"));
    }
}

// What start-up installs: the Linux platform, answering the application's files directory.
TEST_F(ReporterTest, StartUpRegistersTheLinuxPlatform)
{
    // ReporterTest installs no platform of its own, so the instance checked next can only come
    // from this call.
    VornalisCoreLinux::registerWith();
    // The pointer form of dynamic_cast gives null for another type, which fails the check, where
    // the reference form would throw.
    EXPECT_NE(dynamic_cast<VornalisCoreLinux*>(&VornalisCorePlatform::instance()), nullptr);
    EXPECT_EQ(await(VornalisPlatform::getFilesDir(QStringLiteral("prod"))), filesDirectoryPath());
}

TEST(DeviceType, FromTheChassisType)
{
    // The trailing newline is optional, as "31" shows. A number without a device type, such as 2,
    // and text that is no number both give nullopt, so a caller cannot tell them apart.
    const struct {
        QByteArray content;
        std::optional<QString> type;
    } cases[] = {{"3\n", QStringLiteral("PC")},
                 {"10\n", QStringLiteral("Laptop")},
                 {"31", QStringLiteral("Laptop")},
                 {"30\n", QStringLiteral("Tablet")},
                 {"2\n", std::nullopt},
                 {"x", std::nullopt}};
    for (const auto& c : cases) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(c.content);
        // The function under test opens the file by name, so the buffered bytes must reach the
        // disk first, or it could read an empty file.
        file.flush();
        EXPECT_EQ(readDeviceType(file.fileName()), c.type) << c.content.toStdString();
    }
    // A file that cannot be opened is also nullopt and not an exception.
    EXPECT_EQ(readDeviceType(QStringLiteral("/nonexistent/chassis_type")), std::nullopt);
}

TEST_F(LinuxPlatformTest, ClipboardGoesToTheInstalledClipboard)
{
    // Installing null empties the slot. A copy then fails with PlatformError, so the caller learns
    // that nothing was copied.
    SensitiveClipboard::install(nullptr);
    EXPECT_THROW(await(VornalisPlatform::copySensitiveDataToClipboard(QStringLiteral("x"), 45)), PlatformError);

    auto clipboard = std::make_shared<RecordingClipboard>();
    SensitiveClipboard::install(clipboard);
    await(VornalisPlatform::copySensitiveDataToClipboard(QStringLiteral("p@ss"), 45));
    // A lifetime of 0 is passed on unchanged, and the clipboard implementation decides what it
    // means.
    await(VornalisPlatform::copySensitiveDataToClipboard(QStringLiteral("plain"), 0));
    const QList<std::pair<QString, int>> expected{{QStringLiteral("p@ss"), 45}, {QStringLiteral("plain"), 0}};
    EXPECT_EQ(clipboard->copies, expected);
    // This raw call adds a third entry to the recorder, so it must come after the comparison with
    // the two expected ones.
    EXPECT_EQ(await(native->invokeMethod(QStringLiteral("copySensitiveDataToClipboard"),
                                         QVariantMap{{QStringLiteral("textToCopy"), QStringLiteral("t")},
                                                     {QStringLiteral("secondsToLive"), 45}})),
              QVariant(true));
    SensitiveClipboard::install(nullptr);
}

// Without any Secret Service on the session bus the keychain fails; nothing is kept elsewhere.
TEST_F(LinuxPlatformTest, KeychainWithoutSecretServiceFails)
{
    // The RealKeychain test sets this variable for the process it starts beside a keyring daemon.
    // Storing would succeed there, and the failures expected below would not occur.
    if (!QProcessEnvironment::systemEnvironment().value(QStringLiteral("VORNALIS_KEYCHAIN_CHILD")).isEmpty()) {
        GTEST_SKIP() << "a Secret Service runs in this process's session";
    }
    const QVariantMap upsert =
        await(native->invokeMethod(QStringLiteral("upsertBiometricSecureItem"),
                                   QVariantMap{{QStringLiteral("itemKey"), QStringLiteral("k")},
                                               {QStringLiteral("itemValue"), QStringLiteral("v")}}))
            .toMap();
    EXPECT_EQ(upsert.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    EXPECT_FALSE(upsert.value(QStringLiteral("error")).toString().isEmpty());
    const QVariantMap get = await(native->invokeMethod(QStringLiteral("getKeychainItem"),
                                                       QVariantMap{{QStringLiteral("itemKey"), QStringLiteral("k")}}))
                                .toMap();
    // False here means that the keychain could not be asked. An item that is merely absent answers
    // success true with a null value, so callers must read this flag before the value.
    EXPECT_EQ(get.value(QStringLiteral("success")), QVariant(false));
    EXPECT_TRUE(get.value(QStringLiteral("itemValue")).isNull());

    // So a biometric item cannot be stored, and no protected file is left behind.
    const BiometryUpsertResult result = await(VornalisPlatform::upsertBiometricSecureItem(
        QStringLiteral("vault1.PASSWORD"), QStringLiteral("pw"), QStringLiteral("prod")));
    EXPECT_EQ(result.status, BiometryUpsertStatus::error);
    // The value's file takes its name from the item key. It may exist only if the key that
    // encrypts it could be stored, otherwise it could never be read back.
    EXPECT_FALSE(QFile::exists(filesDir.filePath(QStringLiteral("KEYCHAIN_PROTECTED_vault1.PASSWORD.txt"))));
}

} // namespace
} // namespace vornalis::test
