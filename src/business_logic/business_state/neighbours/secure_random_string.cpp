/*
 * Builds a string of independently drawn characters from a fixed alphabet; a length of 0 gives an
 * empty string.
 */
#include "business_logic/business_state/neighbours/secure_random_string.h"

#include <sodium.h>

#include <stdexcept>

namespace vornalis {

QString generateSecureRandomString(int length)
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZ1234567890");
    // Repeated calls are harmless: an already initialised library answers 1, and only failure is
    // negative.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        // randombytes_uniform avoids the bias a plain modulo would give.
        text.append(alphabet[int(randombytes_uniform(std::uint32_t(alphabet.size())))]);
    }
    return text;
}

} // namespace vornalis
