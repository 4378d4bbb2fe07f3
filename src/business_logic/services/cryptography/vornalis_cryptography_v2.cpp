#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"

#include "business_logic/services/cryptography/argon2_costs.h"
#include "business_logic/services/cryptography/base64_decoding.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/cryptography/secure_bytes.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/parallel_chunks.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <sodium.h>

namespace vornalis {

namespace {

const QLatin1String kP002Prefix("formatP002");
const QLatin1String kP003Prefix("formatP003");
const QLatin1String kK002Prefix("formatK002");
const QLatin1String kArgon2id13("argon2id13");
const QString kDecryptContext = QStringLiteral("VornalisCryptographyV2.decryptWithPassword");

constexpr std::size_t kDerivedBytes = crypto_secretbox_KEYBYTES + crypto_auth_KEYBYTES; // 64
constexpr std::size_t kChallengeBytes = 16;

static_assert(kDerivedBytes == 2 * crypto_secretbox_KEYBYTES, "P002 and P003 derive the same length");

std::atomic<bool> g_initialized{false};
std::atomic<std::uint64_t> g_derivations{0};

void requireInit()
{
    if (!g_initialized.load()) {
        throw std::logic_error("VornalisCryptographyV2 is used before init()");
    }
}

const unsigned char* bytes(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

unsigned char* bytes(QByteArray& array) { return reinterpret_cast<unsigned char*>(array.data()); }

QString base64(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

QString base64(const SecureBytes& data)
{
    QByteArray plain = data.toByteArray();
    QString out = base64(plain);
    wipe(plain);
    return out;
}

// Standard Base64; `what` names the field in the failure, never its content. The Latin-1 copy is
// decoded in place: a vault's secret box is megabytes long.
QByteArray decodeBase64(QStringView text, const char* what)
{
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                 QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.contains(QLatin1Char('?'))) { // '?' is what toLatin1 makes of non-Latin-1
        throw MalformedCryptoTextError(QStringLiteral("invalid Base64 in %1").arg(QLatin1String(what)));
    }
    return std::move(result.decoded);
}

QByteArray decodeBase64OfSize(QStringView text, std::size_t size, const char* what)
{
    QByteArray decoded = decodeBase64(text, what);
    if (std::size_t(decoded.size()) != size) {
        throw MalformedCryptoTextError(
            QStringLiteral("%1 must be %2 bytes, not %3").arg(QLatin1String(what)).arg(size).arg(decoded.size()));
    }
    return decoded;
}

// Decodes a key into protected memory and wipes the temporary plain copy.
SecureBytes decodeSecretKey(const QString& text, std::size_t size, const char* what)
{
    const auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    QByteArray plain = result.decoded;
    const bool ok = bool(result) && std::size_t(plain.size()) == size;
    SecureBytes key = ok ? SecureBytes::copyOf(plain) : SecureBytes();
    wipe(plain);
    if (!ok) {
        throw CryptoOperationError(
            QStringLiteral("%1 must be the Base64 of %2 bytes").arg(QLatin1String(what)).arg(size));
    }
    return key;
}

// Strict UTF-8: malformed sequences are a failure, a leading byte-order mark is kept.
QString decodeUtf8(const unsigned char* data, std::size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (decoder.hasError()) {
        throw MalformedCryptoTextError(QStringLiteral("decrypted bytes are not UTF-8"));
    }
    return text;
}

// The same strict check as decodeUtf8, without keeping the decoded text: the bytes are run through
// the decoder in slices cut before a lead byte, so a sequence never straddles two slices. The bytes
// are kept as they are (an initial byte order mark included, as decodeUtf8 keeps it).
void requireUtf8(const QByteArray& data)
{
    constexpr qsizetype kSlice = 64 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QVarLengthArray<QChar> buffer(decoder.requiredSpace(kSlice + 4));
    const char* const begin = data.constData();
    const qsizetype size = data.size();
    qsizetype at = 0;
    while (at < size) {
        qsizetype end = std::min(size, at + kSlice);
        // Back off over at most three continuation bytes so the slice ends on a character
        // boundary; longer runs are invalid anyway and fail in either slice.
        for (int backed = 0; end < size && backed < 3 && (static_cast<unsigned char>(begin[end]) & 0xC0) == 0x80;
             ++backed) {
            --end;
        }
        if (end <= at) {
            end = std::min(size, at + kSlice);
        }
        decoder.appendToBuffer(buffer.data(), QByteArrayView(begin + at, end - at));
        if (decoder.hasError()) {
            throw MalformedCryptoTextError(QStringLiteral("decrypted bytes are not UTF-8"));
        }
        at = end;
    }
}

std::uint64_t parseDecimal(QStringView text, const char* what)
{
    if (text.isEmpty() || text.size() > 19) {
        throw MalformedCryptoTextError(QStringLiteral("%1 is not a decimal integer").arg(QLatin1String(what)));
    }
    std::uint64_t value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            throw MalformedCryptoTextError(QStringLiteral("%1 is not a decimal integer").arg(QLatin1String(what)));
        }
        value = value * 10 + std::uint64_t(c.unicode() - '0');
    }
    return value;
}

// A short-lived plain buffer for per-call secrets (a key copy, a clear text on its way to or from a
// box): wiped when it goes out of scope. Long-lived keys stay in SecureBytes; the guarded heap
// costs system calls on every allocation, too much for one temporary per synchronised event.
class WipedBuffer {
public:
    explicit WipedBuffer(std::size_t size)
        : m_data(size <= sizeof(m_small) ? m_small : new unsigned char[size]), m_size(size)
    {
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    ~WipedBuffer()
    {
        sodium_memzero(m_data, m_size);
        if (m_data != m_small) {
            delete[] m_data;
        }
    }
    unsigned char* data() { return m_data; }
    std::size_t size() const { return m_size; }

private:
    unsigned char m_small[64] = {};
    unsigned char* m_data;
    std::size_t m_size;
};

// The wiped per-call copy of a secret key given as plain bytes (its size already checked).
struct KeyCopy : WipedBuffer {
    explicit KeyCopy(const QByteArray& key) : WipedBuffer(std::size_t(key.size()))
    {
        std::memcpy(data(), key.constData(), std::size_t(key.size()));
    }
};

int sodiumAlgorithm(Argon2Algorithm algorithm)
{
    return algorithm == Argon2Algorithm::argon2i13 ? crypto_pwhash_ALG_ARGON2I13 : crypto_pwhash_ALG_ARGON2ID13;
}

// The one derivation per operation: 64 bytes, the first half the secret-box key, the second half
// the challenge authentication key. Returns false when libsodium refuses.
bool derive(SecureBytes& derived, const SecureBytes& password, const QByteArray& salt, Argon2Costs costs,
            Argon2Algorithm algorithm)
{
    g_derivations.fetch_add(1, std::memory_order_relaxed);
    derived = SecureBytes(kDerivedBytes);
    return crypto_pwhash(derived.data(), kDerivedBytes, reinterpret_cast<const char*>(password.data()), password.size(),
                         bytes(salt), costs.opsLimit, std::size_t(costs.memLimit), sodiumAlgorithm(algorithm))
        == 0;
}

QByteArray randomBytes(std::size_t count)
{
    QByteArray out(qsizetype(count), Qt::Uninitialized);
    randombytes_buf(out.data(), count);
    return out;
}

QByteArray secretBoxOfUtf8(const QByteArray& utf8, const unsigned char* key, const QByteArray& nonce)
{
    QByteArray box(qsizetype(std::size_t(utf8.size()) + crypto_secretbox_MACBYTES), Qt::Uninitialized);
    crypto_secretbox_easy(bytes(box), bytes(utf8), std::size_t(utf8.size()), bytes(nonce), key);
    return box;
}

QByteArray secretBox(const QString& clearText, const unsigned char* key, const QByteArray& nonce)
{
    QByteArray utf8 = clearText.toUtf8();
    QByteArray box = secretBoxOfUtf8(utf8, key, nonce);
    wipe(utf8);
    return box;
}

enum class PasswordDecryptionKind { success, notAuthentic, malformed };

// The clear content of a password box, checked to be UTF-8: as bytes, or decoded to text.
struct PasswordDecryption {
    PasswordDecryptionKind kind = PasswordDecryptionKind::notAuthentic;
    QByteArray value;
    QString text;
    std::exception_ptr problem;
};

// Boxes at least this long (in Base64 characters) are decoded beside the key derivation.
constexpr qsizetype kDecodeBoxAsideFrom = 64 * 1024;

// The eight fields before the box: how the key is derived and the box's nonce.
struct PasswordBoxHeader {
    Argon2Algorithm algorithm = Argon2Algorithm::argon2id13;
    Argon2Costs costs;
    QByteArray salt;
    QByteArray nonce;
};

PasswordBoxHeader readPasswordBoxHeader(const QList<QStringView>& fields, PasswordEncryptedDataFormat format)
{
    PasswordBoxHeader out;
    out.algorithm = argon2AlgorithmFromText(fields[1].toString());
    const Argon2Costs written{parseDecimal(fields[2], "operations limit"), parseDecimal(fields[3], "memory limit")};
    out.salt = decodeBase64OfSize(fields[4], crypto_pwhash_SALTBYTES, "salt");
    out.nonce = decodeBase64OfSize(fields[7], crypto_secretbox_NONCEBYTES, "nonce");
    out.costs = boundArgon2Costs(written, out.algorithm, format);
    return out;
}

[[noreturn]] void throwFieldCount(qsizetype count)
{
    throw MalformedCryptoTextError(QStringLiteral("a password-encrypted text has nine fields, not %1").arg(count));
}

// From this size on, a box's stream is applied on several threads once its tag is checked.
constexpr std::size_t kOpenBoxInSlicesFrom = 1024 * 1024;
constexpr std::size_t kBoxSliceBytes = 256 * 1024; // a whole number of 64-byte stream blocks

// crypto_secretbox_open_easy in place, the same steps taken apart so that the stream, the larger
// part of the work, runs in slices on several threads: the tag is checked over the whole cipher
// text first (nothing is decrypted unless it holds), then each slice is XORed with its own blocks
// of the stream where it lies, after the tag (moving megabytes of clear text to the buffer's front
// would cost more than the stream's slices themselves).
bool openLargeBoxInPlace(unsigned char* box, std::size_t boxSize, const unsigned char* nonce, const unsigned char* key)
{
    const std::size_t clearSize = boxSize - crypto_secretbox_MACBYTES;
    unsigned char subkey[crypto_core_hsalsa20_OUTPUTBYTES];
    unsigned char block0[64];
    crypto_core_hsalsa20(subkey, nonce, key, nullptr);
    const unsigned char* const streamNonce = nonce + 16;
    crypto_stream_salsa20(block0, sizeof block0, streamNonce, subkey);
    // The first 32 bytes of the stream are the one-time authentication key.
    const bool authentic =
        crypto_onetimeauth_poly1305_verify(box, box + crypto_secretbox_MACBYTES, clearSize, block0) == 0;
    if (authentic) {
        box += crypto_secretbox_MACBYTES;
        // Clear byte i takes stream byte 32 + i: the rest of block 0, then blocks 1, 2... in order.
        const std::size_t head = std::min<std::size_t>(clearSize, 32);
        for (std::size_t i = 0; i < head; ++i) {
            box[i] ^= block0[32 + i];
        }
        const std::size_t rest = clearSize - head;
        const std::size_t slices = (rest + kBoxSliceBytes - 1) / kBoxSliceBytes;
        runChunksInParallel(slices, slices, [&](std::size_t slice, std::size_t, std::size_t) {
            const std::size_t from = slice * kBoxSliceBytes;
            const std::size_t size = std::min(kBoxSliceBytes, rest - from);
            unsigned char* const at = box + head + from;
            crypto_stream_salsa20_xor_ic(at, at, size, streamNonce, 1 + from / 64, subkey);
        });
    }
    sodium_memzero(subkey, sizeof subkey);
    sodium_memzero(block0, sizeof block0);
    return authentic;
}

// Opens the decoded box with the key in place of the box itself: the clear bytes stay in the same
// buffer, checked to be UTF-8 (or decoded to text, and the buffer wiped).
PasswordDecryption openDecodedBox(QByteArray& box, const QByteArray& nonce, const unsigned char* key, bool asText)
{
    if (std::size_t(box.size()) < crypto_secretbox_MACBYTES) {
        throw MalformedCryptoTextError(QStringLiteral("secret box is shorter than its tag"));
    }
    const std::size_t clearSize = std::size_t(box.size()) - crypto_secretbox_MACBYTES;
    // libsodium opens a box in place: the clear text is written over the start of the box. A large
    // box is opened where it lies, after its tag, and the tag is then cut off the front (which
    // moves no byte).
    const bool large = std::size_t(box.size()) >= kOpenBoxInSlicesFrom;
    const bool opened = large
        ? openLargeBoxInPlace(bytes(box), std::size_t(box.size()), bytes(nonce), key)
        : crypto_secretbox_open_easy(bytes(box), bytes(box), std::size_t(box.size()), bytes(nonce), key) == 0;
    if (!opened) {
        return {PasswordDecryptionKind::notAuthentic, {}, {}, {}};
    }
    if (large) {
        box.remove(0, crypto_secretbox_MACBYTES);
    } else {
        box.truncate(qsizetype(clearSize));
    }
    try {
        if (asText) {
            QString text = decodeUtf8(bytes(box), clearSize);
            wipe(box);
            return {PasswordDecryptionKind::success, {}, std::move(text), {}};
        }
        requireUtf8(box);
    } catch (...) {
        wipe(box);
        throw;
    }
    return {PasswordDecryptionKind::success, std::move(box), {}, {}};
}

// Reads the fields, derives the key and opens the box. The clear bytes go straight into the result
// (no wide-text copy of a large vault) or are decoded to text here, off the interface thread; bytes
// that are not UTF-8 make the text malformed.
PasswordDecryption openPasswordBoxOnWorker(const QString& encryptedText, const QString& password,
                                           PasswordEncryptedDataFormat format, bool asText,
                                           const PasswordKey* given = nullptr)
{
    try {
        // Views, not copies: the last field holds the whole vault.
        const QList<QStringView> fields = QStringView(encryptedText).split(QLatin1Char('-'));
        if (fields.size() < 9) {
            throwFieldCount(fields.size());
        }
        const PasswordBoxHeader header = readPasswordBoxHeader(fields, format);

        // A vault's box is megabytes of Base64: it is decoded on another thread while the key is
        // derived. A malformed box still wins over a wrong password, as when done one after the other.
        const QStringView boxText = fields[8];
        std::future<QByteArray> decodingBox;
        const bool decodeAside = boxText.size() >= kDecodeBoxAsideFrom;
        if (decodeAside) {
            decodingBox = std::async(std::launch::async, [boxText]() { return decodeBase64(boxText, "secret box"); });
        }
        SecureBytes derived;
        const bool derivedKey =
            given || derive(derived, SecureBytes::utf8Of(password), header.salt, header.costs, header.algorithm);
        const unsigned char* key = given ? given->derived().data() : derived.data();
        QByteArray box = decodeAside ? decodingBox.get() : decodeBase64(boxText, "secret box");
        if (std::size_t(box.size()) < crypto_secretbox_MACBYTES) {
            throw MalformedCryptoTextError(QStringLiteral("secret box is shorter than its tag"));
        }
        if (!derivedKey) {
            return {PasswordDecryptionKind::notAuthentic, {}, {}, {}};
        }
        return openDecodedBox(box, header.nonce, key, asText);
    } catch (...) {
        return {PasswordDecryptionKind::malformed, {}, {}, std::current_exception()};
    }
}

// Decodes the Base64 box that fills text[from, to) into the front of the text's own buffer, which
// is then cut to the decoded size: a vault's box is never held twice.
void decodeBoxInPlace(QByteArray& text, qsizetype from, qsizetype to)
{
    if (!decodeBase64InPlace(text, from, to)) {
        throw MalformedCryptoTextError(QStringLiteral("invalid Base64 in secret box"));
    }
    text.squeeze(); // gives the Base64's extra quarter back
}

// Where a password box's ninth field, the box, begins: after the eighth dash. Zero if the text has
// fewer, with the number of fields it has.
struct BoxStart {
    qsizetype at = 0;
    int fields = 1;
};

BoxStart boxStartIn(const QByteArray& text)
{
    BoxStart out;
    for (qsizetype i = 0; i < text.size() && out.fields < 9; ++i) {
        if (text.at(i) == '-') {
            ++out.fields;
            out.at = i + 1;
        }
    }
    if (out.fields < 9) {
        out.at = 0;
    }
    return out;
}

// openPasswordBoxOnWorker for a text held as bytes, which may still be being read: `head` begins
// the text, and `readText` gives the whole of it. When the head holds the eight fields before the
// box, the key is derived from them while `readText` reads the text on a thread of its own, where
// the box is then decoded inside the text's own buffer: a large vault is held once, as Base64 and
// then as bytes, never beside a copy. Otherwise the text is read first. What `readText` throws
// leaves this function as it was thrown, before any fault of the text itself.
PasswordDecryption openPasswordBoxWhileReadingOnWorker(const QByteArray& head,
                                                       const std::function<QByteArray()>& readText,
                                                       const QString& password, PasswordEncryptedDataFormat format)
{
    const BoxStart boxStart = boxStartIn(head);
    if (boxStart.at == 0) {
        QByteArray text = readText();
        if (const BoxStart inText = boxStartIn(text); inText.at == 0) {
            try {
                throwFieldCount(inText.fields);
            } catch (...) {
                return {PasswordDecryptionKind::malformed, {}, {}, std::current_exception()};
            }
        }
        return openPasswordBoxWhileReadingOnWorker(
            text, [&text]() { return std::move(text); }, password, format);
    }
    // The head is not looked at past this point: it may be the text that `readText` hands over.
    const QByteArray headerBytes = head.first(boxStart.at);
    PasswordBoxHeader header;
    try {
        const QString headerText = QString::fromUtf8(headerBytes.chopped(1));
        header = readPasswordBoxHeader(QStringView(headerText).split(QLatin1Char('-')), format);
    } catch (...) {
        readText();
        return {PasswordDecryptionKind::malformed, {}, {}, std::current_exception()};
    }

    QByteArray text;
    std::exception_ptr readingFailure;
    const auto readAndDecode = [&]() {
        try {
            text = readText();
        } catch (...) {
            readingFailure = std::current_exception();
            return;
        }
        if (!text.startsWith(headerBytes)) {
            throw MalformedCryptoTextError(QStringLiteral("the text changed while it was read"));
        }
        const qsizetype boxEnd = text.indexOf('-', boxStart.at);
        decodeBoxInPlace(text, boxStart.at, boxEnd < 0 ? text.size() : boxEnd);
    };
    PasswordDecryption outcome;
    try {
        std::future<void> reading;
        try {
            reading = std::async(std::launch::async, readAndDecode);
        } catch (const std::system_error&) {
            readAndDecode(); // no thread to be had: read before the derivation
        }
        SecureBytes derived;
        const bool derivedKey =
            derive(derived, SecureBytes::utf8Of(password), header.salt, header.costs, header.algorithm);
        if (reading.valid()) {
            reading.get();
        }
        if (!readingFailure) {
            if (std::size_t(text.size()) < crypto_secretbox_MACBYTES) {
                throw MalformedCryptoTextError(QStringLiteral("secret box is shorter than its tag"));
            }
            outcome = derivedKey ? openDecodedBox(text, header.nonce, derived.data(), false)
                                 : PasswordDecryption{PasswordDecryptionKind::notAuthentic, {}, {}, {}};
        }
    } catch (...) {
        outcome = {PasswordDecryptionKind::malformed, {}, {}, std::current_exception()};
    }
    if (readingFailure) {
        std::rethrow_exception(readingFailure);
    }
    return outcome;
}

std::optional<PasswordEncryptedDataFormat> passwordDataFormatOf(const QString& encryptedText)
{
    if (encryptedText.startsWith(kP002Prefix)) {
        return PasswordEncryptedDataFormat::deprecatedP002;
    }
    if (encryptedText.startsWith(kP003Prefix)) {
        return PasswordEncryptedDataFormat::p003;
    }
    return std::nullopt;
}

QString argon2AlgorithmText(Argon2Algorithm algorithm)
{
    return algorithm == Argon2Algorithm::argon2i13 ? QStringLiteral("argon2i13") : QString(kArgon2id13);
}

// The P003 text of UTF-8 bytes under 64 derived bytes (box key, then challenge key) and the
// parameters they were derived with.
QString sealUtf8WithDerivedKey(const QByteArray& clearUtf8, const unsigned char* derived,
                               const PasswordKeyParameters& parameters, bool withChallenge)
{
    const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
    QString challengeField;
    QString tagField;
    if (withChallenge) {
        const QByteArray challenge = randomBytes(kChallengeBytes);
        QByteArray tag(crypto_auth_BYTES, Qt::Uninitialized);
        crypto_auth(bytes(tag), bytes(challenge), std::size_t(challenge.size()), derived + crypto_secretbox_KEYBYTES);
        challengeField = base64(challenge);
        tagField = base64(tag);
    }
    const QString head = QStringList{kP003Prefix,
                                     argon2AlgorithmText(parameters.algorithm),
                                     QString::number(parameters.costs.opsLimit),
                                     QString::number(parameters.costs.memLimit),
                                     base64(parameters.salt),
                                     challengeField,
                                     tagField,
                                     base64(nonce),
                                     QString()}
                             .join(QLatin1Char('-'));
    // The box's Base64 is nearly the whole text (tens of megabytes for a large vault): the box goes
    // once it is encoded, and the text is written once, with no list of fields beside it.
    const QByteArray boxBase64 = secretBoxOfUtf8(clearUtf8, derived, nonce).toBase64();
    QString text;
    text.reserve(head.size() + boxBase64.size());
    text.append(head).append(QLatin1String(boxBase64));
    return text;
}

PasswordKeyParameters freshParameters()
{
    return PasswordKeyParameters{PasswordEncryptedDataFormat::p003, Argon2Algorithm::argon2id13,
                                 interactiveArgon2Costs(), randomBytes(crypto_pwhash_SALTBYTES)};
}

// The P003 text of UTF-8 bytes under a key derived from the password; runs on a worker.
QString encryptUtf8WithPasswordOnWorker(const QByteArray& clearUtf8, const QString& password, bool withChallenge)
{
    const PasswordKeyParameters parameters = freshParameters();
    SecureBytes derived;
    if (!derive(derived, SecureBytes::utf8Of(password), parameters.salt, parameters.costs, parameters.algorithm)) {
        throw CryptoOperationError(QStringLiteral("key derivation failed"));
    }
    return sealUtf8WithDerivedKey(clearUtf8, derived.data(), parameters, withChallenge);
}

} // namespace

QCoro::Task<void> VornalisCryptographyV2::init()
{
    if (!g_initialized.load()) {
        if (sodium_init() < 0) {
            throw CryptoOperationError(QStringLiteral("libsodium could not be initialised"));
        }
        g_initialized.store(true);
    }
    co_return;
}

bool VornalisCryptographyV2::isInitialized() { return g_initialized.load(); }

std::uint64_t VornalisCryptographyV2::derivationCount() { return g_derivations.load(); }

QCoro::Task<QString> VornalisCryptographyV2::encryptWithPassword(QString clearText, QString password,
                                                                 bool withChallenge)
{
    requireInit();
    // Copies, not moves, of the parameters: GCC 12 destroys a coroutine parameter twice when it is
    // moved into an init-capture.
    auto work = [clearText, password, withChallenge]() {
        QByteArray utf8 = clearText.toUtf8();
        QString text = encryptUtf8WithPasswordOnWorker(utf8, password, withChallenge);
        wipe(utf8);
        return text;
    };
    QString text = co_await runOnWorker(std::move(work));
    co_return text;
}

QCoro::Task<QString> VornalisCryptographyV2::encryptUtf8WithPassword(QByteArray clearUtf8, QString password,
                                                                     bool withChallenge)
{
    requireInit();
    auto work = [clearUtf8, password, withChallenge]() {
        return encryptUtf8WithPasswordOnWorker(clearUtf8, password, withChallenge);
    };
    QString text = co_await runOnWorker(std::move(work));
    co_return text;
}

namespace {

// Both password decryptions: a malformed text is reported, a wrong password is not.
QCoro::Task<PasswordDecryption> openPasswordBox(QString encryptedText, QString password, bool asText)
{
    requireInit();
    const std::optional<PasswordEncryptedDataFormat> found = passwordDataFormatOf(encryptedText);
    if (!found) {
        throw BadCryptoFormatException();
    }
    const PasswordEncryptedDataFormat format = *found;
    auto work = [encryptedText, password, format, asText]() {
        return openPasswordBoxOnWorker(encryptedText, password, format, asText);
    };
    PasswordDecryption outcome = co_await runOnWorker(std::move(work));
    if (outcome.kind == PasswordDecryptionKind::malformed) {
        reportExceptionInBackground(outcome.problem, kDecryptContext);
    }
    co_return outcome;
}

} // namespace

QCoro::Task<DecryptionResult> VornalisCryptographyV2::decryptWithPassword(QString encryptedText, QString password)
{
    PasswordDecryption outcome = co_await openPasswordBox(encryptedText, password, true);
    if (outcome.kind != PasswordDecryptionKind::success) {
        co_return DecryptionResult::error();
    }
    co_return DecryptionResult::success(std::move(outcome.text));
}

QCoro::Task<Utf8DecryptionResult> VornalisCryptographyV2::decryptWithPasswordToUtf8(QString encryptedText,
                                                                                    QString password)
{
    PasswordDecryption outcome = co_await openPasswordBox(encryptedText, password, false);
    if (outcome.kind != PasswordDecryptionKind::success) {
        co_return Utf8DecryptionResult{false, std::nullopt};
    }
    co_return Utf8DecryptionResult{true, std::move(outcome.value)};
}

QCoro::Task<Utf8DecryptionResult>
VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(std::shared_ptr<QByteArray> encryptedText, QString password)
{
    if (!encryptedText) {
        throw BadCryptoFormatException();
    }
    // A head long enough for any sound header: the box itself is decoded beside the derivation.
    const QByteArray head = encryptedText->first(std::min<qsizetype>(encryptedText->size(), kPasswordBoxHeadBytes));
    // Nothing of the text is kept past the reading: the clear bytes, if any, are in the outcome.
    auto readText = [encryptedText]() { return std::exchange(*encryptedText, QByteArray()); };
    co_return co_await decryptBytesWithPasswordToUtf8(head, std::move(readText), std::move(password));
}

QCoro::Task<Utf8DecryptionResult>
VornalisCryptographyV2::decryptBytesWithPasswordToUtf8(QByteArray head, std::function<QByteArray()> readText,
                                                       QString password)
{
    requireInit();
    const auto startsWith = [](const QByteArray& text, QLatin1String prefix) {
        return text.startsWith(QByteArrayView(prefix.data(), prefix.size()));
    };
    if (!startsWith(head, kP002Prefix) && !startsWith(head, kP003Prefix)) {
        // The reading's own faults come first, as when the text is read before it is opened.
        const QByteArray text = co_await runOnWorker(readText);
        Q_UNUSED(text);
        throw BadCryptoFormatException();
    }
    const PasswordEncryptedDataFormat format =
        startsWith(head, kP002Prefix) ? PasswordEncryptedDataFormat::deprecatedP002 : PasswordEncryptedDataFormat::p003;
    auto work = [head, readText, password, format]() {
        return openPasswordBoxWhileReadingOnWorker(head, readText, password, format);
    };
    PasswordDecryption outcome = co_await runOnWorker(std::move(work));
    if (outcome.kind == PasswordDecryptionKind::malformed) {
        reportExceptionInBackground(outcome.problem, kDecryptContext);
    }
    if (outcome.kind != PasswordDecryptionKind::success) {
        co_return Utf8DecryptionResult{false, std::nullopt};
    }
    co_return Utf8DecryptionResult{true, std::move(outcome.value)};
}

QCoro::Task<QString> VornalisCryptographyV2::computePasswordChallengeResponse(
    QString password, QString passwordChallenge, QString passwordDerivationSalt, qint64 cpuCost,
    PasswordEncryptedDataFormat dataFormat, QString derivationAlgorithm, qint64 memoryCost)
{
    requireInit();
    const PasswordKeyParameters parameters =
        passwordKeyParametersOfChallenge(passwordDerivationSalt, cpuCost, memoryCost, derivationAlgorithm, dataFormat);
    auto deriving = derivePasswordKey(password, parameters);
    const std::shared_ptr<const PasswordKey> key = co_await std::move(deriving);
    co_return passwordChallengeResponse(*key, passwordChallenge);
}

std::optional<PasswordKeyParameters> VornalisCryptographyV2::passwordKeyParametersOf(const QString& encryptedText)
{
    const std::optional<PasswordEncryptedDataFormat> format = passwordDataFormatOf(encryptedText);
    if (!format) {
        return std::nullopt;
    }
    try {
        // Only the header is looked at: the last field holds the whole vault.
        const QList<QStringView> fields = QStringView(encryptedText).split(QLatin1Char('-'));
        if (fields.size() < 9) {
            return std::nullopt;
        }
        const Argon2Algorithm algorithm = argon2AlgorithmFromText(fields[1].toString());
        const Argon2Costs written{parseDecimal(fields[2], "operations limit"), parseDecimal(fields[3], "memory limit")};
        return PasswordKeyParameters{*format, algorithm, boundArgon2Costs(written, algorithm, *format),
                                     decodeBase64OfSize(fields[4], crypto_pwhash_SALTBYTES, "salt")};
    } catch (const MalformedCryptoTextError&) {
        return std::nullopt;
    }
}

PasswordKeyParameters VornalisCryptographyV2::passwordKeyParametersOfChallenge(const QString& passwordDerivationSalt,
                                                                               qint64 cpuCost, qint64 memoryCost,
                                                                               const QString& derivationAlgorithm,
                                                                               PasswordEncryptedDataFormat format)
{
    const Argon2Algorithm algorithm = argon2AlgorithmFromText(derivationAlgorithm);
    const Argon2Costs costs =
        boundArgon2Costs({std::uint64_t(std::max<qint64>(cpuCost, 0)), std::uint64_t(std::max<qint64>(memoryCost, 0))},
                         algorithm, format);
    return PasswordKeyParameters{
        format, algorithm, costs,
        decodeBase64OfSize(passwordDerivationSalt, crypto_pwhash_SALTBYTES, "password derivation salt")};
}

PasswordKeyParameters VornalisCryptographyV2::freshPasswordKeyParameters()
{
    requireInit();
    return freshParameters();
}

QCoro::Task<std::shared_ptr<const PasswordKey>>
VornalisCryptographyV2::derivePasswordKey(QString password, PasswordKeyParameters parameters)
{
    requireInit();
    auto work = [password, parameters]() {
        SecureBytes derived;
        if (!derive(derived, SecureBytes::utf8Of(password), parameters.salt, parameters.costs, parameters.algorithm)) {
            throw CryptoOperationError(QStringLiteral("key derivation failed"));
        }
        return std::make_shared<const PasswordKey>(parameters, std::move(derived));
    };
    co_return co_await runOnWorker(std::move(work));
}

QString VornalisCryptographyV2::passwordChallengeResponse(const PasswordKey& key, const QString& passwordChallenge)
{
    requireInit();
    const QByteArray challenge = decodeBase64(passwordChallenge, "password challenge");
    // P003 keeps the authentication key in the second half; P002 authenticated with the same
    // bytes that encrypt the data.
    const unsigned char* authKey = key.derived().data()
        + (key.parameters().format == PasswordEncryptedDataFormat::p003 ? crypto_secretbox_KEYBYTES : 0);
    QByteArray tag(crypto_auth_BYTES, Qt::Uninitialized);
    crypto_auth(bytes(tag), bytes(challenge), std::size_t(challenge.size()), authKey);
    return base64(tag);
}

QCoro::Task<Utf8DecryptionResult>
VornalisCryptographyV2::decryptUtf8WithPasswordKey(QString encryptedText, std::shared_ptr<const PasswordKey> key)
{
    requireInit();
    const std::optional<PasswordKeyParameters> parameters = passwordKeyParametersOf(encryptedText);
    if (!parameters || !key || *parameters != key->parameters()) {
        throw std::invalid_argument("The text was not made with this key's parameters");
    }
    const PasswordEncryptedDataFormat format = parameters->format;
    auto work = [encryptedText, key, format]() {
        return openPasswordBoxOnWorker(encryptedText, QString(), format, false, key.get());
    };
    PasswordDecryption outcome = co_await runOnWorker(std::move(work));
    if (outcome.kind == PasswordDecryptionKind::malformed) {
        reportExceptionInBackground(outcome.problem, kDecryptContext);
    }
    if (outcome.kind != PasswordDecryptionKind::success) {
        co_return Utf8DecryptionResult{false, std::nullopt};
    }
    co_return Utf8DecryptionResult{true, std::move(outcome.value)};
}

QCoro::Task<QString> VornalisCryptographyV2::encryptUtf8WithPasswordKey(QByteArray clearUtf8,
                                                                        std::shared_ptr<const PasswordKey> key,
                                                                        bool withChallenge)
{
    requireInit();
    if (!key || key->parameters().format != PasswordEncryptedDataFormat::p003) {
        throw std::invalid_argument("New texts are written with P003 keys only");
    }
    auto work = [clearUtf8, key, withChallenge]() {
        return sealUtf8WithDerivedKey(clearUtf8, key->derived().data(), key->parameters(), withChallenge);
    };
    co_return co_await runOnWorker(std::move(work));
}

QString VornalisCryptographyV2::encryptWithSecretKey(const QString& clearText, const QByteArray& key)
{
    requireInit();
    if (std::size_t(key.size()) != crypto_secretbox_KEYBYTES) {
        throw CryptoOperationError(QStringLiteral("a secret key must be %1 bytes").arg(crypto_secretbox_KEYBYTES));
    }
    KeyCopy keyCopy(key);
    const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
    const QByteArray box = secretBox(clearText, keyCopy.data(), nonce);
    return kK002Prefix + QLatin1Char('-') + base64(nonce) + QLatin1Char('-') + base64(box);
}

DecryptionResult VornalisCryptographyV2::decryptWithSecretKey(const QString& encryptedText, const QByteArray& key)
{
    requireInit();
    if (!encryptedText.startsWith(kK002Prefix)) {
        throw BadCryptoFormatException();
    }
    if (std::size_t(key.size()) != crypto_secretbox_KEYBYTES) {
        throw CryptoOperationError(QStringLiteral("a secret key must be %1 bytes").arg(crypto_secretbox_KEYBYTES));
    }
    const QList<QStringView> fields = QStringView(encryptedText).split(QLatin1Char('-'));
    if (fields.size() < 3) {
        throw MalformedCryptoTextError(QStringLiteral("a secret-key text has three fields, not %1").arg(fields.size()));
    }
    const QByteArray nonce = decodeBase64OfSize(fields[1], crypto_secretbox_NONCEBYTES, "nonce");
    const QByteArray box = decodeBase64(fields[2], "secret box");
    if (std::size_t(box.size()) < crypto_secretbox_MACBYTES) {
        throw MalformedCryptoTextError(QStringLiteral("secret box is shorter than its tag"));
    }
    KeyCopy keyCopy(key);
    WipedBuffer clear(std::size_t(box.size()) - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(clear.data(), bytes(box), std::size_t(box.size()), bytes(nonce), keyCopy.data())
        != 0) {
        return DecryptionResult::error();
    }
    return DecryptionResult::success(decodeUtf8(clear.data(), clear.size()));
}

QString VornalisCryptographyV2::encryptWithPublicKey(const QString& clearText, const QString& publicKeyBase64)
{
    requireInit();
    const QByteArray publicKey = decodeBase64(publicKeyBase64, "public key");
    if (std::size_t(publicKey.size()) != crypto_box_PUBLICKEYBYTES) {
        throw CryptoOperationError(QStringLiteral("a public key must be %1 bytes").arg(crypto_box_PUBLICKEYBYTES));
    }
    const SecureBytes clear = SecureBytes::utf8Of(clearText);
    QByteArray sealed(qsizetype(clear.size() + crypto_box_SEALBYTES), Qt::Uninitialized);
    if (crypto_box_seal(bytes(sealed), clear.data(), clear.size(), bytes(publicKey)) != 0) {
        throw CryptoOperationError(QStringLiteral("crypto_box_seal failed"));
    }
    return base64(sealed);
}

QString VornalisCryptographyV2::decryptWithPrivateKey(const QString& sealedBoxBase64, const Base64KeyPair& keyPair)
{
    requireInit();
    const QByteArray sealed = decodeBase64(sealedBoxBase64, "sealed box");
    const QByteArray publicKey = decodeBase64(keyPair.publicKey, "public key");
    if (std::size_t(publicKey.size()) != crypto_box_PUBLICKEYBYTES) {
        throw CryptoOperationError(QStringLiteral("a public key must be %1 bytes").arg(crypto_box_PUBLICKEYBYTES));
    }
    if (std::size_t(sealed.size()) < crypto_box_SEALBYTES) {
        throw CryptoOperationError(QStringLiteral("crypto_box_seal_open failed"));
    }
    SecureBytes clear(std::size_t(sealed.size()) - crypto_box_SEALBYTES);
    {
        // The private key leaves protected memory as soon as the box is opened.
        const SecureBytes privateKey = decodeSecretKey(keyPair.privateKey, crypto_box_SECRETKEYBYTES, "private key");
        if (crypto_box_seal_open(clear.data(), bytes(sealed), std::size_t(sealed.size()), bytes(publicKey),
                                 privateKey.data())
            != 0) {
            throw CryptoOperationError(QStringLiteral("crypto_box_seal_open failed"));
        }
    }
    return decodeUtf8(clear.data(), clear.size());
}

QString VornalisCryptographyV2::signWithPrivateKey(const QString& messageBase64, const QString& privateKeyBase64)
{
    requireInit();
    const QByteArray message = decodeBase64(messageBase64, "message");
    QByteArray signedMessage(qsizetype(crypto_sign_BYTES) + message.size(), Qt::Uninitialized);
    {
        const SecureBytes privateKey = decodeSecretKey(privateKeyBase64, crypto_sign_SECRETKEYBYTES, "private key");
        crypto_sign(bytes(signedMessage), nullptr, bytes(message), std::size_t(message.size()), privateKey.data());
    }
    return base64(signedMessage);
}

Base64KeyPair VornalisCryptographyV2::generateEncryptionKeyPair()
{
    requireInit();
    QByteArray publicKey(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized);
    SecureBytes privateKey(crypto_box_SECRETKEYBYTES);
    crypto_box_keypair(bytes(publicKey), privateKey.data());
    return Base64KeyPair{base64(publicKey), base64(privateKey)};
}

Base64KeyPair VornalisCryptographyV2::generateSigningKeyPair()
{
    requireInit();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    SecureBytes privateKey(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(bytes(publicKey), privateKey.data());
    return Base64KeyPair{base64(publicKey), base64(privateKey)};
}

QByteArray VornalisCryptographyV2::generateSecretKeyForEncryption()
{
    requireInit();
    return randomBytes(crypto_secretbox_KEYBYTES);
}

QByteArray VornalisCryptographyV2::generateSecureRandomBytes(int count)
{
    requireInit();
    if (count < 0) {
        throw std::invalid_argument("generateSecureRandomBytes: negative count");
    }
    return randomBytes(std::size_t(count));
}

} // namespace vornalis
