#pragma once
// Every encryption, signature and key derivation of the vaults, over libsodium, with the text
// formats in which encrypted data is stored and sent:
//   P003  "formatP003-argon2id13-<ops>-<mem>-<salt>-<challenge>-<challengeTag>-<nonce>-<box>"
//         (P002: same fields, "formatP002", read only)
//   K002  "formatK002-<nonce>-<box>" under a 32-byte secret key
//   sealed boxes and combined signatures, Base64 without prefix.
// Key derivation runs on a background worker; the other operations are cheap and run inline.
#include "business_logic/services/cryptography/argon2_costs.h"
#include "business_logic/services/cryptography/base64_key_pair.h"
#include "business_logic/services/cryptography/decryption_result.h"
#include "business_logic/services/cryptography/password_encrypted_data_format.h"
#include "business_logic/services/cryptography/secure_bytes.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vornalis {

// libsodium refused an operation that has no DecryptionResult (a sealed box that does not open,
// a key of the wrong size). Framework failure.
class CryptoOperationError : public std::runtime_error {
public:
    explicit CryptoOperationError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A text of a known format whose fields cannot be read (missing field, bad number, bad Base64,
// clear bytes that are not UTF-8). The message names the field, never its content.
class MalformedCryptoTextError : public std::runtime_error {
public:
    explicit MalformedCryptoTextError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A password decryption whose clear value is kept as its UTF-8 bytes (what a large vault is parsed
// from). Same meaning as DecryptionResult otherwise.
struct Utf8DecryptionResult {
    bool authenticationSuccess = false;
    std::optional<QByteArray> value;
};

// What a key is derived from a password with: the header of a password-encrypted text (or a
// server's password challenge, which names the same values), the costs already bounded.
struct PasswordKeyParameters {
    PasswordEncryptedDataFormat format = PasswordEncryptedDataFormat::p003;
    Argon2Algorithm algorithm = Argon2Algorithm::argon2id13;
    Argon2Costs costs;
    QByteArray salt;
    bool operator==(const PasswordKeyParameters&) const = default;
};

// The 64 bytes derived once from a password with given parameters, kept in protected memory, so
// that the texts of one vault are opened, answered and written again without a new derivation.
class PasswordKey {
public:
    PasswordKey(PasswordKeyParameters parameters, SecureBytes derived)
        : m_parameters(std::move(parameters)), m_derived(std::move(derived))
    {
    }
    const PasswordKeyParameters& parameters() const { return m_parameters; }
    const SecureBytes& derived() const { return m_derived; }

private:
    PasswordKeyParameters m_parameters;
    SecureBytes m_derived;
};

class VornalisCryptographyV2 {
public:
    VornalisCryptographyV2() = delete;

    // Loads libsodium once; later calls do nothing. Every other operation requires it.
    static QCoro::Task<void> init();
    static bool isInitialized();
    // The password key derivations made since the process started: each costs the interactive
    // memory and time, so an operation's cost is counted in them.
    static std::uint64_t derivationCount();

    // P003 text at the interactive limits; with a challenge, fields 5 and 6 carry a random
    // 16-byte challenge and its tag under the authentication half of the derived key.
    static QCoro::Task<QString> encryptWithPassword(QString clearText, QString password, bool withChallenge);
    // The same for text already in UTF-8 (a whole vault, without a wide-text copy).
    static QCoro::Task<QString> encryptUtf8WithPassword(QByteArray clearUtf8, QString password, bool withChallenge);
    // Throws BadCryptoFormatException (before any work) for a text that is neither P002 nor P003.
    // A text that does not authenticate gives error() silently; a malformed text gives error()
    // and is reported under "VornalisCryptographyV2.decryptWithPassword".
    static QCoro::Task<DecryptionResult> decryptWithPassword(QString encryptedText, QString password);
    // decryptWithPassword giving the clear value as its UTF-8 bytes (checked as strictly), with the
    // same failures, errors and reports.
    static QCoro::Task<Utf8DecryptionResult> decryptWithPasswordToUtf8(QString encryptedText, QString password);
    // The same for a text held as bytes (a vault file's first line), which it uses up: the box is
    // decoded and opened inside the text's own buffer while the key is derived, so that a large
    // vault is never held twice. The text must have no other holder; it is left empty.
    static QCoro::Task<Utf8DecryptionResult> decryptBytesWithPasswordToUtf8(std::shared_ptr<QByteArray> encryptedText,
                                                                            QString password);
    // The same for a text that is still to be read (a vault file): `head` begins the text, and
    // `readText` gives the whole of it, on a worker thread. When the head holds the fields before
    // the box (kPasswordBoxHeadBytes always do in a sound text), the key is derived from them while
    // the text is read and decoded beside the derivation; otherwise the text is read first. What
    // `readText` throws comes out of this call as it was thrown, before any fault of the text.
    static QCoro::Task<Utf8DecryptionResult>
    decryptBytesWithPasswordToUtf8(QByteArray head, std::function<QByteArray()> readText, QString password);
    static constexpr qsizetype kPasswordBoxHeadBytes = 4096;
    // Base64 of crypto_auth(challenge) under the authentication key derived from the password:
    // derived bytes 32..63 for p003 data, bytes 0..31 for deprecatedP002 data. The costs are
    // bounded (boundArgon2Costs) before use.
    static QCoro::Task<QString> computePasswordChallengeResponse(QString password, QString passwordChallenge,
                                                                 QString passwordDerivationSalt, qint64 cpuCost,
                                                                 PasswordEncryptedDataFormat dataFormat,
                                                                 QString derivationAlgorithm, qint64 memoryCost);

    // --- Keys derived once and used for several texts
    // The parameters of a P002 or P003 text's header; nothing for another text or a header that
    // does not read.
    static std::optional<PasswordKeyParameters> passwordKeyParametersOf(const QString& encryptedText);
    // The parameters a password challenge names; MalformedCryptoTextError for a salt that does
    // not read.
    static PasswordKeyParameters passwordKeyParametersOfChallenge(const QString& passwordDerivationSalt, qint64 cpuCost,
                                                                  qint64 memoryCost, const QString& derivationAlgorithm,
                                                                  PasswordEncryptedDataFormat format);
    // P003 at the interactive limits with a new random salt (what new texts are written with).
    static PasswordKeyParameters freshPasswordKeyParameters();
    // One derivation, on a background worker.
    static QCoro::Task<std::shared_ptr<const PasswordKey>> derivePasswordKey(QString password,
                                                                             PasswordKeyParameters parameters);
    // The answer to a password challenge made with the key's parameters.
    static QString passwordChallengeResponse(const PasswordKey& key, const QString& passwordChallenge);
    // decryptWithPasswordToUtf8 with the key; the text's header must name the key's parameters
    // (std::invalid_argument otherwise).
    static QCoro::Task<Utf8DecryptionResult> decryptUtf8WithPasswordKey(QString encryptedText,
                                                                        std::shared_ptr<const PasswordKey> key);
    // A P003 text under a P003 key (std::invalid_argument for another), with the key's salt and costs.
    static QCoro::Task<QString> encryptUtf8WithPasswordKey(QByteArray clearUtf8, std::shared_ptr<const PasswordKey> key,
                                                           bool withChallenge);

    static QString encryptWithSecretKey(const QString& clearText, const QByteArray& key);
    // Throws BadCryptoFormatException without the K002 prefix and MalformedCryptoTextError for a
    // text whose fields cannot be read; a box that does not open gives error().
    static DecryptionResult decryptWithSecretKey(const QString& encryptedText, const QByteArray& key);

    static QString encryptWithPublicKey(const QString& clearText, const QString& publicKeyBase64);
    // Throws CryptoOperationError when the box does not open.
    static QString decryptWithPrivateKey(const QString& sealedBoxBase64, const Base64KeyPair& keyPair);
    // `messageBase64` is decoded before signing; the result is Base64(signature || message).
    static QString signWithPrivateKey(const QString& messageBase64, const QString& privateKeyBase64);

    static Base64KeyPair generateEncryptionKeyPair(); // X25519
    static Base64KeyPair generateSigningKeyPair(); // Ed25519
    static QByteArray generateSecretKeyForEncryption(); // 32 bytes
    static QByteArray generateSecureRandomBytes(int count);
};

} // namespace vornalis
