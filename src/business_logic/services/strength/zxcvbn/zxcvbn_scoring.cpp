/*
 * Turns matches into numbers of guesses and picks the cheapest way to cover the password.
 * estimateGuesses rates one match with the formula of its pattern; mostGuessableMatchSequence then
 * goes through the password from left to right, keeps the best sequences ending at each position,
 * fills gaps with bruteforce matches and finally unwinds the winner. Guesses are doubles
 * throughout, since they quickly exceed any integer type. The chosen sequence points into the
 * caller's matches and into the bruteforce matches owned by the analysis, so both must stay alive
 * while it is used.
 */
#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace vornalis::zxcvbn::detail {

namespace {

constexpr double kBruteforceCardinality = 10;
constexpr double kMinGuessesBeforeGrowingSequence = 10000;
constexpr double kMinSubmatchGuessesSingleChar = 10;
constexpr double kMinSubmatchGuessesMultiChar = 50;
constexpr double kMinYearSpace = 20;

// Math.max and Math.min: a NaN argument gives NaN.
double jsMax(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return a > b ? a : b;
}

// Multiplies before dividing, so r is a whole binomial coefficient after each round: for 5 over 2
// it goes 1, 5, 10.
double nCk(double n, double k)
{
    if (k > n) {
        return 0;
    }
    if (k == 0) {
        return 1;
    }
    double r = 1;
    for (double d = 1; d <= k; ++d) {
        r *= n;
        r /= d;
        n -= 1;
    }
    return r;
}

double factorial(int n)
{
    if (n < 2) {
        return 1;
    }
    double f = 1;
    for (int i = 2; i <= n; ++i) {
        f *= i;
    }
    return f;
}

bool isUpperAscii(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLowerAscii(char16_t c) { return c >= u'a' && c <= u'z'; }

double bruteforceGuesses(const Match& match)
{
    const int length = match.tokenLength();
    double guesses = std::pow(kBruteforceCardinality, length);
    // 10^309 no longer fits a double. The cap keeps the single bruteforce match over the whole
    // password finite; with infinity, the unwinding below might find no length at all, since it
    // looks for a g smaller than infinity.
    if (guesses == std::numeric_limits<double>::infinity()) {
        guesses = DBL_MAX;
    }
    // One above the floor that estimateGuesses applies to parts of a password, so that on the
    // floor bruteforce loses to a real pattern. It matters for one character: 10 is raised to 11.
    const double minGuesses = length == 1 ? kMinSubmatchGuessesSingleChar + 1 : kMinSubmatchGuessesMultiChar + 1;
    return jsMax(guesses, minGuesses);
}

double sequenceGuesses(const Match& match)
{
    const char16_t first = match.token.at(0).unicode();
    double baseGuesses;
    // Obvious starting points are tried first, so they cost less. "abc" gives 4 * 3 = 12, while
    // the descending "cba" gives 26 * 2 * 3 = 156. The token must not be empty.
    if (first == u'a' || first == u'A' || first == u'z' || first == u'Z' || first == u'0' || first == u'1'
        || first == u'9') {
        baseGuesses = 4;
    } else if (first >= u'0' && first <= u'9') {
        baseGuesses = 10;
    } else {
        baseGuesses = 26;
    }
    if (!match.ascending) {
        baseGuesses *= 2;
    }
    return baseGuesses * match.tokenLength();
}

double spatialGuesses(const Match& match, const Data& data)
{
    double s;
    double d;
    if (match.graph == qwerty || match.graph == dvorak) {
        s = data.keyboardStartingPositions;
        d = data.keyboardAverageDegree;
    } else {
        s = data.keypadStartingPositions;
        d = data.keypadAverageDegree;
    }
    double guesses = 0;
    const int length = match.tokenLength();
    const int turns = match.turns;
    // Adds up all walks of up to this length and this number of turns: choose where the turns
    // fall, a starting key, and a direction for each turn. For length 3 and one turn the sum is s
    // * d + s * d.
    for (int i = 2; i <= length; ++i) {
        const int possibleTurns = std::min(turns, i - 1);
        for (int j = 1; j <= possibleTurns; ++j) {
            guesses += nCk(i - 1, j - 1) * s * std::pow(d, j);
        }
    }
    if (match.shiftedCount != 0) {
        const int shifted = match.shiftedCount;
        const int unshifted = length - shifted;
        if (shifted == 0 || unshifted == 0) {
            guesses *= 2;
        } else {
            double shiftedVariations = 0;
            // Counts the ways to place the rarer kind of key: one shifted key among three gives
            // C(3, 1) = 3.
            for (int i = 1; i <= std::min(shifted, unshifted); ++i) {
                shiftedVariations += nCk(shifted + unshifted, i);
            }
            guesses *= shiftedVariations;
        }
    }
    return guesses;
}

// /^[A-Z][^A-Z]+$/, /^[^A-Z]+[A-Z]$/, /^[^a-z]+$/, /^[^A-Z]+$/
bool startUpper(QStringView word)
{
    return word.size() >= 2 && isUpperAscii(word.at(0).unicode())
        && std::none_of(word.begin() + 1, word.end(), [](QChar c) { return isUpperAscii(c.unicode()); });
}
bool endUpper(QStringView word)
{
    return word.size() >= 2 && isUpperAscii(word.back().unicode())
        && std::none_of(word.begin(), word.end() - 1, [](QChar c) { return isUpperAscii(c.unicode()); });
}
bool allUpper(QStringView word)
{
    return !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) { return isLowerAscii(c.unicode()); });
}
bool allLower(QStringView word)
{
    return !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) { return isUpperAscii(c.unicode()); });
}

