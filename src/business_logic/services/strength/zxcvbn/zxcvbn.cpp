/*
 * Turns a password into a number of guesses, a score and advice. The matchers list the patterns
 * found in the password, the scorer picks the sequence that takes the fewest guesses, and the
 * longest match of that sequence decides the warning and most of the suggestions. The caller's own
 * words are first lower-cased as JavaScript does and ranked by position, so one prepared set can
 * serve many estimates. Estimating does not shorten the password: a caller who wants the cost
 * bounded cuts it first with evaluatedPart. Advice travels as enum values, and the last two
 * functions turn them into English.
 */
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"

#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"

#include <QDate>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

namespace vornalis::zxcvbn {

namespace detail {

namespace {

bool isCased(char32_t c) { return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c); }

// The category covers marks, format characters and modifiers; the punctuation that also counts has
// to be listed by code point, since its category says nothing about it.
bool isCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    // Word_Break MidLetter, MidNumLet and Single_Quote.
    switch (c) {
    case 0x27:
    case 0x2E:
    case 0x3A:
    case 0xB7:
    case 0x387:
    case 0x55F:
    case 0x5F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        return false;
    }
}

// A capital sigma is final when a cased letter comes before it and none after it, skipping the
// case-ignorable characters in both directions.
bool isFinalSigma(const std::vector<char32_t>& codePoints, std::size_t at)
{
    bool casedBefore = false;
    // The test comes before the decrement, so the unsigned index cannot wrap: the first character
    // looked at is at - 1, and with at == 0 the body does not run.
    for (std::size_t k = at; k-- > 0;) {
        if (isCaseIgnorable(codePoints[k])) {
            continue;
        }
        // The nearest character that is not ignorable settles the question, cased or not; nothing
        // further back matters.
        casedBefore = isCased(codePoints[k]);
        break;
    }
    if (!casedBefore) {
        return false;
    }
    for (std::size_t k = at + 1; k < codePoints.size(); ++k) {
        if (isCaseIgnorable(codePoints[k])) {
            continue;
        }
        return !isCased(codePoints[k]);
    }
    // Only ignorable characters, or none, follow. So the sigma in "ΑΣ" or "ΑΣ'" is final, while in
    // "ΑΣ'Α" the apostrophe is skipped and the cased letter after it makes the sigma an ordinary
    // one.
    return true;
}

// Lower-case mappings of Unicode 16 and 17, which the Qt version in use does not know yet.
char32_t newerLowerCase(char32_t c)
{
    switch (c) {
    case 0x1C89:
        return 0x1C8A;
    case 0xA7CB:
        return 0x0264;
    case 0xA7CC:
        return 0xA7CD;
    case 0xA7CE:
        return 0xA7CF;
    case 0xA7D2:
        return 0xA7D3;
    case 0xA7D4:
        return 0xA7D5;
    case 0xA7DA:
        return 0xA7DB;
    case 0xA7DC:
        return 0x019B;
    default:
        break;
    }
    // Here the small letters lie a fixed distance above the capitals: 0x10D50 gives 0x10D70 and
    // 0x10D65 gives 0x10D85. The next range works the same way with another distance, 0x16EA0
    // giving 0x16EBB.
    if (c >= 0x10D50 && c <= 0x10D65) {
        return c + 0x20;
    }
    if (c >= 0x16EA0 && c <= 0x16EB8) {
        return c + 0x1B;
    }
    // An unchanged result means "no mapping here"; jsToLower relies on this to fall through to
    // Qt's own mapping.
    return c;
}

// Code points as JavaScript reads them: a unit of an unpaired surrogate stands for itself.
std::vector<char32_t> codePointsOf(const QString& text)
{
    std::vector<char32_t> result;
    // The number of UTF-16 units is an upper bound, as a pair shrinks to one code point.
    result.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar unit = text.at(k);
        if (unit.isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate()) {
            result.push_back(QChar::surrogateToUcs4(unit, text.at(k + 1)));
            // The low half has been consumed with the high one; without this step it would be
            // added again as a lone surrogate.
            ++k;
        } else {
            result.push_back(unit.unicode());
        }
    }
    return result;
}

QString fromCodePoint(char32_t c) { return QStringView(QChar::fromUcs4(c)).toString(); }

} // namespace

