#pragma once
// Internals of the estimator: the matches that the matchers find and the scoring reads. The
// matchers and the scorer follow the reference implementation step by step, down to its order of
// iteration and its tie-breaking, so that guesses and advice come out identical.
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <string>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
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

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(const std::u16string& text) const noexcept { return (*this)(std::u16string_view(text)); }
    std::size_t operator()(std::u16string_view text) const noexcept { return std::hash<std::u16string_view>{}(text); }
};

// The generated data, read once.
struct Data {
    std::u16string words; // every word of every list, end to end; the keys below point into it
    std::unordered_map<std::u16string_view, std::array<std::int32_t, kBuiltInDictionaryCount>, ViewHash> ranks;
    int longestWord = 0;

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

const Data& data();

// What one estimation shares between its matchers (the recursive analysis of repeats included).
struct UserRanks {
    std::unordered_map<std::u16string, int, ViewHash, std::equal_to<>> ranks;
    int longestWord = 0;
};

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
