#pragma once
// Password strength estimation: a port of the zxcvbn algorithm, version 4.4.2. It finds the
// sequence of patterns (dictionary words, keyboard walks, repeats, sequences, years, dates) that
// an attacker would guess with the fewest tries, and gives the number of guesses, a score from 0
// to 4 and advice. Results equal those of the reference JavaScript package, which the tests run.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vornalis::zxcvbn {

enum class Warning {
    none,
    straightRows,
    shortKeyboardPatterns,
    repeatedCharacter,
    repeatedText,
    sequences,
    recentYears,
    dates,
    topTenPassword,
    topHundredPassword,
    veryCommonPassword,
    similarToCommonPassword,
    wordByItself,
    namesByThemselves,
    commonNames,
};

enum class Suggestion {
    useAFewWords,
    noNeedForSymbols,
    addAnotherWord,
    longerKeyboardPattern,
    avoidRepeats,
    avoidSequences,
    avoidRecentYears,
    avoidAssociatedYears,
    avoidAssociatedDates,
    capitalization,
    allUppercase,
    reversedWords,
    predictableSubstitutions,
};

struct Feedback {
    Warning warning = Warning::none;
    std::vector<Suggestion> suggestions;

    bool operator==(const Feedback&) const = default;
};

struct Result {
    double guesses = 1;
    double guessesLog10 = 0;
    int score = 0; // 0 (too guessable) to 4 (very unguessable)
    Feedback feedback;
};

namespace detail {
struct UserRanks;
}

// Words the attacker is assumed to know (names, e-mail, site, a word list), compared without
// regard to case; the first word is the most likely. Prepared once, used for many estimates.
class UserInputs {
public:
    UserInputs();
    explicit UserInputs(const QStringList& words);

private:
    friend Result estimate(const QString& password, const UserInputs& userInputs);
    std::shared_ptr<const detail::UserRanks> m_ranks;
};

// The estimator's word lists (about ninety thousand words) are read once per process, which takes a
// few hundred milliseconds and megabytes that are then kept. They depend on nothing a user types:
// the application starts reading them on a worker when it starts, so that the first estimate
// (the ratings of a vault's accounts, on the interface thread, when its screen is built) finds them
// read. An estimate that comes while they are being read waits for that reading; one that comes
// before it started reads them itself. Later calls do nothing.
void prepareInBackground();

// The whole password is evaluated, as the reference does; the cost grows quickly past a few
// hundred characters (about a second for a thousand).
Result estimate(const QString& password, const UserInputs& userInputs);
Result estimate(const QString& password, const QStringList& userInputs = {});

// What the product rates: the first kEvaluatedLength code units of the password (a surrogate pair
// is not split). Beyond that length a password owes its strength to what comes before, and the
// bound keeps each keystroke of a password field and each account rating within milliseconds.
constexpr qsizetype kEvaluatedLength = 100;
QString evaluatedPart(const QString& password);

// The reference's own English texts; the empty text for Warning::none.
QString warningText(Warning warning);
QString suggestionText(Suggestion suggestion);

} // namespace vornalis::zxcvbn
