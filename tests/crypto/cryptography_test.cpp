/*
 * Checks the password, secret-key, key-pair and signature operations, both against fixed texts
 * sealed elsewhere and against texts the code seals itself. A password text is a row of
 * dash-separated fields: format, algorithm, operations limit, memory limit, salt, challenge,
 * challenge response, nonce and box; many tests split one, alter a field and look at the outcome.
 * Password calls return tasks that await settles, with the key derived on a worker, while
 * secret-key calls answer directly. Malformed password texts give an error result plus a report
 * started in the background, so a ScopedRecordingReporter is set up before the call and events are
 * processed before its reports are counted. Malformed secret-key texts throw instead.
 */
#include "business_logic/services/cryptography/argon2_costs.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/secure_bytes.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "support/coro_test.h"
#include "support/recording_reporter.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

using namespace vornalis;
using vornalis::test::await;
using vornalis::test::ScopedRecordingReporter;

namespace {

// The fixed texts that must open were sealed under this password, so changing it means making all
// of them again.
const QString kPassword = QStringLiteral("correct horse");
// Made outside this program with libsodium directly: salt bytes 0..15, nonce bytes 100..123,
// challenge bytes 200..215.
const QString kVectorWithChallenge =
    QStringLiteral("formatP003-argon2id13-2-67108864-AAECAwQFBgcICQoLDA0ODw==-yMnKy8zNzs/Q0dLT1NXW1w==-"
                   "WsUv3XqPmmgh7Db4jHPafaUPFB2oXL5veS+SJigKCAw=-ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-"
                   "1FdyJoLBZ8RM2Ywd/sKWgaY4ifBycdVnmxALQ9Ijvm72JMMgWxWwsBE=");
// The clear text is empty, so the box is only its 16-byte tag. The three dashes after the salt
// enclose two empty fields, challenge and response, which keeps the nonce at index 7 and the box
// at index 8.
const QString kVectorEmpty = QStringLiteral("formatP003-argon2id13-2-67108864-AAECAwQFBgcICQoLDA0ODw==---"
                                            "ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-G6UCXf77krjLUi+fE6mGkg==");
// In formatP002 the box is encrypted with bytes 0..31 of the derivation, and 33554432 bytes of
// memory must be accepted as they are: raising them to the formatP003 floor would derive another
// key.
const QString kVectorP002Argon2i =
    QStringLiteral("formatP002-argon2i13-4-33554432-AAECAwQFBgcICQoLDA0ODw==---ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-"
                   "Yn7JBA0qiEJy+l4E9WSLweZUbyZHdUa7/mY=");
// Three operations are enough for argon2i13 in formatP003. A floor above 3 for this algorithm
// would change the key, and this text would stop opening.
const QString kVectorP003Argon2i =
    QStringLiteral("formatP003-argon2i13-3-67108864-AAECAwQFBgcICQoLDA0ODw==---ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-"
                   "qF+jVZzXOdJ3bhNAcBRK73w7ps6G0fw7f2aPSA7xwg==");
// Written with costs far below what this system writes (ops 1, 8 KiB).
const QString kVectorWeakCosts = QStringLiteral("formatP003-argon2id13-1-8192-AAECAwQFBgcICQoLDA0ODw==---"
                                                "ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-AsFglEXA9DhIUWo7BjfyEX51uwE=");
// Authentic box whose clear bytes start with 0xFF 0xFE (not UTF-8).
const QString kVectorNotUtf8 =
    QStringLiteral("formatP003-argon2id13-2-67108864-AAECAwQFBgcICQoLDA0ODw==---ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7-"
                   "dEVn82U8cSP+CXNP4QLCEw+p2/B8aZxhzxBa");
// Must stay identical to the salt field of the fixed texts: some tests find that field by
// searching for this string, and the challenge responses are derived from it.
const QString kSalt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
// The same value as field 5 of kVectorWithChallenge, so a response computed from it can be
// compared with field 6 of that text.
const QString kChallenge = QStringLiteral("yMnKy8zNzs/Q0dLT1NXW1w==");

// Tests of this suite may call libsodium directly, as some do to build their own boxes, because
// the library has been initialised before the first of them starts.
class CryptographyTest : public ::testing::Test {
protected:
    // GoogleTest runs this once for the suite, not once per test. It waits for the task to settle,
    // so no test starts with the initialisation still under way.
    static void SetUpTestSuite() { await(VornalisCryptographyV2::init()); }
};

// Splitting on every dash works because the standard Base64 alphabet has none. Empty fields are
// kept, so indexes stay the same with or without a challenge.
QStringList fieldsOf(const QString& text) { return text.split(QLatin1Char('-')); }

// Qt's default decoding skips characters outside the alphabet instead of failing. It serves here
// to measure and compare fields, not to prove that a text is well-formed.
QByteArray fromB64(const QString& text) { return QByteArray::fromBase64(text.toLatin1()); }

} // namespace

