/*
 * Seals text into a printable form of three fields joined by "-" (a fixed prefix, the nonce and
 * the XChaCha20-Poly1305 box, both in Base64) and opens it again. Each call derives the working
 * key from the caller's 64-byte key and drops it at the end. The encrypting methods meet in
 * sealInto(), which writes to memory sized beforehand with encryptedLength(). decrypt() checks the
 * shape, decodes, authenticates and then checks the UTF-8. A key of the wrong size throws, while a
 * text that cannot be opened gives no value.
 */
#include "vornalis_core/linux/first_version_text_cipher.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
#include <sodium.h>
#include <stdexcept>

namespace vornalis {

namespace {

// Both strings are part of the format. The prefix is written in front and also authenticated with
// each box, and the context goes into the derived key, so changing either makes existing texts
// unreadable.
constexpr char kPrefix[] = "formatT001";
constexpr char kContext[] = "vornalis first-version text cipher";
// Without the abort option, Qt skips characters outside the alphabet instead of reporting them.
constexpr QByteArray::Base64Options kBase64 = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;

// The cipher key, in protected memory, wiped when it goes out of scope.
class CipherKey {
public:
    explicit CipherKey(const QByteArray& key512)
    {
        if (key512.size() != FirstVersionTextCipher::kKeyBytes) {
            throw std::invalid_argument("the first-version text cipher needs a 64-byte key");
        }
        // Needed before sodium_malloc(). It answers 1 when the library is already initialised, so
        // only a negative result is a failure.
        if (sodium_init() < 0) {
            throw std::runtime_error("libsodium could not be initialised");
        }
        m_key = static_cast<unsigned char*>(sodium_malloc(crypto_aead_xchacha20poly1305_ietf_KEYBYTES));
        if (!m_key) {
            throw std::bad_alloc();
        }
        // A keyed BLAKE2b hash of the context, with the caller's key as its key, gives the 32-byte
        // cipher key. 64 bytes is the longest key this hash takes. sizeof - 1 leaves out the
        // closing zero.
        crypto_generichash(m_key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES,
                           reinterpret_cast<const unsigned char*>(kContext), sizeof(kContext) - 1,
                           reinterpret_cast<const unsigned char*>(key512.constData()), key512.size());
    }
    ~CipherKey() { sodium_free(m_key); }
    // A copy would free the same memory a second time.
    CipherKey(const CipherKey&) = delete;
    CipherKey& operator=(const CipherKey&) = delete;
    const unsigned char* data() const { return m_key; }

private:
    unsigned char* m_key = nullptr;
};

// Standard Base64 in its canonical form (whole groups of four, "=" only to pad the last one)
// decoded in one pass over the text. Nothing for any other text, which the general decoder then
// judges: a large text (a browser's whole vault tree) is decoded at memory speed, and what is
// accepted, and how, is exactly what the general decoder does.
std::optional<QByteArray> decodeCanonicalBase64(QStringView text)
{
    // Filled at compile time; -1 marks every character outside the alphabet, "=" included.
    static constexpr std::array<std::int8_t, 128> kValues = [] {
        std::array<std::int8_t, 128> values{};
        values.fill(-1);
        for (int i = 0; i < 26; ++i) {
            values[std::size_t('A' + i)] = std::int8_t(i);
            values[std::size_t('a' + i)] = std::int8_t(26 + i);
        }
        for (int i = 0; i < 10; ++i) {
            values[std::size_t('0' + i)] = std::int8_t(52 + i);
        }
        values[std::size_t('+')] = 62;
        values[std::size_t('/')] = 63;
        return values;
    }();
    const qsizetype size = text.size();
    if (size % 4 != 0) {
        return std::nullopt;
    }
    const char16_t* const in = text.utf16();
    // A text that is not empty has at least four characters here, so size - 2 is in range. "TQ=="
    // has padding 2 and gives 4 / 4 * 3 - 2 = 1 byte.
    const qsizetype padding = size == 0 ? 0 : in[size - 1] != u'=' ? 0 : in[size - 2] != u'=' ? 1 : 2;
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    // The bound is checked first: a character from 128 up would index past the table.
    const auto value = [&](qsizetype at) -> int { return in[at] < 128 ? kValues[in[at]] : -1; };
    for (qsizetype at = 0; at < size; at += 4) {
        const bool last = at + 4 == size;
        const int a = value(at);
        const int b = value(at + 1);
        // Only the counted padding at the very end reads as 0; an "=" anywhere else keeps its -1
        // and the text is refused.
        const int c = last && padding == 2 ? 0 : value(at + 2);
        const int d = last && padding >= 1 ? 0 : value(at + 3);
        // One -1 among the four makes the combined value negative, so a single test covers them
        // all.
        if ((a | b | c | d) < 0) {
            return std::nullopt;
        }
        // Four values of 6 bits make 24 bits. In "TQ==", T is 19 and Q is 16, and the top byte of
        // the group is 77, the letter M.
        const std::uint32_t group =
            std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        *to++ = static_cast<unsigned char>(group >> 16);
        // The last group writes 3 - padding bytes, which fills `out` exactly.
        if (!last || padding < 2) {
            *to++ = static_cast<unsigned char>(group >> 8);
        }
        if (!last || padding < 1) {
            *to++ = static_cast<unsigned char>(group);
        }
    }
    return out;
}

std::optional<QByteArray> decodeBase64Field(QStringView field)
{
    if (std::optional<QByteArray> decoded = decodeCanonicalBase64(field)) {
        return decoded;
    }
    // Text without its padding, for instance, fails the length test of the fast path and is
    // settled here.
    auto result = QByteArray::fromBase64Encoding(field.toLatin1(), kBase64);
    if (!result) {
        return std::nullopt;
    }
    return std::move(result.decoded);
}

// Rounds up to whole groups: 24 bytes take 32 characters, 25 take 36.
qsizetype base64Length(qsizetype bytes) { return (bytes + 2) / 3 * 4; }

// Standard Base64 with "=" padding, the same text QByteArray::toBase64 writes, at `out`
// (base64Length bytes).
char* encodeBase64(QByteArrayView bytes, char* out)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype whole = bytes.size() / 3 * 3;
    qsizetype at = 0;
    for (; at < whole; at += 3) {
        // The group has 24 bits, so the shift by 18 leaves 6 and needs no mask.
        const std::uint32_t group = std::uint32_t(in[at]) << 16 | std::uint32_t(in[at + 1]) << 8 | in[at + 2];
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    // One or two bytes are left. A single 77 gives 19 and 16, then two pads: "TQ==".
    if (const qsizetype left = bytes.size() - at; left > 0) {
        const std::uint32_t group = std::uint32_t(in[at]) << 16 | (left == 2 ? std::uint32_t(in[at + 1]) << 8 : 0);
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    // The position after the last character, where sealInto() goes on writing.
    return out;
}

QByteArray freshNonce()
{
    // encrypt() calls this before any CipherKey exists, so the library is initialised here too.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    QByteArray nonce(FirstVersionTextCipher::kNonceBytes, Qt::Uninitialized);
    randombytes_buf(nonce.data(), std::size_t(nonce.size()));
    return nonce;
}

// Writes "formatT001-" Base64(nonce) "-" Base64(box) at `out`, the box sealed in `box`, which keeps
// its memory from one call to the next.
void sealInto(QByteArrayView clear, const CipherKey& key, const QByteArray& nonce, char* out, QByteArray& box)
{
    // The box is as long as the clear text plus the 16-byte authentication tag.
    box.resize(clear.size() + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES));
    unsigned long long boxLength = 0;
    // The prefix goes in as additional data: it is not encrypted, but the tag covers it, and
    // decrypt() must pass the same bytes. The null pointer is the secret nonce, which this
    // construction does not use.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(box.data()), &boxLength, reinterpret_cast<const unsigned char*>(clear.data()),
        std::size_t(clear.size()), reinterpret_cast<const unsigned char*>(kPrefix), sizeof(kPrefix) - 1, nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()), key.data());
    // From here exactly encryptedLength(clear.size()) characters are written, with no closing
    // zero.
    out = std::copy_n(kPrefix, sizeof(kPrefix) - 1, out);
    *out++ = '-';
    out = encodeBase64(nonce, out);
    *out++ = '-';
    encodeBase64(QByteArrayView(box.constData(), qsizetype(boxLength)), out);
}

} // namespace

