#include "business_logic/services/helpers/future_extension.h"
#include "business_logic/services/helpers/parallel_chunks.h"
#include "business_logic/services/helpers/regexp.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/services/helpers/search.h"
#include "business_logic/services/helpers/string_compare.h"
#include "business_logic/services/helpers/string_processing.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vornalis;

// ---------------------------------------------------------------------------------------------
// URL helpers

TEST(SafeUriTest, LenientParsing)
{
    struct Case {
        const char* input;
        const char* text;
    };
    const Case cases[] = {
        // A complete URL is kept as parsed: port, path, query; scheme and host in lower case.
        {"https://Example.COM:8443/Path/x?q=1#f", "https://example.com:8443/Path/x?q=1#f"},
        {"  http://example.com/a b  ", "http://example.com/a%20b"},
        // A bare host, with or without a path, goes behind "https://".
        {"example.com", "https://example.com"},
        {"example.com/login", "https://example.com/login"},
        {"://example.com", "https://example.com"},
        {":example.com/x", "https://example.com/x"},
        // A bare IPv6 address gets its brackets; the path stays behind them.
        {"https://2001:db8::1", "https://[2001:db8::1]"},
        {"https://2001:db8::1/admin/x", "https://[2001:db8::1]/admin/x"},
        // A text with ":" that parses without authority is taken as it is.
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        // A host with a port but no scheme is not a scheme: retried behind "https://".
        {"192.168.1.1:8080/x", "https://192.168.1.1:8080/x"},
        {"", "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(uriText(parseUnsafeUri(QString::fromUtf8(c.input))), QString::fromUtf8(c.text));
    }
}

TEST(SafeUriTest, UnreadableTextGivesSomeUri)
{
    const QUrl uri = parseUnsafeUri(QStringLiteral("exa mple.com"));
    EXPECT_TRUE(uri.isValid());
    EXPECT_FALSE(uri.scheme().isEmpty());
    // The placeholder names no site that could be reached or matched.
    EXPECT_NE(uri.host(), QStringLiteral("localhost"));
}

TEST(SafeUriTest, ParsedUriKeepsExplicitPort)
{
    const QUrl uri = parseUnsafeUri(QStringLiteral("https://vault.example.com:8443/a"));
    EXPECT_EQ(uri.host(), QStringLiteral("vault.example.com"));
    EXPECT_EQ(uri.port(), 8443);
    EXPECT_EQ(uri.path(), QStringLiteral("/a"));
}

TEST(SafeUriTest, ValidUrlsDropsEmptyAndKeepsOrder)
{
    EXPECT_EQ(validUrls({QStringLiteral("b.example.com"), QString(), QStringLiteral("  "),
                         QStringLiteral("https://A.example.com/x")}),
              (QStringList{"https://b.example.com", "https://a.example.com/x"}));
}

TEST(SafeUriTest, UrlWithCleanEnd)
{
    EXPECT_EQ(urlWithCleanEnd(QStringLiteral("  https://pro.example.com/  ")),
              QStringLiteral("https://pro.example.com"));
    EXPECT_EQ(urlWithCleanEnd(QStringLiteral("https://a//")), QStringLiteral("https://a/"));
    EXPECT_EQ(urlWithCleanEnd(QStringLiteral("https://a")), QStringLiteral("https://a"));
    EXPECT_EQ(urlWithCleanEnd(QStringLiteral("/")), QString());
}

TEST(SafeUriTest, UrlWithoutSensitiveDataKeepsSchemeAndHostOnly)
{
    EXPECT_EQ(urlWithouSensitiveData(QStringLiteral("https://user:secret@Shop.example.com:8443/account?token=x#y")),
              QStringLiteral("https://shop.example.com"));
    EXPECT_EQ(urlWithouSensitiveData(QStringLiteral("shop.example.com/cart")),
              QStringLiteral("https://shop.example.com"));
}

TEST(SafeUriTest, SafeOrigin)
{
    struct Case {
        const char* input;
        const char* origin;
    };
    const Case cases[] = {
        {"https://shop.example.com/path?q=1", "https://shop.example.com"},
        {"https://shop.example.com:443/path", "https://shop.example.com:443"},
        {"http://localhost:3000/", "http://localhost:3000"},
        {"https://user:pw@shop.example.com", "https://shop.example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(getSafeOrigin(QUrl(QString::fromUtf8(c.input))), QString::fromUtf8(c.origin));
    }
}

TEST(SafeUriTest, NonEmptyName)
{
    const QString fallback = QStringLiteral("Imported");
    EXPECT_EQ(getNonEmptyName(QStringLiteral("Bank"), QStringLiteral("https://bank.example.com"), fallback),
              QStringLiteral("Bank"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral(""), fallback), fallback);
    EXPECT_EQ(getNonEmptyName(QString(), std::nullopt, fallback), fallback);
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("  "), fallback), fallback);
    // Unreadable as a URL: named after its own text, not after the reader's placeholder.
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("a b:c d"), fallback), QStringLiteral("a b:c d"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral(",:"), fallback), QStringLiteral(",:"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("https://bank.example.com:8443/login"), fallback),
              QStringLiteral("bank.example.com:8443"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("https://bank.example.com/login"), fallback),
              QStringLiteral("bank.example.com"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("http://intranet:8080"), fallback),
              QStringLiteral("intranet:8080"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("http://intranet:80"), fallback), QStringLiteral("intranet"));
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("bank.example.com"), fallback),
              QStringLiteral("bank.example.com"));
    // No host: the whole text.
    EXPECT_EQ(getNonEmptyName(QString(), QStringLiteral("mailto:a@b.example"), fallback),
              QStringLiteral("mailto:a@b.example"));
}