TEST_F(CryptographyTest, PasswordTextsRoundTripInTheP003Layout)
{
    // The dashes in the clear text must not add fields: they are inside the box, which is written
    // in Base64. The accented letter and the emoji make the UTF-8 size differ from the QString
    // length, which the box size check below depends on.
    const QString unicode = QStringLiteral("mot de passe \u00e9t\u00e9 \U0001F511 - with - dashes\n");
    for (const bool withChallenge : {false, true}) {
        for (const QString& clear : {QString(), unicode}) {
            const QString text = await(VornalisCryptographyV2::encryptWithPassword(clear, kPassword, withChallenge));
            const QStringList f = fieldsOf(text);
            // A fatal check, since the indexes up to 8 used below would be out of range on a
            // shorter list.
            ASSERT_EQ(f.size(), 9) << text.toStdString();
            EXPECT_EQ(f[0], "formatP003");
            EXPECT_EQ(f[1], "argon2id13");
            EXPECT_EQ(f[2], QString::number(crypto_pwhash_OPSLIMIT_INTERACTIVE));
            EXPECT_EQ(f[3], QString::number(crypto_pwhash_MEMLIMIT_INTERACTIVE));
            // 16 bytes of salt, 24 of nonce, and a box that is 16 bytes of tag followed by as many
            // bytes as the clear text has in UTF-8. An empty clear text thus still gives a 16-byte
            // box.
            EXPECT_EQ(fromB64(f[4]).size(), 16);
            EXPECT_EQ(fromB64(f[7]).size(), 24);
            EXPECT_EQ(fromB64(f[8]).size(), 16 + clear.toUtf8().size());
            if (withChallenge) {
                // The response is 32 bytes because it is the second half of a 64-byte derivation;
                // the first half is the encryption key.
                EXPECT_EQ(fromB64(f[5]).size(), 16);
                EXPECT_EQ(fromB64(f[6]).size(), 32);
            } else {
                // A 16-byte salt is 24 Base64 characters ending in "==", and the dashes that
                // follow enclose the empty challenge and response.
                EXPECT_TRUE(text.contains(QStringLiteral("==---"))) << "empty challenge fields";
            }
            const DecryptionResult result = await(VornalisCryptographyV2::decryptWithPassword(text, kPassword));
            EXPECT_EQ(result, DecryptionResult::success(clear));
        }
    }
}

TEST_F(CryptographyTest, TwoEncryptionsOfTheSameTextDiffer)
{
    const QString a = await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), kPassword, false));
    const QString b = await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), kPassword, false));
    // Both the salt and the nonce must be fresh. A new salt also changes the derived key, so the
    // two texts share neither key nor nonce.
    EXPECT_NE(fieldsOf(a)[4], fieldsOf(b)[4]);
    EXPECT_NE(fieldsOf(a)[7], fieldsOf(b)[7]);
    const QByteArray key = VornalisCryptographyV2::generateSecretKeyForEncryption();
    // With a secret key there is no salt, so the nonce alone makes the two texts differ.
    EXPECT_NE(VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("x"), key),
              VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("x"), key));
}

TEST_F(CryptographyTest, FixedVectorsDecrypt)
{
    ScopedRecordingReporter reporter;
    // Each text was made under kPassword and together they cover both formats, both algorithms and
    // an empty clear text. A failure here means that texts already stored would no longer open.
    const struct {
        QString text;
        QString clear;
    } cases[] = {
        {kVectorWithChallenge, QStringLiteral("Vornalis fixed vector \u2713")},
        {kVectorEmpty, QString()},
        {kVectorP002Argon2i, QStringLiteral("older text")},
        {kVectorP003Argon2i, QStringLiteral("argon2i in p003")},
        // Fields after the ninth are not read.
        {kVectorEmpty + QStringLiteral("-extra"), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(await(VornalisCryptographyV2::decryptWithPassword(c.text, kPassword)),
                  DecryptionResult::success(c.clear))
            << c.text.toStdString();
    }
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(CryptographyTest, ChallengeResponseUsesTheHalfOfTheDerivationThatMatchesTheFormat)
{
    // p003: bytes 32..63, so the response equals the tag stored in field 6 of the P003 vector.
    EXPECT_EQ(await(VornalisCryptographyV2::computePasswordChallengeResponse(kPassword, kChallenge, kSalt, 2,
                                                                             PasswordEncryptedDataFormat::p003,
                                                                             QStringLiteral("argon2id13"), 67108864)),
              fieldsOf(kVectorWithChallenge)[6]);
    // deprecatedP002: bytes 0..31, the bytes that encrypt the data.
    EXPECT_EQ(await(VornalisCryptographyV2::computePasswordChallengeResponse(
                  kPassword, kChallenge, kSalt, 2, PasswordEncryptedDataFormat::deprecatedP002,
                  QStringLiteral("argon2id13"), 67108864)),
              QStringLiteral("ZknWDrFuaRj54rJEbRcnxUSXvWnMzvWC9daJ/YE1Zhs="));
    // Uses the costs of kVectorP002Argon2i. The format passed in decides both the cost floor and
    // which half of the derivation is returned, so it must be the one the text was written in.
    EXPECT_EQ(await(VornalisCryptographyV2::computePasswordChallengeResponse(
                  kPassword, kChallenge, kSalt, 4, PasswordEncryptedDataFormat::deprecatedP002,
                  QStringLiteral("argon2i13"), 33554432)),
              QStringLiteral("Di2NFsCCwZY27qinR85BA2pukTjJlcgt5k9KToFTEYQ="));
}

TEST_F(CryptographyTest, ChallengeResponseOfAFreshTextMatchesItsStoredTag)
{
    const QString text = await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("data"), kPassword, true));
    const QStringList f = fieldsOf(text);
    // The response is recomputed from what the text itself carries: challenge, salt, both costs
    // and algorithm. It can equal field 6 only if encryption wrote the costs it really derived
    // with.
    EXPECT_EQ(await(VornalisCryptographyV2::computePasswordChallengeResponse(kPassword, f[5], f[4], f[2].toLongLong(),
                                                                             PasswordEncryptedDataFormat::p003, f[1],
                                                                             f[3].toLongLong())),
              f[6]);
}

