#pragma once
// The formats of password-encrypted texts: the older P002 (read only) and P003.
#include <QString>
#include <stdexcept>

namespace vornalis {

enum class PasswordEncryptedDataFormat { deprecatedP002, p003 };

// "PasswordEncryptedDataFormat.p003".
QString toString(PasswordEncryptedDataFormat format);

// An operation the program does not implement for the given input.
class UnimplementedError : public std::logic_error {
public:
    explicit UnimplementedError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct XPasswordEncryptedDataFormat {
    // By the text's prefix: "formatP002" or "formatP003"; anything else throws UnimplementedError
    // "Unknown format in XPasswordEncryptionDataFormat.fromString".
    static PasswordEncryptedDataFormat fromString(const QString& text);
};

} // namespace vornalis