// ---------------------------------------------------------------------------------------------
// Text helpers

TEST(SearchTest, PrepareForSearchMatch)
{
    struct Case {
        const char* input;
        const char* prepared;
    };
    const Case cases[] = {
        {"Crème Brûlée-Øst", "cremebruleeost"},
        {"Jean.Dupont@Mail-Box.fr", "jeandupont@mailboxfr"},
        {"Cœur Æther", "courather"}, // each ligature becomes one letter
        {"ÇA VA, ÑANDÚ? ÿ", "cavananduy"},
        {"+33 6 12-34", "3361234"},
        {"日本 Straße", "strae"}, // letters outside the table disappear
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(prepareForSearchMatch(QString::fromUtf8(c.input)), QString::fromUtf8(c.prepared));
    }
}

TEST(StringCompareTest, AreEqualOrBothEmptyOrNull)
{
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QString(), std::nullopt));
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QStringLiteral("x"), std::nullopt));
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QStringLiteral("x"), QStringLiteral("X")));
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QString(), QString()));
}

TEST(StringProcessingTest, DigitsAndBytes)
{
    EXPECT_EQ(removeNonNumericCharacters(QStringLiteral("4970 1012-3456 ٧8")), QStringLiteral("4970101234568"));

    const QString text = QStringLiteral("aé€");
    EXPECT_EQ(utf8EncodedUnsignedBytes(text), (std::vector<std::uint8_t>{0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(utf8EncodedSignedBytes(text), (std::vector<std::int8_t>{97, -61, -87, -30, -126, -84}));
    EXPECT_TRUE(utf8EncodedUnsignedBytes(QString()).empty());
}

TEST(StringProcessingTest, SafeBase64Decode)
{
    EXPECT_EQ(safeBase64Decode(QStringLiteral("aGVsbG8=")), QByteArray("hello"));
    // Line breaks, spaces and URL-unsafe leftovers are removed before decoding.
    EXPECT_EQ(safeBase64Decode(QStringLiteral(" aGVs\r\nbG8= ")), QByteArray("hello"));
    EXPECT_EQ(safeBase64Decode(QStringLiteral("\"+/8=\"")), QByteArray("\xfb\xff"));
    EXPECT_EQ(safeBase64Decode(QString()), QByteArray());
    // Still invalid after cleaning.
    EXPECT_THROW(safeBase64Decode(QStringLiteral("aGVsbG8")), Base64FormatError);
    EXPECT_THROW(safeBase64Decode(QStringLiteral("aG=sbG8=")), Base64FormatError);
    EXPECT_THROW(safeBase64Decode(QStringLiteral("a===")), Base64FormatError);
}

// ---------------------------------------------------------------------------------------------
// Regular expressions

namespace {
bool found(const QRegularExpression& expression, const QString& text) { return expression.match(text).hasMatch(); }
} // namespace

TEST(RegExpTest, PatternsSearchAnywhereUnlessAnchored)
{
    EXPECT_TRUE(found(cvvRegExp(), QStringLiteral("x1234567"))); // documented search behaviour
    EXPECT_TRUE(found(bicRegExp(), QStringLiteral("my BIC is BNPAFRPPXXX!")));
    EXPECT_TRUE(found(emailRegExp(), QStringLiteral("Contact: jean.dupont@example.fr, thanks")));
    EXPECT_FALSE(found(emailRegExp(), QStringLiteral("Jean@Example.FR")));
    EXPECT_TRUE(found(expiryDatePattern(), QStringLiteral("/")));
    EXPECT_FALSE(found(expiryDatePattern(), QStringLiteral("a")));
    EXPECT_FALSE(found(cvvRegExp(), QStringLiteral("١٢٣"))); // digits are ASCII digits only
}

TEST(RegExpTest, WholeValueChecks)
{
    struct Case {
        bool (*check)(const QString&);
        const char* name;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {isValidCvv, "cvv", "123", true},
        {isValidCvv, "cvv", "12345", true},
        {isValidCvv, "cvv", "12", false},
        {isValidCvv, "cvv", "123456", false},
        {isValidCvv, "cvv", "x1234567", false},
        {isValidCvv, "cvv", "123\n", false},
        {isValidExpiryDate, "expiry", "01/25", true},
        {isValidExpiryDate, "expiry", "12/99", true},
        {isValidExpiryDate, "expiry", "13/25", false},
        {isValidExpiryDate, "expiry", "00/25", false},
        {isValidExpiryDate, "expiry", "1/25", false},
        {isValidExpiryDate, "expiry", "01/25\n", false},
        {isValidCardNumber, "card", "4970 1012 3456 7890", true},
        {isValidCardNumber, "card", "497010123456", true},
        {isValidCardNumber, "card", "49701012345", false},
        {isValidCardNumber, "card", "49701012345678901234", false},
        {isValidBic, "bic", "BNPAFRPP", true},
        {isValidBic, "bic", "BNPA FRPP XXX", true},
        {isValidBic, "bic", "bnpafrpp123", true},
        {isValidBic, "bic", "BNPAFRPPXXX!", false},
        {isValidBic, "bic", "1BNPAFRPP", false},
        {hasIbanCharacterSet, "iban", "FR76 3000 6000 0112 3456 7890 189", true},
        {hasIbanCharacterSet, "iban", "FR7630006000011234567890189", true},
        {hasIbanCharacterSet, "iban", "fr76", false},
        {hasIbanCharacterSet, "iban", "FR76 3000 ABCD", false},
        {isValidEmail, "email", "jean.dupont@example.fr", true},
        {isValidEmail, "email", "o'brien+tag@mail.example.co.uk", true},
        {isValidEmail, "email", "Jean.Dupont@Example.FR", true},
        {isValidEmail, "email", "Name <jean@example.fr>", false},
        {isValidEmail, "email", "jean..dupont@example.fr", false},
        {isValidEmail, "email", "jean@-example.fr", false},
        {isValidEmail, "email", "jean@example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        EXPECT_EQ(c.check(QString::fromUtf8(c.text)), c.valid);
    }
}

TEST(RegExpTest, MasterPasswordPatterns)
{
    EXPECT_EQ(passwordSpecialCharacters().size(), 132);
    // Every special character is allowed, and is enough as the special one of a strong password.
    for (const QChar c : passwordSpecialCharacters()) {
        SCOPED_TRACE(QString(c).toStdString());
        EXPECT_FALSE(found(unallowedCharactersRegExp(), QString(c)));
        EXPECT_TRUE(found(strongPasswordRegExp(), QStringLiteral("Abcdefghij1") + c));
    }
    EXPECT_FALSE(found(unallowedCharactersRegExp(), QStringLiteral("azAZ09")));
    for (const char* bad : {"\t", "'", "`", "ß", "ŷ", "😀", "\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(found(unallowedCharactersRegExp(), QStringLiteral("abc") + QString::fromUtf8(bad)));
    }

    EXPECT_TRUE(found(strongPasswordRegExp(), QStringLiteral("Correct-Horse9")));
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("Short-Pass9"))); // 11 characters
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("correct-horse9")));
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("CORRECT-HORSE9")));
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("Correct-Horse")));
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("CorrectHorse9x")));
    // Only what stands on the first line counts.
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("Ab1-\nxxxxxxxxxxxx")));
    EXPECT_FALSE(found(strongPasswordRegExp(), QStringLiteral("Ab1-\rxxxxxxxxxxxx")));
}

