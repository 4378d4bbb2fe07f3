/*
 * Finds the recognisable parts of a password: dictionary words (plain, reversed, with l33t
 * substitutions), keyboard walks, repeats, sequences, recent years and dates. Each matcher reads
 * the same password and returns its own list of matches, whose inclusive positions i and j always
 * refer to the original text; omnimatch joins the lists and sorts them by position. The matchers
 * do not depend on each other's results, with one exception: the repeat matcher runs omnimatch and
 * the scoring again on the repeated unit. Positions count UTF-16 code units, as JavaScript strings
 * do, and several helpers reproduce JavaScript regular expressions by hand.
 */
#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vornalis::zxcvbn::detail {

namespace {

constexpr int kDateMinYear = 1000;
constexpr int kDateMaxYear = 2050;
constexpr int kMaxSequenceDelta = 5;

// Borrows the buffer of `text` without copying it, so the view must not outlive the string or a
// change to it. The caller keeps `from` and `length` inside the text; nothing is checked here.
std::u16string_view view(const QString& text, qsizetype from, qsizetype length)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()) + from,
                               static_cast<std::size_t>(length));
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Unlike std::all_of, an empty text gives false, as a pattern such as \d+ would.
template <typename Test>
bool allOf(QStringView text, Test test)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!test(c.unicode())) {
            return false;
        }
    }
    return true;
}

