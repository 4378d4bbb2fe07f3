/*
 * Checks how an account's password becomes weak, medium or strong, and which advice the estimator
 * behind the rating gives. The account tests mostly go through rate(), which turns an Account row
 * into a call of accountPasswordStrength(); the name, login and addresses travel with the password
 * because they can lower its rating, as can the number of accounts sharing it. Ratings are cached
 * beyond a single call, so the test of the cache clears it before it starts. The remaining tests
 * drive VornalisZxcvbn directly, covering its texts, added word lists, translations and the bound
 * on evaluated length.
 */
#include "business_logic/external_models/credential_records.h"
#include "business_logic/services/strength/account_password_strength.h"
#include "business_logic/services/strength/vornalis_zxcvbn.h"
#include "business_to_ui_model/account_strength.h"
#include "business_to_ui_model/credential_element_state.h"

#include <gtest/gtest.h>

using namespace vornalis;

namespace {

// Filled by position in the tables below, so the order of the fields matters: password, addresses,
// login, name. The char pointers hold UTF-8 literals, which rate() converts.
struct Account {
    const char* password;
    QStringList urls;
    const char* login;
    const char* name;
};

// Without a duplicate count the password is rated on its own merits; a count of 0 gives the same
// result for the strong account below.
Strength rate(const Account& account, std::optional<int> duplicateCount = std::nullopt)
{
    return accountPasswordStrength(QString::fromUtf8(account.password), account.urls, QString::fromUtf8(account.login),
                                   QString::fromUtf8(account.name), duplicateCount);
}

// The address for rows in which it should play no part: no password here contains a piece of it.
const QStringList kSite{QStringLiteral("https://example.com/login")};

} // namespace

TEST(AccountPasswordStrengthTest, RatesByRoundedGuessesWithTheAccountWords)
{
    struct Case {
        Account account;
        Strength expected;
    };
    const Case cases[] = {
        // Neither empty nor long passwords get a free "strong".
        {{"", kSite, "", "Site"}, Strength::weak},
        {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kSite, "", "Site"}, Strength::weak},
        {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1", kSite, "", "Site"}, Strength::weak},
        {{"kX9#mQ2$vL7!pW4z-kX9#mQ2$vL7!pW4z-Tr0ub4dor&3-correcthorse", kSite, "", "Site"}, Strength::strong},
        // log10 12.0 is medium, 14.4 and 16.0 are strong.
        {{"x7Kq2!mZ9@Lp", kSite, "", "Site"}, Strength::medium},
        {{"correcthorsebatterystaple", kSite, "", "Site"}, Strength::strong},
        {{"kX9#mQ2$vL7!pW4z", kSite, "", "Site"}, Strength::strong},
        // The account's name and the login's part before "@" are words the attacker knows.
        {{"zorglub2024", kSite, "", "Autre"}, Strength::medium},
        {{"zorglub2024", kSite, "", "Zorglub"}, Strength::weak},
        {{"jean.dupont1", kSite, "", "Banque"}, Strength::medium},
        {{"jean.dupont1", kSite, "jean.dupont@example.fr", "Banque"}, Strength::weak},
        // So is the host of each address.
        {{"zorglub2024", {QStringLiteral("www.zorglub.fr")}, "", "Banque"}, Strength::medium},
        {{"zorglub2024", {QStringLiteral("zorglub")}, "", "Banque"}, Strength::weak},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT line, so the trace tells which one failed. The std::string
        // comes first because two char pointers cannot be added.
        SCOPED_TRACE(std::string(c.account.password) + " / " + c.account.name + " / " + c.account.login);
        EXPECT_EQ(rate(c.account), c.expected);
    }
}

TEST(AccountPasswordStrengthTest, SharedPasswordsLowerTheRating)
{
    // The strong and the medium password come from the table above, where they get these ratings
    // without a count.
    const Account strong{"correcthorsebatterystaple", kSite, "", "Site"};
    const Account medium{"x7Kq2!mZ9@Lp", kSite, "", "Site"};
    const Account weak{"password", kSite, "", "Site"};
    EXPECT_EQ(rate(strong, 0), Strength::strong);
    // One or two other uses cap the rating at medium, and three bring it down to weak.
    EXPECT_EQ(rate(strong, 1), Strength::medium);
    EXPECT_EQ(rate(strong, 2), Strength::medium);
    EXPECT_EQ(rate(strong, 3), Strength::weak);
    // A cap and not a step down: a password that is already medium stays medium with one
    // duplicate.
    EXPECT_EQ(rate(medium, 1), Strength::medium);
    EXPECT_EQ(rate(medium, 7), Strength::weak);
    EXPECT_EQ(rate(weak, 1), Strength::weak);
    // An empty password stays weak with a count as well; there is nothing left to lower.
    EXPECT_EQ(rate({"", kSite, "", "Site"}, 1), Strength::weak);
}