// ---------------------------------------------------------------------------------------------
// Windows of started tasks

namespace {

// A task that stays suspended until opened, then finishes or fails. Awaited through a small
// awaiter that points at the gate: GCC 12 copies an awaitable awaited as an lvalue into the
// coroutine frame, so the gate itself must not be the awaitable.
class Gate {
public:
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter opened() { return Awaiter{this}; }

    void open(bool fail = false)
    {
        m_open = true;
        m_fail = fail;
        if (auto waiter = std::exchange(m_waiter, nullptr)) {
            waiter.resume();
        }
    }
    bool shouldFail() const { return m_fail; }

private:
    bool m_open = false;
    bool m_fail = false;
    std::coroutine_handle<> m_waiter;
};

QCoro::Task<int> gated(Gate& gate, int id)
{
    co_await gate.opened();
    if (gate.shouldFail()) {
        throw std::runtime_error("task " + std::to_string(id));
    }
    co_return id;
}

struct Windowed {
    std::vector<Gate> gates;
    bool done = false;
    std::string failure;

    explicit Windowed(int count) : gates(std::size_t(count)) {}

    QCoro::Task<void> run()
    {
        std::vector<QCoro::Task<int>> tasks;
        for (std::size_t i = 0; i < gates.size(); ++i) {
            tasks.push_back(gated(gates[i], int(i)));
        }
        try {
            co_await runWindowed(std::move(tasks));
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        done = true;
    }
    void open(int from, int to, int failing = -1)
    {
        for (int i = from; i < to; ++i) {
            gates[std::size_t(i)].open(i == failing);
        }
    }
};

// Work split for several threads: every item is seen once, in chunks that cover the range in
// order, and a failure comes out only after every chunk has finished (callers hold the data the
// chunks read on their stack).
TEST(ParallelChunksTest, EveryItemOnceAndFailuresAfterAllFinished)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(10000)}) {
        SCOPED_TRACE(count);
        const std::size_t chunks = chunkCountFor(count, 100);
        EXPECT_GE(chunks, std::size_t(1));
        std::vector<std::atomic<int>> seen(count);
        std::mutex lock;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        runChunksInParallel(count, chunks, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                seen[i].fetch_add(1);
            }
            const std::lock_guard<std::mutex> guard(lock);
            ranges.emplace_back(begin, end);
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(seen[i].load(), 1) << i;
        }
        std::sort(ranges.begin(), ranges.end());
        for (std::size_t r = 1; r < ranges.size(); ++r) {
            EXPECT_EQ(ranges[r].first, ranges[r - 1].second);
        }
    }

    std::atomic<int> finished{0};
    try {
        runChunksInParallel(64, 16, [&](std::size_t chunk, std::size_t, std::size_t) {
            if (chunk == 3 || chunk == 9) {
                throw std::runtime_error("chunk " + std::to_string(chunk));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            finished.fetch_add(1);
        });
        ADD_FAILURE() << "no failure came out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "chunk 3");
    }
    EXPECT_EQ(finished.load(), 14);
}