double uppercaseVariations(const Match& match)
{
    const QString& word = match.token;
    if (allLower(word) || jsToLower(word) == word) {
        return 1;
    }
    // Capitals at the start, at the end or everywhere are the usual habits and only double the
    // guesses. allUpper merely asks for no lowercase ASCII letter, so digits do not disturb it.
    if (startUpper(word) || endUpper(word) || allUpper(word)) {
        return 2;
    }
    int upper = 0;
    int lower = 0;
    for (const QChar c : word) {
        upper += isUpperAscii(c.unicode()) ? 1 : 0;
        lower += isLowerAscii(c.unicode()) ? 1 : 0;
    }
    double variations = 0;
    // For mixed case, counts the choices of up to min(upper, lower) letters: "PaSs" has two of
    // each and gives C(4, 1) + C(4, 2) = 10.
    for (int i = 1; i <= std::min(upper, lower); ++i) {
        variations += nCk(upper + lower, i);
    }
    return variations;
}

double l33tVariations(const Match& match)
{
    if (!match.l33t) {
        return 1;
    }
    double variations = 1;
    const QString lower = jsToLower(match.token);
    for (const auto& [subbed, unsubbed] : match.sub) {
        int s = 0;
        int u = 0;
        for (const QChar c : lower) {
            s += c.unicode() == subbed ? 1 : 0;
            u += c.unicode() == unsubbed ? 1 : 0;
        }
        // With only one of the two forms in the token, all or none were substituted, which is one
        // extra try. If both occur, the mixtures are counted: "4a4" with 4→a has s = 2 and u = 1,
        // giving C(3, 1) = 3.
        if (s == 0 || u == 0) {
            variations *= 2;
        } else {
            const int p = std::min(u, s);
            double possibilities = 0;
            for (int i = 1; i <= p; ++i) {
                possibilities += nCk(u + s, i);
            }
            variations *= possibilities;
        }
    }
    return variations;
}

double dictionaryGuesses(const Match& match)
{
    const double reversedVariations = match.reversed ? 2 : 1;
    return match.rank * uppercaseVariations(match) * l33tVariations(match) * reversedVariations;
}

double estimateGuesses(Match& match, qsizetype passwordLength, const Context& context)
{
    // The result is stored in the match, as the search asks for it many times. It depends on the
    // password length of the first call, so a match must not be reused for another password.
    if (match.hasGuesses) {
        return match.guesses;
    }
    double minGuesses = 1;
    // A part of a longer password never counts for less than 10 or 50 guesses, as finding where it
    // sits has a cost too. A match over the whole password has a floor of 1.
    if (match.tokenLength() < passwordLength) {
        minGuesses = match.tokenLength() == 1 ? kMinSubmatchGuessesSingleChar : kMinSubmatchGuessesMultiChar;
    }
    double guesses = 0;
    switch (match.pattern) {
    case Pattern::bruteforce:
        guesses = bruteforceGuesses(match);
        break;
    case Pattern::dictionary:
        guesses = dictionaryGuesses(match);
        break;
    case Pattern::spatial:
        guesses = spatialGuesses(match, context.data);
        break;
    case Pattern::repeat:
        guesses = match.baseGuesses * match.repeatCount;
        break;
    case Pattern::sequence:
        guesses = sequenceGuesses(match);
        break;
    case Pattern::regex:
        guesses = std::max<double>(std::abs(match.regexYear - context.referenceYear), kMinYearSpace);
        break;
    case Pattern::date:
        // Years close to the reference still count as 20: 2015 seen from 2020 gives 20 * 365 =
        // 7300, or 29200 with a separator.
        guesses = std::max<double>(std::abs(match.year - context.referenceYear), kMinYearSpace) * 365;
        if (match.hasSeparator) {
            guesses *= 4;
        }
        break;
    }
    match.guesses = jsMax(guesses, minGuesses);
    match.guessesLog10 = jsLog10(match.guesses);
    match.hasGuesses = true;
    return match.guesses;
}

// The best sequences of each length that end at one position, by increasing length.
struct Candidate {
    int length;
    double g; // the value minimised: length! * pi + D^(length - 1)
    double pi; // product of the guesses of the sequence's matches
    // Not owned: points into the caller's matches or into analysis.bruteforce.
    Match* last;
};
using Candidates = std::vector<Candidate>;

// Returns nullptr if no sequence has this length. The pointer is only good until the vector
// changes.
const Candidate* find(const Candidates& candidates, int length)
{
    for (const Candidate& candidate : candidates) {
        if (candidate.length == length) {
            return &candidate;
        }
    }
    return nullptr;
}

} // namespace

