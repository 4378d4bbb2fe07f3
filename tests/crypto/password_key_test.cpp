// A key derived once from a password and used for several texts: it opens what the password
// opens, writes texts the password opens with the same salt and costs, and answers their
// challenges.
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

using namespace vornalis;
using vornalis::test::await;

namespace {

const QString kKeyPassword = QStringLiteral("correct horse");
// Made outside this program with libsodium directly (salt bytes 0..15, interactive costs).
const QString kKeyVector =
    QStringLiteral("formatP003-argon2id13-2-67108864-AAECAwQFBgcICQoLDA0ODw==-yMnKy8zNzs/Q0dLT1NXW1w==-"
                   "WsUv3XqPmmgh7Db4jHPafaUPFB2oXL5veS+SJigKCAw=-ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-"
                   "1FdyJoLBZ8RM2Ywd/sKWgaY4ifBycdVnmxALQ9Ijvm72JMMgWxWwsBE=");

TEST(PasswordKeyTest, OneDerivationOpensAnswersAndWritesAgain)
{
    await(VornalisCryptographyV2::init());
    const std::optional<PasswordKeyParameters> parameters = VornalisCryptographyV2::passwordKeyParametersOf(kKeyVector);
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->costs, interactiveArgon2Costs());
    const auto key = await(VornalisCryptographyV2::derivePasswordKey(kKeyPassword, *parameters));

    const Utf8DecryptionResult opened = await(VornalisCryptographyV2::decryptUtf8WithPasswordKey(kKeyVector, key));
    ASSERT_TRUE(opened.authenticationSuccess);
    EXPECT_EQ(QString::fromUtf8(*opened.value), QStringLiteral("Vornalis fixed vector \u2713"));
    const QStringList vectorFields = kKeyVector.split(QLatin1Char('-'));
    EXPECT_EQ(VornalisCryptographyV2::passwordChallengeResponse(*key, vectorFields[5]), vectorFields[6]);

    // A new text: same header, a fresh challenge whose stored answer the key gives, opened by the
    // password alone.
    const QString written = await(VornalisCryptographyV2::encryptUtf8WithPasswordKey(QByteArray("again"), key, true));
    const QStringList fields = written.split(QLatin1Char('-'));
    EXPECT_EQ(fields.mid(0, 5), vectorFields.mid(0, 5));
    EXPECT_NE(fields[5], vectorFields[5]);
    EXPECT_EQ(VornalisCryptographyV2::passwordChallengeResponse(*key, fields[5]), fields[6]);
    EXPECT_EQ(await(VornalisCryptographyV2::decryptWithPassword(written, kKeyPassword)).value, QStringLiteral("again"));

    // A wrong password's key does not open; a text made with other parameters is refused.
    const auto wrong = await(VornalisCryptographyV2::derivePasswordKey(QStringLiteral("wrong"), *parameters));
    EXPECT_FALSE(await(VornalisCryptographyV2::decryptUtf8WithPasswordKey(kKeyVector, wrong)).authenticationSuccess);
    const QString other = await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), kKeyPassword, true));
    EXPECT_THROW(await(VornalisCryptographyV2::decryptUtf8WithPasswordKey(other, key)), std::invalid_argument);
    EXPECT_FALSE(VornalisCryptographyV2::passwordKeyParametersOf(QStringLiteral("formatK002-a-b")).has_value());
    EXPECT_FALSE(
        VornalisCryptographyV2::passwordKeyParametersOf(QStringLiteral("formatP003-argon2id13-x")).has_value());
}

TEST(PasswordKeyTest, OlderFormatKeysAreNotUsedForNewTexts)
{
    await(VornalisCryptographyV2::init());
    PasswordKeyParameters parameters = VornalisCryptographyV2::freshPasswordKeyParameters();
    parameters.format = PasswordEncryptedDataFormat::deprecatedP002;
    const auto key = await(VornalisCryptographyV2::derivePasswordKey(kKeyPassword, parameters));
    EXPECT_THROW(await(VornalisCryptographyV2::encryptUtf8WithPasswordKey(QByteArray("x"), key, true)),
                 std::invalid_argument);
}

} // namespace