TEST_F(CryptographyTest, WrongPasswordOrKeyFailsAuthenticationWithoutReport)
{
    ScopedRecordingReporter reporter;
    EXPECT_EQ(await(VornalisCryptographyV2::decryptWithPassword(kVectorWithChallenge, QStringLiteral("wrong"))),
              DecryptionResult::error());
    // A damaged box (one Base64 character of the cipher text changed) does not authenticate.
    QString damaged = kVectorEmpty;
    // The box ends in "Gkg==", so this changes the "G" five places from the end. The last
    // character before the padding would be a poor choice, as only two of its six bits belong to
    // the data. The replacement is always a different character, and still a Base64 one.
    damaged[damaged.size() - 5] = damaged[damaged.size() - 5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_EQ(await(VornalisCryptographyV2::decryptWithPassword(damaged, kPassword)), DecryptionResult::error());

    const QByteArray key = VornalisCryptographyV2::generateSecretKeyForEncryption();
    const QString k002 = VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("secret"), key);
    // A wrong key is an ordinary result here, not an exception: secret-key decryption throws only
    // for a wrong prefix or a malformed text.
    const DecryptionResult wrongKey =
        VornalisCryptographyV2::decryptWithSecretKey(k002, VornalisCryptographyV2::generateSecretKeyForEncryption());
    EXPECT_FALSE(wrongKey.authenticationSuccess);
    EXPECT_FALSE(wrongKey.value.has_value());
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(CryptographyTest, CostsBelowTheInteractiveLimitsAreRaisedBeforeDerivation)
{
    // A text that asks for a cheap derivation is derived at the interactive limits instead, so it
    // does not open: weak texts cannot be slipped in.
    ScopedRecordingReporter reporter;
    // The text was sealed with 1 operation and 8192 bytes, but the key is derived with 2 and
    // 67108864. The two keys differ, so the box does not authenticate.
    EXPECT_EQ(await(VornalisCryptographyV2::decryptWithPassword(kVectorWeakCosts, kPassword)),
              DecryptionResult::error());

    const auto p003 = PasswordEncryptedDataFormat::p003;
    const auto p002 = PasswordEncryptedDataFormat::deprecatedP002;
    const auto id = Argon2Algorithm::argon2id13;
    const auto i = Argon2Algorithm::argon2i13;
    // The formatP003 rows have a floor of 67108864 bytes, so {4, 33554432} becomes {4, 67108864}.
    // The formatP002 rows are raised only to the smallest values libsodium accepts: {0, 0} becomes
    // {1, 8192} for argon2id13 and {3, 8192} for argon2i13. Excessive costs are cut to libsodium's
    // sensitive limits, so 1000 operations become 4 for argon2id13 and 8 for argon2i13. The 64-bit
    // cast is needed because shifting a plain int by 40 is undefined.
    const struct {
        Argon2Costs in;
        Argon2Algorithm algorithm;
        PasswordEncryptedDataFormat format;
        Argon2Costs out;
    } cases[] = {
        {{2, 67108864}, id, p003, {2, 67108864}},
        {{1, 8192}, id, p003, {2, 67108864}},
        {{1, 8192}, id, p002, {1, 8192}},
        {{0, 0}, id, p002, {1, 8192}},
        {{0, 0}, i, p002, {3, 8192}},
        {{4, 33554432}, i, p002, {4, 33554432}},
        {{4, 33554432}, i, p003, {4, 67108864}},
        {{1000, std::uint64_t(1) << 40}, id, p003, {4, 1073741824}},
        {{1000, std::uint64_t(1) << 40}, i, p002, {8, 536870912}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundArgon2Costs(c.in, c.algorithm, c.format), c.out) << c.in.opsLimit << " " << c.in.memLimit;
    }
}

TEST_F(CryptographyTest, MalformedPasswordTextsGiveErrorAndAreReported)
{
    const QStringList f = fieldsOf(kVectorEmpty);
    // Works on a copy, so each case has exactly one field altered and the remaining eight as in
    // kVectorEmpty.
    auto with = [&](int index, const QString& value) {
        QStringList copy = f;
        copy[index] = value;
        return copy.join(QLatin1Char('-'));
    };
    const QString cases[] = {
        QStringLiteral("formatP003-argon2id13-2-67108864"), // too few fields
        with(2, QStringLiteral("two")), // operations limit not an integer
        with(3, QStringLiteral("6.4e7")), // memory limit not an integer
        with(4, QStringLiteral("not*base64")), // salt not Base64
        with(4, QStringLiteral("AAEC")), // salt of the wrong size
        with(7, QStringLiteral("@@@@")), // nonce not Base64
        with(8, QStringLiteral("AAEC")), // box shorter than its tag
        kVectorNotUtf8, // authentic, but not UTF-8
    };
    for (const QString& text : cases) {
        // One recorder for each text, so the count of one below is not mixed with reports of
        // earlier cases.
        ScopedRecordingReporter reporter;
        EXPECT_EQ(await(VornalisCryptographyV2::decryptWithPassword(text, kPassword)), DecryptionResult::error())
            << text.toStdString();
        QCoreApplication::processEvents(); // reports are started in the background
        // Fatal, because the next lines read the first report. Exactly one is expected: a single
        // bad text must not be reported twice.
        ASSERT_EQ(reporter->reports.size(), 1u) << text.toStdString();
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("VornalisCryptographyV2.decryptWithPassword"));
        // The report names the problem, never the password.
        try {
            // An exception_ptr cannot be inspected directly; rethrowing it is the way to reach its
            // message.
            std::rethrow_exception(reporter->reports[0].exception);
        } catch (const std::exception& e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(kPassword));
        }
    }
}