QString FirstVersionTextCipher::encrypt(const QString& message, const QByteArray& key512)
{
    return encryptWithNonce(message, key512, freshNonce());
}

// The caller answers for the nonce: using one twice with the same key for different messages
// breaks their secrecy. encrypt() draws a random one each time.
QString FirstVersionTextCipher::encryptWithNonce(const QString& message, const QByteArray& key512,
                                                 const QByteArray& nonce)
{
    const CipherKey key(key512);
    if (nonce.size() != kNonceBytes) {
        throw std::invalid_argument("the first-version text cipher needs a 24-byte nonce");
    }
    const QByteArray clear = message.toUtf8();
    QByteArray box;
    // Written once into a text of its final size: the box of a whole vault tree is megabytes.
    QByteArray text(encryptedLength(clear.size()), Qt::Uninitialized);
    sealInto(clear, key, nonce, text.data(), box);
    // The prefix, the dashes and Base64 are all ASCII, so each byte becomes one character.
    return QString::fromLatin1(text);
}

qsizetype FirstVersionTextCipher::encryptedLength(qsizetype utf8Bytes)
{
    // For 5 bytes: 10 + 1 + 32 + 1 = 44 before the box, then 5 + 16 = 21 bytes as 28 characters,
    // 72 in all.
    return qsizetype(sizeof(kPrefix) - 1) + 1 + base64Length(kNonceBytes) + 1
        + base64Length(utf8Bytes + qsizetype(crypto_aead_xchacha20poly1305_ietf_ABYTES));
}