TEST(AccountPasswordStrengthTest, CachedRatingsFollowTheAccountWords)
{
    // Other tests rate "zorglub2024" too, so without this the first round could read their entries
    // instead of computing its own.
    clearPasswordStrengthCache();
    // The same password rated for two accounts, in both orders: the cache must not hand the first
    // account's rating to the second.
    for (int round = 0; round < 2; ++round) {
        // Only the name differs between the first two calls and only the login between the last
        // two, so a cache that left either out of its key would return a wrong rating here.
        EXPECT_EQ(rate({"zorglub2024", kSite, "", "Zorglub"}), Strength::weak);
        EXPECT_EQ(rate({"zorglub2024", kSite, "", "Autre"}), Strength::medium);
        EXPECT_EQ(rate({"zorglub2024", kSite, "zorglub@example.com", "Autre"}), Strength::weak);
    }
    // The score behind the medium rating: 8 already lies in the medium band, as 12.0 does in the
    // table above.
    EXPECT_EQ(accountPasswordScore(QStringLiteral("zorglub2024"), kSite, QString(), QStringLiteral("Autre")), 8);
}

TEST(AccountPasswordStrengthTest, BothAccountRecordsAreRatedAlike)
{
    InternetAccountDTO dto;
    dto.name = QStringLiteral("Banque");
    dto.urls = kSite;
    dto.login = QStringLiteral("jean.dupont@example.fr");
    dto.password = QStringLiteral("jean.dupont1");
    InternetAccountState state;
    // The state gets the same four values as the DTO, so a difference in rating could only come
    // from the two functions.
    state.name = dto.name;
    state.urls = dto.urls;
    state.login = dto.login;
    state.password = dto.password;
    // Weak because "jean.dupont", the login's part before "@", is in the password.
    EXPECT_EQ(getAccountDTOPasswordStrength(dto), Strength::weak);
    EXPECT_EQ(getAccountStatePasswordStrength(state), Strength::weak);
    // Without the login the password is medium again, and one duplicate leaves it there. A login
    // still taken into account would keep it weak.
    dto.login.clear();
    state.login.clear();
    EXPECT_EQ(getAccountDTOPasswordStrength(dto, 1), Strength::medium);
    // Three duplicates lower the same medium password to weak, so the count reaches the state's
    // function too.
    EXPECT_EQ(getAccountStatePasswordStrength(state, 3), Strength::weak);
}