// Kept as a quotient because std::log10 can differ in the last digit: for 1000 this form gives
// slightly less than 3.
double jsLog10(double value) { return std::log(value) / std::log(10.0); }

int guessesToScore(double guesses)
{
    // Keeps values that sit just above a round limit in the lower class: 1004 guesses score 0,
    // 1005 score 1.
    constexpr double delta = 5;
    if (guesses < 1e3 + delta) {
        return 0;
    }
    if (guesses < 1e6 + delta) {
        return 1;
    }
    if (guesses < 1e8 + delta) {
        return 2;
    }
    if (guesses < 1e10 + delta) {
        return 3;
    }
    return 4;
}

Analysis mostGuessableMatchSequence(const QString& password, Matches& matches, const Context& context)
{
    const qsizetype n = password.size();
    Analysis analysis;
    if (n == 0) {
        return analysis;
    }
    std::vector<std::vector<Match*>> matchesByJ(n);
    for (Match& match : matches) {
        matchesByJ[match.j].push_back(&match);
    }
    for (auto& list : matchesByJ) {
        std::stable_sort(list.begin(), list.end(), [](const Match* a, const Match* b) { return a->i < b->i; });
    }
    std::vector<Candidates> optimal(n);

    // Offers a sequence of `length` matches that ends with `match`. For length > 1 an entry of
    // length - 1 must already exist just before the match; the callers take `length` from such an
    // entry. Two matches with pi = 100 give g = 2 * 100 + 10000 = 10200.
    const auto update = [&](Match* match, int length) {
        const int k = match->j;
        double pi = estimateGuesses(*match, n, context);
        if (length > 1) {
            pi *= find(optimal[match->i - 1], length - 1)->pi;
        }
        double g = factorial(length) * pi;
        g += std::pow(kMinGuessesBeforeGrowingSequence, length - 1);
        Candidates& competing = optimal[k];
        // Dropped if a sequence of the same or a smaller length is at least as cheap. On a tie the
        // earlier one stays, so the order of the calls matters.
        for (const Candidate& candidate : competing) {
            if (candidate.length > length) {
                continue;
            }
            if (candidate.g <= g) {
                return;
            }
        }
        // Keeps the list sorted by length, with one entry per length.
        const auto at = std::lower_bound(competing.begin(), competing.end(), length,
                                         [](const Candidate& c, int l) { return c.length < l; });
        if (at != competing.end() && at->length == length) {
            *at = Candidate{length, g, pi, match};
        } else {
            competing.insert(at, Candidate{length, g, pi, match});
        }
    };

    const auto makeBruteforceMatch = [&](int i, int j) {
        auto match = std::make_unique<Match>();
        match->pattern = Pattern::bruteforce;
        match->i = i;
        match->j = j;
        // Held through unique_ptr, so the address stays valid while the vector grows and when the
        // analysis is returned.
        analysis.bruteforce.push_back(std::move(match));
        return analysis.bruteforce.back().get();
    };

    const auto bruteforceUpdate = [&](int k) {
        update(makeBruteforceMatch(0, k), 1);
        // For k = 0 the reference also tries an empty match after position 0, which can never win.
        for (int i = 1; i <= k; ++i) {
            Match* match = makeBruteforceMatch(i, k);
            const Candidates& previous = optimal[i - 1];
            for (std::size_t c = 0; c < previous.size(); ++c) {
                // Two bruteforce matches in a row are the same as one longer match, which is tried
                // anyway.
                if (previous[c].last->pattern == Pattern::bruteforce) {
                    continue;
                }
                update(match, previous[c].length + 1);
            }
        }
    };

    // k must increase: a match starting at i reads optimal[i - 1], which is complete by then, and
    // writes only to optimal[k], so `previous` is not changed while it is read. Bruteforce comes
    // last and loses ties.
    for (int k = 0; k < n; ++k) {
        for (Match* match : matchesByJ[k]) {
            if (match->i > 0) {
                const Candidates& previous = optimal[match->i - 1];
                for (std::size_t c = 0; c < previous.size(); ++c) {
                    update(match, previous[c].length + 1);
                }
            } else {
                update(match, 1);
            }
        }
        bruteforceUpdate(k);
    }

    // Unwind from the end: the best length first (the first of the smallest g), then back.
    int k = static_cast<int>(n) - 1;
    int length = 0;
    double best = std::numeric_limits<double>::infinity();
    for (const Candidate& candidate : optimal[k]) {
        if (candidate.g < best) {
            length = candidate.length;
            best = candidate.g;
        }
    }
    std::vector<const Match*> reversedSequence;
    // Each step goes to the position before the match and to a sequence one shorter, which exists
    // because the longer one was built on it. At k = -1 the password is covered.
    while (k >= 0) {
        const Match* match = find(optimal[k], length)->last;
        reversedSequence.push_back(match);
        k = match->i - 1;
        --length;
    }
    analysis.sequence.assign(reversedSequence.rbegin(), reversedSequence.rend());
    analysis.guesses = find(optimal[n - 1], static_cast<int>(analysis.sequence.size()))->g;
    return analysis;
}

} // namespace vornalis::zxcvbn::detail
