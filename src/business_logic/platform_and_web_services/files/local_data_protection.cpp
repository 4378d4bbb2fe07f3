/*
 * Seals short texts with libsodium's secret box and opens them again, using one key kept in a file
 * and cached in memory. Both directions take the same mutex, then get the key from a shared helper
 * that reads the file or, where there is none, creates it. Failures to open a text, and a key file
 * of the wrong size, surface as DataProtectionError; file errors pass through as they are.
 */
#include "business_logic/platform_and_web_services/files/local_data_protection.h"

#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/cryptography/secure_bytes.h"
#include "business_logic/services/helpers/file_io.h"

#include <QStringDecoder>
#include <QStringList>
#include <cstring>
#include <memory>
#include <mutex>
#include <sodium.h>

namespace vornalis {

namespace {

const QLatin1String kSealedPrefix("formatK002-");

// Guards the two cache variables below. Callers hold it for as long as they use the reference
// key() returns, because a call under another path replaces the object behind it.
std::mutex g_keyMutex;
QString g_keyPath;
std::unique_ptr<SecureBytes> g_key;

// Loads the key of the current files directory, creating it on first use.
const SecureBytes& key()
{
    if (sodium_init() < 0) {
        throw DataProtectionError(QStringLiteral("libsodium could not be initialised"));
    }
    const QString path = VornalisFiles::getFile(LocalDataProtection::kKeyFileShortName);
    // The path is compared too, so a change of files directory loads that directory's key.
    if (g_key && g_keyPath == path) {
        return *g_key;
    }
    auto loaded = std::make_unique<SecureBytes>(crypto_secretbox_KEYBYTES);
    if (file_io::exists(path)) {
        QByteArray bytes = write_refusal::readAll(path);
        const bool ok = std::size_t(bytes.size()) == crypto_secretbox_KEYBYTES;
        if (ok) {
            std::memcpy(loaded->data(), bytes.constData(), crypto_secretbox_KEYBYTES);
        }
        wipe(bytes);
        // A key file of the wrong size is refused, not replaced: a new key would leave every text
        // sealed earlier unopenable.
        if (!ok) {
            throw DataProtectionError(QStringLiteral("the data protection key file is damaged"));
        }
    } else {
        randombytes_buf(loaded->data(), loaded->size());
        QByteArray bytes = loaded->toByteArray();
        try {
            // The key reaches the disk before it is cached, so a failed write never lets a text be
            // sealed under a key that would be lost.
            write_refusal::writeAtomically(path, bytes);
        } catch (...) {
            wipe(bytes);
            throw;
        }
        wipe(bytes);
    }
    g_key = std::move(loaded);
    g_keyPath = path;
    return *g_key;
}

} // namespace

QString LocalDataProtection::protect(const QString& clearText)
{
    std::lock_guard lock(g_keyMutex);
    const SecureBytes& k = key();
    SecureBytes clear = SecureBytes::utf8Of(clearText);
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), std::size_t(nonce.size()));
    // The box is 16 bytes longer than the UTF-8 text: 5 bytes give 21, or 28 Base64 characters,
    // and an empty text still gives 16.
    QByteArray box(qsizetype(clear.size() + crypto_secretbox_MACBYTES), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()), clear.data(), clear.size(),
                          reinterpret_cast<const unsigned char*>(nonce.constData()), k.data());
    return kSealedPrefix + QString::fromLatin1(nonce.toBase64()) + QLatin1Char('-')
        + QString::fromLatin1(box.toBase64());
}

QString LocalDataProtection::unprotect(const QString& sealedText)
{
    std::lock_guard lock(g_keyMutex);
    // Standard Base64 has no "-", so a sealed text splits into exactly three fields.
    const QStringList fields = sealedText.split(QLatin1Char('-'));
    if (!isProtected(sealedText) || fields.size() != 3) {
        throw DataProtectionError(QStringLiteral("not a protected text"));
    }
    const auto nonce = QByteArray::fromBase64Encoding(fields[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto box = QByteArray::fromBase64Encoding(fields[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The minimum box size also keeps the subtraction below from wrapping around.
    if (!nonce || !box || std::size_t(nonce.decoded.size()) != crypto_secretbox_NONCEBYTES
        || std::size_t(box.decoded.size()) < crypto_secretbox_MACBYTES) {
        throw DataProtectionError(QStringLiteral("damaged protected text"));
    }
    const SecureBytes& k = key();
    SecureBytes clear(std::size_t(box.decoded.size()) - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(clear.data(), reinterpret_cast<const unsigned char*>(box.decoded.constData()),
                                   std::size_t(box.decoded.size()),
                                   reinterpret_cast<const unsigned char*>(nonce.decoded.constData()), k.data())
        != 0) {
        throw DataProtectionError(QStringLiteral("protected text does not open with this installation's key"));
    }
    // Stateless makes a sequence cut short at the end an error, and ConvertInitialBom keeps a
    // leading byte order mark, so the text returns unchanged.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(reinterpret_cast<const char*>(clear.data()), qsizetype(clear.size())));
    if (decoder.hasError()) {
        throw DataProtectionError(QStringLiteral("damaged protected text"));
    }
    return text;
}

bool LocalDataProtection::isProtected(const QString& storedText) { return storedText.startsWith(kSealedPrefix); }

} // namespace vornalis
