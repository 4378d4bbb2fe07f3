/*
 * Runs the estimator on a password with the known words and turns its coded feedback into
 * sentences for the form. Two helpers map each warning and suggestion to a text of the current
 * translations, with an empty string meaning that nothing is shown. The estimate method leaves out
 * empty and repeated suggestions, so several codes may share one sentence. Known words and
 * translations are state of the object: they should be set before estimating, since earlier
 * results keep the texts they were given.
 */
#include "business_logic/services/strength/vornalis_zxcvbn.h"

namespace vornalis {

using zxcvbn::Suggestion;
using zxcvbn::Warning;

ZxcvbnTranslations ZxcvbnTranslations::english()
{
    // Filled by position: the order must match the fifteen fields of the struct, or advice would
    // appear under the wrong code without a compile error.
    return {
        QStringLiteral("Use a few words, avoid common phrases."),
        QStringLiteral("No need for symbols, digits, or uppercase letters."),
        QStringLiteral("Add another word or two. Uncommon words are better."),
        QStringLiteral("Use a longer keyboard pattern with more turns."),
        QStringLiteral("Avoid dates and years, especially when they are associated with you."),
        QStringLiteral("Capitalization doesn't help very much."),
        QStringLiteral("Reversed words aren't much harder to guess."),
        QStringLiteral("Predictable substitutions like '@' instead of 'a' don't help very much."),
        QStringLiteral("Short keyboard patterns are easy to guess."),
        QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess."),
        QStringLiteral("Sequences like abc or 6543 are easy to guess."),
        QStringLiteral("This is a very common password."),
        QStringLiteral("This is similar to a commonly used password."),
        QStringLiteral("A word by itself is easy to guess."),
        QStringLiteral("Common names and surnames are easy to guess."),
    };
}

ZxcvbnTranslations ZxcvbnTranslations::french()
{
    // Same order as the English texts, for the same reason; a new field needs a line in both
    // lists.
    return {
        QStringLiteral("Utilisez quelques mots, évitez les phrases classiques."),
        QStringLiteral("Pas besoin de symboles, nombres ou majuscules."),
        QStringLiteral("Ajoutez un mot ou deux. De préférence peu communs."),
        QStringLiteral("Utilisez un motif de clavier plus long avec plus de tours."),
        QStringLiteral("Évitez les dates et années, surtout lorsqu'elles vous sont associées."),
        QStringLiteral("Tout mettre en majuscule n'aide pas beaucoup."),
        QStringLiteral("Les mots écrits à l'envers ne sont pas beaucoup plus difficiles à deviner."),
        QStringLiteral("Les substitutions prévisibles telles que '@' au lieu de 'a' n'aident pas beaucoup."),
        QStringLiteral("Les motifs de clavier sont faciles à deviner."),
        QStringLiteral("Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à deviner."),
        QStringLiteral("Les séquences comme abc ou 6543 sont faciles à deviner."),
        QStringLiteral("Ceci est un mot de passe très classique."),
        QStringLiteral("Ceci est proche d'un mot de passe très classique."),
        QStringLiteral("Un mot seul est facile à deviner."),
        QStringLiteral("Les noms et prénoms classiques sont faciles à deviner."),
    };
}

ZxcvbnTranslations ZxcvbnTranslations::forLanguage(const QString& language)
{
    // The comparison is exact and case-sensitive, so "fr_FR" or "FR" gets the English texts; a
    // caller with a full locale name has to cut it down to "fr" first.
    return language == QLatin1String("fr") ? french() : english();
}

namespace {

// The estimator's warnings that have a text here; the others (years and dates) show none.
QString warningText(Warning warning, const ZxcvbnTranslations& texts)
{
    // There is no default case, so a compiler that checks switches over enums can point out an
    // enumerator not handled here. A value without a case would end at the empty string below.
    switch (warning) {
    case Warning::straightRows:
    case Warning::shortKeyboardPatterns:
        return texts.shortKeyboardPatterns;
    case Warning::repeatedCharacter:
    case Warning::repeatedText:
        return texts.repeats;
    case Warning::sequences:
        return texts.sequences;
    case Warning::topTenPassword:
    case Warning::topHundredPassword:
    case Warning::veryCommonPassword:
        return texts.veryCommonPassword;
    case Warning::similarToCommonPassword:
        return texts.similarToCommonPassword;
    case Warning::wordByItself:
        return texts.wordByItself;
    // A name alone and a common name within a password share one sentence.
    case Warning::namesByThemselves:
    case Warning::commonNames:
        return texts.commonNames;
    case Warning::none:
    case Warning::recentYears:
    case Warning::dates:
        break;
    }
    return QString();
}

// The suggestions that have a text here; avoiding repeats and sequences is left to the warning.
QString suggestionText(Suggestion suggestion, const ZxcvbnTranslations& texts, bool requireSpecialCharacters)
{
    switch (suggestion) {
    case Suggestion::useAFewWords:
        return texts.useAFewWords;
    case Suggestion::noNeedForSymbols:
        // Where the form demands special characters, this advice would contradict it, so an empty
        // text makes estimate() drop it.
        return requireSpecialCharacters ? QString() : texts.noNeedForSymbols;
    case Suggestion::addAnotherWord:
        return texts.addAnotherWord;
    case Suggestion::longerKeyboardPattern:
        return texts.longerKeyboardPattern;
    // Three codes give one sentence; the duplicate test in estimate() keeps it from appearing more
    // than once.
    case Suggestion::avoidRecentYears:
    case Suggestion::avoidAssociatedYears:
    case Suggestion::avoidAssociatedDates:
        return texts.avoidDatesAndYears;
    case Suggestion::capitalization:
    case Suggestion::allUppercase:
        return texts.capitalization;
    case Suggestion::reversedWords:
        return texts.reversedWords;
    case Suggestion::predictableSubstitutions:
        return texts.predictableSubstitutions;
    case Suggestion::avoidRepeats:
    case Suggestion::avoidSequences:
        break;
    }
    return QString();
}

} // namespace

// The English texts apply until others are set, and no known words are present until a list is
// added.
VornalisZxcvbn::VornalisZxcvbn(bool requireSpecialCharacters)
    : m_requireSpecialCharacters(requireSpecialCharacters), m_translations(ZxcvbnTranslations::english())
{
}

void VornalisZxcvbn::addKnownWordList(const QStringList& words)
{
    // Lists add up over calls and are not replaced. The estimator's inputs are rebuilt from the
    // whole collection each time, so that earlier words stay known; adding one large list costs
    // less than many small ones.
    m_knownWords.append(words);
    m_userInputs = zxcvbn::UserInputs(m_knownWords);
}

void VornalisZxcvbn::setVornalisZxcvbnTranslations(const ZxcvbnTranslations& translations)
{
    m_translations = translations;
}

StrengthEstimate VornalisZxcvbn::estimate(const QString& password) const
{
    // Only the part that evaluatedPart() returns is estimated, so for a password beyond the
    // estimator's bound the score and guesses describe that part, not the whole.
    const zxcvbn::Result result = zxcvbn::estimate(zxcvbn::evaluatedPart(password), m_userInputs);
    StrengthEstimate estimate;
    estimate.score = result.score;
    estimate.guesses = result.guesses;
    estimate.guessesLog10 = result.guessesLog10;
    estimate.warning = warningText(result.feedback.warning, m_translations);
    for (const Suggestion suggestion : result.feedback.suggestions) {
        const QString text = suggestionText(suggestion, m_translations, m_requireSpecialCharacters);
        // Keeps the estimator's order while skipping codes without a text and sentences already
        // present: avoidRecentYears followed by avoidAssociatedYears adds avoidDatesAndYears once.
        // The linear search is cheap, as the list can hold no more than the few distinct sentences
        // of suggestionText().
        if (!text.isEmpty() && !estimate.suggestions.contains(text)) {
            estimate.suggestions.append(text);
        }
    }
    return estimate;
}

} // namespace vornalis
