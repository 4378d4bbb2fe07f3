#pragma once
// Text and byte conversions shared by forms and the cryptography code.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vornalis {

// "0" to "9" only (QChar::isDigit also takes other scripts' digits).
inline bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Raised by safeBase64Decode for a text that is not base64 even after cleaning.
class Base64FormatError : public std::runtime_error {
public:
    Base64FormatError() : std::runtime_error("Invalid base64 text") {}
};

// A text of unknown size in a log line or an error report: its first hundred characters and its
// length, or the whole text when it is not longer.
QString excerptForLog(const QString& text);

// Every character that is not an ASCII digit removed.
QString removeNonNumericCharacters(const QString& text);

// UTF-8 bytes of a stored or received text decoded exactly. QString::fromUtf8 drops a leading
// U+FEFF as if it were a byte-order mark; a password or a note that begins with that character
// must read back with it. Malformed sequences become U+FFFD, as with QString::fromUtf8.
QString textFromUtf8(const char* data, qsizetype size);
inline QString textFromUtf8(const QByteArray& utf8) { return textFromUtf8(utf8.constData(), utf8.size()); }

// The UTF-8 encoding of the text, as unsigned bytes.
std::vector<std::uint8_t> utf8EncodedUnsignedBytes(const QString& text);
// The same bytes, values from 128 to 255 read as negative.
std::vector<std::int8_t> utf8EncodedSignedBytes(const QString& text);

// Every character outside A-Z, a-z, 0-9, "/", "+" and "=" removed, then standard base64
// decoding (padding required). Throws Base64FormatError when the cleaned text is not valid.
QByteArray safeBase64Decode(const QString& text);

} // namespace vornalis
