#pragma once
// The rules of a master password and the messages that explain a refusal.
#include <QString>
#include <QStringList>
#include <optional>

namespace vornalis {

// The messages of the validator in one language.
struct MasterPasswordValidatorTexts {
    QString required;
    QString missingUppercase;
    QString missingLowercase;
    QString missingNumber;
    QString missingSpecialCharacter;
    QString tooShort;
    QString unauthorizedCharacters; // followed by a space and the offending characters

    static MasterPasswordValidatorTexts english();
    static MasterPasswordValidatorTexts french();
    // French for "fr", English for any other language.
    static MasterPasswordValidatorTexts forLanguage(const QString& language);
};

// None when the value is acceptable; otherwise every message that applies, one per line: the
// missing kinds of character and the length (only when special characters are required and the
// value is not strong), then the characters outside the allowed set (always).
std::optional<QString> masterPasswordValidator(const std::optional<QString>& value,
                                               const MasterPasswordValidatorTexts& texts,
                                               bool requireSpecialCharacters);

// The distinct characters (whole code points) of the text that a master password may not hold,
// in the order of their first occurrence; empty when every character is allowed.
QStringList unallowedMasterPasswordCharacters(const QString& text);

} // namespace vornalis
