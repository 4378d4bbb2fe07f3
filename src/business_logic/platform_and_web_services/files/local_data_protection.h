#pragma once
// Secrets at rest on this device (private halves of device key pairs, browser clients' secret
// keys) are sealed with a per-installation key, so that they are never written as clear text.
//
// The key is 32 random bytes in the owner-only file "v6-data-protection.key" of the files
// directory, created on first use; sealed texts are secret boxes in the K002 layout
// ("formatK002-<nonce>-<box>") under that key. Like a per-user protection service, this binds the
// secrets to this user account's files: other users cannot read them, and copying a single
// sealed file elsewhere does not reveal it.
#include <QString>
#include <stdexcept>

namespace vornalis {

// A sealed text that does not open with this installation's key.
class DataProtectionError : public std::runtime_error {
public:
    explicit DataProtectionError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class LocalDataProtection {
public:
    LocalDataProtection() = delete;

    static inline const QString kKeyFileShortName = QStringLiteral("data-protection.key");

    static QString protect(const QString& clearText);
    // Throws DataProtectionError when the text does not open.
    static QString unprotect(const QString& sealedText);
    // Whether a stored text is in the sealed form (a clear key-pair JSON object or a clear Base64
    // key never starts with it).
    static bool isProtected(const QString& storedText);
};

} // namespace vornalis