// Results handed on while the work goes on: each chunk is consumed once, in chunk order, only after
// its work is done; a failing chunk or consumer stops the consuming, and the failure comes out
// once every chunk has finished. A second consumer, on its own thread, takes each chunk once the
// first is through with it; its failure comes out after the others.
TEST(ParallelChunksTest, ConsumesFinishedChunksInOrder)
{
    struct Case {
        const char* what;
        std::size_t failingChunk; // chunks: 0..15; 16: none
        std::size_t failingConsume; // 16: none
        std::size_t failingAside; // 16: none; below 16, the case runs with a second consumer only
        std::size_t consumedBefore; // chunks consumed when it ends
        std::size_t asideBefore; // chunks the second consumer took
        const char* failure; // nullptr: none
    };
    const Case cases[] = {
        {"no failure", 16, 16, 16, 16, 16, nullptr},
        {"a chunk fails", 5, 16, 16, 5, 5, "chunk 5"},
        {"the consumer fails", 16, 7, 16, 7, 7, "consume 7"},
        {"both, the chunk's first", 9, 3, 16, 3, 3, "chunk 9"},
        {"the second consumer fails", 16, 16, 4, 16, 4, "aside 4"},
        {"both consumers fail", 16, 6, 2, 6, 2, "consume 6"},
        {"a chunk and the second consumer fail", 10, 16, 12, 10, 10, "chunk 10"},
    };
    for (const bool withAside : {false, true}) {
        for (const Case& c : cases) {
            if (!withAside && c.failingAside < 16) {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (withAside ? ", with a second consumer" : ""));
            constexpr std::size_t kChunks = 16;
            std::vector<std::atomic<int>> worked(kChunks);
            std::vector<std::size_t> consumed;
            std::atomic<std::size_t> consumedCount{0};
            std::vector<std::size_t> aside;
            bool consumedUnfinished = false;
            bool asideTooEarly = false;
            std::string failure;
            const auto work = [&](std::size_t chunk, std::size_t, std::size_t) {
                // Later chunks finish first, so that consuming must wait for earlier ones.
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (kChunks - chunk)));
                worked[chunk].fetch_add(1);
                if (chunk == c.failingChunk) {
                    throw std::runtime_error("chunk " + std::to_string(chunk));
                }
            };
            const auto consume = [&](std::size_t chunk) {
                consumedUnfinished = consumedUnfinished || worked[chunk].load() != 1;
                if (chunk == c.failingConsume) {
                    throw std::runtime_error("consume " + std::to_string(chunk));
                }
                consumed.push_back(chunk);
                if (withAside) {
                    // Slower than the second consumer, which must then wait for it.
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
                consumedCount.store(consumed.size());
            };
            const auto takeAside = [&](std::size_t chunk) {
                asideTooEarly = asideTooEarly || consumedCount.load() <= chunk;
                if (chunk == c.failingAside) {
                    throw std::runtime_error("aside " + std::to_string(chunk));
                }
                aside.push_back(chunk);
            };
            try {
                if (withAside) {
                    runChunksInParallelConsumingInOrder(64, kChunks, work, consume, takeAside);
                } else {
                    runChunksInParallelConsumingInOrder(64, kChunks, work, consume);
                }
            } catch (const std::runtime_error& e) {
                failure = e.what();
            }
            EXPECT_EQ(failure, c.failure ? c.failure : "");
            EXPECT_FALSE(consumedUnfinished);
            EXPECT_FALSE(asideTooEarly);
            std::vector<std::size_t> expected(c.consumedBefore);
            std::iota(expected.begin(), expected.end(), std::size_t(0));
            EXPECT_EQ(consumed, expected);
            expected.resize(withAside ? c.asideBefore : 0);
            EXPECT_EQ(aside, expected);
            for (std::size_t chunk = 0; chunk < kChunks; ++chunk) {
                EXPECT_EQ(worked[chunk].load(), 1) << chunk;
            }
        }
    }
}

} // namespace