// The byte form of a password decryption agrees with the text form on every clear value: the same
// bytes for valid UTF-8 (a byte order mark kept as it is), the same reported error otherwise,
// including faults placed where the check cuts the bytes into 64 KiB slices.
TEST_F(CryptographyTest, PasswordDecryptionToUtf8AgreesWithTheTextForm)
{
    const QByteArray salt = fromB64(kSalt);
    // Room for the whole 64-byte derivation of formatP003. crypto_secretbox_easy reads just the
    // first 32 bytes, which is the half that encrypts.
    unsigned char key[crypto_secretbox_KEYBYTES * 2];
    const QByteArray password = kPassword.toUtf8();
    ASSERT_EQ(crypto_pwhash(key, sizeof key, password.constData(), std::size_t(password.size()),
                            reinterpret_cast<const unsigned char*>(salt.constData()), 2, 67108864,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    // Seals raw bytes under the key derived above. The public encryption could not produce the
    // invalid cases, because a box made from a QString holds valid UTF-8. The nonce is the same
    // each time, and the header repeats the costs and salt used for the derivation, so that
    // decryption arrives at the same key.
    auto encrypt = [&](const QByteArray& clear) {
        const QByteArray nonce(crypto_secretbox_NONCEBYTES, '\x07');
        QByteArray box(clear.size() + qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
        crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                              reinterpret_cast<const unsigned char*>(clear.constData()), std::size_t(clear.size()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()), key);
        return QStringLiteral("formatP003-argon2id13-2-67108864-") + kSalt + QStringLiteral("---")
            + QString::fromLatin1(nonce.toBase64()) + QLatin1Char('-') + QString::fromLatin1(box.toBase64());
    };
    const qsizetype slice = 64 * 1024;
    // Puts the first byte of the piece at exactly the given offset. With slice at 65536, at(slice
    // - 2, ...) with a four-byte character fills offsets 65534 to 65537, two bytes on each side of
    // the edge. The final "z" means that the piece is not at the end of the text, so a cut
    // character is followed by ordinary data.
    auto at = [](qsizetype offset, const QByteArray& piece) { return QByteArray(offset, 'a') + piece + "z"; };
    // The valid rows place a character across a slice edge or, with 2 * slice - 3, end it exactly
    // on one: offsets 131069 to 131071. A check that judged each slice alone would refuse the
    // first kind. The invalid rows near an edge do the reverse, with faults that could be missed
    // if the state carried from one slice to the next were lost.
    const struct {
        QByteArray clear;
        QByteArray expected; // empty with valid == false: an error
        bool valid;
    } cases[] = {
        {QByteArray(), QByteArray(), true},
        {QByteArray("{\"a\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}"), QByteArray("{\"a\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}"),
         true},
        {QByteArray("\xEF\xBB\xBF{}"), QByteArray("\xEF\xBB\xBF{}"), true},
        {at(slice - 2, "\xF0\x9F\x98\x80"), at(slice - 2, "\xF0\x9F\x98\x80"), true},
        {at(slice - 1, "\xE2\x82\xAC"), at(slice - 1, "\xE2\x82\xAC"), true},
        {at(2 * slice - 3, "\xEF\xBF\xBF"), at(2 * slice - 3, "\xEF\xBF\xBF"), true}, // a noncharacter
        {QByteArray("\xFF\xFE"
                    "x"),
         QByteArray(), false},
        {QByteArray("ab\xC3"), QByteArray(), false}, // cut at the end
        {QByteArray("\xED\xA0\x80"), QByteArray(), false}, // a surrogate
        {QByteArray("\xC0\xAF"), QByteArray(), false}, // overlong
        {QByteArray("\xF4\x90\x80\x80"), QByteArray(), false}, // above U+10FFFF
        {at(slice - 1, "\xF0\x9F\x98"), QByteArray(), false}, // cut, across the slice edge
        {at(slice - 2, "\x80\x80\x80\x80\x80"), QByteArray(), false}, // stray continuations on the edge
        {at(slice, "\x80"), QByteArray(), false},
    };
    for (const auto& c : cases) {
        const QString text = encrypt(c.clear);
        ScopedRecordingReporter reporter;
        const DecryptionResult wide = await(VornalisCryptographyV2::decryptWithPassword(text, kPassword));
        const Utf8DecryptionResult narrow = await(VornalisCryptographyV2::decryptWithPasswordToUtf8(text, kPassword));
        QCoreApplication::processEvents();
        // The size is part of the label because the long cases all begin with the same run of "a"
        // and would look alike.
        const std::string what = c.clear.left(8).toHex().toStdString() + " size " + std::to_string(c.clear.size());
        EXPECT_EQ(narrow.authenticationSuccess, c.valid) << what;
        EXPECT_EQ(wide.authenticationSuccess, c.valid) << what;
        if (c.valid) {
            // Fatal, since both values are dereferenced next.
            ASSERT_TRUE(narrow.value && wide.value) << what;
            EXPECT_EQ(*narrow.value, c.expected) << what;
            EXPECT_EQ(wide.value->toUtf8(), c.expected) << what;
            EXPECT_TRUE(reporter->reports.empty()) << what;
        } else {
            EXPECT_FALSE(narrow.value) << what;
            // One report from each of the two calls. The second comes from the byte form, and it
            // must carry the same context as the text form.
            ASSERT_EQ(reporter->reports.size(), 2u) << what;
            EXPECT_EQ(reporter->reports[1].context, QStringLiteral("VornalisCryptographyV2.decryptWithPassword"));
        }
    }
    // Wrong password: error, no report; unknown prefix: thrown before any work.
    ScopedRecordingReporter reporter;
    const Utf8DecryptionResult wrong =
        await(VornalisCryptographyV2::decryptWithPasswordToUtf8(encrypt("x"), QStringLiteral("wrong")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(wrong.authenticationSuccess);
    EXPECT_FALSE(wrong.value);
    EXPECT_TRUE(reporter->reports.empty());
    EXPECT_THROW(await(VornalisCryptographyV2::decryptWithPasswordToUtf8(QStringLiteral("formatK002-x"), kPassword)),
                 BadCryptoFormatException);
    sodium_memzero(key, sizeof key);
}

// A vault file's line is opened from its bytes, in its own buffer: the outcome, the clear bytes and
// the reports must be those of opening it as text.
TEST_F(CryptographyTest, TextsHeldAsBytesOpenAsTheirTextDoes)
{
    QString shortBox = kVectorEmpty;
    // The last dash stands right before the box, so this keeps the header and drops the box.
    // "AAAA" then decodes to 3 bytes, fewer than the 16 of the tag.
    shortBox.truncate(shortBox.lastIndexOf(QLatin1Char('-')) + 1);
    shortBox += QStringLiteral("AAAA");
    // The cases cover success, a failed authentication and several kinds of malformed text, since
    // the two forms must agree in each. Replacing "-2-" touches only the operations limit, as no
    // other field of kVectorEmpty is a lone 2.
    const struct {
        const char* what;
        QString text;
        QString password;
    } cases[] = {
        {"with a challenge", kVectorWithChallenge, kPassword},
        {"empty", kVectorEmpty, kPassword},
        {"older format", kVectorP002Argon2i, kPassword},
        {"fields after the ninth", kVectorEmpty + QStringLiteral("-extra"), kPassword},
        {"weak costs", kVectorWeakCosts, kPassword},
        {"clear bytes not UTF-8", kVectorNotUtf8, kPassword},
        {"wrong password", kVectorEmpty, QStringLiteral("wrong")},
        {"eight fields", fieldsOf(kVectorEmpty).mid(0, 8).join(QLatin1Char('-')), kPassword},
        {"box not Base64", kVectorEmpty + QStringLiteral("*"), kPassword},
        {"box shorter than its tag", shortBox, kPassword},
        {"salt not Base64", QString(kVectorEmpty).replace(kSalt, QStringLiteral("%%")), kPassword},
        {"costs not numbers", QString(kVectorEmpty).replace(QStringLiteral("-2-"), QStringLiteral("-two-")), kPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedRecordingReporter textReporter;
        const Utf8DecryptionResult fromText =
            await(VornalisCryptographyV2::decryptWithPasswordToUtf8(c.text, c.password));
        QCoreApplication::processEvents();
        // A copy, taken after the events have run, so it includes the background reports and is
        // complete before the second recorder takes over.
        const auto textReports = textReporter->reports;
        ScopedRecordingReporter bytesReporter;
        // The pointer is shared with the callee, so the test can still look at the buffer
        // afterwards. It must be empty after failures as well as after success.
        auto bytes = std::make_shared<QByteArray>(c.text.toUtf8());
        const Utf8DecryptionResult fromBytes =
            await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(bytes, c.password));
        QCoreApplication::processEvents();
        EXPECT_EQ(fromBytes.authenticationSuccess, fromText.authenticationSuccess);
        EXPECT_EQ(fromBytes.value, fromText.value);
        EXPECT_TRUE(bytes->isEmpty()); // nothing of the text is left behind
        // Fatal, so that the loop below never indexes past the end of the shorter list.
        ASSERT_EQ(bytesReporter->reports.size(), textReports.size());
        for (std::size_t i = 0; i < textReports.size(); ++i) {
            EXPECT_EQ(bytesReporter->reports[i].context, textReports[i].context);
            EXPECT_EQ(bytesReporter->reports[i].message, textReports[i].message);
        }
    }
    EXPECT_THROW(await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(
                     std::make_shared<QByteArray>("formatK002-x"), kPassword)),
                 BadCryptoFormatException);
}

// A vault file is read while the key is derived, from a head that holds the fields before the box:
// the outcome must be that of the whole text, however much of it the head holds, and a fault of the
// reading must come out as it was thrown, before any fault of the text.
TEST_F(CryptographyTest, TextsReadWhileTheKeyIsDerivedOpenAsTheWholeTextDoes)
{
    const QByteArray sealed = kVectorWithChallenge.toUtf8();
    // Offset of the first box character; a head of exactly this size holds all the fields before
    // the box and the dash that ends them.
    const qsizetype boxStart = sealed.lastIndexOf('-') + 1;
    // 12 bytes hold just "formatP003-a", too little to start a derivation from. boxStart - 1 lacks
    // the dash that closes the nonce, boxStart is the complete header, boxStart + 3 includes a few
    // box characters, and the last size is the whole text.
    for (const qsizetype headSize : {qsizetype(12), boxStart - 1, boxStart, boxStart + 3, sealed.size()}) {
        SCOPED_TRACE(headSize);
        int reads = 0;
        const Utf8DecryptionResult opened = await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(
            sealed.first(headSize),
            [&] {
                ++reads;
                return sealed;
            },
            kPassword));
        // The text is fetched once whatever the head holds; even a head that is already the whole
        // text does not replace the reading.
        EXPECT_EQ(reads, 1);
        const Utf8DecryptionResult whole =
            await(VornalisCryptographyV2::decryptWithPasswordToUtf8(kVectorWithChallenge, kPassword));
        EXPECT_TRUE(opened.authenticationSuccess);
        EXPECT_EQ(opened.value, whole.value);
    }

    // A type unrelated to std::exception: it can only arrive unchanged if the fault is carried
    // over as it is, not caught and wrapped by type.
    struct ReadingFault {};
    // "-two-" is two characters longer than "-2-", so the box of the malformed text starts at
    // boxStart + 2. The 20-byte head stops inside the algorithm name. The last head would give
    // BadCryptoFormatException by itself, yet the reading fault must win over it.
    const struct {
        const char* what;
        QByteArray head;
    } faulty[] = {
        {"sound header", sealed.first(boxStart)},
        {"header cut short", sealed.first(20)},
        {"malformed header", QByteArray(sealed).replace("-2-", "-two-").first(boxStart + 2)},
        {"unknown format", QByteArray("formatK002-x")},
    };
    for (const auto& c : faulty) {
        SCOPED_TRACE(c.what);
        ScopedRecordingReporter reporter;
        // The return type has to be written out, because a lambda that only throws would be
        // deduced to return void.
        EXPECT_THROW(await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(
                         c.head, []() -> QByteArray { throw ReadingFault{}; }, kPassword)),
                     ReadingFault);
        QCoreApplication::processEvents();
        EXPECT_TRUE(reporter->reports.empty());
    }

    // A text that no longer begins with the head it was derived for is refused and reported.
    ScopedRecordingReporter reporter;
    QByteArray other = sealed;
    // The replacement is as long as the salt, so every field and the box keep their offsets. Only
    // the content differs from the head, which shows that the bytes are compared and not just the
    // length.
    other.replace(kSalt.toUtf8(), QByteArray(kSalt.size(), 'A'));
    const Utf8DecryptionResult refused = await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(
        sealed.first(boxStart), [&] { return other; }, kPassword));
    QCoreApplication::processEvents();
    EXPECT_FALSE(refused.authenticationSuccess);
    EXPECT_EQ(reporter->reports.size(), 1u);
}

