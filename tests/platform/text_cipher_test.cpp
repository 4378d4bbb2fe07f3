// The first-version text cipher: the documented vectors, tampering, and its channel methods.
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "vornalis_core/linux/first_version_text_cipher.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/vornalis_platform.h"

namespace vornalis::test {
namespace {

QByteArray ascending()
{
    QByteArray key;
    for (int i = 0; i < 64; ++i) {
        key.append(static_cast<char>(i));
    }
    return key;
}

QByteArray descending()
{
    QByteArray key;
    for (int i = 63; i >= 0; --i) {
        key.append(static_cast<char>(i));
    }
    return key;
}

struct Vector {
    QString clear;
    QByteArray key;
    QByteArray nonce;
    QString text;
};

// The vectors of docs/first-version-text-cipher.md, computed independently of this code.
QList<Vector> vectors()
{
    const QByteArray nonce1 = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
    return {
        {QString(), ascending(), nonce1,
         QStringLiteral("formatT001-AAECAwQFBgcICQoLDA0ODxAREhMUFRYX-36cvZ2xhC+TKyyYjkwTygw==")},
        {QStringLiteral("hello"), ascending(), nonce1,
         QStringLiteral("formatT001-AAECAwQFBgcICQoLDA0ODxAREhMUFRYX-iJAQtJf/mhknKhIB0RvC0mXHMI+j")},
        {QString::fromUtf8("Zo\xc3\xab \xf0\x9f\x94\x90 {\"a\":1}"), descending(), QByteArray(24, '\xa5'),
         QStringLiteral("formatT001-paWlpaWlpaWlpaWlpaWlpaWlpaWlpaWl-1XyuXxmHUj5H06tYrgjUKfHfXRSY6LgGn3iwFM5cdoVK")},
    };
}

TEST(FirstVersionTextCipher, DocumentedVectors)
{
    for (const Vector& v : vectors()) {
        SCOPED_TRACE(v.text.toStdString());
        EXPECT_EQ(FirstVersionTextCipher::encryptWithNonce(v.clear, v.key, v.nonce), v.text);
        EXPECT_EQ(FirstVersionTextCipher::decrypt(v.text, v.key), std::optional<QString>(v.clear));
    }
}

TEST(FirstVersionTextCipher, TamperedOrForeignTextsDoNotAuthenticate)
{
    const Vector v = vectors()[1];
    QStringList bad;
    // Every character of the box, flipped to another Base64 character.
    const qsizetype boxStart = v.text.lastIndexOf(QLatin1Char('-')) + 1;
    for (qsizetype i = boxStart; i < v.text.size(); ++i) {
        QString changed = v.text;
        changed[i] = changed[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        bad << changed;
    }
    QString otherNonce = v.text;
    otherNonce[12] = QLatin1Char('B');
    bad << otherNonce << QString(v.text).replace(QStringLiteral("formatT001"), QStringLiteral("formatT002"))
        << v.text + QStringLiteral("-x") << v.text.left(boxStart) << QStringLiteral("formatT001--")
        << QStringLiteral("garbage") << QString() << v.text.left(v.text.size() - 4);
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(FirstVersionTextCipher::decrypt(text, v.key), std::nullopt);
    }
    EXPECT_EQ(FirstVersionTextCipher::decrypt(v.text, descending()), std::nullopt);
    EXPECT_THROW(FirstVersionTextCipher::decrypt(v.text, QByteArray(32, 'k')), std::invalid_argument);
}

TEST(FirstVersionTextCipher, FreshNonceEachTime)
{
    const QString a = FirstVersionTextCipher::encrypt(QStringLiteral("same"), ascending());
    const QString b = FirstVersionTextCipher::encrypt(QStringLiteral("same"), ascending());
    EXPECT_NE(a, b);
    EXPECT_EQ(FirstVersionTextCipher::decrypt(a, ascending()), QStringLiteral("same"));
}

// Through the facade and the channel maps of the Linux implementation.
TEST_F(LinuxPlatformTest, CipherThroughTheChannel)
{
    const QByteArray key = descending();
    const QString encrypted = await(VornalisPlatform::encryptToStringWithKey(QStringLiteral("secret é"), key));
    EXPECT_TRUE(encrypted.startsWith(QStringLiteral("formatT001-")));
    EXPECT_EQ(await(VornalisPlatform::decryptStringWithKey(encrypted, key)),
              DecryptionResult::success(QStringLiteral("secret é")));
    EXPECT_EQ(await(VornalisPlatform::decryptStringWithKey(encrypted, ascending())), DecryptionResult::error());
    EXPECT_EQ(await(VornalisPlatform::decryptStringWithKey(vectors()[2].text, descending())),
              DecryptionResult::success(vectors()[2].clear));

    // A key of the wrong size is an error raised with the native text.
    EXPECT_THROW(await(VornalisPlatform::encryptToStringWithKey(QStringLiteral("x"), QByteArray(32, 'k'))), PlatformError);
    EXPECT_THROW(await(VornalisPlatform::decryptStringWithKey(encrypted, QByteArray())), PlatformError);

    // The raw reply maps.
    const QVariantMap failed = await(native->invokeMethod(
                                         QStringLiteral("decryptStringWithKey"),
                                         QVariantMap{{QStringLiteral("encryptedMessage"), QStringLiteral("formatT001-x-y")},
                                                     {QStringLiteral("key512Base64"), QString::fromLatin1(key.toBase64())}}))
                                   .toMap();
    EXPECT_EQ(failed.value(QStringLiteral("authenticationSuccess")), QVariant(false));
    EXPECT_EQ(failed.value(QStringLiteral("value")), QVariant(QString()));
    EXPECT_FALSE(failed.contains(QStringLiteral("error")));
}

} // namespace
} // namespace vornalis::test
