#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"

#include "business_logic/services/helpers/memory_release.h"

#include <QFile>
#include <QThreadPool>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

// Outside any namespace, as the resource system requires.
static void initZxcvbnResources() { Q_INIT_RESOURCE(zxcvbn_data); }

namespace vornalis::zxcvbn::detail {

namespace {

QByteArray readResource(const char* name)
{
    QFile file(QStringLiteral(":/zxcvbn/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::logic_error(std::string("missing estimator data ") + name);
    }
    return file.readAll();
}

const char* const kListNames[kBuiltInDictionaryCount] = {
    "passwords", "english_wikipedia", "female_names", "surnames", "us_tv_and_film", "male_names",
};
const char* const kGraphNames[kGraphCount] = {"qwerty", "dvorak", "keypad", "mac_keypad"};

// One line of the lists: a word, the list it is in and its rank there.
struct ListedWord {
    std::u16string_view text;
    int list; // kBuiltInDictionaryCount for the inherited property names, which no list ranks
    std::uint32_t rank;
};

// Blocks separated by an empty line; each block is the list's name, then its words by rank. The
// lists are kept zlib-compressed (qCompress's layout: the plain length in four big-endian bytes,
// then the stream), which halves what the repository and the binary carry.
//
// The large buffers are taken at their final size: the words are views of the lists' text, sorted
// once, so that the words of several lists come together and each distinct word takes one entry,
// in the trie's order. Nothing large grows by doubling, and what the reading frees goes in a few
// large blocks.
void readFrequencyLists(Data& data)
{
    QString text;
    {
        const QByteArray plain = qUncompress(readResource("frequency_lists.z"));
        if (plain.isEmpty()) {
            throw std::logic_error("estimator word lists unreadable");
        }
        // The lists are printable ASCII; the trie compares UTF-16 code units.
        text = QString::fromLatin1(plain);
    }
    const std::u16string_view all(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    std::vector<ListedWord> listed;
    listed.reserve(std::size_t(text.count(QLatin1Char('\n'))) + 1 + std::size(kInheritedPropertyNames));
    int list = -1;
    bool expectName = true;
    std::uint32_t rank = 1;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            end = all.size();
        }
        const std::u16string_view line = all.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            expectName = true;
            continue;
        }
        if (expectName) {
            ++list;
            if (list >= kBuiltInDictionaryCount || QStringView(line) != QLatin1String(kListNames[list])) {
                throw std::logic_error("estimator word lists out of order");
            }
            expectName = false;
            rank = 1;
            continue;
        }
        if (rank >= Data::kNaNRank) {
            throw std::logic_error("estimator word list too long");
        }
        listed.push_back({line, list, rank++});
    }
    if (list != kBuiltInDictionaryCount - 1) {
        throw std::logic_error("estimator word lists incomplete");
    }
    for (const char16_t* name : kInheritedPropertyNames) {
        listed.push_back({name, kBuiltInDictionaryCount, 0});
    }
    // Stable: of a word listed twice in one list, the later rank is read last and kept, as in the
    // reference.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedWord& a, const ListedWord& b) { return a.text < b.text; });
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        distinct += i == 0 || listed[i].text != listed[i - 1].text ? 1 : 0;
    }
    data.ranks.reserve(distinct);
    std::vector<WordTrie::Word> words;
    words.reserve(distinct);
    for (std::size_t i = 0; i < listed.size();) {
        const auto entry = static_cast<std::uint32_t>(words.size());
        std::array<std::uint32_t, kBuiltInDictionaryCount> ranks{};
        bool inherited = false;
        std::size_t next = i;
        for (; next < listed.size() && listed[next].text == listed[i].text; ++next) {
            if (listed[next].list == kBuiltInDictionaryCount) {
                inherited = true;
            } else {
                ranks[std::size_t(listed[next].list)] = listed[next].rank;
            }
        }
        bool first = true;
        for (int d = 0; d < kBuiltInDictionaryCount; ++d) {
            const std::uint32_t rank = ranks[std::size_t(d)] != 0 ? ranks[std::size_t(d)]
                : inherited                                       ? Data::kNaNRank
                                                                  : 0;
            if (rank == 0) {
                continue;
            }
            if (first) {
                data.ranks.push_back(Data::packRank(d, rank));
                first = false;
            } else {
                data.ranks.back() |= Data::kMoreRanks;
                data.moreRanks.emplace_back(entry, Data::packRank(d, rank));
            }
        }
        if (first) {
            throw std::logic_error("estimator word without a rank");
        }
        words.push_back({listed[i].text, entry});
        i = next;
    }
    listed = {};
    data.words = WordTrie::build(std::move(words));
}

