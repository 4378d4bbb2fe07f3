// The estimator port against the reference JavaScript package, run by node on the committed
// corpus. scripts/setup.sh installs node and the package (scripts/node-peers.sh).
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

using namespace vornalis;
using nlohmann::json;

namespace {

QString nodePeersFolder()
{
    if (qEnvironmentVariableIsSet("VORNALIS_NODE_PEERS")) {
        return qEnvironmentVariable("VORNALIS_NODE_PEERS");
    }
    const QString cache = qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? qEnvironmentVariable("XDG_CACHE_HOME")
                                                                       : QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/vornalis/node-peers");
}

QString dataPath(const char* name)
{
    return qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/zxcvbn/") + QLatin1String(name);
}

json readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return json();
    }
    return json::parse(file.readAll().toStdString());
}

std::string utf8(const QString& text) { return text.toStdString(); }

} // namespace

TEST(ZxcvbnReferenceTest, PortGivesTheReferenceResultsOnTheCorpus)
{
    const json corpus = readJsonFile(dataPath("corpus.json"));
    ASSERT_TRUE(corpus.is_array()) << "missing corpus";
    ASSERT_GE(corpus.size(), 1000u);

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString package = nodePeersFolder() + QStringLiteral("/node_modules/zxcvbn");
    ASSERT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup.sh";
    ASSERT_TRUE(QFile::exists(package + QStringLiteral("/package.json")))
        << "zxcvbn is missing from " << utf8(package) << ": run scripts/setup.sh";
    EXPECT_EQ(readJsonFile(package + QStringLiteral("/package.json")).value("version", ""), "4.4.2");

    QProcess process;
    process.start(node, {dataPath("reference.js"), dataPath("corpus.json"), package});
    ASSERT_TRUE(process.waitForFinished(240000)) << "node did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const json reference = json::parse(process.readAllStandardOutput().toStdString());
    ASSERT_EQ(reference.size(), corpus.size());

    int mismatches = 0;
    for (std::size_t n = 0; n < corpus.size(); ++n) {
        const QString password = QString::fromStdString(corpus[n].at("password").get<std::string>());
        QStringList userInputs;
        for (const json& input : corpus[n].value("userInputs", json::array())) {
            userInputs.append(QString::fromStdString(input.get<std::string>()));
        }
        const zxcvbn::Result result = zxcvbn::estimate(password, userInputs);
        QStringList suggestions;
        for (const zxcvbn::Suggestion suggestion : result.feedback.suggestions) {
            suggestions.append(zxcvbn::suggestionText(suggestion));
        }
        QStringList expectedSuggestions;
        for (const json& suggestion : reference[n].at("suggestions")) {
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
