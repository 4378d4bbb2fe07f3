/*
 * Converts between text, UTF-8 bytes and base64, and shortens or filters text for logs and forms.
 * The functions are independent of each other and keep no state between calls.
 */
#include "business_logic/services/helpers/string_processing.h"

#include <QStringDecoder>

namespace vornalis {

// The length is tested first, so the three leading bytes are read only when they exist.
QString textFromUtf8(const char* data, qsizetype size)
{
    // The common case keeps QString::fromUtf8's fast path; only a text that starts with the
    // encoding of U+FEFF needs the decoder told to keep it.
    if (size < 3 || data[0] != '\xEF' || data[1] != '\xBB' || data[2] != '\xBF') {
        return QString::fromUtf8(data, size);
    }
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, size));
}

QString excerptForLog(const QString& text)
{
    constexpr qsizetype kExcerpt = 100;
    if (text.size() <= kExcerpt) {
        return text;
    }
    // A text of 250 characters gives its first 100 followed by "... (250 characters)".
    return text.left(kExcerpt) + QStringLiteral("... (%1 characters)").arg(text.size());
}

QString removeNonNumericCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            result.append(c);
        }
    }
    return result;
}

std::vector<std::uint8_t> utf8EncodedUnsignedBytes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
}

std::vector<std::int8_t> utf8EncodedSignedBytes(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::vector<std::int8_t> result;
    result.reserve(std::size_t(utf8.size()));
    for (const char c : utf8) {
        // "é" is encoded as the bytes 195 and 169, which are stored here as -61 and -87.
        result.push_back(static_cast<std::int8_t>(static_cast<std::uint8_t>(c)));
    }
    return result;
}

QByteArray safeBase64Decode(const QString& text)
{
    // Line breaks and spaces inside the text therefore do no harm. "-" and "_" are dropped as
    // well, not translated to "+" and "/". A text with nothing left passes the checks below and
    // decodes to an empty array.
    QByteArray cleaned;
    cleaned.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'/' || c == u'+'
            || c == u'=') {
            cleaned.append(char(c));
        }
    }
    // Standard base64: groups of four characters, "=" only as the final padding of one or two.
    if (cleaned.size() % 4 != 0) {
        throw Base64FormatError();
    }
    // From the first "=" to the end there may be at most two characters, all of them "=". "AB=="
    // passes, "A===" has three, and "AB=C" has a letter after the padding.
    const qsizetype firstPad = cleaned.indexOf('=');
    if (firstPad >= 0
        && (cleaned.size() - firstPad > 2 || cleaned.mid(firstPad).count('=') != cleaned.size() - firstPad)) {
        throw Base64FormatError();
    }
    auto decoded = QByteArray::fromBase64Encoding(cleaned, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw Base64FormatError();
    }
    return *decoded;
}

} // namespace vornalis