// Boxes of a megabyte and more are opened in slices on several threads: the clear text must be
// the one sealed, whatever the size's remainder, and a changed byte anywhere refuses the box.
TEST_F(CryptographyTest, LargeBoxesOpenAsTheyWereSealed)
{
    // 97 letters plus eight insertions of five bytes make 137 bytes of UTF-8. That is an odd
    // length, so repetitions do not line up with power-of-two slices, and a slice put in the wrong
    // place would change the text.
    QString pattern;
    for (int i = 0; i < 97; ++i) {
        pattern += QChar(u'a' + i % 26);
        if (i % 13 == 0) {
            pattern += QStringLiteral("\u00e9\u20ac");
        }
    }
    // With its 16-byte tag the first box is exactly 1 MiB, and the second is 61 bytes over 3 MiB,
    // so both an even size and one with a remainder are opened.
    for (const qsizetype clearSize : {qsizetype(1024 * 1024 - 16), qsizetype(3 * 1024 * 1024 + 45)}) {
        SCOPED_TRACE(clearSize);
        // The division rounds down, so one more repetition ensures there are at least clearSize
        // bytes to cut from.
        QByteArray clear = pattern.repeated(clearSize / pattern.toUtf8().size() + 1).toUtf8();
        clear.truncate(clearSize);
        // A character cut in two decodes to a replacement character, which no longer matches the
        // original bytes. The longest character here has three bytes, so at most two are removed.
        // For the present sizes the cut falls between characters: 1048560 leaves 99 after whole
        // patterns, which is among plain letters.
        while (!QString::fromUtf8(clear).toUtf8().startsWith(clear)) {
            clear.chop(1); // no character cut in two at the end
        }
        const QString sealed = await(VornalisCryptographyV2::encryptUtf8WithPassword(clear, kPassword, false));
        const Utf8DecryptionResult opened = await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(
            std::make_shared<QByteArray>(sealed.toUtf8()), kPassword));
        ASSERT_TRUE(opened.value.has_value());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text on failure.
        EXPECT_TRUE(*opened.value == clear);
        if (clearSize > 2 * 1024 * 1024) {
            // One Base64 character changed far into the box (after the first slices).
            QByteArray tampered = sealed.toUtf8();
            // 1000 Base64 characters stand for 750 bytes, so the change is close to the end of a
            // box of over 3 MiB, and well clear of the padding.
            const qsizetype at = tampered.size() - 1000;
            tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
            const Utf8DecryptionResult refused = await(VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(
                std::make_shared<QByteArray>(tampered), kPassword));
            EXPECT_FALSE(refused.authenticationSuccess);
            EXPECT_FALSE(refused.value.has_value());
        }
    }
}

