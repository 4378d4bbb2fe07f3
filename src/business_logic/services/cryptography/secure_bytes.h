#pragma once
// Bytes kept in libsodium's guarded heap: locked out of swap, surrounded by guard pages and wiped
// when released. Master keys, derived keys and private keys live here, never in QByteArray copies
// (those are shared and never wiped).
#include <QByteArray>
#include <QString>
#include <cstddef>

namespace vornalis {

class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size); // zero-filled
    // Copies `bytes`; the caller remains responsible for its own copy.
    static SecureBytes copyOf(const QByteArray& bytes);
    static SecureBytes copyOf(const unsigned char* data, std::size_t size);
    // Copies the UTF-8 form of a text and wipes the temporary UTF-8 buffer.
    static SecureBytes utf8Of(const QString& text);

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;
    ~SecureBytes();

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Wipes and frees now (also done by the destructor).
    void clear();
    // A plain copy, for values that must leave protected memory (public halves, Base64 texts).
    QByteArray toByteArray() const;

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// Overwrites a QByteArray's own bytes with zeros (detaching first only when it is shared, so call
// it on buffers nobody else holds).
void wipe(QByteArray& bytes);
// Overwrites a text's characters with zeros when nobody else holds them, then empties it; a text
// whose characters are shared is only emptied (the other holders keep theirs).
void wipe(QString& text);
// Whether two texts are equal, in a time that depends on neither text's content nor on where they
// differ (both are hashed first, so not even on their lengths).
bool constantTimeEquals(const QString& a, const QString& b);

} // namespace vornalis