double averageDegree(const std::array<Data::Adjacency, 128>& graph, double& keys)
{
    double average = 0;
    keys = 0;
    for (const Data::Adjacency& key : graph) {
        if (!key.present) {
            continue;
        }
        keys += 1;
        int degree = 0;
        for (const std::u16string& neighbour : key.neighbours) {
            degree += neighbour.empty() ? 0 : 1;
        }
        average += degree;
    }
    return average / keys;
}

void readGraphs(Data& data)
{
    const nlohmann::json graphs = nlohmann::json::parse(readResource("adjacency_graphs.json").toStdString());
    for (int g = 0; g < kGraphCount; ++g) {
        for (const auto& [key, neighbours] : graphs.at(kGraphNames[g]).items()) {
            const QString keyText = QString::fromStdString(key);
            if (keyText.size() != 1 || keyText.at(0).unicode() >= 128) {
                throw std::logic_error("estimator keyboard key is not one ASCII character");
            }
            Data::Adjacency& adjacency = data.graphs[g][keyText.at(0).unicode()];
            adjacency.present = true;
            for (const nlohmann::json& neighbour : neighbours) {
                adjacency.neighbours.push_back(
                    neighbour.is_null() ? std::u16string()
                                        : QString::fromStdString(neighbour.get<std::string>()).toStdU16String());
            }
        }
    }
    data.keyboardAverageDegree = averageDegree(data.graphs[qwerty], data.keyboardStartingPositions);
    data.keypadAverageDegree = averageDegree(data.graphs[keypad], data.keypadStartingPositions);
}

} // namespace

Data loadData()
{
    initZxcvbnResources();
    Data result;
    readFrequencyLists(result);
    readGraphs(result);
    return result;
}

namespace {

std::atomic<DataReading> g_reading{DataReading::notStarted};
std::thread::id g_reader; // written by the reading thread before the data is published, read after

} // namespace

const Data& data()
{
    // Read once per process, by the first thread that asks; a thread that asks while another reads
    // is held by the initialisation of this static until the reading ends (a blocking wait, no event
    // loop). One that asks before anyone started reads it itself: it then waits no longer than the
    // reading takes, where waiting for a worker still queued behind other work could take longer.
    static const Data loaded = [] {
        g_reading = DataReading::started;
        g_reader = std::this_thread::get_id();
        Data read = loadData();
        g_reading = DataReading::done;
        return read;
    }();
    return loaded;
}

DataReading dataReading() { return g_reading; }

std::thread::id dataReader()
{
    (void)data();
    return g_reader;
}

} // namespace vornalis::zxcvbn::detail

namespace vornalis::zxcvbn {

void prepareInBackground()
{
    static std::once_flag started;
    std::call_once(started, [] {
        QThreadPool::globalInstance()->start([] {
            try {
                (void)detail::data();
            } catch (...) {
                // Unreadable data stays unread: the next estimate reads it again, fails and reports.
            }
            // The reading's own buffers, a few megabytes, go back to the system now.
            releaseFreedMemoryNow();
        });
    });
}

} // namespace vornalis::zxcvbn
