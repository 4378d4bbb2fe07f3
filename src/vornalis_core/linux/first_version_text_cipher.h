#pragma once
// The first-version text cipher: a text encrypted and authenticated under a 64-byte key, written as
// one line of text. The format is documented, with test vectors, in docs/first-version-text-cipher.md
// so that browser extensions can implement it:
//
//     "formatT001-" Base64(nonce, 24 bytes) "-" Base64(ciphertext followed by its 16-byte tag)
//
// XChaCha20-Poly1305 (IETF) with the prefix "formatT001" as associated data, under the 32-byte key
// BLAKE2b-256(key = the 64-byte key, message = "vornalis first-version text cipher").
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace vornalis {

class FirstVersionTextCipher {
public:
    static constexpr int kKeyBytes = 64;
    static constexpr int kNonceBytes = 24;

    // Throws std::invalid_argument when the key is not 64 bytes.
    static QString encrypt(const QString& message, const QByteArray& key512);
    // The same with a given nonce (test vectors only; a nonce must never be used twice).
    static QString encryptWithNonce(const QString& message, const QByteArray& key512, const QByteArray& nonce);
    // The length of the text encrypt() writes for a message of that many UTF-8 bytes.
    static qsizetype encryptedLength(qsizetype utf8Bytes);
    // Writes the text encrypt() answers for the UTF-8 text `utf8` at `out` (encryptedLength bytes,
    // ASCII), sealing it in `box`. Nothing is allocated once `box` has grown to the message's size:
    // a large text sent again and again (a browser's whole vault tree) reuses the same memory.
    // Throws std::invalid_argument when the key is not 64 bytes.
    static void encryptUtf8Into(QByteArrayView utf8, const QByteArray& key512, char* out, QByteArray& box);
    // The clear text, or nothing when the text is malformed, does not authenticate under the key or
    // is not UTF-8. Throws std::invalid_argument when the key is not 64 bytes.
    static std::optional<QString> decrypt(const QString& encrypted, const QByteArray& key512);
};

} // namespace vornalis