QString jsToLower(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // ASCII text has no sigma and no mapping that changes its length, so shifting A-Z in place
    // gives the full answer without building the code point list.
    if (ascii) {
        QString lower = text;
        for (QChar& c : lower) {
            if (c.unicode() >= u'A' && c.unicode() <= u'Z') {
                c = QChar(c.unicode() + (u'a' - u'A'));
            }
        }
        return lower;
    }
    // Per code point: a dotted capital I becomes two units, a sigma depends on its neighbours.
    const std::vector<char32_t> codePoints = codePointsOf(text);
    QString result;
    result.reserve(text.size());
    for (std::size_t k = 0; k < codePoints.size(); ++k) {
        const char32_t codePoint = codePoints[k];
        if (codePoint == 0x03A3) {
            // Handled before the general branch, which converts one code point at a time and so
            // could not see the letters around the sigma.
            result.append(QChar(isFinalSigma(codePoints, k) ? 0x03C2 : 0x03C3));
        } else if (const char32_t newer = newerLowerCase(codePoint); newer != codePoint) {
            result.append(fromCodePoint(newer));
        } else if (codePoint < 0x80) {
            result.append(QChar(codePoint >= u'A' && codePoint <= u'Z' ? codePoint + (u'a' - u'A') : codePoint));
        } else {
            result.append(fromCodePoint(codePoint).toLower());
        }
    }
    return result;
}

} // namespace detail

