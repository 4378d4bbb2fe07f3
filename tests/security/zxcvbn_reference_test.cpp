// The estimator port against the reference JavaScript package, run by node on the committed
// corpus. scripts/setup.sh installs node and the package (scripts/node-peers.sh).
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"
#include "support/node_peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <set>

using namespace vornalis;
using NodeJson = nlohmann::json;

namespace {

QString dataPath(const char* name)
{
    return qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/zxcvbn/") + QLatin1String(name);
}

NodeJson readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return NodeJson();
    }
    return NodeJson::parse(file.readAll().toStdString());
}

std::string utf8(const QString& text) { return text.toStdString(); }

// node's output for a script of the test data (with arguments), or a failure.
NodeJson runNode(const char* script, const QStringList& arguments = {})
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        ADD_FAILURE() << "node is missing: run scripts/setup.sh";
        return NodeJson();
    }
    QProcess process;
    process.start(node, QStringList{dataPath(script)} + arguments);
    if (!process.waitForFinished(240000) || process.exitCode() != 0) {
        ADD_FAILURE() << "node failed: " << process.readAllStandardError().toStdString();
        return NodeJson();
    }
    return NodeJson::parse(process.readAllStandardOutput().toStdString());
}

QString fromJsonString(const NodeJson& value)
{
    const std::string text = value.get<std::string>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

NodeJson readCorpus()
{
    const NodeJson corpus = readJsonFile(dataPath("corpus.json"));
    EXPECT_TRUE(corpus.is_array()) << "missing corpus";
    EXPECT_GE(corpus.size(), 1000u);
    return corpus.is_array() ? corpus : NodeJson::array();
}

// The reference package's results on the corpus, or a failure.
NodeJson referenceResults(const NodeJson& corpus)
{
    const QString package = vornalis::test::nodePeersFolder() + QStringLiteral("/node_modules/zxcvbn");
    if (!QFile::exists(package + QStringLiteral("/package.json"))) {
        ADD_FAILURE() << "zxcvbn is missing from " << utf8(package) << ": run scripts/setup.sh";
        return NodeJson::array();
    }
    EXPECT_EQ(readJsonFile(package + QStringLiteral("/package.json")).value("version", ""), "4.4.2");
    NodeJson reference = runNode("reference.js", {dataPath("corpus.json"), package});
    EXPECT_EQ(reference.size(), corpus.size());
    return reference;
}

// The port's result in the reference's form.
NodeJson inReferenceForm(const zxcvbn::Result& result)
{
    NodeJson suggestions = NodeJson::array();
    for (const zxcvbn::Suggestion suggestion : result.feedback.suggestions) {
        suggestions.push_back(utf8(zxcvbn::suggestionText(suggestion)));
    }
    return {{"guesses_log10", result.guessesLog10},
            {"score", result.score},
            {"warning", utf8(zxcvbn::warningText(result.feedback.warning))},
            {"suggestions", suggestions}};
}

// How many of the corpus's passwords the port rates otherwise than the reference; the first twenty
// are told.
int mismatchesWithReference(const NodeJson& corpus, const NodeJson& port, const NodeJson& reference)
{
    if (port.size() != corpus.size() || reference.size() != corpus.size()) {
        ADD_FAILURE() << "results for " << port.size() << " and " << reference.size() << " of " << corpus.size()
                      << " passwords";
        return int(corpus.size());
    }
    int mismatches = 0;
    for (std::size_t n = 0; n < corpus.size(); ++n) {
        const bool same =
            std::abs(port[n].at("guesses_log10").get<double>() - reference[n].at("guesses_log10").get<double>()) <= 1e-9
            && port[n].at("score") == reference[n].at("score") && port[n].at("warning") == reference[n].at("warning")
            && port[n].at("suggestions") == reference[n].at("suggestions");
        if (!same && ++mismatches <= 20) {
            ADD_FAILURE() << "password " << corpus[n].dump() << "\n  port:      " << port[n].dump()
                          << "\n  reference: " << reference[n].dump();
        }
    }
    return mismatches;
}

QStringList userInputsOf(const NodeJson& entry)
{
    QStringList userInputs;
    for (const NodeJson& input : entry.value("userInputs", NodeJson::array())) {
        userInputs.append(fromJsonString(input));
    }
    return userInputs;
}

} // namespace

TEST(ZxcvbnReferenceTest, PortGivesTheReferenceResultsOnTheCorpus)
{
    const NodeJson corpus = readCorpus();
    const NodeJson reference = referenceResults(corpus);
    NodeJson port = NodeJson::array();
    for (const NodeJson& entry : corpus) {
        port.push_back(inReferenceForm(zxcvbn::estimate(fromJsonString(entry.at("password")), userInputsOf(entry))));
    }
    EXPECT_EQ(mismatchesWithReference(corpus, port, reference), 0) << "of " << corpus.size() << " passwords";
}

// The application reads the word lists on a worker from its start. The first rating on the
// interface thread (a vault screen rates every account's password as it is built) comes while
// that reading runs, and waits for it, or after it, and finds the lists read: in neither case does
// it read them itself, and it rates as the reference does. The lists are read once per process:
// each case runs in a process of its own, whose main thread stands for the interface thread.
TEST(ZxcvbnReferenceTest, TheFirstRatingOnTheInterfaceThreadTakesTheListsAWorkerRead)
{
    const NodeJson corpus = readCorpus();
    const NodeJson reference = referenceResults(corpus);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vornalis_test_first_rating");
    for (const char* when : {"while-read", "once-read"}) {
        SCOPED_TRACE(when);
        QProcess process;
        process.start(program, {dataPath("corpus.json"), QString::fromLatin1(when)});
        ASSERT_TRUE(process.waitForFinished(120000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const NodeJson out = NodeJson::parse(process.readAllStandardOutput().toStdString());
        EXPECT_FALSE(out.at("readOnMainThread").get<bool>());
        EXPECT_EQ(mismatchesWithReference(corpus, out.at("results"), reference), 0);
    }
}

// Words are compared in lower case as JavaScript makes it: full mappings, the final sigma, the
// newest Unicode cases.
TEST(ZxcvbnReferenceTest, LowerCaseIsJavaScripts)
{
    const NodeJson output = runNode("lowercase.js");
    ASSERT_TRUE(output.is_object());
    const NodeJson& pairs = output.at("pairs");
    // An older node (Debian's) does not know the cases added by Unicode 16, which the port maps.
    const bool nodeKnowsUnicode16 = std::stoi(output.at("unicode").get<std::string>()) >= 16;
    std::set<char32_t> changed;
    int mismatches = 0;
    for (const NodeJson& pair : pairs) {
        const QString text = fromJsonString(pair.at(0));
        const QString lower = zxcvbn::detail::jsToLower(text);
        if (lower != fromJsonString(pair.at(1)) && ++mismatches <= 20) {
            ADD_FAILURE() << pair.dump() << " gives " << NodeJson(utf8(lower)).dump();
        }
        const QList<uint> codePoints = text.toUcs4();
        if (codePoints.size() == 1) {
            changed.insert(codePoints.front());
        }
    }
    for (char32_t c = 0; c < 0x110000; ++c) {
        if ((c >= 0xD800 && c < 0xE000) || changed.contains(c)) {
            continue;
        }
        const QString text = QStringView(QChar::fromUcs4(c)).toString();
        const QString lower = zxcvbn::detail::jsToLower(text);
        if (!nodeKnowsUnicode16 && lower != text && text.toLower() == text) {
            continue;
        }
        if (lower != text && ++mismatches <= 20) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " is changed";
        }
    }
    EXPECT_EQ(mismatches, 0);
}
