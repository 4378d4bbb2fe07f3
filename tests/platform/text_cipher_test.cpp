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

// Whatever form of Base64 a text's fields are written in, decrypting reads them as the general
// decoder does (canonical ones take a quicker way); a large text comes back whole.
TEST(FirstVersionTextCipher, EveryBase64FormReadsAsTheGeneralDecoderReadsIt)
{
    const QByteArray key = ascending();
    const QString clear =
        QStringLiteral("Zo\u00eb \U0001F510 ") + QString(300000, QLatin1Char('x')) + QStringLiteral("\u00e9");
    const QString large = FirstVersionTextCipher::encrypt(clear, key);
    EXPECT_EQ(FirstVersionTextCipher::decrypt(large, key), std::optional<QString>(clear));

    // Boxes of 16, 17 and 18 bytes: two, one and no padding characters.
    for (const QString& message : {QString(), QStringLiteral("a"), QStringLiteral("ab")}) {
        const QString text = FirstVersionTextCipher::encrypt(message, key);
        const qsizetype boxStart = text.lastIndexOf(QLatin1Char('-')) + 1;
        const QString box = text.mid(boxStart);
        const QString head = text.left(boxStart);
        const QStringList forms{box,
                                QString(box).remove(QLatin1Char('=')), // unpadded
                                box.left(4) + QStringLiteral("=") + box.mid(4), // "=" inside
                                box + QStringLiteral("="), // one "=" too many
                                box.left(2) + QStringLiteral(" ") + box.mid(2), // a space
                                box.left(2) + QStringLiteral("\u00e9") + box.mid(3), // not ASCII
                                box.left(box.size() - 1), // one character short
                                box.left(box.size() - 1) + QStringLiteral("*")}; // outside the alphabet
        for (const QString& form : forms) {
            SCOPED_TRACE(form.toStdString());
            const auto general = QByteArray::fromBase64Encoding(
                form.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
            const bool sameBox = general && general.decoded == QByteArray::fromBase64(box.toLatin1());
            EXPECT_EQ(FirstVersionTextCipher::decrypt(head + form, key),
                      sameBox ? std::optional<QString>(message) : std::nullopt);
        }
    }
}

// Texts written into a caller's buffer (large answers sent again and again) are those encrypt()
// answers: of the announced length, every padding of the box, nothing written past their end, and
// the box's memory kept for the next text.
TEST(FirstVersionTextCipher, TextsWrittenIntoABufferOpenAsEncryptedOnes)
{
    const QByteArray key = descending();
    QByteArray box;
    const char* largeBox = nullptr;
    for (const QByteArray& clear : {QByteArray(300000, 'x'), QByteArray(), QByteArray("a"), QByteArray("ab"),
                                    QByteArray("abc"), QByteArray("Zo\xc3\xab \xf0\x9f\x94\x90")}) {
        SCOPED_TRACE(clear.left(8).toStdString());
        const qsizetype length = FirstVersionTextCipher::encryptedLength(clear.size());
        EXPECT_EQ(length, FirstVersionTextCipher::encrypt(QString::fromUtf8(clear), key).size());
        QByteArray out(length + 2, '#');
        FirstVersionTextCipher::encryptUtf8Into(clear, key, out.data() + 1, box);
        EXPECT_EQ(out.front(), '#');
        EXPECT_EQ(out.back(), '#');
        EXPECT_EQ(FirstVersionTextCipher::decrypt(QString::fromLatin1(out.mid(1, length)), key),
                  std::optional<QString>(QString::fromUtf8(clear)));
        if (!largeBox) {
            largeBox = box.constData();
        }
        EXPECT_EQ(box.constData(), largeBox);
    }
    QByteArray out(FirstVersionTextCipher::encryptedLength(1), '#');
    EXPECT_THROW(FirstVersionTextCipher::encryptUtf8Into("x", QByteArray(32, 'k'), out.data(), box),
                 std::invalid_argument);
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
    EXPECT_THROW(await(VornalisPlatform::encryptToStringWithKey(QStringLiteral("x"), QByteArray(32, 'k'))),
                 PlatformError);
    EXPECT_THROW(await(VornalisPlatform::decryptStringWithKey(encrypted, QByteArray())), PlatformError);

    // The raw reply maps.
    const QVariantMap failed =
        await(native->invokeMethod(QStringLiteral("decryptStringWithKey"),
                                   QVariantMap{{QStringLiteral("encryptedMessage"), QStringLiteral("formatT001-x-y")},
                                               {QStringLiteral("key512Base64"), QString::fromLatin1(key.toBase64())}}))
            .toMap();
    EXPECT_EQ(failed.value(QStringLiteral("authenticationSuccess")), QVariant(false));
    EXPECT_EQ(failed.value(QStringLiteral("value")), QVariant(QString()));
    EXPECT_FALSE(failed.contains(QStringLiteral("error")));
}

} // namespace
} // namespace vornalis::test
