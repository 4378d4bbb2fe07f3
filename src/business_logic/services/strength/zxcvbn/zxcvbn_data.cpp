#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <unordered_map>

// Outside any namespace, as the resource system requires.
static void initZxcvbnResources()
{
    Q_INIT_RESOURCE(zxcvbn_data);
}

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

// Blocks separated by an empty line; each block is the list's name, then its words by rank. The
// lists are kept zlib-compressed (qCompress's layout: the plain length in four big-endian bytes,
// then the stream), which halves what the repository and the binary carry.
void readFrequencyLists(Data& data)
{
    const QByteArray text = qUncompress(readResource("frequency_lists.z"));
    if (text.isEmpty()) {
        throw std::logic_error("estimator word lists unreadable");
    }
    std::unordered_map<std::u16string, std::uint32_t> entries;
    entries.reserve(100000);
    int list = -1;
    bool expectName = true;
    double rank = 1;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QByteArray line = text.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty()) {
            expectName = true;
            continue;
        }
        if (expectName) {
            ++list;
            if (list >= kBuiltInDictionaryCount || line != kListNames[list]) {
                throw std::logic_error("estimator word lists out of order");
            }
            expectName = false;
            rank = 1;
            continue;
        }
        // The lists are printable ASCII.
        std::u16string word(line.begin(), line.end());
        const auto [it, added] = entries.try_emplace(std::move(word), static_cast<std::uint32_t>(data.ranks.size()));
        if (added) {
            data.ranks.emplace_back();
        }
        data.ranks[it->second][list] = rank++; // a later duplicate would take the later rank, as in the reference
    }
    if (list != kBuiltInDictionaryCount - 1) {
        throw std::logic_error("estimator word lists incomplete");
    }
    for (const char16_t* name : kInheritedPropertyNames) {
        const auto [it, added] = entries.try_emplace(name, static_cast<std::uint32_t>(data.ranks.size()));
        if (added) {
            data.ranks.emplace_back();
        }
        for (double& value : data.ranks[it->second]) {
            if (value == 0) {
                value = std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    std::vector<WordTrie::Word> words;
    words.reserve(entries.size());
    for (auto& [word, entry] : entries) {
        words.push_back({word, entry});
    }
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
                    neighbour.is_null() ? std::u16string() : QString::fromStdString(neighbour.get<std::string>()).toStdU16String());
            }
        }
    }
    data.keyboardAverageDegree = averageDegree(data.graphs[qwerty], data.keyboardStartingPositions);
    data.keypadAverageDegree = averageDegree(data.graphs[keypad], data.keypadStartingPositions);
}

} // namespace

const Data& data()
{
    static const Data loaded = [] {
        initZxcvbnResources();
        Data result;
        readFrequencyLists(result);
        readGraphs(result);
        return result;
    }();
    return loaded;
}

} // namespace vornalis::zxcvbn::detail
