#pragma once
// The estimator as the password forms use it: words the attacker knows (the product's name, the
// passphrase word list of the user's language), advice in the user's language, and whether the
// form requires special characters (then it never advises going without them).
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"

#include <QString>
#include <QStringList>

namespace vornalis {

// The fifteen texts of the advice, in this order.
struct ZxcvbnTranslations {
    QString useAFewWords;
    QString noNeedForSymbols;
    QString addAnotherWord;
    QString longerKeyboardPattern;
    QString avoidDatesAndYears;
    QString capitalization;
    QString reversedWords;
    QString predictableSubstitutions;
    QString shortKeyboardPatterns;
    QString repeats;
    QString sequences;
    QString veryCommonPassword;
    QString similarToCommonPassword;
    QString wordByItself;
    QString commonNames;

    static ZxcvbnTranslations english();
    static ZxcvbnTranslations french();
    // French for "fr", English for any other language.
    static ZxcvbnTranslations forLanguage(const QString& language);
};

struct StrengthEstimate {
    int score = 0; // 0 to 4
    double guesses = 1;
    double guessesLog10 = 0;
    QString warning; // empty when none
    QStringList suggestions;
};

class VornalisZxcvbn {
public:
    explicit VornalisZxcvbn(bool requireSpecialCharacters);

    StrengthEstimate estimate(const QString& password) const;
    void addKnownWordList(const QStringList& words);
    void setVornalisZxcvbnTranslations(const ZxcvbnTranslations& translations);

    bool requireSpecialCharacters() const { return m_requireSpecialCharacters; }

private:
    bool m_requireSpecialCharacters;
    QStringList m_knownWords;
    zxcvbn::UserInputs m_userInputs;
    ZxcvbnTranslations m_translations;
};

} // namespace vornalis
