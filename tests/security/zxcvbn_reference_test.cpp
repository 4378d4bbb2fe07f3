// The estimator port against the reference JavaScript package, run by node on the committed
// corpus. scripts/setup.sh installs node and the package (scripts/node-peers.sh).
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"
#include "support/node_peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

} // namespace

TEST(ZxcvbnReferenceTest, PortGivesTheReferenceResultsOnTheCorpus)
{
    const NodeJson corpus = readJsonFile(dataPath("corpus.json"));
    ASSERT_TRUE(corpus.is_array()) << "missing corpus";
    ASSERT_GE(corpus.size(), 1000u);

    const QString package = vornalis::test::nodePeersFolder() + QStringLiteral("/node_modules/zxcvbn");
    ASSERT_TRUE(QFile::exists(package + QStringLiteral("/package.json")))
        << "zxcvbn is missing from " << utf8(package) << ": run scripts/setup.sh";
    EXPECT_EQ(readJsonFile(package + QStringLiteral("/package.json")).value("version", ""), "4.4.2");

    const NodeJson reference = runNode("reference.js", {dataPath("corpus.json"), package});
    ASSERT_EQ(reference.size(), corpus.size());

    int mismatches = 0;
    for (std::size_t n = 0; n < corpus.size(); ++n) {
        const QString password = fromJsonString(corpus[n].at("password"));
        QStringList userInputs;
        for (const NodeJson& input : corpus[n].value("userInputs", NodeJson::array())) {
            userInputs.append(fromJsonString(input));
        }
        const zxcvbn::Result result = zxcvbn::estimate(password, userInputs);
        QStringList suggestions;
        for (const zxcvbn::Suggestion suggestion : result.feedback.suggestions) {
            suggestions.append(zxcvbn::suggestionText(suggestion));
        }
        QStringList expectedSuggestions;
        for (const NodeJson& suggestion : reference[n].at("suggestions")) {
            expectedSuggestions.append(QString::fromStdString(suggestion.get<std::string>()));
        }
        const double expectedLog10 = reference[n].at("guesses_log10").get<double>();
        const bool same = std::abs(result.guessesLog10 - expectedLog10) <= 1e-9
                          && result.score == reference[n].at("score").get<int>()
                          && zxcvbn::warningText(result.feedback.warning)
                                 == QString::fromStdString(reference[n].at("warning").get<std::string>())
                          && suggestions == expectedSuggestions;
        if (!same && ++mismatches <= 20) {
            ADD_FAILURE() << "password " << corpus[n].dump() << "\n  port:      " << result.guessesLog10 << " score "
                          << result.score << " \"" << utf8(zxcvbn::warningText(result.feedback.warning)) << "\" ["
                          << utf8(suggestions.join(QStringLiteral(" | "))) << "]\n  reference: " << reference[n].dump();
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << corpus.size() << " passwords";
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
