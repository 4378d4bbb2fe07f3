// A process whose main thread rates passwords as the interface thread of the application does when
// a vault screen is built, the estimator's word lists being read on a worker since the start:
//   first_rating <corpus.json> while-read|once-read
// It starts the reading as the application's start-up does and waits until a worker has taken it
// (while-read) or until it is over (once-read); then it rates every password of the corpus (with its
// user inputs) on its main thread and prints one JSON object: "readOnMainThread" (whether the main
// thread read the lists itself) and "results", in the reference package's own form.
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"

#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

using namespace vornalis;

namespace {

QString text(const nlohmann::json& value)
{
    const auto& utf8 = value.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Waits (10 s at most) until the reading is where `wanted` says.
bool waitForReading(zxcvbn::detail::DataReading wanted)
{
    for (int waited = 0; waited < 10000; ++waited) {
        const zxcvbn::detail::DataReading now = zxcvbn::detail::dataReading();
        if (now == wanted || now == zxcvbn::detail::DataReading::done) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: first_rating <corpus.json> while-read|once-read\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fputs("the corpus cannot be read\n", stderr);
        return 2;
    }
    const nlohmann::json corpus = nlohmann::json::parse(file.readAll().toStdString());
    const bool onceRead = std::string_view(argv[2]) == "once-read";

    zxcvbn::prepareInBackground();
    if (!waitForReading(onceRead ? zxcvbn::detail::DataReading::done : zxcvbn::detail::DataReading::started)) {
        std::fputs("no worker took the reading\n", stderr);
        return 1;
    }
    nlohmann::json results = nlohmann::json::array();
    for (const nlohmann::json& entry : corpus) {
        QStringList userInputs;
        for (const nlohmann::json& input : entry.value("userInputs", nlohmann::json::array())) {
            userInputs.append(text(input));
        }
        const zxcvbn::Result result = zxcvbn::estimate(text(entry.at("password")), userInputs);
        nlohmann::json suggestions = nlohmann::json::array();
        for (const zxcvbn::Suggestion suggestion : result.feedback.suggestions) {
            suggestions.push_back(zxcvbn::suggestionText(suggestion).toStdString());
        }
        results.push_back({{"guesses_log10", result.guessesLog10},
                           {"score", result.score},
                           {"warning", zxcvbn::warningText(result.feedback.warning).toStdString()},
                           {"suggestions", suggestions}});
    }
    const nlohmann::json out = {{"readOnMainThread", zxcvbn::detail::dataReader() == std::this_thread::get_id()},
                                {"results", results}};
    std::fputs(out.dump().c_str(), stdout);
    return 0;
}
