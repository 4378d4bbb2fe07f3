/*
 * Computes one-time password codes from a descriptor and a time. totpCodeAt turns the time into a
 * period counter, runs an HMAC over it under the decoded secret and cuts the result to a fixed
 * number of decimal digits. The functions without a time argument pass the current clock to their
 * counterparts, which keeps the arithmetic repeatable for a given time.
 */
#include "business_logic/external_models/totp_code.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>

#include <stdexcept>

namespace vornalis {

namespace {

QByteArray base32Decode(const QString& text)
{
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('=') || c == QLatin1Char('-')) {
            continue;
        }
        const char16_t u = c.toUpper().unicode();
        int value = -1;
        if (u >= u'A' && u <= u'Z') {
            value = u - u'A';
        } else if (u >= u'2' && u <= u'7') {
            value = 26 + (u - u'2');
        }
        if (value < 0) {
            throw std::invalid_argument("The one-time password key is not Base32");
        }
        // Five bits enter per character and a byte leaves once eight are waiting: "MY" gives 12 *
        // 32 + 24 = 408, whose top eight of ten bits are 102, the letter f. Fewer than eight bits
        // left at the end are dropped.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((buffer >> bits) & 0xFF));
        }
    }
    // A single character also ends here, since its five bits never fill a byte.
    if (bytes.isEmpty()) {
        throw std::invalid_argument("The one-time password key is empty");
    }
    return bytes;
}

QCryptographicHash::Algorithm hashOf(const std::optional<QString>& algorithm)
{
    if (algorithm == QStringLiteral("SHA256")) {
        return QCryptographicHash::Sha256;
    }
    if (algorithm == QStringLiteral("SHA512")) {
        return QCryptographicHash::Sha512;
    }
    return QCryptographicHash::Sha1;
}

} // namespace

QString totpCodeAt(const TotpUrlDescriptor& descriptor, std::int64_t secondsSinceEpoch)
{
    // Falling back for zero and negative periods also keeps the division below from dividing by
    // zero.
    const std::int64_t period = descriptor.period && *descriptor.period > 0 ? *descriptor.period : 30;
    // More than nine digits would overflow the 31-bit truncated value's range of codes.
    const int digits = descriptor.digits && *descriptor.digits > 0 && *descriptor.digits <= 9 ? int(*descriptor.digits) : 6;
    const quint64 counter = quint64(secondsSinceEpoch / period);
    QByteArray message(8, '\0');
    // The counter goes in big-endian: counter 1 becomes seven zero bytes and then a 1.
    for (int i = 7; i >= 0; --i) {
        message[i] = char((counter >> (8 * (7 - i))) & 0xFF);
    }
    const QByteArray mac =
        QMessageAuthenticationCode::hash(message, base32Decode(descriptor.secret), hashOf(descriptor.algorithm));
    // The offset is 0 to 15, so the last byte read is at most number 18, inside the 20 bytes of
    // SHA-1, the shortest of the three hashes.
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    const quint32 truncated = (quint32(quint8(mac.at(offset)) & 0x7F) << 24) | (quint32(quint8(mac.at(offset + 1))) << 16)
                              | (quint32(quint8(mac.at(offset + 2))) << 8) | quint32(quint8(mac.at(offset + 3)));
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i) {
        modulus *= 10;
    }
    // Leading zeros are part of the code: a remainder of 1234 with six digits gives "001234".
    return QStringLiteral("%1").arg(truncated % modulus, digits, 10, QLatin1Char('0'));
}

QString generateTotp(const TotpUrlDescriptor& descriptor)
{
    return totpCodeAt(descriptor, QDateTime::currentSecsSinceEpoch());
}

int remainingTotpSecondsAt(std::int64_t secondsSinceEpoch)
{
    // The second remainder handles times before the epoch, where % is negative: -1 becomes second
    // 59, which leaves 1.
    const int second = int(((secondsSinceEpoch % 60) + 60) % 60);
    return second < 30 ? 30 - second : 60 - second;
}

int remainingTotpSeconds() { return remainingTotpSecondsAt(QDateTime::currentSecsSinceEpoch()); }

} // namespace vornalis
