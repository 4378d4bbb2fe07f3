#pragma once
// Internals of the estimator: the matches that the matchers find and the scoring reads. The
// matchers and the scorer follow the reference implementation step by step, down to its order of
// iteration and its tie-breaking, so that guesses and advice come out identical.
#include "business_logic/services/strength/zxcvbn/word_trie.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornalis::zxcvbn::detail {

enum class Pattern : std::uint8_t { dictionary, spatial, repeat, sequence, regex, date, bruteforce };

// The word lists, in the reference's order; user inputs come last.
enum Dictionary : int { passwords, englishWikipedia, femaleNames, surnames, usTvAndFilm, maleNames, userInputs };
constexpr int kBuiltInDictionaryCount = 6;

enum Graph : int { qwerty, dvorak, keypad, macKeypad };
constexpr int kGraphCount = 4;

struct Match {
    Pattern pattern = Pattern::bruteforce;
    int i = 0;
    int j = 0;
    QString token; // password[i..j]; left empty for brute-force matches, whose length alone counts

    // dictionary
    QString matchedWord;
    double rank = 0;
    int dictionary = 0;
    bool reversed = false;
    bool l33t = false;
    std::vector<std::pair<char16_t, char16_t>> sub; // substituted character -> letter, in iteration order

    // spatial
    int graph = 0;
    int turns = 0;
    int shiftedCount = 0;

    // repeat
    QString baseToken;
    double baseGuesses = 0;
    double repeatCount = 0;

    // sequence
    bool ascending = false;

    // regex (recent year)
    int regexYear = 0;

    // date
    bool hasSeparator = false;
    int year = 0;
    int month = 0;
    int day = 0;

    // set by the scorer on first estimation
    bool hasGuesses = false;
    double guesses = 0;
    double guessesLog10 = 0;

    int tokenLength() const { return j - i + 1; }
};

using Matches = std::vector<Match>;

// The lists that rank a word, with its rank in each. Nearly every word is in one list only: each
// trie entry has one packed rank (its first list and its rank there), and the few words of several
// lists have the others apart. The two names that every JavaScript object inherits ("constructor",
// "__proto__") are found in every list by the reference, with a rank of NaN where it lacks them.
struct Data {
    WordTrie words;
    std::vector<std::uint32_t> ranks; // by trie entry
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moreRanks; // (entry, packed rank), by entry then list

    static constexpr std::uint32_t kMoreRanks = 1u << 31; // the entry has ranks in moreRanks too
    static constexpr std::uint32_t kRankBits = 24;
    static constexpr std::uint32_t kNaNRank = (1u << kRankBits) - 1;
    static std::uint32_t packRank(int list, std::uint32_t rank) { return std::uint32_t(list) << kRankBits | rank; }
    // Calls f(list, rank) for each list that ranks the entry's word, in the order of the lists.
    template <typename F>
    void forEachRank(std::uint32_t entry, F&& f) const
    {
        const auto unpacked = [&f](std::uint32_t packed) {
            const std::uint32_t rank = packed & kNaNRank;
            f(int((packed & ~kMoreRanks) >> kRankBits),
              rank == kNaNRank ? std::numeric_limits<double>::quiet_NaN() : double(rank));
        };
        const std::uint32_t first = ranks[entry];
        unpacked(first);
        if ((first & kMoreRanks) != 0) {
            auto it =
                std::lower_bound(moreRanks.begin(), moreRanks.end(), std::pair<std::uint32_t, std::uint32_t>(entry, 0));
            for (; it != moreRanks.end() && it->first == entry; ++it) {
                unpacked(it->second);
            }
        }
    }

    // graph -> ASCII key -> neighbours in direction order; an empty text is "no neighbour"
    struct Adjacency {
        bool present = false;
        std::vector<std::u16string> neighbours;
    };
    std::array<std::array<Adjacency, 128>, kGraphCount> graphs;
    double keyboardAverageDegree = 0;
    double keypadAverageDegree = 0;
    double keyboardStartingPositions = 0;
    double keypadStartingPositions = 0;
};

// The word lists and keyboard graphs read afresh: a few hundred milliseconds, megabytes kept.
Data loadData();
// The process's own, read once (see prepareInBackground).
const Data& data();
// How far the reading of the process's data is, and which thread read it (read first if need be).
enum class DataReading { notStarted, started, done };
DataReading dataReading();
std::thread::id dataReader();

// What one estimation shares between its matchers (the recursive analysis of repeats included).
struct UserRanks {
    WordTrie words;
    std::vector<double> ranks; // by trie entry
};

// The names inherited by every JavaScript object that are all lower case.
inline const char16_t* const kInheritedPropertyNames[] = {u"constructor", u"__proto__"};

struct Context {
    const Data& data;
    const UserRanks& userInputs;
    int referenceYear = 0;
};

// String.prototype.toLowerCase: full case mapping, the final sigma included.
QString jsToLower(const QString& text);

Matches omnimatch(const QString& password, const Context& context);

struct Analysis {
    double guesses = 1;
    std::vector<const Match*> sequence; // points into the matches given and into `bruteforce`
    std::vector<std::unique_ptr<Match>> bruteforce;
};
// `matches` must stay alive and unmoved while the analysis is read.
Analysis mostGuessableMatchSequence(const QString& password, Matches& matches, const Context& context);

int guessesToScore(double guesses);
double jsLog10(double value);

} // namespace vornalis::zxcvbn::detail
