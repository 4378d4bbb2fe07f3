/*
 * Prints and hashes a decryption outcome; the printed form tells only whether a value is present.
 */
#include "business_logic/services/cryptography/decryption_result.h"

#include <QHash>

namespace vornalis {

QString DecryptionResult::toString() const
{
    return QStringLiteral("DecryptionResult(authenticationSuccess: %1, value: %2)")
        .arg(authenticationSuccess ? QStringLiteral("true") : QStringLiteral("false"),
             value ? QStringLiteral("<hidden>") : QStringLiteral("null"));
}

std::size_t qHash(const DecryptionResult& result, std::size_t seed) noexcept
{
    // has_value() keeps an absent value distinct from an empty text, which value_or makes
    // identical.
    return qHashMulti(seed, result.authenticationSuccess, result.value.value_or(QString()), result.value.has_value());
}

} // namespace vornalis
