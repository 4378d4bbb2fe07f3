/*
 * Builds random text by drawing characters one at a time from an alphabet through uniformIndex(),
 * which passphrases use as well. The two password generators check the length, then draw whole
 * candidates until one holds each required kind; the digicode and the plain random string take
 * their first draw.
 */
#include "business_logic/services/generators/vornalis_password_generator.h"

#include <sodium.h>

#include <stdexcept>
#include <string>

namespace vornalis {

namespace {

QString draw(const QString& alphabet, int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        text.append(alphabet[VornalisPasswordGenerator::uniformIndex(int(alphabet.size()))]);
    }
    return text;
}

bool containsAnyOf(const QString& text, const QString& characters)
{
    for (const QChar c : text) {
        if (characters.contains(c)) {
            return true;
        }
    }
    return false;
}

const QString kLowerCase = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kUpperCase = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXZ");
const QString kDigits = QStringLiteral("1234567890");

bool hasLetterKindsAndDigit(const QString& text)
{
    return containsAnyOf(text, kLowerCase) && containsAnyOf(text, kUpperCase) && containsAnyOf(text, kDigits);
}

// Has to run before the redraw loops: with three characters and four required kinds, no candidate
// could pass and the loop would never end.
void requireLength(int length, int minimum, const char* what)
{
    if (length < minimum) {
        throw std::invalid_argument(std::string(what) + " needs a length of at least " + std::to_string(minimum)
                                    + " to hold one character of each kind, not " + std::to_string(length));
    }
}

} // namespace

const QString& VornalisPasswordGenerator::specialCharacters()
{
    static const QString characters = QStringLiteral("~!@#$%^&*,=?._+-(){}[]|:;<>/\\");
    return characters;
}

const QString& VornalisPasswordGenerator::alphanumericAlphabet()
{
    static const QString alphabet = kLowerCase + kUpperCase + kDigits;
    return alphabet;
}

const QString& VornalisPasswordGenerator::fullAlphabet()
{
    static const QString alphabet = alphanumericAlphabet() + specialCharacters();
    return alphabet;
}

int VornalisPasswordGenerator::uniformIndex(int bound)
{
    // Also catches an empty alphabet or list, whose size of 0 leaves nothing to pick; a negative
    // bound would become a huge unsigned one in the cast.
    if (bound <= 0) {
        throw std::invalid_argument("A random draw needs a positive bound");
    }
    // Repeated calls are harmless: sodium_init() returns 1 once the library is ready and a
    // negative value only on failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    return int(randombytes_uniform(std::uint32_t(bound)));
}

QString VornalisPasswordGenerator::generateRandomPassword(int length)
{
    requireLength(length, kMinimumPasswordLength, "A password with special characters");
    // A failed candidate is dropped whole. Patching in a missing kind would favour some passwords,
    // whereas redrawing keeps all qualifying ones equally likely.
    for (;;) {
        QString password = draw(fullAlphabet(), length);
        if (hasLetterKindsAndDigit(password) && containsAnyOf(password, specialCharacters())) {
            return password;
        }
    }
}

QString VornalisPasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(int length)
{
    requireLength(length, kMinimumPasswordWithoutSpecialCharactersLength, "A password without special characters");
    for (;;) {
        QString password = draw(alphanumericAlphabet(), length);
        if (hasLetterKindsAndDigit(password)) {
            return password;
        }
    }
}

QString VornalisPasswordGenerator::generateRandomDigicode() { return draw(kDigits, 6); }

QString VornalisPasswordGenerator::generateSecureRandomString(int length)
{
    if (length < 0) {
        throw std::invalid_argument("A random string cannot have a negative length");
    }
    return draw(alphanumericAlphabet(), length);
}

} // namespace vornalis
