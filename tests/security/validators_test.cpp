/*
 * Checks two validators through tables and single calls: the one for bank account numbers, which
 * gives an error code or nothing, and the one for master passwords, which gives the messages to
 * show or nothing. In both, an empty optional means that the input is accepted. The password tests
 * go mostly through a small helper that decodes UTF-8 and defaults to the English texts, and they
 * compare whole messages, so wording, order and line breaks are all fixed here.
 */
#include "business_logic/services/strength/master_password_validator.h"
#include "business_logic/services/validators/iban_check.h"

#include <gtest/gtest.h>

using namespace vornalis;

namespace {
// Its control key, 76, is also written into the loop that tries other keys, so the two have to
// change together.
const QString kValidFrenchIban = QStringLiteral("FR7630006000011234567890189");

// This helper cannot pass an absent value, so the test for that calls the validator directly.
std::optional<QString> validate(const char* value, bool requireSpecialCharacters,
                                const MasterPasswordValidatorTexts& texts = MasterPasswordValidatorTexts::english())
{
    return masterPasswordValidator(QString::fromUtf8(value), texts, requireSpecialCharacters);
}
} // namespace

TEST(IbanCheckTest, EveryOutcomeIsReachable)
{
    struct Case {
        const char* iban;
        std::optional<IbanError> expected;
    };
    // The rows also show which error wins. White space goes first, so a spaced F R is too short.
    // FRANCE fails on its characters although its length is wrong for France as well.
    const Case cases[] = {
        {"FR7630006000011234567890189", std::nullopt},
        {"FR76 3000 6000 0112 3456 7890 189", std::nullopt},
        {" fr76 3000 6000 0112 3456 7890 189\t", std::nullopt}, // lower case and white space
        {"GB82WEST12345698765432", std::nullopt},
        {"gb82 west 1234 5698 7654 32", std::nullopt}, // letters inside the account part too
        {"NO9386011117947", std::nullopt}, // the shortest country
        {"MT84MALT011000012345MTLCAST001S", std::nullopt}, // the longest country
        {"", IbanError::tooShort},
        {"FR", IbanError::tooShort},
        {"  F R ", IbanError::tooShort},
        {"FRANCE", IbanError::invalidCharacters}, // no digit after the country code
        {"7630006000011234567890189FR", IbanError::invalidCharacters},
        {"XX7630006000011234567890189", IbanError::unsupportedCountryCode},
        {"FR763000600001123456789018", IbanError::invalidCountryCodeLength},
        {"FR76300060000112345678901890", IbanError::invalidCountryCodeLength},
        {"FR7630006000011234567890188", IbanError::invalidControlKey}, // one digit changed
        {"FR7630006000011234567890-89", IbanError::invalidCharacters}, // right length, a hyphen
        {"FR76300060000112345678901é9", IbanError::invalidCharacters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iban);
        EXPECT_EQ(checkIban(QString::fromUtf8(c.iban)), c.expected);
    }
}

TEST(IbanCheckTest, ControlKeyOfEveryCountryLengthIsComputedOverLongNumbers)
{
    // Rewriting the key of a valid IBAN keeps it valid only for the right key: the remainder is
    // computed over a number far longer than any machine integer.
    for (int key = 2; key <= 98; ++key) {
        QString iban = kValidFrenchIban;
        // The key is padded to two digits, so 2 becomes 02. Without the zero the number would have
        // 26 characters and fail on its length, not on its key.
        iban.replace(2, 2, QStringLiteral("%1").arg(key, 2, 10, QLatin1Char('0')));
        // A value here is an error. Keys 2 to 98 are 97 consecutive numbers, one for each
        // remainder modulo 97, so exactly one of them, 76, can be right.
        EXPECT_EQ(checkIban(iban).has_value(), key != 76) << iban.toStdString();
    }
    EXPECT_EQ(ibanLengthForCountry(QStringLiteral("FR")), 27);
    // The lookup knows codes in capitals alone, although checkIban accepts a number starting with
    // fr.
    EXPECT_EQ(ibanLengthForCountry(QStringLiteral("fr")), std::nullopt);
}

TEST(MasterPasswordValidatorTest, MessagesComeInOrder)
{
    // An absent password and an empty one give the same message, and no other rule is listed with
    // it.
    EXPECT_EQ(masterPasswordValidator(std::nullopt, MasterPasswordValidatorTexts::english(), true),
              QStringLiteral("This field is required"));
    EXPECT_EQ(validate("", false), QStringLiteral("This field is required"));
    // All broken rules are told at once, one a line. The lowercase line is absent because abc
    // satisfies it.
    EXPECT_EQ(validate("abc", true),
              QStringLiteral("You must add at least one uppercase\n"
                             "You must add at least one number\n"
                             "You must add at least one special character\n"
                             "Your password must contain at least 12 characters"));
    // The flag governs more than special characters: without it, the same abc passes with no
    // capital, no number and three characters.
    EXPECT_EQ(validate("abc", false), std::nullopt);
    // Thirteen letters satisfy the length rule, so its line is absent.
    EXPECT_EQ(validate("ABCDEFGHIJKLM", true),
              QStringLiteral("You must add at least one lowercase\n"
                             "You must add at least one number\n"
                             "You must add at least one special character"));
    EXPECT_EQ(validate("Abcdefgh1!xyz", true), std::nullopt);
    // Every kind missing, then the character outside the set, listed once however often it occurs.
    EXPECT_EQ(validate("\t\t", true),
              QStringLiteral("You must add at least one uppercase\n"
                             "You must add at least one lowercase\n"
                             "You must add at least one number\n"
                             "Your password must contain at least 12 characters\n"
                             "Unauthorized character(s) in password: \t"));
    // The emoji takes two UTF-16 units in a QString but must be listed as one character. Its three
    // occurrences give one entry, in order of first appearance, with a space before the tab. This
    // check runs even when the flag is false.
    EXPECT_EQ(validate("x😀y😀\tz😀", false), QStringLiteral("Unauthorized character(s) in password: 😀 \t"));
    EXPECT_EQ(validate("abc", true, MasterPasswordValidatorTexts::forLanguage(QStringLiteral("fr"))),
              QStringLiteral("Vous devez ajouter au moins une majuscule\n"
                             "Vous devez ajouter au moins un chiffre\n"
                             "Vous devez ajouter au moins un caractère spécial\n"
                             "Votre mot de passe doit contenir au moins 12 caractères"));
}

TEST(MasterPasswordValidatorTest, AllowedCharacterSet)
{
    EXPECT_EQ(validate("Éléphant-€-àÇœ 12 ±µ°§ !?", false), std::nullopt);
    // There is no ASCII punctuation here, so € or ± must count as the special character.
    EXPECT_EQ(validate("Eléphant€àÇœ12±", true), std::nullopt);
    EXPECT_EQ(unallowedMasterPasswordCharacters(QStringLiteral("mot de passe")), QStringList());
    // Letters of other scripts are refused: a passphrase in those languages could not be chosen.
    EXPECT_EQ(unallowedMasterPasswordCharacters(QStringLiteral("пароль")).size(), 6);
    // The hyphens are allowed and stay out of the list, and the repeated ß is listed once.
    EXPECT_EQ(unallowedMasterPasswordCharacters(QStringLiteral("ß-ğ-ß")),
              (QStringList{QStringLiteral("ß"), QStringLiteral("ğ")}));
}
