/*
 * Maps password-encryption formats to printable names and recognises them from a text's prefix.
 * The two directions are not inverses: fromString does not accept what toString returns.
 */
#include "business_logic/services/cryptography/password_encrypted_data_format.h"

namespace vornalis {

QString toString(PasswordEncryptedDataFormat format)
{
    switch (format) {
    case PasswordEncryptedDataFormat::deprecatedP002:
        return QStringLiteral("PasswordEncryptedDataFormat.deprecatedP002");
    case PasswordEncryptedDataFormat::p003:
        return QStringLiteral("PasswordEncryptedDataFormat.p003");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("PasswordEncryptedDataFormat.unknown");
}

// toStdString writes UTF-8, which message() decodes back.
UnimplementedError::UnimplementedError(const QString& message) : std::logic_error(message.toStdString()) {}

PasswordEncryptedDataFormat XPasswordEncryptedDataFormat::fromString(const QString& text)
{
    // Only the beginning is compared, so a whole encrypted text can be passed.
    if (text.startsWith(QLatin1String("formatP002"))) {
        return PasswordEncryptedDataFormat::deprecatedP002;
    }
    if (text.startsWith(QLatin1String("formatP003"))) {
        return PasswordEncryptedDataFormat::p003;
    }
    throw UnimplementedError(QStringLiteral("Unknown format in XPasswordEncryptionDataFormat.fromString"));
}

} // namespace vornalis
