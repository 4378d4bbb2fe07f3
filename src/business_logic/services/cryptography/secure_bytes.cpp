/*
 * Implements the owning buffer for secrets, the wiping of Qt buffers and a timing-independent text
 * comparison. SecureBytes memory comes from allocate and goes back through clear, which the
 * destructor and move assignment also use, so one object owns a block at a time. The copyOf and
 * utf8Of factories fill a fresh block.
 */
#include "business_logic/services/cryptography/secure_bytes.h"

#include <QString>
#include <cstring>
#include <new>
#include <sodium.h>
#include <utility>

namespace vornalis {

namespace {
unsigned char* allocate(std::size_t size)
{
    // Repeated calls are harmless: sodium_init returns 1 once initialised, and only a negative
    // result is a failure.
    if (sodium_init() < 0) {
        throw std::bad_alloc();
    }
    // sodium_malloc(0) is valid but returns a guarded page; one byte keeps data() non-null.
    auto* p = static_cast<unsigned char*>(sodium_malloc(size == 0 ? 1 : size));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    // sodium_malloc fills new memory with a nonzero pattern, so the zero-filled promise of the
    // constructor depends on this call.
    sodium_memzero(p, size == 0 ? 1 : size);
    return p;
}
} // namespace

SecureBytes::SecureBytes(std::size_t size) : m_data(allocate(size)), m_size(size) {}

SecureBytes SecureBytes::copyOf(const unsigned char* data, std::size_t size)
{
    SecureBytes out(size);
    // An empty source may have a null pointer, which memcpy must not receive even for zero bytes.
    if (size > 0) {
        std::memcpy(out.m_data, data, size);
    }
    return out;
}

SecureBytes SecureBytes::copyOf(const QByteArray& bytes)
{
    return copyOf(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
}

SecureBytes SecureBytes::utf8Of(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    SecureBytes out = copyOf(utf8);
    wipe(utf8);
    return out;
}

// The source is left null with size zero, so its destructor does not free the block again.
SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    // Without this check, a self-move would free the block before taking it over.
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecureBytes::~SecureBytes() { clear(); }

void SecureBytes::clear()
{
    // The null check makes a second call, or one on a moved-from object, do nothing.
    if (m_data != nullptr) {
        sodium_free(m_data); // wipes before freeing
        m_data = nullptr;
        m_size = 0;
    }
}

QByteArray SecureBytes::toByteArray() const
{
    return m_size == 0 ? QByteArray() : QByteArray(reinterpret_cast<const char*>(m_data), qsizetype(m_size));
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    }
    bytes.clear();
}

} // namespace vornalis

namespace vornalis {

void wipe(QString& text)
{
    // On shared characters, the non-const data() would detach and the zeros would land in a fresh
    // copy.
    if (!text.isEmpty() && text.isDetached()) {
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    }
    text.clear();
}

bool constantTimeEquals(const QString& a, const QString& b)
{
    // Keyed with one random key per process, so the digests say nothing outside this comparison.
    static const QByteArray key = [] {
        // If this throws, the static key stays uninitialised and the next call tries again.
        if (sodium_init() < 0) {
            throw std::bad_alloc();
        }
        QByteArray bytes(crypto_generichash_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(bytes.data(), std::size_t(bytes.size()));
        return bytes;
    }();
    // Hashes the UTF-16 bytes to a fixed length, so the comparison below covers equally many bytes
    // whatever the lengths of the texts.
    auto digest = [](const QString& text, unsigned char* out) {
        crypto_generichash(out, crypto_generichash_BYTES, reinterpret_cast<const unsigned char*>(text.constData()),
                           std::size_t(text.size()) * sizeof(QChar),
                           reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size()));
    };
    unsigned char digestA[crypto_generichash_BYTES];
    unsigned char digestB[crypto_generichash_BYTES];
    digest(a, digestA);
    digest(b, digestB);
    // sodium_memcmp does not stop at the first difference, as memcmp may.
    const bool equal = sodium_memcmp(digestA, digestB, crypto_generichash_BYTES) == 0;
    sodium_memzero(digestA, sizeof digestA);
    sodium_memzero(digestB, sizeof digestB);
    return equal;
}

} // namespace vornalis
