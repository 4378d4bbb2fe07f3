#include "vornalis_core/linux/first_version_text_cipher.h"

#include <QStringDecoder>
#include <QStringList>
#include <sodium.h>
#include <stdexcept>

namespace vornalis {

namespace {

constexpr char kPrefix[] = "formatT001";
constexpr char kContext[] = "vornalis first-version text cipher";
constexpr QByteArray::Base64Options kBase64 = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;

// The cipher key, in protected memory, wiped when it goes out of scope.
class CipherKey {
public:
    explicit CipherKey(const QByteArray& key512)
    {
        if (key512.size() != FirstVersionTextCipher::kKeyBytes) {
            throw std::invalid_argument("the first-version text cipher needs a 64-byte key");
        }
        if (sodium_init() < 0) {
            throw std::runtime_error("libsodium could not be initialised");
        }
        m_key = static_cast<unsigned char*>(sodium_malloc(crypto_aead_xchacha20poly1305_ietf_KEYBYTES));
        if (!m_key) {
            throw std::bad_alloc();
        }
        crypto_generichash(m_key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES,
                           reinterpret_cast<const unsigned char*>(kContext), sizeof(kContext) - 1,
                           reinterpret_cast<const unsigned char*>(key512.constData()), key512.size());
    }
    ~CipherKey() { sodium_free(m_key); }
    CipherKey(const CipherKey&) = delete;
    CipherKey& operator=(const CipherKey&) = delete;
    const unsigned char* data() const { return m_key; }

private:
    unsigned char* m_key = nullptr;
};

} // namespace

QString FirstVersionTextCipher::encrypt(const QString& message, const QByteArray& key512)
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    randombytes_buf(nonce.data(), nonce.size());
    return encryptWithNonce(message, key512, nonce);
}

QString FirstVersionTextCipher::encryptWithNonce(const QString& message, const QByteArray& key512,
                                                 const QByteArray& nonce)
{
    const CipherKey key(key512);
    if (nonce.size() != kNonceBytes) {
        throw std::invalid_argument("the first-version text cipher needs a 24-byte nonce");
    }
    const QByteArray clear = message.toUtf8();
    QByteArray box(clear.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long boxLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(box.data()), &boxLength, reinterpret_cast<const unsigned char*>(clear.constData()),
        clear.size(), reinterpret_cast<const unsigned char*>(kPrefix), sizeof(kPrefix) - 1, nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()), key.data());
    box.resize(static_cast<qsizetype>(boxLength));
    return QLatin1String(kPrefix) + QLatin1Char('-') + QString::fromLatin1(nonce.toBase64()) + QLatin1Char('-')
           + QString::fromLatin1(box.toBase64());
}

std::optional<QString> FirstVersionTextCipher::decrypt(const QString& encrypted, const QByteArray& key512)
{
    const CipherKey key(key512);
    const QStringList fields = encrypted.split(QLatin1Char('-'));
    if (fields.size() != 3 || fields[0] != QLatin1String(kPrefix)) {
        return std::nullopt;
    }
    const auto nonceResult = QByteArray::fromBase64Encoding(fields[1].toLatin1(), kBase64);
    const auto boxResult = QByteArray::fromBase64Encoding(fields[2].toLatin1(), kBase64);
    if (!nonceResult || !boxResult) {
        return std::nullopt;
    }
    const QByteArray* nonce = &*nonceResult;
    const QByteArray* box = &*boxResult;
    if ( nonce->size() != kNonceBytes
        || box->size() < static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_ABYTES)) {
        return std::nullopt;
    }
    QByteArray clear(box->size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long clearLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(clear.data()), &clearLength, nullptr,
            reinterpret_cast<const unsigned char*>(box->constData()), box->size(),
            reinterpret_cast<const unsigned char*>(kPrefix), sizeof(kPrefix) - 1,
            reinterpret_cast<const unsigned char*>(nonce->constData()), key.data())
        != 0) {
        return std::nullopt;
    }
    clear.resize(static_cast<qsizetype>(clearLength));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(clear);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace vornalis