// JavaScript's \s.
bool isJsSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// "." of a JavaScript pattern without flags: any code unit but a line terminator.
bool isLineTerminator(char16_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// Expects ASCII digits only. The callers pass at most four of them, so the int cannot overflow; an
// empty text would give 0.
int parseDigits(QStringView digits)
{
    int value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The sort is stable: matches with the same i and j stay in the order in which they were found, so
// the order of the matchers and of the lists decides ties.
void sortByPosition(Matches& matches)
{
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
}

// ---------------------------------------------------------------------------------------------
// Dictionaries

struct Hit {
    // Inclusive end of the word.
    qsizetype j;
    // What the trie stores for the word: handed to forEachRank for the built-in lists, used as an
    // index into `ranks` for the user's words.
    std::uint32_t entry;
};

// Every word of the trie that starts at `i` of the lowered text, by increasing end.
void walk(const WordTrie& trie, const QString& lower, qsizetype i, qsizetype end, std::vector<Hit>& hits)
{
    // The caller reuses one vector for all start positions, so the hits of the previous start must
    // go first.
    hits.clear();
    std::uint32_t node = trie.root();
    for (qsizetype j = i; j < end; ++j) {
        node = trie.child(node, lower.at(j).unicode());
        // No word continues with this character, so no longer one can match either. Without this
        // exit the walk would go on to the end of the text for each start.
        if (node == WordTrie::kNone) {
            return;
        }
        if (trie.entry(node) != WordTrie::kNone) {
            hits.push_back({j, trie.entry(node)});
        }
    }
}

// Matches of every word of every list in the password, by position, then in the order of the
// lists. `firstSubstituted` (for l33t): per position, the first substituted position at or after
// it; a match that covers none is not wanted.
Matches dictionaryMatch(const QString& password, const Context& context,
                        const std::vector<qsizetype>* firstSubstituted = nullptr)
{
    Matches matches;
    const qsizetype length = password.size();
    const QString lower = jsToLower(password);
    // Lowering can change the length of some non-ASCII texts. The smaller of the two lengths keeps
    // each index valid in both `password` and `lower`.
    const qsizetype end = std::min(length, lower.size());
    std::vector<Hit> builtIn;
    std::vector<Hit> user;
    const auto add = [&](qsizetype i, qsizetype j, double rank, int dictionary) {
        Match match;
        match.pattern = Pattern::dictionary;
        match.i = static_cast<int>(i);
        match.j = static_cast<int>(j);
        match.token = password.mid(i, j - i + 1);
        match.matchedWord = lower.mid(i, j - i + 1);
        match.rank = rank;
        match.dictionary = dictionary;
        matches.push_back(std::move(match));
    };
    for (qsizetype i = 0; i < end; ++i) {
        walk(context.data.words, lower, i, end, builtIn);
        walk(context.userInputs.words, lower, i, end, user);
        std::size_t b = 0;
        std::size_t u = 0;
        // Merges two hit lists that are both sorted by end. If the built-in words end at 3 and 7
        // and a user word ends at 3, the order is built-in 3, user 3, built-in 7. An exhausted
        // list counts as `end`, which is larger than any real j, so it never wins the minimum.
        while (b < builtIn.size() || u < user.size()) {
            const qsizetype j = std::min(b < builtIn.size() ? builtIn[b].j : end, u < user.size() ? user[u].j : end);
            // The first substituted position at or after i must lie inside i..j. When there is
            // none, the array holds the password's length, which exceeds every j.
            const bool wanted = !firstSubstituted || (*firstSubstituted)[i] <= j;
            if (b < builtIn.size() && builtIn[b].j == j) {
                if (wanted) {
                    context.data.forEachRank(builtIn[b].entry, [&](int list, double rank) { add(i, j, rank, list); });
                }
                ++b;
            }
            if (u < user.size() && user[u].j == j) {
                if (wanted) {
                    add(i, j, context.userInputs.ranks[user[u].entry], userInputs);
                }
                ++u;
            }
        }
    }
    return matches;
}

// Reverses code units, not characters, so that position p maps exactly to length - 1 - p. A
// surrogate pair comes out swapped, and reversing again restores it.
QString reversedUnits(const QString& text)
{
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

Matches reverseDictionaryMatch(const QString& password, const Context& context)
{
    Matches matches = dictionaryMatch(reversedUnits(password), context);
    const int last = static_cast<int>(password.size()) - 1;
    // The match was found in the reversed text, so its ends are mirrored and trade places. In
    // "xdrow", reversed to "wordx", the word "word" spans 0..3; with last = 4 it becomes 1..4. The
    // token is turned back to what the password contains, while matchedWord keeps the spelling of
    // the dictionary.
    for (Match& match : matches) {
        match.token = reversedUnits(match.token);
        match.reversed = true;
        const int i = last - match.j;
        match.j = last - match.i;
        match.i = i;
    }
    // Mirroring turns the order of the starts around, so the list has to be sorted again.
    sortByPosition(matches);
    return matches;
}

// ---------------------------------------------------------------------------------------------
// l33t

using L33tTable = std::vector<std::pair<char16_t, std::vector<char16_t>>>;
using L33tSub = std::vector<std::pair<char16_t, char16_t>>; // substituted character, letter

// Several characters appear under more than one letter: '1' under i and l, '|' under i and l, '7'
// under l and t. This is why one password can have several readings. The order of the letters
// fixes the order of the readings.
const L33tTable& l33tTable()
{
    static const L33tTable table = {
        {u'a', {u'4', u'@'}},
        {u'b', {u'8'}},
        {u'c', {u'(', u'{', u'[', u'<'}},
        {u'e', {u'3'}},
        {u'g', {u'6', u'9'}},
        {u'i', {u'1', u'!', u'|'}},
        {u'l', {u'1', u'|', u'7'}},
        {u'o', {u'0'}},
        {u's', {u'$', u'5'}},
        {u't', {u'+', u'7'}},
        {u'x', {u'%'}},
        {u'z', {u'2'}},
    };
    return table;
}

// Keeps only the substitutions whose character occurs in the password, in table order. Letters
// left with none are dropped, which keeps the number of readings down; a password without such
// characters gives an empty table.
L33tTable relevantL33tSubtable(const QString& password)
{
    L33tTable subtable;
    for (const auto& [letter, subs] : l33tTable()) {
        std::vector<char16_t> relevant;
        for (const char16_t sub : subs) {
            if (password.contains(QChar(sub))) {
                relevant.push_back(sub);
            }
        }
        if (!relevant.empty()) {
            subtable.emplace_back(letter, std::move(relevant));
        }
    }
    return subtable;
}

// Every way to read the substituted characters as letters; each character stands for one letter
// in a given reading. Identical readings are kept once, in the order first found.
std::vector<L33tSub> enumerateL33tSubs(const L33tTable& table)
{
    // Starts from a single empty reading, which each letter then extends. With an empty table it
    // is returned as it is, and l33tMatch stops on it.
    std::vector<L33tSub> subs(1);
    for (const auto& [letter, l33tChars] : table) {
        std::vector<L33tSub> next;
        // Each reading takes one character of this letter at a time: if both '4' and '@' occur,
        // one reading has '4' as a and another has '@' as a, but none gets both from this step.
        for (const char16_t l33tChar : l33tChars) {
            for (const L33tSub& sub : subs) {
                const auto duplicate =
                    std::find_if(sub.begin(), sub.end(), [&](const auto& pair) { return pair.first == l33tChar; });
                if (duplicate == sub.end()) {
                    L33tSub extension = sub;
                    extension.emplace_back(l33tChar, letter);
                    next.push_back(std::move(extension));
                } else {
                    // The character already stands for an earlier letter, so the reading forks:
                    // one copy keeps the old letter, the other gives the character to the new one.
                    // With '1' alone, letter i yields {1→i}, and letter l then yields {1→i} and
                    // {1→l}.
                    L33tSub alternative = sub;
                    alternative.erase(alternative.begin() + (duplicate - sub.begin()));
                    alternative.emplace_back(l33tChar, letter);
                    next.push_back(sub);
                    next.push_back(std::move(alternative));
                }
            }
        }
        std::vector<L33tSub> deduplicated;
        for (L33tSub& sub : next) {
            if (std::find(deduplicated.begin(), deduplicated.end(), sub) == deduplicated.end()) {
                deduplicated.push_back(std::move(sub));
            }
        }
        subs = std::move(deduplicated);
    }
    // A reading becomes an object keyed by character: JavaScript visits its digit keys first, in
    // increasing order, then the others in insertion order.
    for (L33tSub& sub : subs) {
        std::stable_partition(sub.begin(), sub.end(), [](const auto& pair) { return isDigit(pair.first); });
        const auto firstOther =
            std::find_if(sub.begin(), sub.end(), [](const auto& pair) { return !isDigit(pair.first); });
        // A character occurs once in a reading, so sorting the pairs orders the digits by
        // character alone.
        std::sort(sub.begin(), firstOther);
    }
    return subs;
}

Matches l33tMatch(const QString& password, const Context& context)
{
    Matches matches;
    const bool ascii = std::all_of(password.begin(), password.end(), [](QChar c) { return c.unicode() < 0x80; });
    for (const L33tSub& sub : enumerateL33tSubs(relevantL33tSubtable(password))) {
        // Only an empty table produces an empty reading, and then it is the only one: there is
        // nothing to substitute.
        if (sub.empty()) {
            break;
        }
        // One code unit replaces one code unit, so positions found in `subbed` are also valid in
        // `password`.
        QString subbed = password;
        for (QChar& c : subbed) {
            for (const auto& [l33tChar, letter] : sub) {
                if (c.unicode() == l33tChar) {
                    c = QChar(letter);
                    break;
                }
            }
        }
        // In an ASCII text, a match that covers no substituted character is the plain word,
        // which the reference drops below: it need not be built.
        std::vector<qsizetype> firstSubstituted;
        // Filled from the right, with one extra slot as sentinel. For "p@ss" with @→a the array is
        // 1, 1, 4, 4, 4: a word at 2..3 sees 4 > 3 and is skipped, one at 0..3 sees 1 and is kept.
        // Outside ASCII, lowering can change lengths or depend on neighbouring characters, so the
        // shortcut is not used and the comparison below decides alone.
        if (ascii) {
            firstSubstituted.assign(password.size() + 1, password.size());
            for (qsizetype p = password.size() - 1; p >= 0; --p) {
                firstSubstituted[p] = subbed.at(p) != password.at(p) ? p : firstSubstituted[p + 1];
            }
        }
        for (Match& match : dictionaryMatch(subbed, context, ascii ? &firstSubstituted : nullptr)) {
            const QString token = password.mid(match.i, match.j - match.i + 1);
            // The original text already spells the word, apart from case, so no substitution took
            // part. The plain dictionary matcher deals with such words.
            if (jsToLower(token) == match.matchedWord) {
                continue;
            }
            // Records only the pairs whose character occurs in this token, since l33tVariations
            // multiplies the guesses once for every recorded pair.
            for (const auto& pair : sub) {
                if (token.contains(QChar(pair.first))) {
                    match.sub.push_back(pair);
                }
            }
            match.l33t = true;
            match.token = token;
            matches.push_back(std::move(match));
        }
    }
    // A single character such as "4" read as a is not worth reporting as a l33t word.
    std::erase_if(matches, [](const Match& match) { return match.token.size() <= 1; });
    sortByPosition(matches);
    return matches;
}

// ---------------------------------------------------------------------------------------------
// Keyboard walks

bool isShifted(char16_t c)
{
    static const std::u16string_view shifted = u"~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
    return shifted.find(c) != std::u16string_view::npos;
}

// Follows a chain of neighbouring keys from i as far as it goes, then starts again at the key that
// broke it, so the walks found in one graph never overlap. The position of a neighbour in the list
// of its key is the direction of the step; a change of direction counts as a turn.
void spatialMatchHelper(const QString& password, int graphIndex, const Data& data, Matches& matches)
{
    const auto& graph = data.graphs[graphIndex];
    const qsizetype length = password.size();
    static const std::vector<std::u16string> noNeighbours;
    qsizetype i = 0;
    while (i < length - 1) {
        qsizetype j = i + 1;
        // Differs from every real direction, so the first step always counts as a turn. If q→w and
        // w→e have the same direction, "qwe" has one turn, not zero.
        int lastDirection = -2; // none yet
        // Only the first key is tested through isShifted, and only on the two keyboards. For later
        // keys, the place of the character in the neighbour string tells whether it is shifted.
        int turns = 0;
        int shiftedCount =
            (graphIndex == qwerty || graphIndex == dvorak) && isShifted(password.at(i).unicode()) ? 1 : 0;
        for (;;) {
            const char16_t previous = password.at(j - 1).unicode();
            // The table is indexed by ASCII code, so larger code units must not reach it. They get
            // an empty list, which ends the chain.
            const std::vector<std::u16string>& adjacents =
                previous < 128 && graph[previous].present ? graph[previous].neighbours : noNeighbours;
            bool found = false;
            int foundDirection = -1;
            int currentDirection = -1;
            if (j < length) {
                const char16_t current = password.at(j).unicode();
                for (const std::u16string& adjacent : adjacents) {
                    // Empty slots are counted too: they stand for a direction without a key, and
                    // skipping them would shift the numbers of the directions after them.
                    ++currentDirection;
                    const std::size_t position = adjacent.find(current);
                    if (!adjacent.empty() && position != std::u16string::npos) {
                        found = true;
                        foundDirection = currentDirection;
                        // The second character of a neighbour string is the shifted one.
                        if (position == 1) {
                            ++shiftedCount;
                        }
                        if (lastDirection != foundDirection) {
                            ++turns;
                            lastDirection = foundDirection;
                        }
                        break;
                    }
                }
            }
            if (found) {
                ++j;
            } else {
                // Two adjacent keys are too common to mean anything, so a walk needs at least
                // three. j is one past the last key here.
                if (j - i > 2) {
                    Match match;
                    match.pattern = Pattern::spatial;
                    match.i = static_cast<int>(i);
                    match.j = static_cast<int>(j - 1);
                    match.token = password.mid(i, j - i);
                    match.graph = graphIndex;
                    match.turns = turns;
                    match.shiftedCount = shiftedCount;
                    matches.push_back(std::move(match));
                }
                i = j;
                break;
            }
        }
    }
}

Matches spatialMatch(const QString& password, const Context& context)
{
    Matches matches;
    for (int g = 0; g < kGraphCount; ++g) {
        spatialMatchHelper(password, g, context.data, matches);
    }
    sortByPosition(matches);
    return matches;
}

// ---------------------------------------------------------------------------------------------
// Repeats

// Length of the run from `from` that "." can cover.
qsizetype dotRun(const QString& text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !isLineTerminator(text.at(end).unicode())) {
        ++end;
    }
    return end - from;
}

// How many times the `unit` code units at `at` repeat right after them (0 when not once).
qsizetype repetitionsAfter(const QString& text, qsizetype at, qsizetype unit)
{
    qsizetype count = 0;
    const std::u16string_view base = view(text, at, unit);
    qsizetype next = at + unit;
    // Whole units only, compared by code unit. The repetitions need no check for line terminators:
    // they equal the base, which dotRun has already limited.
    while (next + unit <= text.size() && view(text, next, unit) == base) {
        ++count;
        next += unit;
    }
    return count;
}

struct RepeatFound {
    qsizetype index = 0;
    qsizetype unit = 0; // length of the group (.+) or (.+?)
    qsizetype length = 0; // length of the whole match
};

// /(.+)\1+/g (greedy) or /(.+?)\1+/g (lazy) executed from `lastIndex`.
std::optional<RepeatFound> execRepeat(const QString& text, qsizetype lastIndex, bool greedy)
{
    // Like a regular expression engine, it takes the leftmost start at which any unit repeats and
    // only then prefers the longest unit (greedy) or the shortest (lazy). Both modes try the same
    // units at each start, so they succeed or fail together and find the same index.
    for (qsizetype at = lastIndex; at < text.size(); ++at) {
        const qsizetype run = dotRun(text, at);
        for (qsizetype step = 0; step < run; ++step) {
            const qsizetype unit = greedy ? run - step : step + 1;
            const qsizetype repetitions = repetitionsAfter(text, at, unit);
            if (repetitions > 0) {
                return RepeatFound{at, unit, unit * (repetitions + 1)};
            }
        }
    }
    return std::nullopt;
}

// /^(.+?)\1+$/ on a text known to be a repetition: its shortest repeated unit.
QString shortestRepeatedUnit(const QString& text)
{
    for (qsizetype unit = 1; unit < text.size(); ++unit) {
        // The unit must fill the text exactly. For "aabaab", units 1 and 2 fail and unit 3 repeats
        // once more, which equals 6 / 3 - 1, so "aab" is returned.
        if (text.size() % unit == 0 && repetitionsAfter(text, 0, unit) == text.size() / unit - 1) {
            return text.left(unit);
        }
    }
    return text; // not reached for a repetition
}

Matches repeatMatch(const QString& password, const Context& context)
{
    Matches matches;
    qsizetype lastIndex = 0;
    while (lastIndex < password.size()) {
        const std::optional<RepeatFound> greedyMatch = execRepeat(password, lastIndex, true);
        if (!greedyMatch) {
            break;
        }
        // Needs no check of its own: if the greedy search found a repeat, the lazy one finds one
        // at the same index.
        const std::optional<RepeatFound> lazyMatch = execRepeat(password, lastIndex, false);
        RepeatFound found;
        QString baseToken;
        // Neither mode is right for all texts. In "aabaab" greedy covers 6 characters and lazy
        // only "aa", so greedy wins and its base is reduced to "aab". In "aaaaa" greedy covers 4
        // as "aa" twice, while lazy covers all 5 with base "a".
        if (greedyMatch->length > lazyMatch->length) {
            found = *greedyMatch;
            baseToken = shortestRepeatedUnit(password.mid(found.index, found.length));
        } else {
            found = *lazyMatch;
            baseToken = password.mid(found.index, found.unit);
        }
        Match match;
        match.pattern = Pattern::repeat;
        match.i = static_cast<int>(found.index);
        match.j = static_cast<int>(found.index + found.length - 1);
        match.token = password.mid(found.index, found.length);
        // The recursion ends because the base is always shorter than the repeat it came from.
        // baseMatches must be a named variable: the analysis points into it, and only the number
        // of guesses is kept.
        Matches baseMatches = omnimatch(baseToken, context);
        match.baseGuesses = mostGuessableMatchSequence(baseToken, baseMatches, context).guesses;
        match.repeatCount = static_cast<double>(found.length) / static_cast<double>(baseToken.size());
        match.baseToken = std::move(baseToken);
        // Continues after the whole repeat, so that repeats do not overlap.
        lastIndex = match.j + 1;
        matches.push_back(std::move(match));
    }
    return matches;
}

// ---------------------------------------------------------------------------------------------
// Sequences

Matches sequenceMatch(const QString& password)
{
    Matches result;
    // Also guards the end of the function, where lastDelta is dereferenced: with two or more
    // characters the loop has always set it.
    if (password.size() <= 1) {
        return result;
    }
    // A run is kept if it has three or more characters, or two with a step of 1. A step of 0 is a
    // repeated character, not a sequence, and steps beyond kMaxSequenceDelta are ignored. So "ab"
    // and "ace" pass, while "ac" does not.
    const auto update = [&](qsizetype i, qsizetype j, int delta) {
        if (j - i > 1 || std::abs(delta) == 1) {
            if (0 < std::abs(delta) && std::abs(delta) <= kMaxSequenceDelta) {
                Match match;
                match.pattern = Pattern::sequence;
                match.i = static_cast<int>(i);
                match.j = static_cast<int>(j);
                match.token = password.mid(i, j - i + 1);
                match.ascending = delta > 0;
                result.push_back(std::move(match));
            }
        }
    };
    qsizetype i = 0;
    std::optional<int> lastDelta;
    for (qsizetype k = 1; k < password.size(); ++k) {
        const int delta = int(password.at(k).unicode()) - int(password.at(k - 1).unicode());
        if (!lastDelta) {
            lastDelta = delta;
        }
        if (delta == *lastDelta) {
            continue;
        }
        const qsizetype j = k - 1;
        update(i, j, *lastDelta);
        // The next run starts at the last character of this one, so the two share it: "abcba"
        // gives "abc" and then "cba".
        i = j;
        lastDelta = delta;
    }
    update(i, password.size() - 1, *lastDelta);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Recent years: /19\d\d|200\d|201\d/g

Matches regexMatch(const QString& password)
{
    Matches matches;
    const auto at = [&](qsizetype index) { return password.at(index).unicode(); };
    qsizetype index = 0;
    // Looks at four characters at a time and jumps past a year once found, as a global pattern
    // does: "20192010" gives 2019 and 2010, with no overlapping hits.
    while (index + 4 <= password.size()) {
        const bool year =
            (at(index) == u'1' && at(index + 1) == u'9' && isDigit(at(index + 2)) && isDigit(at(index + 3)))
            || (at(index) == u'2' && at(index + 1) == u'0' && (at(index + 2) == u'0' || at(index + 2) == u'1')
                && isDigit(at(index + 3)));
        if (!year) {
            ++index;
            continue;
        }
        Match match;
        match.pattern = Pattern::regex;
        match.i = static_cast<int>(index);
        match.j = static_cast<int>(index + 3);
        match.token = password.mid(index, 4);
        match.regexYear = parseDigits(match.token);
        matches.push_back(std::move(match));
        index += 4;
    }
    return matches;
}

// ---------------------------------------------------------------------------------------------
// Dates

struct DayMonth {
    int day;
    int month;
};
struct Dmy {
    int year;
    int month;
    int day;
};

// Tries day before month, so 3 and 4 give 3 April. 12 and 25 fail in that order, as there is no
// month 25, and are swapped to 25 December.
std::optional<DayMonth> mapIntsToDm(int first, int second)
{
    for (const auto& [d, m] : {std::pair{first, second}, std::pair{second, first}}) {
        if (1 <= d && d <= 31 && 1 <= m && m <= 12) {
            return DayMonth{d, m};
        }
    }
    return std::nullopt;
}

// Two-digit years pivot at 50: 51 becomes 1951 and 50 becomes 2050. Anything above 99 is taken as
// a full year.
int twoToFourDigitYear(int year)
{
    if (year > 99) {
        return year;
    }
    return year > 50 ? year + 1900 : year + 2000;
}

std::optional<Dmy> mapIntsToDmy(const std::array<int, 3>& ints)
{
    // The year is only looked for in the first or last place, so the middle number has to be a day
    // or a month.
    if (ints[1] > 31 || ints[1] <= 0) {
        return std::nullopt;
    }
    int over12 = 0;
    int over31 = 0;
    int under1 = 0;
    for (const int value : ints) {
        if ((99 < value && value < kDateMinYear) || value > kDateMaxYear) {
            return std::nullopt;
        }
        over31 += value > 31 ? 1 : 0;
        over12 += value > 12 ? 1 : 0;
        under1 += value <= 0 ? 1 : 0;
    }
    // Two numbers above 31 cannot both be the year, three above 12 leave no month, and two zeros
    // leave no valid day and month.
    if (over31 >= 2 || over12 == 3 || under1 >= 2) {
        return std::nullopt;
    }
    const std::array<std::array<int, 3>, 2> splits = {{{ints[2], ints[0], ints[1]}, {ints[0], ints[1], ints[2]}}};
    // A four-digit year settles the layout: if the other two numbers are no day and month, the
    // whole split is rejected instead of trying a two-digit year. {1991, 12, 25} has its year in
    // front and gives 25 December 1991.
    for (const auto& [year, a, b] : splits) {
        if (kDateMinYear <= year && year <= kDateMaxYear) {
            const std::optional<DayMonth> dm = mapIntsToDm(a, b);
            if (!dm) {
                return std::nullopt;
            }
            return Dmy{year, dm->month, dm->day};
        }
    }
    // No full year, so either end may be a short one, the last place first: {1, 2, 91} gives 1
    // February 1991.
    for (const auto& [year, a, b] : splits) {
        if (const std::optional<DayMonth> dm = mapIntsToDm(a, b)) {
            return Dmy{twoToFourDigitYear(year), dm->month, dm->day};
        }
    }
    return std::nullopt;
}

Match dateMatchAt(const QString& password, qsizetype i, qsizetype j, bool hasSeparator, const Dmy& dmy)
{
    Match match;
    match.pattern = Pattern::date;
    match.i = static_cast<int>(i);
    match.j = static_cast<int>(j);
    match.token = password.mid(i, j - i + 1);
    match.hasSeparator = hasSeparator;
    match.year = dmy.year;
    match.month = dmy.month;
    match.day = dmy.day;
    return match;
}

// /^(\d{1,4})([\s/\\_.-])(\d{1,2})\2(\d{1,4})$/: the three numbers, or none.
std::optional<std::array<int, 3>> splitDateWithSeparator(QStringView token)
{
    qsizetype p = 0;
    while (p < token.size() && isDigit(token.at(p).unicode())) {
        ++p;
    }
    if (p < 1 || p > 4 || p >= token.size()) {
        return std::nullopt;
    }
    const char16_t separator = token.at(p).unicode();
    if (!isJsSpace(separator) && separator != u'/' && separator != u'\\' && separator != u'_' && separator != u'.'
        && separator != u'-') {
        return std::nullopt;
    }
    qsizetype q = p + 1;
    while (q < token.size() && isDigit(token.at(q).unicode())) {
        ++q;
    }
    // The second separator must be the same character as the first, as \2 demands: "1/2-99" is no
    // date.
    if (q - (p + 1) < 1 || q - (p + 1) > 2 || q >= token.size() || token.at(q).unicode() != separator) {
        return std::nullopt;
    }
    const QStringView last = token.mid(q + 1);
    if (last.size() < 1 || last.size() > 4 || !allOf(last, isDigit)) {
        return std::nullopt;
    }
    return std::array<int, 3>{parseDigits(token.left(p)), parseDigits(token.mid(p + 1, q - p - 1)), parseDigits(last)};
}

Matches dateMatch(const QString& password, const Context& context)
{
    // Indexed by the number of digits. Each pair {k, l} cuts the digits into 0..k, k..l and
    // l..end, so {2, 4} splits eight digits into 2, 2 and 4. No part is empty or longer than four
    // digits.
    static const std::vector<std::pair<int, int>> kSplits[9] = {
        {},
        {},
        {},
        {},
        {{1, 2}, {2, 3}},
        {{1, 3}, {2, 3}},
        {{1, 2}, {2, 4}, {4, 5}},
        {{1, 3}, {2, 3}, {4, 5}, {4, 6}},
        {{2, 4}, {4, 6}},
    };
    Matches matches;
    const qsizetype length = password.size();
    // Without separator: 4 to 8 digits.
    for (qsizetype i = 0; i + 4 <= length; ++i) {
        for (qsizetype j = i + 3; j <= i + 7 && j < length; ++j) {
            const QStringView token = QStringView(password).mid(i, j - i + 1);
            if (!allOf(token, isDigit)) {
                continue;
            }
            std::optional<Dmy> best;
            int bestDistance = 0;
            for (const auto& [k, l] : kSplits[token.size()]) {
                const std::optional<Dmy> dmy = mapIntsToDmy(
                    {parseDigits(token.left(k)), parseDigits(token.mid(k, l - k)), parseDigits(token.mid(l))});
                if (!dmy) {
                    continue;
                }
                const int distance = std::abs(dmy->year - context.referenceYear);
                // The reading nearest to the reference year wins, and the earlier split wins a
                // tie. With 2020 as reference, "1112" can be 1-1-12 (2012, distance 8) or 11-1-2
                // (2002, distance 18), so 2012 is kept.
                if (!best || distance < bestDistance) {
                    best = dmy;
                    bestDistance = distance;
                }
            }
            if (best) {
                matches.push_back(dateMatchAt(password, i, j, false, *best));
            }
        }
    }
    // With separators: 6 to 10 characters.
    for (qsizetype i = 0; i + 6 <= length; ++i) {
        for (qsizetype j = i + 5; j <= i + 9 && j < length; ++j) {
            const std::optional<std::array<int, 3>> ints =
                splitDateWithSeparator(QStringView(password).mid(i, j - i + 1));
            if (!ints) {
                continue;
            }
            if (const std::optional<Dmy> dmy = mapIntsToDmy(*ints)) {
                matches.push_back(dateMatchAt(password, i, j, true, *dmy));
            }
        }
    }
    // Dates inside other dates are noise.
    Matches kept;
    for (std::size_t a = 0; a < matches.size(); ++a) {
        bool isSubmatch = false;
        for (std::size_t b = 0; b < matches.size(); ++b) {
            // Equal spans would remove each other here. That cannot happen: each span yields at
            // most one match, and no span is both all digits and separated.
            if (a != b && matches[b].i <= matches[a].i && matches[b].j >= matches[a].j) {
                isSubmatch = true;
                break;
            }
        }
        if (!isSubmatch) {
            kept.push_back(matches[a]);
        }
    }
    sortByPosition(kept);
    return kept;
}

void append(Matches& to, Matches&& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

} // namespace

Matches omnimatch(const QString& password, const Context& context)
{
    // The order of these calls is part of the result, because the final sort is stable and equal
    // spans keep it.
    Matches matches = dictionaryMatch(password, context);
    append(matches, reverseDictionaryMatch(password, context));
    append(matches, l33tMatch(password, context));
    append(matches, spatialMatch(password, context));
    append(matches, repeatMatch(password, context));
    append(matches, sequenceMatch(password));
    append(matches, regexMatch(password));
    append(matches, dateMatch(password, context));
    sortByPosition(matches);
    return matches;
}

} // namespace vornalis::zxcvbn::detail
