#pragma once
// Random passwords and codes. Every character is one independent, uniform draw from the secure
// random source (libsodium's randombytes_uniform, which has no modulo bias). The alphabets leave
// out the capital Y.
#include <QString>

namespace vornalis {

class VornalisPasswordGenerator {
public:
    VornalisPasswordGenerator() = delete;

    // Lower-case letters, capitals without Y, digits, then the 29 special characters.
    static const QString& fullAlphabet();
    // Lower-case letters, capitals without Y, digits (61 characters).
    static const QString& alphanumericAlphabet();
    // The 29 special characters of the full alphabet.
    static const QString& specialCharacters();

    static constexpr int kMinimumPasswordLength = 4;
    static constexpr int kMinimumPasswordWithoutSpecialCharactersLength = 3;

    // `length` characters of the full alphabet with at least one lower-case letter, one capital,
    // one digit and one special character (drawn again until so). A length below 4 cannot hold
    // all four kinds and is refused (std::invalid_argument).
    static QString generateRandomPassword(int length);
    // The same with the alphanumeric alphabet and three kinds; a length below 3 is refused.
    static QString generateRandomPasswordWithoutSpecialCharacters(int length);
    // Six digits; a leading zero is allowed.
    static QString generateRandomDigicode();
    // `length` alphanumeric characters with no further condition (empty for 0; a negative length
    // is refused).
    static QString generateSecureRandomString(int length);

    // One uniform draw in [0, bound) from the secure random source; bound must be positive.
    static int uniformIndex(int bound);
};

} // namespace vornalis
