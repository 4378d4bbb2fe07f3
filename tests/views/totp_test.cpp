// One-time passwords: the RFC 6238 vectors for the three hashes, digit counts and periods beyond
// the defaults, secrets that are not Base32, the countdown, reading links, and the link story.
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "story_fixture.h"

#include <limits>

using namespace vornalis;
using namespace vornalis::test;

namespace {

// The RFC's keys, in Base32: "1234567890" repeated to 20, 32 and 64 bytes.
const QString sha1Key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits, which need 52 characters of five bits, the last partly filled; four
// padding signs complete the final group of eight.
const QString sha256Key = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// 64 bytes are 512 bits, so 103 characters and one padding sign. The padded keys also check that
// the decoder accepts the padding and ignores the unused trailing bits.
const QString sha512Key = QStringLiteral(
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");

// The optionals are passed on untouched, so a case can tell a parameter that is absent (nullopt)
// from one that is present but zero.
TotpUrlDescriptor descriptor(const QString& secret, std::optional<QString> algorithm,
                             std::optional<std::int64_t> digits, std::optional<std::int64_t> period = std::nullopt)
{
    return TotpUrlDescriptor{secret, std::move(algorithm), digits, period};
}

TEST(TotpCodes, Rfc6238Vectors)
{
    // The codes are kept as text because leading zeros belong to them: at 1111111109 the SHA-1
    // code is "07081804", which a number would shorten.
    struct Vector {
        std::int64_t seconds;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    const std::vector<Vector> vectors{
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.seconds);
        // For 59 this gives 59999 ms, still step 1 of 30 seconds; rounding up to 60 would give
        // step 2 and another code. The last vector reaches about 2 * 10^13 ms, so the time must
        // stay in 64 bits.
        const std::int64_t ms = v.seconds * 1000 + 999; // the milliseconds never move the counter
        EXPECT_EQ(TotpStories::generateTotpAt(descriptor(sha1Key, QStringLiteral("SHA1"), 8), ms), v.sha1);
        EXPECT_EQ(TotpStories::generateTotpAt(descriptor(sha256Key, QStringLiteral("SHA256"), 8), ms), v.sha256);
        EXPECT_EQ(TotpStories::generateTotpAt(descriptor(sha512Key, QStringLiteral("SHA512"), 8), ms), v.sha512);
    }
}

// Each case varies the parameters of one key. The digit count only decides how much of the same
// truncated number is kept: at 59 seconds, step 1, that number is 1094287082, so six digits give
// 287082, eight give 94287082 and ten give all of it.
TEST(TotpCodes, DigitCountsPeriodsAndDefaults)
{
    struct Case {
        const char* label;
        TotpUrlDescriptor descriptor;
        std::int64_t seconds;
        const char* code;
    };
    // The step is seconds / period, rounded down, so 59 / 60 is step 0 and gives 755224, the end
    // of the 84755224 expected for the huge periods. Those catch narrowing and overflow: the low
    // 32 bits of 99999999999 are 1215752191, which would make 1700000000 fall in step 1, and 2^61
    // * 1000 wraps to 0 in 64 bits, so a period turned into milliseconds would become a zero
    // divisor.
    const std::vector<Case> cases{
        {"defaults: six digits, SHA-1, 30 seconds", descriptor(sha1Key, std::nullopt, std::nullopt), 59, "287082"},
        {"an unknown algorithm is SHA-1", descriptor(sha1Key, QStringLiteral("MD5"), 8), 59, "94287082"},
        {"lower-case Base32", descriptor(sha1Key.toLower(), std::nullopt, 8), 59, "94287082"},
        {"zero digits mean six", descriptor(sha1Key, std::nullopt, 0), 59, "287082"},
        {"four digits", descriptor(sha1Key, std::nullopt, 4), 1111111109, "1804"},
        {"nine digits", descriptor(sha1Key, std::nullopt, 9), 1111111109, "907081804"},
        {"ten digits", descriptor(sha1Key, std::nullopt, 10), 59, "1094287082"},
        {"a 60-second period", descriptor(sha1Key, std::nullopt, 6, 60), 59, "755224"},
        {"a period of zero is the default", descriptor(sha1Key, std::nullopt, 8, 0), 59, "94287082"},
        // Still the first step: the RFC 4226 code of count 0, whatever 32 bits of the period say.
        {"a period beyond 32 bits", descriptor(sha1Key, std::nullopt, 8, 99999999999), 1700000000, "84755224"},
        {"2^61 s", descriptor(sha1Key, std::nullopt, 8, std::int64_t(1) << 61), 1700000000, "84755224"},
        {"2^62 s", descriptor(sha1Key, std::nullopt, 8, std::int64_t(1) << 62), 1700000000, "84755224"},
        {"the longest period", descriptor(sha1Key, std::nullopt, 8, std::numeric_limits<std::int64_t>::max()),
         1700000000, "84755224"},
        {"a secret that is not Base32 is its bytes repeated",
         descriptor(QStringLiteral("abc!"), QStringLiteral("SHA1"), std::nullopt), 59, "429631"},
    };
    for (const Case& c : cases) {
        // The label names the failing case, since the assertion in the loop is the same for all of
        // them.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TotpStories::generateTotpAt(c.descriptor, c.seconds * 1000), c.code);
    }
    // The same repeated key in Base32 gives the same code.
    EXPECT_EQ(
        TotpStories::generateTotpAt(descriptor(QStringLiteral("MFRGGILBMJRSCYLCMMQWCYTDEFQWEYZB"), {}, {}), 59000),
        "429631");
    // The truncated value has 31 bits, at most 2147483647, so an eleventh digit could only be
    // padding. The count asked for does not fit 32 bits either, and must be limited before it is
    // narrowed.
    EXPECT_EQ(TotpStories::generateTotpAt(descriptor(sha1Key, {}, 100000000000LL), 59000).size(), 10)
        << "a code never grows past the ten digits a truncated HMAC holds";
}

// What remains is period - seconds % period, so it runs from the full period down to 1 and is
// never 0. For 1700000020 and 30 seconds the remainder is 10 and 20 are left; at 1700000040 a new
// step starts with 30. A period of zero or less counts as the default 30, hence 29 for -5 at
// 1700000041.
TEST(TotpCodes, TheCountdownFollowsThePeriod)
{
    struct Case {
        std::optional<std::int64_t> period;
        std::int64_t seconds;
        std::int64_t remaining;
    };
    // At time 0 the whole period is left, so the result is the largest 64-bit value itself; adding
    // anything to it on the way would overflow.
    constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases{
        {std::nullopt, 1700000020, 20},
        {30, 1700000040, 30},
        {30, 1700000039, 1},
        {30, 1700000069, 1},
        {60, 1700000040, 60},
        {60, 1700000070, 30},
        {60, 1700000099, 1},
        {15, 1700000041, 14},
        {0, 1700000040, 30},
        {-5, 1700000041, 29},
        // Periods no int holds: counted in 64 bits, never negative.
        {99999999999, 1700000000, 99999999999 - 1700000000},
        {longest, 1700000000, longest - 1700000000},
        {longest, 0, longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The extra half second must be dropped, not rounded: 1700000039.5 still has 1 second
        // left, while rounding up would start the next step and give 30.
        EXPECT_EQ(TotpStories::remainingTotpSecondsAt(c.period, c.seconds * 1000 + 500), c.remaining);
    }
}

TEST(TotpLinks, ValidationAndReading)
{
    struct Case {
        const char* link;
        bool valid;
        const char* issuer;
        std::optional<QString> account;
    };
    const std::vector<Case> cases{
        {"otpauth://totp/Example:alice@google.com?secret=JBFHX9CSUMMI2IFV&issuer=Other", true, "Example",
         QStringLiteral("alice@google.com")},
        {"otpauth://totp/Example%3Aalice%40google.com?secret=JBFHX9CSUMMI2IFV", true, "Example",
         QStringLiteral("alice@google.com")},
        {"otpauth://totp/Solo?secret=JBFHX9CSUMMI2IFV&issuer=Other", true, "Solo", std::nullopt},
        {"otpauth://totp?secret=JBFHX9CSUMMI2IFV&issuer=Other", true, "Other", std::nullopt},
        {"otpauth://totp/?secret=JBFHX9CSUMMI2IFV", true, "", std::nullopt},
        {"otpauth://hotp/Example:a?secret=JBFHX9CSUMMI2IFV", false, "", std::nullopt},
        {"otpauth://totp/Example:a?issuer=Example", false, "", std::nullopt},
        {"https://totp/Example:a?secret=JBFHX9CSUMMI2IFV", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const QUrl uri(QString::fromLatin1(c.link));
        EXPECT_EQ(TotpStories::validateTotpUri(uri), c.valid);
        if (!c.valid) {
            // Reading a refused link must throw instead of returning half-filled data, and there
            // is then nothing to compare, so the loop moves on.
            EXPECT_ANY_THROW(TotpStories::extractDataFromUri(uri));
            continue;
        }
        const TotpInitialData data = TotpStories::extractDataFromUri(uri);
        EXPECT_EQ(data.issuer, c.issuer);
        EXPECT_EQ(data.accountName, c.account);
        EXPECT_EQ(data.descriptor.secret, "JBFHX9CSUMMI2IFV");
    }
    // The scheme, type and secret are present here; a digit count that is not a number makes the
    // reading throw instead of falling back to six.
    EXPECT_ANY_THROW(TotpStories::extractDataFromUri(QUrl("otpauth://totp/A:b?secret=X&digits=six")));
}

InternetAccountStateList accountsNamed(const QList<std::pair<QString, QString>>& nameAndLogin)
{
    InternetAccountStateList accounts;
    int next = 1;
    for (const auto& [name, login] : nameAndLogin) {
        auto account = std::make_shared<InternetAccountState>();
        account->id = QStringLiteral("1_%1").arg(next++);
        account->name = name;
        account->login = login;
        account->urls = {QStringLiteral("https://www.%1.com").arg(name.toLower())};
        accounts.append(account);
    }
    return accounts;
}

TEST(TotpLinks, MatchingNeedsTheIssuerAndTheLogin)
{
    const auto accounts = accountsNamed({{"GitHub", "alice"}, {"Mail", "alice"}, {"GitHub", "bob"}});
    // Reduces the matches to their ids, so that one comparison checks both which accounts match
    // and in what order.
    const auto ids = [&](const QString& issuer, std::optional<QString> name) {
        QStringList out;
        for (const auto& a : TotpLinkStory::matchingAccounts(accounts, {issuer, name, TotpUrlDescriptor{}})) {
            out.append(a->id);
        }
        return out;
    };
    EXPECT_EQ(ids("github", QStringLiteral("alice")), QStringList{"1_1"});
    EXPECT_EQ(ids("GITHUB", QStringLiteral("bob")), QStringList{"1_3"});
    EXPECT_TRUE(ids("github", std::nullopt).isEmpty()) << "no account name matches nothing";
    // An empty text is contained in every name, so a plain substring test would let this link
    // match each account whose login is alice.
    EXPECT_TRUE(ids("", QStringLiteral("alice")).isEmpty()) << "an empty issuer designates no account";
    EXPECT_TRUE(ids("github", QStringLiteral("Alice")).isEmpty()) << "the login compares exactly";
}

// Runs the link story without a screen: the static callbacks of TotpLinkStory are replaced by ones
// that agree at once and record what they were told. A test fills ops->accounts, awaits
// handleTotpLink, then compares the recorded calls, the callbacks and the indicator.
class TotpLinkStoryTest : public StoryTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the finder and the recorded operations that the tests fill
        // through ops.
        StoryTest::SetUp();
        TotpLinkStory::requestChooseVault = []() -> QCoro::Task<std::pair<std::optional<std::int64_t>, bool>> {
            co_return std::pair<std::optional<std::int64_t>, bool>{1, false};
        };
        TotpLinkStory::onStartInternetAccountCreation = [this](TotpInitialData data) { created.append(data); };
        TotpLinkStory::requestConfirmationToEditAccount = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
        TotpLinkStory::requestConfirmationToCreateAccount = []() -> QCoro::Task<bool> { co_return true; };
        TotpLinkStory::onAccountEdited = [this](QString name, SaveOutcome) {
            // The search text is read at the moment of the callback, so "GitHub|GitHub" proves
            // that the search was set before the screen was told; reading it after the story would
            // not show the order.
            edited.append(name + "|" + searchState().value());
        };
        TotpLinkStory::onAccountUpdateError = [this] { ++updateErrors; };
        TotpLinkStory::onRequestConfirmationToEditAnExistingAccount = [this](QString text) -> QCoro::Task<bool> {
            listed = text;
            co_return true;
        };
        TotpLinkStory::onRequestToPickAnAccount =
            [](InternetAccountStateList matches) -> QCoro::Task<std::optional<QString>> {
            // Takes the last match on purpose: a story that ignored the choice and used the first
            // would edit 1_1 and fail the test.
            co_return matches.last()->id;
        };
    }
    void TearDown() override
    {
        TotpLinkStory::requestChooseVault = nullptr;
        StoryTest::TearDown();
    }

    QList<TotpInitialData> created;
    QStringList edited;
    QString listed;
    int updateErrors = 0;
};

TEST_F(TotpLinkStoryTest, OneMatchGetsTheKeyAfterConfirmation)
{
    // The Mail account has the same login, so an edit of 1_1 alone shows that the issuer took part
    // in the match.
    ops->accounts = accountsNamed({{"GitHub", "alice"}, {"Mail", "alice"}});
    test::await(TotpLinkStory::handleTotpLink(QUrl("otpauth://totp/GitHub:alice?secret=JBFHX9CSUMMI2IFV")));
    // The order matters: the key is written before the synchronisation that sends it out.
    EXPECT_EQ(ops->callsUnderOverlay,
              (QStringList{"editInternetAccountTotp(1_1,JBFHX9CSUMMI2IFV)", "launchFullSynchro"}));
    EXPECT_EQ(edited, QStringList{"GitHub|GitHub"}) << "synchronised and searched for when the screen hears of it";
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(indicator(), SyncState::success);
}

TEST_F(TotpLinkStoryTest, SeveralMatchesLetTheUserPick)
{
    // The issuer GitHub also matches the longer name "GitHub Work", so a single link designates
    // both accounts.
    ops->accounts = accountsNamed({{"GitHub", "alice"}, {"GitHub Work", "alice"}});
    test::await(TotpLinkStory::handleTotpLink(QUrl("otpauth://totp/GitHub:alice?secret=JBFHX9CSUMMI2IFV")));
    EXPECT_EQ(listed, "GitHub (alice)\nGitHub Work (alice)");
    EXPECT_EQ(ops->calls, (QStringList{"editInternetAccountTotp(1_2,JBFHX9CSUMMI2IFV)", "launchFullSynchro"}));
    EXPECT_EQ(edited, QStringList{"GitHub Work|GitHub Work"});
}

TEST_F(TotpLinkStoryTest, NoMatchOpensTheCreationAndAFailedEditTellsTheUser)
{
    // The account has the right issuer, but the first link carries no account name and so matches
    // nothing: the story opens a creation and leaves the vault untouched.
    ops->accounts = accountsNamed({{"GitHub", "alice"}});
    test::await(TotpLinkStory::handleTotpLink(QUrl("otpauth://totp/GitHub?secret=JBFHX9CSUMMI2IFV")));
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().issuer, "GitHub");
    EXPECT_TRUE(ops->calls.isEmpty());

    // The failure is placed in the synchronisation, after the edit, to show that a late error also
    // reaches the user, turns the indicator to failure and takes the overlay down.
    ops->failures.insert(QStringLiteral("launchFullSynchro"), [] { throw VaultLockedException(); });
    test::await(TotpLinkStory::handleTotpLink(QUrl("otpauth://totp/GitHub:alice?secret=JBFHX9CSUMMI2IFV")));
    EXPECT_EQ(updateErrors, 1);
    EXPECT_EQ(indicator(), SyncState::failure);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(reporter->contexts(), QStringList{"handleTotpLink"});

    // The period is not a number, so this link fails while it is read, before the vault work, and
    // is reported under another context. The reporter keeps its earlier entries, which is why both
    // are expected.
    test::await(TotpLinkStory::handleTotpLink(QUrl("otpauth://totp/GitHub:alice?secret=X&period=soon")));
    EXPECT_EQ(reporter->contexts(), (QStringList{"handleTotpLink", "TotpLinkStory.handleTotpLink"}));
}

} // namespace