namespace {

using detail::Match;
using detail::Pattern;

// /^[A-Z][^A-Z]+$/ and /^[^a-z]+$/ as the scorer reads them.
bool startsUpperOnly(const QString& word)
{
    // The pattern needs a capital and at least one more character, so "A" fails here. "Password"
    // and "P1" match, "PassWord" does not.
    if (word.size() < 2 || !(word.at(0) >= u'A' && word.at(0) <= u'Z')) {
        return false;
    }
    return std::none_of(word.begin() + 1, word.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}
// Also true of text without letters, such as "123". The caller therefore checks as well that
// lower-casing changes the word: "ABC" and a lone "A" get the all-uppercase advice, "123" does
// not.
bool hasNoLowerAscii(const QString& word)
{
    return !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// The warning depends on the list the word came from, and the suggestions on how the word was
// written, so a word can earn suggestions without a warning. Words from the film list and from the
// user's inputs have no warning of their own.
Feedback dictionaryFeedback(const Match& match, bool isSoleMatch)
{
    Feedback feedback;
    switch (match.dictionary) {
    case detail::passwords:
        // The rank bands apply only when the whole password is the listed word, neither reversed
        // nor with substitutions: rank 10 is top ten, 11 to 100 top hundred, 101 and up very
        // common. A NaN rank fails both comparisons and ends in the last band.
        if (isSoleMatch && !match.l33t && !match.reversed) {
            if (match.rank <= 10) {
                feedback.warning = Warning::topTenPassword;
            } else if (match.rank <= 100) {
                feedback.warning = Warning::topHundredPassword;
            } else {
                feedback.warning = Warning::veryCommonPassword;
            }
        } else if (match.guessesLog10 <= 4) {
            // Reached up to 10,000 guesses. The figure is filled in by the scorer, so feedback has
            // to be worked out after the scoring.
            feedback.warning = Warning::similarToCommonPassword;
        }
        break;
    case detail::englishWikipedia:
        if (isSoleMatch) {
            feedback.warning = Warning::wordByItself;
        }
        break;
    case detail::surnames:
    case detail::maleNames:
    case detail::femaleNames:
        feedback.warning = isSoleMatch ? Warning::namesByThemselves : Warning::commonNames;
        break;
    default:
        break;
    }
    const QString& word = match.token;
    if (startsUpperOnly(word)) {
        feedback.suggestions.push_back(Suggestion::capitalization);
    } else if (hasNoLowerAscii(word) && detail::jsToLower(word) != word) {
        feedback.suggestions.push_back(Suggestion::allUppercase);
    }
    // Length counts UTF-16 units; a reversed word of three or fewer gets no such advice.
    if (match.reversed && match.token.size() >= 4) {
        feedback.suggestions.push_back(Suggestion::reversedWords);
    }
    if (match.l33t) {
        feedback.suggestions.push_back(Suggestion::predictableSubstitutions);
    }
    return feedback;
}

// An empty optional means the match has no advice of its own, which is the case for brute force;
// feedbackFor then gives its general suggestion alone.
std::optional<Feedback> matchFeedback(const Match& match, bool isSoleMatch)
{
    switch (match.pattern) {
    case Pattern::dictionary:
        return dictionaryFeedback(match, isSoleMatch);
    case Pattern::spatial:
        return Feedback{match.turns == 1 ? Warning::straightRows : Warning::shortKeyboardPatterns,
                        {Suggestion::longerKeyboardPattern}};
    case Pattern::repeat:
        // The base is the unit being repeated: "aaa" has base "a" and counts as a repeated
        // character, "abcabc" has base "abc" and counts as repeated text.
        return Feedback{match.baseToken.size() == 1 ? Warning::repeatedCharacter : Warning::repeatedText,
                        {Suggestion::avoidRepeats}};
    case Pattern::sequence:
        return Feedback{Warning::sequences, {Suggestion::avoidSequences}};
    case Pattern::regex:
        return Feedback{Warning::recentYears, {Suggestion::avoidRecentYears, Suggestion::avoidAssociatedYears}};
    case Pattern::date:
        return Feedback{Warning::dates, {Suggestion::avoidAssociatedDates}};
    case Pattern::bruteforce:
        break;
    }
    return std::nullopt;
}

Feedback feedbackFor(int score, const std::vector<const Match*>& sequence)
{
    // Must come before front() is called below, which needs at least one match.
    if (sequence.empty()) {
        return Feedback{Warning::none, {Suggestion::useAFewWords, Suggestion::noNeedForSymbols}};
    }
    if (score > 2) {
        return Feedback{};
    }
    const Match* longest = sequence.front();
    for (const Match* match : sequence) {
        // The strict comparison keeps the earliest of equally long matches, so changing it to >=
        // would change the advice given.
        if (match->tokenLength() > longest->tokenLength()) {
            longest = match;
        }
    }
    std::optional<Feedback> feedback = matchFeedback(*longest, sequence.size() == 1);
    if (!feedback) {
        return Feedback{Warning::none, {Suggestion::addAnotherWord}};
    }
    // Put in front, so the general advice precedes what the match itself suggests.
    feedback->suggestions.insert(feedback->suggestions.begin(), Suggestion::addAnotherWord);
    return *feedback;
}

int referenceYear()
{
    // Fixed at the first call, so all estimates of one process measure years against the same
    // year.
    static const int year = QDate::currentDate().year();
    return year;
}

} // namespace

// Goes through the other constructor so that m_ranks is set even without words; estimate
// dereferences it unchecked, and the inherited names have to be present in an empty set too.
UserInputs::UserInputs() : UserInputs(QStringList()) {}

UserInputs::UserInputs(const QStringList& words)
{
    auto ranks = std::make_shared<detail::UserRanks>();
    std::unordered_map<std::u16string, std::uint32_t> entries;
    // Finds the word's rank or adds one set to 0, keeping entry numbers in step with positions in
    // the ranks vector. The returned reference lasts only until the next call, which may grow the
    // vector, so it is used at once.
    const auto entryOf = [&](std::u16string word) -> double& {
        const auto [it, added] = entries.try_emplace(std::move(word), static_cast<std::uint32_t>(ranks->ranks.size()));
        if (added) {
            ranks->ranks.push_back(0);
        }
        return ranks->ranks[it->second];
    };
    int rank = 1;
    for (const QString& word : words) {
        const QString lower = detail::jsToLower(word);
        // The one key that JavaScript's assignment to an object ignores.
        if (lower != QLatin1String("__proto__") && !lower.isEmpty()) {
            // A word given twice keeps its later rank: "Bob", "x", "bob" leaves "bob" with 3 and
            // "x" with 2.
            entryOf(lower.toStdU16String()) = rank;
        }
        // Skipped words still use up a rank, so in the list "", "ann" the second word has rank 2.
        ++rank;
    }
    for (const char16_t* name : detail::kInheritedPropertyNames) {
        double& value = entryOf(name);
        // Given words start at rank 1, so 0 means the name was only just added. A user's own
        // "constructor" keeps its rank; otherwise the name gets NaN.
        if (value == 0) {
            value = std::numeric_limits<double>::quiet_NaN();
        }
    }
    std::vector<detail::WordTrie::Word> trieWords;
    trieWords.reserve(entries.size());
    for (auto& [word, entry] : entries) {
        trieWords.push_back({word, entry});
    }
    ranks->words = detail::WordTrie::build(std::move(trieWords));
    // Held as const from here on, so copies of a UserInputs share one set of ranks that no longer
    // changes.
    m_ranks = std::move(ranks);
}

Result estimate(const QString& password, const UserInputs& userInputs)
{
    // Holds references only, so userInputs must outlive the call. The first use of data() in a
    // process may wait for the word lists to be read, and throws if they cannot be.
    const detail::Context context{detail::data(), *userInputs.m_ranks, referenceYear()};
    detail::Matches matches = detail::omnimatch(password, context);
    // The scorer writes guesses into the matches and returns pointers to them. The vector must
    // therefore not be changed, moved or destroyed before feedbackFor has read the sequence.
    const detail::Analysis analysis = detail::mostGuessableMatchSequence(password, matches, context);
    Result result;
    result.guesses = analysis.guesses;
    result.guessesLog10 = detail::jsLog10(analysis.guesses);
    result.score = detail::guessesToScore(analysis.guesses);
    result.feedback = feedbackFor(result.score, analysis.sequence);
    return result;
}

// Prepares the words anew at each call; for repeated estimates, build one UserInputs and use the
// other overload.
Result estimate(const QString& password, const QStringList& userInputs)
{
    return estimate(password, UserInputs(userInputs));
}

QString evaluatedPart(const QString& password)
{
    if (password.size() <= kEvaluatedLength) {
        return password;
    }
    // The early return guarantees that the unit at kEvaluatedLength exists. With a high surrogate
    // at index 99 and its low half at 100, the cut moves back and 99 units are kept.
    const bool splitsPair =
        password.at(kEvaluatedLength - 1).isHighSurrogate() && password.at(kEvaluatedLength).isLowSurrogate();
    return password.left(splitsPair ? kEvaluatedLength - 1 : kEvaluatedLength);
}

QString warningText(Warning warning)
{
    switch (warning) {
    case Warning::none:
        break;
    case Warning::straightRows:
        return QStringLiteral("Straight rows of keys are easy to guess");
    case Warning::shortKeyboardPatterns:
        return QStringLiteral("Short keyboard patterns are easy to guess");
    case Warning::repeatedCharacter:
        return QStringLiteral("Repeats like \"aaa\" are easy to guess");
    case Warning::repeatedText:
        return QStringLiteral("Repeats like \"abcabcabc\" are only slightly harder to guess than \"abc\"");
    case Warning::sequences:
        return QStringLiteral("Sequences like abc or 6543 are easy to guess");
    case Warning::recentYears:
        return QStringLiteral("Recent years are easy to guess");
    case Warning::dates:
        return QStringLiteral("Dates are often easy to guess");
    case Warning::topTenPassword:
        return QStringLiteral("This is a top-10 common password");
    case Warning::topHundredPassword:
        return QStringLiteral("This is a top-100 common password");
    case Warning::veryCommonPassword:
        return QStringLiteral("This is a very common password");
    case Warning::similarToCommonPassword:
        return QStringLiteral("This is similar to a commonly used password");
    case Warning::wordByItself:
        return QStringLiteral("A word by itself is easy to guess");
    case Warning::namesByThemselves:
        return QStringLiteral("Names and surnames by themselves are easy to guess");
    case Warning::commonNames:
        return QStringLiteral("Common names and surnames are easy to guess");
    }
    // Reached for Warning::none, which has no text.
    return QString();
}

// Gives a text for each suggestion; a value outside the enum would give an empty string.
QString suggestionText(Suggestion suggestion)
{
    switch (suggestion) {
    case Suggestion::useAFewWords:
        return QStringLiteral("Use a few words, avoid common phrases");
    case Suggestion::noNeedForSymbols:
        return QStringLiteral("No need for symbols, digits, or uppercase letters");
    case Suggestion::addAnotherWord:
        return QStringLiteral("Add another word or two. Uncommon words are better.");
    case Suggestion::longerKeyboardPattern:
        return QStringLiteral("Use a longer keyboard pattern with more turns");
    case Suggestion::avoidRepeats:
        return QStringLiteral("Avoid repeated words and characters");
    case Suggestion::avoidSequences:
        return QStringLiteral("Avoid sequences");
    case Suggestion::avoidRecentYears:
        return QStringLiteral("Avoid recent years");
    case Suggestion::avoidAssociatedYears:
        return QStringLiteral("Avoid years that are associated with you");
    case Suggestion::avoidAssociatedDates:
        return QStringLiteral("Avoid dates and years that are associated with you");
    case Suggestion::capitalization:
        return QStringLiteral("Capitalization doesn't help very much");
    case Suggestion::allUppercase:
        return QStringLiteral("All-uppercase is almost as easy to guess as all-lowercase");
    case Suggestion::reversedWords:
        return QStringLiteral("Reversed words aren't much harder to guess");
    case Suggestion::predictableSubstitutions:
        return QStringLiteral("Predictable substitutions like '@' instead of 'a' don't help very much");
    }
    return QString();
}

} // namespace vornalis::zxcvbn
