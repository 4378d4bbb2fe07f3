/*
 * Checks a master password and gathers the messages for whatever it lacks, in a set order, joined
 * by line breaks. An empty value ends the check with the required message alone. The strength
 * rules run only on request, while the search for characters that are not allowed runs for every
 * other value. The wording comes from the caller's set of texts, so the checks do not depend on
 * the language.
 */
#include "business_logic/services/strength/master_password_validator.h"

#include "business_logic/services/helpers/regexp.h"
#include "business_logic/services/helpers/string_processing.h"

#include <QRegularExpressionMatchIterator>

namespace vornalis {

namespace {
constexpr int kMinimumStrongLength = 12;

bool contains(const QString& text, bool (*test)(char16_t))
{
    // Goes by UTF-16 unit, so a character outside the basic plane is tested as two surrogates.
    for (const QChar c : text) {
        if (test(c.unicode())) {
            return true;
        }
    }
    return false;
}

bool isAsciiUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiLower(char16_t c) { return c >= u'a' && c <= u'z'; }
// Everything but ASCII letters and digits counts as special, including a space, an accented letter
// such as "é" and each half of a surrogate pair.
bool isNotAsciiAlphanumeric(char16_t c) { return !isAsciiUpper(c) && !isAsciiLower(c) && !isAsciiDigit(c); }
} // namespace

MasterPasswordValidatorTexts MasterPasswordValidatorTexts::english()
{
    // The values are matched to the struct's fields by position, so this order must follow the
    // declaration; all are QString, and the compiler would not notice a swap.
    return {
        QStringLiteral("This field is required"),
        QStringLiteral("You must add at least one uppercase"),
        QStringLiteral("You must add at least one lowercase"),
        QStringLiteral("You must add at least one number"),
        QStringLiteral("You must add at least one special character"),
        QStringLiteral("Your password must contain at least 12 characters"),
        QStringLiteral("Unauthorized character(s) in password:"),
    };
}

MasterPasswordValidatorTexts MasterPasswordValidatorTexts::french()
{
    return {
        QStringLiteral("Ce champ est requis"),
        QStringLiteral("Vous devez ajouter au moins une majuscule"),
        QStringLiteral("Vous devez ajouter au moins une minuscule"),
        QStringLiteral("Vous devez ajouter au moins un chiffre"),
        QStringLiteral("Vous devez ajouter au moins un caractère spécial"),
        QStringLiteral("Votre mot de passe doit contenir au moins 12 caractères"),
        QStringLiteral("Votre mot de passe contient un ou plusieurs caractère(s) non autorisé(s) :"),
    };
}

MasterPasswordValidatorTexts MasterPasswordValidatorTexts::forLanguage(const QString& language)
{
    return language == QLatin1String("fr") ? french() : english();
}

QStringList unallowedMasterPasswordCharacters(const QString& text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = unallowedCharactersRegExp().globalMatch(text);
    while (it.hasNext()) {
        const QString character = it.next().captured(0);
        // A character that occurs three times is listed once, at its first place.
        if (!found.contains(character)) {
            found.append(character);
        }
    }
    return found;
}

std::optional<QString> masterPasswordValidator(const std::optional<QString>& value,
                                               const MasterPasswordValidatorTexts& texts, bool requireSpecialCharacters)
{
    if (!value || value->isEmpty()) {
        return texts.required;
    }
    const QString& password = *value;
    QStringList errors;
    // A match with the strong pattern skips all five checks. Otherwise each one adds its message
    // independently: "abc", when it does not match, lacks an uppercase letter, a number, a special
    // character and length, which gives four messages.
    if (requireSpecialCharacters && !strongPasswordRegExp().match(password).hasMatch()) {
        if (!contains(password, isAsciiUpper)) {
            errors.append(texts.missingUppercase);
        }
        if (!contains(password, isAsciiLower)) {
            errors.append(texts.missingLowercase);
        }
        if (!contains(password, isAsciiDigit)) {
            errors.append(texts.missingNumber);
        }
        if (!contains(password, isNotAsciiAlphanumeric)) {
            errors.append(texts.missingSpecialCharacter);
        }
        // The size is in UTF-16 units, so an emoji outside the basic plane counts as two; 11 units
        // are too short and 12 are enough.
        if (password.size() < kMinimumStrongLength) {
            errors.append(texts.tooShort);
        }
    }
    // Outside the condition above, so a strong password or a form without the strength rules can
    // still be refused here.
    const QStringList unallowed = unallowedMasterPasswordCharacters(password);
    if (!unallowed.isEmpty()) {
        errors.append(texts.unauthorizedCharacters + QLatin1Char(' ') + unallowed.join(QLatin1Char(' ')));
    }
    if (errors.isEmpty()) {
        return std::nullopt;
    }
    return errors.join(QLatin1Char('\n'));
}

} // namespace vornalis
