// The keychain wrapper (biometric items kept as files encrypted under the biometric app key)
// against a scripted native side.
#include "support/coro_test.h"
#include "support/fake_platform.h"
#include "vornalis_core/linux/first_version_text_cipher.h"
#include "vornalis_core/linux/keychain_wrapper.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// The native side: an in-memory keychain and a biometric prompt with a scripted status.
class ScriptedChannel final : public MethodChannel {
public:
    QString name() const override { return QStringLiteral("scripted"); }
    // The arguments are taken by value because the coroutine may suspend on the timer and read
    // them afterwards. The call is recorded before the delay, so it counts as soon as it is made.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        const QVariantMap map = arguments.toMap();
        calls.append(method);
        // With no delay the coroutine runs through without suspending; a delay leaves room for a
        // second operation to start in the meantime.
        if (delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await timer;
        }
        const QString key = map.value(QStringLiteral("itemKey")).toString();
        // A missing item is a success with a null value, not an error, so the wrapper has to look
        // at the value to know whether the key exists.
        if (method == u"getKeychainItem") {
            co_return QVariantMap{
                {QStringLiteral("success"), true},
                {QStringLiteral("error"), QVariant()},
                {QStringLiteral("itemValue"), keychain.contains(key) ? QVariant(keychain.value(key)) : QVariant()}};
        }
        if (method == u"upsertBiometricSecureItem") {
            // Refuses before the insertion, so the keychain is left as it was.
            if (refuseUpsert) {
                co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("error")},
                                      {QStringLiteral("error"), QStringLiteral("TPM refused")}};
            }
            // Replaces the value if the key already exists, as a second app key would replace the
            // first.
            keychain.insert(key, map.value(QStringLiteral("itemValue")).toString());
            co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")},
                                  {QStringLiteral("error"), QVariant()}};
        }
        // Recorded for each status, so a test can tell a prompt that was refused from a prompt
        // that was never shown. Both texts are joined: "Unlock" and "Cancel" give "Unlock|Cancel".
        if (method == u"getBiometricSecureItem") {
            prompts.append(map.value(QStringLiteral("biometricPrompt")).toString() + QLatin1Char('|')
                           + map.value(QStringLiteral("biometricPromptCancel")).toString());
            // The stored value is returned even when the scripted status is not "ok"; the status
            // is what tells the wrapper how the prompt ended.
            co_return QVariantMap{
                {QStringLiteral("status"), promptStatus},
                {QStringLiteral("itemValue"), keychain.contains(key) ? QVariant(keychain.value(key)) : QVariant()},
                {QStringLiteral("error"), QVariant()}};
        }
        co_return QVariant();
    }

    QMap<QString, QString> keychain;
    QStringList calls;
    QStringList prompts;
    // The raw text of the native side, so that a test can also send a status the wrapper does not
    // know.
    QString promptStatus = QStringLiteral("ok");
    bool refuseUpsert = false;
    int delayMs = 0;
};

class KeychainWrapperTest : public ::testing::Test {
protected:
    // The wrapper gets a function that returns the files directory. The function holds its own
    // copy of the path and ignores its argument, so the environment name has no effect on where
    // the files go.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.path();
        wrapper = std::make_unique<KeychainWrapper>(&channel, cipher.get(),
                                                    [path](const QString&) { return std::optional<QString>(path); });
    }
    // Repeats the wrapper's naming rule, so a change of that rule must be made here too:
    // "vault3.PASSWORD" gives "KEYCHAIN_PROTECTED_vault3.PASSWORD.txt".
    QString fileOf(const QString& itemKey) const
    {
        return dir.filePath(QStringLiteral("KEYCHAIN_PROTECTED_") + itemKey + QStringLiteral(".txt"));
    }
    BiometryGetResult read(const QString& itemKey)
    {
        return await(wrapper->retrieveBiometricSecureValue(itemKey, QStringLiteral("Unlock"), QStringLiteral("Cancel"),
                                                           QStringLiteral("prod")));
    }
    BiometryUpsertResult store(const QString& itemKey, const QString& value)
    {
        return await(wrapper->upsertBiometricSecureValue(itemKey, value, QStringLiteral("prod")));
    }

    QTemporaryDir dir;
    ScriptedChannel channel;
    std::shared_ptr<FakePlatform> cipher = std::make_shared<FakePlatform>();
    // Declared last, so it is destroyed first: it was given plain pointers to the channel and the
    // cipher above.
    std::unique_ptr<KeychainWrapper> wrapper;
};