TEST(VornalisZxcvbnTest, AdviceInTheFormsTexts)
{
    // The flag goes to the estimator's constructor. In the two rows with an empty password it
    // decides whether the advice says that symbols are unnecessary.
    struct Case {
        const char* password;
        bool requireSpecialCharacters;
        const char* warning;
        QStringList suggestions;
    };
    // Shared by every row with a weakness to report; the empty password and the last row go
    // without it.
    const QString addWord = QStringLiteral("Add another word or two. Uncommon words are better.");
    const Case cases[] = {
        {"",
         false,
         "",
         {QStringLiteral("Use a few words, avoid common phrases."),
          QStringLiteral("No need for symbols, digits, or uppercase letters.")}},
        {"", true, "", {QStringLiteral("Use a few words, avoid common phrases.")}},
        {" ", false, "", {addWord}},
        {"password", false, "This is a very common password.", {addWord}}, // the reference's top-10 warning
        {"qwertyuiop", false, "This is a very common password.", {addWord}},
        {"PASSWORD",
         false,
         "This is a very common password.",
         {addWord, QStringLiteral("Capitalization doesn't help very much.")}},
        {"P@ssw0rd",
         false,
         "This is similar to a commonly used password.",
         {addWord, QStringLiteral("Capitalization doesn't help very much."),
          QStringLiteral("Predictable substitutions like '@' instead of 'a' don't help very much.")}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1",
         false,
         "Repeats like \"aaa\" or \"abcabcabc\" are easy to guess.",
         {addWord}},
        {"abcabcabc", false, "Repeats like \"aaa\" or \"abcabcabc\" are easy to guess.", {addWord}},
        // Dates have no warning of their own here; year advice is given once.
        {"01/01/1990",
         false,
         "",
         {addWord, QStringLiteral("Avoid dates and years, especially when they are associated with you.")}},
        {"Tr0ub4dor&3", true, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // A new estimator for each row, so nothing set for one password can affect the next.
        const StrengthEstimate estimate =
            VornalisZxcvbn(c.requireSpecialCharacters).estimate(QString::fromUtf8(c.password));
        EXPECT_EQ(estimate.warning, QString::fromUtf8(c.warning));
        // Compares the order as well: the advice about another word comes first and the more
        // specific hints follow.
        EXPECT_EQ(estimate.suggestions, c.suggestions);
    }
}

TEST(VornalisZxcvbnTest, KnownWordsAndTranslations)
{
    // One estimator for the whole test; its word lists and translations build up from call to
    // call.
    VornalisZxcvbn estimator(false);
    // The starting point, without which the 0 below would not show that the added word made the
    // difference.
    EXPECT_EQ(estimator.estimate(QStringLiteral("vornalis")).score, 2);
    estimator.addKnownWordList({QStringLiteral("Vornalis")});
    estimator.addKnownWordList({QStringLiteral("abandon"), QStringLiteral("ability")});
    // The word was added with a capital and is found in lower case, and the second list has not
    // displaced the first.
    EXPECT_EQ(estimator.estimate(QStringLiteral("vornalis")).score, 0);
    // Compared with a fresh estimator: two added words written together must cost fewer guesses
    // than they do without the list.
    EXPECT_LT(estimator.estimate(QStringLiteral("abilityabandon")).guessesLog10,
              VornalisZxcvbn(false).estimate(QStringLiteral("abilityabandon")).guessesLog10);

    // Translations can be changed on an estimator already in use and apply to the estimates that
    // follow.
    estimator.setVornalisZxcvbnTranslations(ZxcvbnTranslations::french());
    const StrengthEstimate estimate = estimator.estimate(QStringLiteral("password"));
    EXPECT_EQ(estimate.warning, QStringLiteral("Ceci est un mot de passe très classique."));
    EXPECT_EQ(estimate.suggestions, QStringList{QStringLiteral("Ajoutez un mot ou deux. De préférence peu communs.")});
}

TEST(VornalisZxcvbnTest, LongPasswordsAreRatedOnTheirFirstCharacters)
{
    // A pasted text of thousands of characters costs no more than its first hundred.
    const QString head = QStringLiteral("kX9#mQ2$vL7!pW4z").repeated(7).left(zxcvbn::kEvaluatedLength);
    // The 16 characters repeated seven times give 112, which are then cut to the evaluated length.
    // The 5000 appended letters therefore all lie beyond the bound.
    const QString pasted = head + QString(5000, QLatin1Char('a'));
    // Exact equality of the two floating-point values is intended: both calls evaluate the same
    // text.
    EXPECT_EQ(VornalisZxcvbn(false).estimate(pasted).guessesLog10, VornalisZxcvbn(false).estimate(head).guessesLog10);
    EXPECT_EQ(accountPasswordStrength(QString(5000, QLatin1Char('a')), kSite, QString(), QStringLiteral("Site")),
              Strength::weak);
    // A character outside the basic plane is not cut in half.
    const QString emojiAtTheBound = QString(zxcvbn::kEvaluatedLength - 1, QLatin1Char('x')) + QStringLiteral("😀yy");
    // The emoji takes two UTF-16 units, and the bound falls between them. Keeping only the first
    // would leave half a character, so the result is one unit shorter than the limit.
    EXPECT_EQ(zxcvbn::evaluatedPart(emojiAtTheBound), QString(zxcvbn::kEvaluatedLength - 1, QLatin1Char('x')));
    // A text below the bound comes back unchanged.
    EXPECT_EQ(zxcvbn::evaluatedPart(QStringLiteral("short")), QStringLiteral("short"));
}