TEST_F(CryptographyTest, PrefixesAreCheckedBeforeAnyWork)
{
    const QByteArray key = VornalisCryptographyV2::generateSecretKeyForEncryption();
    const QString k002 = VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("secret"), key);
    // A secret-key text, an unknown format, an empty text and a right prefix after a space: the
    // prefix must match from the first character, without trimming.
    for (const QString& text : {k002, QStringLiteral("formatP001-x"), QString(), QStringLiteral(" formatP003")}) {
        auto task = VornalisCryptographyV2::decryptWithPassword(text, kPassword);
        // Settled at once: no derivation was started for it.
        EXPECT_TRUE(task.isReady()) << text.toStdString();
        // The call itself does not throw: the exception is kept in the finished task and comes out
        // when it is awaited.
        EXPECT_THROW(await(std::move(task)), BadCryptoFormatException);
    }
    // Secret-key decryption returns no task, so here the call throws directly.
    EXPECT_THROW(VornalisCryptographyV2::decryptWithSecretKey(kVectorEmpty, key), BadCryptoFormatException);

    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(QStringLiteral("formatP002-x")),
              PasswordEncryptedDataFormat::deprecatedP002);
    EXPECT_EQ(XPasswordEncryptedDataFormat::fromString(kVectorEmpty), PasswordEncryptedDataFormat::p003);
    try {
        XPasswordEncryptedDataFormat::fromString(QStringLiteral("formatK002-x"));
        FAIL() << "no failure";
    } catch (const UnimplementedError& e) {
        EXPECT_EQ(e.message(), "Unknown format in XPasswordEncryptionDataFormat.fromString");
    }
    EXPECT_EQ(toString(PasswordEncryptedDataFormat::p003), "PasswordEncryptedDataFormat.p003");
}

