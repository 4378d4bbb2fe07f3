// The in-place Base64 decoding of large boxes reads every text exactly as Qt's strict decoding does.
#include "business_logic/services/cryptography/base64_decoding.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vornalis;

namespace {

std::optional<QByteArray> decodedByQt(const QByteArray& text)
{
    auto result =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return result ? std::optional<QByteArray>(result.decoded) : std::nullopt;
}

// The text placed after a prefix and followed by a suffix that the decoding must not look at.
std::optional<QByteArray> decodedInPlace(const QByteArray& text)
{
    QByteArray buffer = QByteArray("head-") + text + QByteArray("-tail");
    if (!decodeBase64InPlace(buffer, 5, 5 + text.size())) {
        return std::nullopt;
    }
    return buffer;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

TEST(Base64DecodingTest, ReadsEveryTextAsQtsStrictDecodingDoes)
{
    const QByteArray longText = randomBytes(3000).toBase64();
    const QByteArray cases[] = {
        "",
        "QQ==",
        "QUI=",
        "QUJD",
        "QUJDRA==",
        "QQ",
        "QUI",
        "Q",
        "QUJDR", // padded, unpadded, one char over
        "QQ=",
        "QQ===",
        "Q===",
        "QQ==QUJD",
        "QU=D",
        "=QUJ",
        "QUJD====", // padding out of place
        "QUJD QUJD",
        "QUJD\nQUJD",
        "QUJD-UJD",
        "QUJDQUJ*",
        "QUJD_UJD", // characters outside the alphabet
        "////++++",
        "AAAA",
        "QUJDRA==QUJD",
        longText,
        longText + "=",
        longText.left(longText.size() - 1),
        longText.left(longText.size() - 2),
        longText.left(1000) + "!" + longText.mid(1001),
        longText.left(longText.size() - 5) + "=" + longText.right(4),
    };
    for (const QByteArray& text : cases) {
        EXPECT_EQ(decodedInPlace(text), decodedByQt(text))
            << text.left(40).toStdString() << " (" << text.size() << " characters)";
    }
}

TEST(Base64DecodingTest, DecodesLargeRandomBoxesOfEveryLength)
{
    for (qsizetype size = 9990; size < 10000; ++size) {
        const QByteArray bytes = randomBytes(size);
        EXPECT_EQ(decodedInPlace(bytes.toBase64()), bytes);
        EXPECT_EQ(decodedInPlace(bytes.toBase64(QByteArray::OmitTrailingEquals)), bytes);
    }
}

} // namespace