TEST_F(KeychainWrapperTest, StoreThenReadBehindThePrompt)
{
    EXPECT_EQ(store(QStringLiteral("vault3.PASSWORD"), QStringLiteral("master pw")),
              (BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt}));
    // One random 64-byte app key in the keychain; the file holds the value encrypted under it.
    ASSERT_EQ(channel.keychain.size(), 1);
    const QByteArray appKey =
        QByteArray::fromBase64(channel.keychain.value(KeychainWrapper::biometricAppKeyName()).toLatin1());
    EXPECT_EQ(appKey.size(), 64);
    QFile file(fileOf(QStringLiteral("vault3.PASSWORD")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(content.contains(QStringLiteral("master pw")));
    // Decrypted here without the wrapper, which shows that the file depends on nothing but the app
    // key in the keychain.
    EXPECT_EQ(FirstVersionTextCipher::decrypt(content, appKey), QStringLiteral("master pw"));
    // Masks the two read bits for group and others and expects both to be clear: only the owner
    // may read the file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_TRUE(channel.prompts.isEmpty()); // storing shows no prompt

    const BiometryGetResult result = read(QStringLiteral("vault3.PASSWORD"));
    EXPECT_EQ(result.status, BiometryGetStatus::ok);
    EXPECT_EQ(result.itemValue, QStringLiteral("master pw"));
    EXPECT_EQ(channel.prompts, QStringList{QStringLiteral("Unlock|Cancel")});

    // A second store reuses the app key.
    store(QStringLiteral("vault4.PASSWORD"), QStringLiteral("other"));
    // Still one entry after storing for two vaults. A new key for each store would make the files
    // written earlier unreadable.
    EXPECT_EQ(channel.keychain.size(), 1);
    EXPECT_EQ(read(QStringLiteral("vault4.PASSWORD")).itemValue, QStringLiteral("other"));
}

TEST_F(KeychainWrapperTest, ConcurrentFirstStoresShareOneAppKey)
{
    // The delay makes the first store wait on the channel, so the second one starts before an app
    // key exists.
    channel.delayMs = 20;
    auto first = wrapper->upsertBiometricSecureValue(QStringLiteral("vault1.PASSWORD"), QStringLiteral("one"),
                                                     QStringLiteral("prod"));
    // Started before the first is awaited. QCoro tasks begin running when they are called, so both
    // are under way at this point.
    auto second = wrapper->upsertBiometricSecureValue(QStringLiteral("vault2.PASSWORD"), QStringLiteral("two"),
                                                      QStringLiteral("prod"));
    EXPECT_EQ(await(std::move(first)).status, BiometryUpsertStatus::ok);
    EXPECT_EQ(await(std::move(second)).status, BiometryUpsertStatus::ok);
    // Two keys would mean that the later one replaces the earlier one in the keychain, and a value
    // encrypted under the lost key could no longer be read. The two reads below confirm that both
    // values survive.
    EXPECT_EQ(channel.calls.count(QStringLiteral("upsertBiometricSecureItem")), 1);
    EXPECT_EQ(read(QStringLiteral("vault1.PASSWORD")).itemValue, QStringLiteral("one"));
    EXPECT_EQ(read(QStringLiteral("vault2.PASSWORD")).itemValue, QStringLiteral("two"));
}

TEST_F(KeychainWrapperTest, ReadOutcomes)
{
    // No file, or an empty one: ok without value and without prompt.
    EXPECT_EQ(read(QStringLiteral("vault1.PASSWORD")),
              (BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt}));
    QFile empty(fileOf(QStringLiteral("vault2.PASSWORD")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(read(QStringLiteral("vault2.PASSWORD")),
              (BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt}));
    // Checked before the first store, so it covers both reads above: with nothing to decrypt, the
    // user is not asked.
    EXPECT_TRUE(channel.prompts.isEmpty());

    store(QStringLiteral("vault3.PASSWORD"), QStringLiteral("pw"));
    // The prompt's own status passes through unchanged.
    channel.promptStatus = QStringLiteral("user_cancelled");
    EXPECT_EQ(read(QStringLiteral("vault3.PASSWORD")).status, BiometryGetStatus::cancelledByUser);
    // A status the wrapper does not know must become an error, never an ok.
    channel.promptStatus = QStringLiteral("something new");
    EXPECT_EQ(read(QStringLiteral("vault3.PASSWORD")).status, BiometryGetStatus::otherError);
    // Back to a successful prompt, so the failures below come from the app key alone.
    channel.promptStatus = QStringLiteral("ok");

    // The app key replaced: the stored value no longer authenticates.
    channel.keychain[KeychainWrapper::biometricAppKeyName()] = QString::fromLatin1(QByteArray(64, 'z').toBase64());
    const BiometryGetResult replaced = read(QStringLiteral("vault3.PASSWORD"));
    EXPECT_EQ(replaced.status, BiometryGetStatus::otherError);
    EXPECT_EQ(replaced.error,
              QStringLiteral("WINDOWS KEYCHAIN WRAPPER ERROR: the protected value could not be "
                             "authenticated or decrypted. This is very unexpected."));
    EXPECT_FALSE(replaced.itemValue.has_value());

    // The app key gone while the file is there.
    channel.keychain.clear();
    EXPECT_EQ(
        read(QStringLiteral("vault3.PASSWORD")).error,
        QStringLiteral("WINDOWS KEYCHAIN WRAPPER ERROR: BiometricAppKey was null while protected value was not!"));
}

TEST_F(KeychainWrapperTest, FailuresBecomeResults)
{
    channel.refuseUpsert = true;
    EXPECT_EQ(store(QStringLiteral("vault1.PASSWORD"), QStringLiteral("pw")),
              (BiometryUpsertResult{BiometryUpsertStatus::error, QStringLiteral("TPM refused")}));
    // No file may stay behind when the app key could not be stored, since nothing could decrypt it
    // later.
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("vault1.PASSWORD"))));

    // An item key that would leave the files directory is refused.
    channel.refuseUpsert = false;
    // The item key becomes part of a file name, so one with a path separator is turned away both
    // when storing and when reading, as an error result and not an exception.
    EXPECT_EQ(store(QStringLiteral("../escape"), QStringLiteral("pw")).status, BiometryUpsertStatus::error);
    EXPECT_EQ(read(QStringLiteral("a/b")).status, BiometryGetStatus::otherError);

    // No files directory.
    KeychainWrapper homeless(&channel, cipher.get(), [](const QString&) { return std::optional<QString>(); });
    const auto result =
        await(homeless.upsertBiometricSecureValue(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("prod")));
    EXPECT_EQ(result.error, QStringLiteral("Files dir not found"));
}

// The app key is shared by the items of all vaults, so deleting one item must leave it in the
// keychain; the other files would be unreadable without it.
TEST_F(KeychainWrapperTest, DeleteRemovesTheFileAndKeepsTheAppKey)
{
    store(QStringLiteral("vault1.PASSWORD"), QStringLiteral("pw"));
    EXPECT_EQ(await(wrapper->deleteSecureValue(QStringLiteral("vault1.PASSWORD"), QStringLiteral("prod"))),
              (KeychainDeleteResult{std::nullopt, true}));
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("vault1.PASSWORD"))));
    EXPECT_TRUE(channel.keychain.contains(KeychainWrapper::biometricAppKeyName()));
    // Deleting the same item again finds no file, and that is given back as a failure with an
    // error text, not passed over as a success.
    const auto missing = await(wrapper->deleteSecureValue(QStringLiteral("vault1.PASSWORD"), QStringLiteral("prod")));
    EXPECT_FALSE(missing.success);
    EXPECT_TRUE(missing.error.has_value());
}

} // namespace
} // namespace vornalis::test