TEST_F(CryptographyTest, SecretKeyTextsRoundTripAndMalformedOnesRaise)
{
    ScopedRecordingReporter reporter;
    const QByteArray key = VornalisCryptographyV2::generateSecretKeyForEncryption();
    ASSERT_EQ(key.size(), 32);
    for (const QString& clear : {QString(), QStringLiteral("caf\u00e9 \U0001F600"), QString(5000, QLatin1Char('e'))}) {
        const QString text = VornalisCryptographyV2::encryptWithSecretKey(clear, key);
        const QStringList f = fieldsOf(text);
        ASSERT_EQ(f.size(), 3);
        EXPECT_EQ(f[0], "formatK002");
        EXPECT_EQ(fromB64(f[1]).size(), 24);
        EXPECT_EQ(VornalisCryptographyV2::decryptWithSecretKey(text, key), DecryptionResult::success(clear));
    }
    const QString good = VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("x"), key);
    const QStringList f = fieldsOf(good);
    // In order: no nonce or box, no box, a nonce that is not Base64, and a box of one byte,
    // shorter than its 16-byte tag. The password form would turn such faults into an error result
    // and a report; here the caller gets the exception and nothing is reported.
    for (const QString& bad :
         {QStringLiteral("formatK002"), QStringLiteral("formatK002-") + f[1], QStringLiteral("formatK002-%%%-") + f[2],
          f[0] + QLatin1Char('-') + f[1] + QStringLiteral("-AA==")}) {
        EXPECT_THROW(VornalisCryptographyV2::decryptWithSecretKey(bad, key), MalformedCryptoTextError)
            << bad.toStdString();
    }
    // Authentic bytes that are not UTF-8 raise as well.
    unsigned char nonce[24] = {};
    // Sealed with libsodium directly because encryptWithSecretKey takes a QString and cannot be
    // given these bytes. The box authenticates, so the failure can only come from the UTF-8 check
    // after it.
    const unsigned char clear[] = {0xff, 0xfe, 'x'};
    unsigned char box[sizeof clear + crypto_secretbox_MACBYTES];
    crypto_secretbox_easy(box, clear, sizeof clear, nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    const QString notUtf8 = QStringLiteral("formatK002-")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(nonce), 24).toBase64()) + QLatin1Char('-')
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(box), sizeof box).toBase64());
    EXPECT_THROW(VornalisCryptographyV2::decryptWithSecretKey(notUtf8, key), MalformedCryptoTextError);
    // A key one byte short must be refused before it reaches libsodium, which takes a bare pointer
    // and would read 32 bytes regardless.
    EXPECT_THROW(VornalisCryptographyV2::encryptWithSecretKey(QStringLiteral("x"), key.left(31)), CryptoOperationError);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(CryptographyTest, SealedBoxesOpenOnlyWithTheirKeyPair)
{
    const Base64KeyPair pair = VornalisCryptographyV2::generateEncryptionKeyPair();
    EXPECT_EQ(fromB64(pair.publicKey).size(), 32);
    EXPECT_EQ(fromB64(pair.privateKey).size(), 32);
    const QString clear = QStringLiteral("shared vault key \u00e9");
    const QString sealed = VornalisCryptographyV2::encryptWithPublicKey(clear, pair.publicKey);
    // A sealed box adds 48 bytes, an ephemeral public key and a tag, to the clear text. Here 19
    // bytes of UTF-8 give 67. The text is plain Base64 without a format prefix.
    EXPECT_EQ(fromB64(sealed).size(), crypto_box_SEALBYTES + clear.toUtf8().size());
    // The whole pair is passed because opening a sealed box needs the recipient's public key as
    // well as the private one.
    EXPECT_EQ(VornalisCryptographyV2::decryptWithPrivateKey(sealed, pair), clear);
    EXPECT_THROW(
        VornalisCryptographyV2::decryptWithPrivateKey(sealed, VornalisCryptographyV2::generateEncryptionKeyPair()),
        CryptoOperationError);
    // Three bytes are fewer than the 48 a sealed box adds, so this fails on size alone, with the
    // same exception as a wrong key pair.
    EXPECT_THROW(VornalisCryptographyV2::decryptWithPrivateKey(QStringLiteral("AAAA"), pair), CryptoOperationError);
}

