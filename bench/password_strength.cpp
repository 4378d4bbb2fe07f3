// The strength of every account's password is recomputed whenever a vault's account list is
// rebuilt (10,000 accounts here), and the estimator runs on each keystroke of a password field;
// its word lists are read once per process.
#include "bench_main.h"
#include "business_logic/services/strength/account_password_strength.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn_match.h"
#include "business_to_ui_model/account_strength.h"
#include "business_to_ui_model/credential_element_state.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <malloc.h>

#include <random>

using namespace vornalis;

namespace {

const QString kSymbols = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%&*-_=+?");
const QStringList kWords = {QStringLiteral("soleil"),    QStringLiteral("password"),  QStringLiteral("dragon"),
                            QStringLiteral("marseille"), QStringLiteral("summer"),    QStringLiteral("chocolat"),
                            QStringLiteral("football"),  QStringLiteral("princesse"), QStringLiteral("monkey")};

QString randomText(std::mt19937& random, int length)
{
    QString text;
    for (int c = 0; c < length; ++c) {
        text.append(kSymbols.at(static_cast<qsizetype>(random() % kSymbols.size())));
    }
    return text;
}

// A vault as people keep them: generated passwords of 12 to 30 characters, words with digits,
// passphrases, some passwords used on several accounts, a few very long ones.
std::vector<InternetAccountState> generatedAccounts(int count)
{
    std::mt19937 random(20240305);
    std::vector<InternetAccountState> accounts;
    for (int n = 0; n < count; ++n) {
        InternetAccountState account;
        account.id = QString::number(n);
        account.name = QStringLiteral("Site %1").arg(n);
        account.urls = {QStringLiteral("https://www.site%1.example.com/login").arg(n)};
        account.login = QStringLiteral("user%1@example.com").arg(n % 50);
        switch (random() % 10) {
        case 0:
        case 1:
            account.password = kWords.at(random() % kWords.size()) + QString::number(random() % 10000);
            break;
        case 2:
            account.password = kWords.at(random() % kWords.size()) + QLatin1Char('-')
                + kWords.at(random() % kWords.size()) + QLatin1Char('-') + kWords.at(random() % kWords.size());
            break;
        case 3:
            account.password = n > 0 ? accounts[random() % n].password : randomText(random, 16);
            break;
        case 4:
            account.password = randomText(random, 50 + random() % 30);
            break;
        default:
            account.password = randomText(random, 12 + random() % 19);
            break;
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

// One rebuild of the list: each account rated with the number of other accounts sharing its password.
void rateAll(const std::vector<InternetAccountState>& accounts, benchmark::State& state)
{
    QHash<QString, int> occurrences;
    for (const InternetAccountState& account : accounts) {
        ++occurrences[account.password];
    }
    for (const InternetAccountState& account : accounts) {
        benchmark::DoNotOptimize(getAccountStatePasswordStrength(account, occurrences.value(account.password) - 1));
    }
    state.SetItemsProcessed(state.items_processed() + static_cast<int64_t>(accounts.size()));
}

} // namespace

// The list rebuilt again: every password was rated by an earlier rebuild.
static void BM_VaultListStrengthRebuild10000(benchmark::State& state)
{
    const std::vector<InternetAccountState> accounts = generatedAccounts(10000);
    clearPasswordStrengthCache();
    rateAll(accounts, state);
    for (auto _ : state) {
        rateAll(accounts, state);
    }
}
BENCHMARK(BM_VaultListStrengthRebuild10000)->Unit(benchmark::kMillisecond);

// The first rebuild after unlocking: nothing cached yet (for information).
static void BM_VaultListStrengthFirstBuild10000(benchmark::State& state)
{
    const std::vector<InternetAccountState> accounts = generatedAccounts(10000);
    for (auto _ : state) {
        clearPasswordStrengthCache();
        rateAll(accounts, state);
    }
}
BENCHMARK(BM_VaultListStrengthFirstBuild10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A password never rated before, of 20 random characters, with an account's words.
static void BM_FreshPassword20(benchmark::State& state)
{
    std::mt19937 random(7);
    const QStringList words = {QStringLiteral("www.example.com"), QStringLiteral("Example"),
                               QStringLiteral("jean.dupont")};
    zxcvbn::estimate(QStringLiteral("warm-up"), words);
    for (auto _ : state) {
        state.PauseTiming();
        const QString password = randomText(random, 20);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zxcvbn::estimate(password, words));
    }
}
BENCHMARK(BM_FreshPassword20)->Unit(benchmark::kMicrosecond);

// The same with passwords made of words, digits and l33t, which give the matchers more to do.
static void BM_FreshWordyPassword20(benchmark::State& state)
{
    std::mt19937 random(11);
    const QStringList pieces = {QStringLiteral("p@ss"),   QStringLiteral("w0rd"), QStringLiteral("1990"),
                                QStringLiteral("dragon"), QStringLiteral("qwer"), QStringLiteral("$un"),
                                QStringLiteral("!"),      QStringLiteral("l0v3"), QStringLiteral("abc")};
    for (auto _ : state) {
        state.PauseTiming();
        QString password;
        while (password.size() < 20) {
            password += pieces.at(random() % pieces.size());
        }
        password.truncate(20);
        state.ResumeTiming();
        benchmark::DoNotOptimize(zxcvbn::estimate(password));
    }
}
BENCHMARK(BM_FreshWordyPassword20)->Unit(benchmark::kMicrosecond);

// Reading the estimator's word lists and keyboard graphs, which the application does once, on a
// worker, as it starts: its time, the distinct words and trie nodes kept, and the heap it holds.
static void BM_EstimatorDataRead(benchmark::State& state)
{
    const auto allocated = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd);
    };
    double heldMiB = 0;
    double words = 0;
    double nodes = 0;
    for (auto _ : state) {
        const double before = allocated();
        const zxcvbn::detail::Data data = zxcvbn::detail::loadData();
        heldMiB = (allocated() - before) / (1024.0 * 1024.0);
        words = double(data.ranks.size());
        nodes = double(data.words.nodeCount());
    }
    state.counters["heldMiB"] = heldMiB;
    state.counters["words"] = words;
    state.counters["trieNodes"] = nodes;
}
BENCHMARK(BM_EstimatorDataRead)->Unit(benchmark::kMillisecond);

VORNALIS_BENCHMARK_MAIN()