// `out` must have room for encryptedLength(utf8.size()) characters. The bytes are sealed without a
// check, and decrypt() gives no value for a text that is not valid UTF-8. Passing the same `box`
// again saves allocating it anew.
void FirstVersionTextCipher::encryptUtf8Into(QByteArrayView utf8, const QByteArray& key512, char* out, QByteArray& box)
{
    const CipherKey key(key512);
    sealInto(utf8, key, freshNonce(), out, box);
}

std::optional<QString> FirstVersionTextCipher::decrypt(const QString& encrypted, const QByteArray& key512)
{
    const CipherKey key(key512);
    // Three fields split at "-", read where they lie in the text.
    const QStringView whole(encrypted);
    const qsizetype firstDash = whole.indexOf(QLatin1Char('-'));
    const qsizetype secondDash = firstDash < 0 ? -1 : whole.indexOf(QLatin1Char('-'), firstDash + 1);
    // Standard Base64 has no "-", so a well-formed text has exactly two dashes, and a third one
    // refuses it.
    if (secondDash < 0 || whole.indexOf(QLatin1Char('-'), secondDash + 1) >= 0
        || whole.first(firstDash) != QLatin1String(kPrefix)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> nonceResult =
        decodeBase64Field(whole.sliced(firstDash + 1, secondDash - firstDash - 1));
    const std::optional<QByteArray> boxResult = decodeBase64Field(whole.sliced(secondDash + 1));
    if (!nonceResult || !boxResult) {
        return std::nullopt;
    }
    const QByteArray* nonce = &*nonceResult;
    const QByteArray* box = &*boxResult;
    // Checked before use: the library reads 24 bytes of nonce whatever the array holds, and a box
    // shorter than its tag would make the size below negative.
    if (nonce->size() != kNonceBytes
        || box->size() < static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_ABYTES)) {
        return std::nullopt;
    }
    QByteArray clear(box->size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long clearLength = 0;
    // Anything but 0 means the tag does not match, as with another key or a changed nonce or box;
    // the content of `clear` is then not used.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(clear.data()), &clearLength, nullptr,
            reinterpret_cast<const unsigned char*>(box->constData()), box->size(),
            reinterpret_cast<const unsigned char*>(kPrefix), sizeof(kPrefix) - 1,
            reinterpret_cast<const unsigned char*>(nonce->constData()), key.data())
        != 0) {
        return std::nullopt;
    }
    clear.resize(static_cast<qsizetype>(clearLength));
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // input. ConvertInitialBom keeps a leading byte order mark as part of the text, so the message
    // comes back whole.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() does its work when stored in a QString, so hasError() is asked only after this
    // line.
    QString text = decoder.decode(clear);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace vornalis