TEST_F(CryptographyTest, SignaturesAreCombinedAndVerify)
{
    const Base64KeyPair pair = VornalisCryptographyV2::generateSigningKeyPair();
    const QByteArray publicKey = fromB64(pair.publicKey);
    ASSERT_EQ(publicKey.size(), 32);
    // An Ed25519 secret key in libsodium's form is 64 bytes: the 32-byte seed followed by the
    // public key.
    EXPECT_EQ(fromB64(pair.privateKey).size(), 64);
    const QByteArray challenge = VornalisCryptographyV2::generateSecureRandomBytes(48);
    ASSERT_EQ(challenge.size(), 48);
    // The message is handed over in Base64, but the signature covers the decoded bytes: the result
    // is 64 bytes of signature followed by the 48 raw bytes of the challenge.
    const QByteArray signedMessage =
        fromB64(VornalisCryptographyV2::signWithPrivateKey(QString::fromLatin1(challenge.toBase64()), pair.privateKey));
    // Fatal, because crypto_sign_open below writes the message into a buffer of 48 bytes and is
    // given no limit for it.
    ASSERT_EQ(signedMessage.size(), 64 + 48);
    EXPECT_EQ(signedMessage.mid(64), challenge);
    QByteArray opened(48, '\0');
    EXPECT_EQ(crypto_sign_open(reinterpret_cast<unsigned char*>(opened.data()), nullptr,
                               reinterpret_cast<const unsigned char*>(signedMessage.constData()),
                               std::size_t(signedMessage.size()),
                               reinterpret_cast<const unsigned char*>(publicKey.constData())),
              0);
}

TEST_F(CryptographyTest, KeyPairJsonKeepsItsKeysInOrderAndHidesThePrivateHalf)
{
    const Base64KeyPair pair{QStringLiteral("cHVi"), QStringLiteral("cHJpdg==")};
    // The order matters as well as the content: a JSON object that sorted its keys would put
    // "private" first.
    EXPECT_EQ(json::dumpString(pair.toJson()), QStringLiteral(R"({"public":"cHVi","private":"cHJpdg=="})"));
    EXPECT_EQ(Base64KeyPair::fromJson(pair.toJson()), pair);
    EXPECT_FALSE(pair.toString().contains(QStringLiteral("cHJpdg==")));
    // A missing key and a value of the wrong type raise the same error, so no half-filled pair is
    // returned.
    EXPECT_THROW(Base64KeyPair::fromJson(json::parse(QStringLiteral(R"({"public":"a"})"))), JsonTypeError);
    EXPECT_THROW(Base64KeyPair::fromJson(json::parse(QStringLiteral(R"({"public":"a","private":1})"))), JsonTypeError);
    EXPECT_FALSE(
        DecryptionResult::success(QStringLiteral("clear secret")).toString().contains(QStringLiteral("clear secret")));
}

TEST_F(CryptographyTest, KeyDerivationRunsOffTheEventLoopThread)
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    // The ticks are counted on this thread and only while its event loop runs, which happens
    // inside await.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The task starts at the call, before anyone awaits it, so asking whether it is ready tells
    // where the derivation is being done.
    auto task = VornalisCryptographyV2::encryptWithPassword(QStringLiteral("x"), kPassword, true);
    // Had the derivation run on this thread, the eager task would already be finished.
    EXPECT_FALSE(task.isReady());
    const QString text = await(std::move(task));
    timer.stop();
    EXPECT_TRUE(text.startsWith(QStringLiteral("formatP003-")));
    EXPECT_GT(ticks, 0) << "the event loop kept running during the derivation";

    auto decrypt = VornalisCryptographyV2::decryptWithPassword(text, kPassword);
    EXPECT_FALSE(decrypt.isReady());
    EXPECT_TRUE(await(std::move(decrypt)).authenticationSuccess);
}

TEST_F(CryptographyTest, WorkerResultsComeBackWithNoOtherHolder)
{
    // A copy left behind with the worker's future would share the buffer: the caller's first change
    // (a wipe of decrypted bytes) would then copy it whole and clear only that copy.
    const QByteArray bytes = await(runOnWorker([] { return QByteArray(64 * 1024, 'x'); }));
    // isDetached is true only if no other QByteArray shares the buffer, so one leftover copy is
    // enough to fail this.
    EXPECT_TRUE(bytes.isDetached());
    const QString text = await(VornalisCryptographyV2::encryptWithPassword(QStringLiteral("secret"), kPassword, false));
    // The same check through the real decryption path, where the bytes also pass through a result
    // object and its optional; a copy made at either step would show up.
    const Utf8DecryptionResult clear = await(VornalisCryptographyV2::decryptWithPasswordToUtf8(text, kPassword));
    ASSERT_TRUE(clear.value.has_value());
    EXPECT_EQ(*clear.value, QByteArray("secret"));
    EXPECT_TRUE(clear.value->isDetached());
}

TEST_F(CryptographyTest, SecureBytesCopyAndRelease)
{
    SecureBytes bytes = SecureBytes::utf8Of(QStringLiteral("\u00e9"));
    // The letter is one QString character but two bytes in UTF-8, and the size counts bytes.
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes.toByteArray(), QByteArray("\xc3\xa9"));
    SecureBytes moved = std::move(bytes);
    // Reading a moved-from object is meant here: this type promises that the source is left empty,
    // so the bytes have a single holder after the move.
    EXPECT_TRUE(bytes.isEmpty());
    moved.clear();
    EXPECT_TRUE(moved.isEmpty());
}