TEST(RunWindowedTest, WaitsInWindowsOfFiftyInListOrder)
{
    Windowed w(120);
    auto run = w.run();
    // Windows 2 and 3 complete first: nothing ends while window 1 is open.
    w.open(50, 120);
    w.open(0, 49);
    EXPECT_FALSE(w.done);
    w.open(49, 50);
    EXPECT_TRUE(w.done);
    EXPECT_TRUE(w.failure.empty());
    vornalis::test::await(std::move(run));
}

TEST(RunWindowedTest, FailureEndsTheWaitAfterItsWholeWindow)
{
    Windowed w(120);
    auto run = w.run();
    w.open(0, 50);
    w.open(50, 99, 60); // task 60 fails, task 99 of the same window still runs
    EXPECT_FALSE(w.done);
    w.open(99, 100, 99); // a second failure in the window: the first one in list order wins
    EXPECT_TRUE(w.done);
    EXPECT_EQ(w.failure, "task 60");
    // The last window (100..119) was never waited for; its tasks are still running.
    w.open(100, 120);
    vornalis::test::await(std::move(run));
}

TEST(RunWindowedTest, FailureInFirstWindowDoesNotWaitForTheSecond)
{
    Windowed w(60);
    auto run = w.run();
    w.open(0, 50, 49);
    EXPECT_TRUE(w.done);
    EXPECT_EQ(w.failure, "task 49");
    w.open(50, 60);
    vornalis::test::await(std::move(run));
}

TEST(RunWindowedTest, EmptyAndFinishedTasks)
{
    vornalis::test::await(runWindowed(std::vector<QCoro::Task<void>>{}));
    std::vector<QCoro::Task<void>> finished;
    finished.push_back([]() -> QCoro::Task<void> { co_return; }());
    vornalis::test::await(runWindowed(std::move(finished)));
}
