// Random passwords, codes and passphrases: alphabets, kinds of characters over many draws,
// lengths, the locale table and the word lists.
#include "business_logic/services/generators/passphrase.h"
#include "business_logic/services/generators/vornalis_password_generator.h"
#include "business_logic/services/strength/master_password_validator.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vornalis::test {
namespace {

using Generator = VornalisPasswordGenerator;

// Folds the text into a set, so a repeated character counts once: comparing sizes reveals
// duplicates, and comparing two sets ignores order and frequency.
QSet<QChar> charactersOf(const QString& text) { return QSet<QChar>(text.begin(), text.end()); }

TEST(PasswordGeneratorTest, AlphabetsAreTheDocumentedOnesWithoutCapitalY)
{
    // The sizes add up: 26 lower-case letters, 25 capitals without Y and 10 digits make 61, and
    // the 29 special characters bring that to 90.
    EXPECT_EQ(Generator::fullAlphabet().size(), 90);
    EXPECT_EQ(Generator::alphanumericAlphabet().size(), 61);
    // Compared as a string, so the order is pinned as well as the content. The doubled backslash
    // is one character, the 29th.
    EXPECT_EQ(Generator::specialCharacters(), QStringLiteral("~!@#$%^&*,=?._+-(){}[]|:;<>/\\"));
    EXPECT_EQ(charactersOf(Generator::fullAlphabet()).size(), 90); // no character twice
    EXPECT_FALSE(Generator::fullAlphabet().contains(QLatin1Char('Y')));
}

// Over many draws every character of the alphabet turns up (an index drawn off by one would
// never reach the last one), no other does, and every password holds the four kinds.
TEST(PasswordGeneratorTest, PasswordsHoldEveryKindAndUseTheWholeAlphabet)
{
    // Gathers the characters of all 2000 passwords. That is 16000 characters against an alphabet
    // of 90, about 178 for each if they come evenly, so one missing at the end points to the
    // generator and not to bad luck.
    QSet<QChar> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString password = Generator::generateRandomPassword(8);
        ASSERT_EQ(password.size(), 8);
        bool lower = false, upper = false, digit = false, special = false;
        for (const QChar c : password) {
            ASSERT_TRUE(Generator::fullAlphabet().contains(c)) << qPrintable(password);
            lower |= c >= u'a' && c <= u'z';
            upper |= c >= u'A' && c <= u'Z';
            // isDigit() is true for decimal digits of other scripts too; the alphabet check above
            // has already narrowed c down.
            digit |= c.isDigit();
            special |= Generator::specialCharacters().contains(c);
            seen.insert(c);
        }
        // Eight characters drawn freely from the 90 would lack a digit about 39 times in 100,
        // (80/90)^8, so this holds over 2000 rounds only if the generator enforces the kinds.
        ASSERT_TRUE(lower && upper && digit && special) << qPrintable(password);
    }
    // Strays were already refused inside the loop, so what can still fail here is a character that
    // never came up.
    EXPECT_EQ(seen, charactersOf(Generator::fullAlphabet()));
}

TEST(PasswordGeneratorTest, PasswordsWithoutSpecialCharactersAndRandomStrings)
{
    QSet<QChar> seen;
    for (int i = 0; i < 2000; ++i) {
        // Three is the shortest length accepted here, so each password must be exactly one
        // lower-case letter, one capital and one digit, in whatever order.
        const QString password = Generator::generateRandomPasswordWithoutSpecialCharacters(3);
        ASSERT_EQ(password.size(), 3);
        ASSERT_TRUE(password.contains(QRegularExpression(QStringLiteral("[a-z]")))
                    && password.contains(QRegularExpression(QStringLiteral("[A-Z]")))
                    && password.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            << qPrintable(password);
        // Plain random strings promise nothing about kinds; only their length and alphabet are
        // checked.
        const QString random = Generator::generateSecureRandomString(22);
        ASSERT_EQ(random.size(), 22);
        // Both results feed the same set, 25 characters a round and 50000 in all, so the final
        // comparison speaks for the two generators together.
        for (const QChar c : password + random) {
            ASSERT_TRUE(Generator::alphanumericAlphabet().contains(c));
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen, charactersOf(Generator::alphanumericAlphabet()));
    // Zero is a valid length here and gives an empty string, whereas the password generators throw
    // for it.
    EXPECT_EQ(Generator::generateSecureRandomString(0), QString());
}

TEST(PasswordGeneratorTest, DigicodesAreSixDigitsAndMayStartWithZero)
{
    bool leadingZero = false;
    for (int i = 0; i < 500; ++i) { // a leading 0 is missed 500 times with probability 0.9^500
        const QString code = Generator::generateRandomDigicode();
        // \A and \z bind the match to the whole text; a closing $ would also let a trailing
        // newline through.
        ASSERT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9]{6}\\z")).match(code).hasMatch()) << qPrintable(code);
        leadingZero |= code.startsWith(QLatin1Char('0'));
    }
    EXPECT_TRUE(leadingZero);
}

// A length that cannot hold every kind used to loop for ever; it is refused.
TEST(PasswordGeneratorTest, LengthsTooShortForEveryKindAreRefused)
{
    // Four kinds need four places, so 3 is the largest refused length.
    for (const int length : {-1, 0, 1, 2, 3}) {
        EXPECT_THROW(Generator::generateRandomPassword(length), std::invalid_argument) << length;
    }
    // Without special characters three kinds remain and the limit drops by one: 3 is absent from
    // this list because it is valid.
    for (const int length : {-1, 0, 1, 2}) {
        EXPECT_THROW(Generator::generateRandomPasswordWithoutSpecialCharacters(length), std::invalid_argument)
            << length;
    }
    EXPECT_THROW(Generator::generateSecureRandomString(-1), std::invalid_argument);
    // EXPECT_THROW does not give access to the message, hence a second call with a catch. If
    // nothing were thrown, the comparison would be skipped, but the loop above already fails for
    // length 3.
    try {
        Generator::generateRandomPassword(3);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "A password with special characters needs a length of at least 4 to hold one "
                     "character of each kind, not 3");
    }
    // Starts at the smallest accepted length, right next to the refused 3.
    for (const int length : {4, 18, 30, 64}) {
        EXPECT_EQ(Generator::generateRandomPassword(length).size(), length);
    }
}

// ---- passphrases -------------------------------------------------------------------------------

QString firstWordOf(const QString& key) { return Passphrase::wordList(key).first(); }

TEST(PassphraseTest, LocaleTableLeadsToTheLanguageLists)
{
    const auto& table = Passphrase::localeTable();
    ASSERT_EQ(table.size(), 136);
    // Both ends are pinned because the table has a fixed order, which the expected list of
    // falling-back locales further down depends on.
    EXPECT_EQ(table.first(), std::make_pair(QStringLiteral("af_ZA"), QStringLiteral("af")));
    EXPECT_EQ(table.last(), std::make_pair(QStringLiteral("zu_ZA"), QStringLiteral("zu")));
    QSet<QString> names;
    for (const auto& [locale, key] : table) {
        names.insert(locale);
        // The key is the part before the underscore, so "pt_BR" must lead to "pt". Chinese is left
        // out because its region decides between two different lists.
        if (!locale.startsWith(QStringLiteral("zh_"))) {
            EXPECT_EQ(key, locale.section(QLatin1Char('_'), 0, 0)) << qPrintable(locale);
        }
    }
    // As many distinct names as table rows: no locale is listed twice.
    EXPECT_EQ(names.size(), 136);

    // locale (or bare key) -> the first word of the list it must give
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("fr_CA"), QStringLiteral("abaisser")}, {QStringLiteral("fr"), QStringLiteral("abaisser")},
        {QStringLiteral("de_DE"), QStringLiteral("abandon")},  {QStringLiteral("xx"), QStringLiteral("abandon")},
        {QStringLiteral("en_US"), QStringLiteral("abandon")},  {QStringLiteral("cs_CZ"), QStringLiteral("abdikace")},
        {QStringLiteral("it_IT"), QStringLiteral("abaco")},    {QStringLiteral("pt_BR"), QStringLiteral("abacate")},
        {QStringLiteral("es_MX"), QStringLiteral("ábaco")},    {QStringLiteral("ko_KR"), QStringLiteral("가격")},
        {QStringLiteral("zh_CN"), QStringLiteral("的")},       {QStringLiteral("zh_SG"), QStringLiteral("的")},
        {QStringLiteral("zh"), QStringLiteral("的")},          {QStringLiteral("zh_HK"), QStringLiteral("的")},
    };
    // Bare keys are accepted like full locales, and the unknown "xx" gives the same first word as
    // "en_US" instead of failing.
    for (const auto& [locale, first] : cases) {
        EXPECT_EQ(firstWordOf(locale), first) << qPrintable(locale);
    }
    // Traditional and simplified lists share their first word; they differ further on.
    EXPECT_NE(Passphrase::wordList(QStringLiteral("zh_HK")), Passphrase::wordList(QStringLiteral("zh_CN")));
    EXPECT_EQ(Passphrase::wordList(QStringLiteral("zh_MO")), Passphrase::wordList(QStringLiteral("zh_TW")));
}

TEST(PassphraseTest, EveryListHas2048DistinctWordsAndJapaneseStaysDecomposed)
{
    for (const QString& key : Passphrase::wordListKeys()) {
        const QStringList& words = Passphrase::wordList(key);
        // 2048 is 2 to the power of 11, so a word drawn evenly is worth 11 bits. A duplicate would
        // lower that without changing the list's length, hence the set comparison that follows.
        EXPECT_EQ(words.size(), 2048) << qPrintable(key);
        EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), 2048) << qPrintable(key);
    }
    const QStringList& japanese = Passphrase::wordList(QStringLiteral("ja_JP"));
    const QString all = japanese.join(QString());
    // A text equal to its own decomposed form holds no composed character. Joining the words lets
    // one comparison cover the whole list.
    EXPECT_EQ(all, all.normalized(QString::NormalizationForm_D));
    // Keeps the comparison above from passing merely because the list has no voiced sounds.
    EXPECT_TRUE(all.contains(QChar(0x3099))); // the combining voiced sound mark
    // The mark is appended by its code point, since a composed character in the literal would look
    // the same and compare unequal.
    EXPECT_EQ(japanese[2], QStringLiteral("あいた") + QChar(0x3099)); // "aida", voiced "ta" decomposed
    // The accented lists are held composed, as keyboards type them.
    const QString french = Passphrase::wordList(QStringLiteral("fr")).join(QString());
    EXPECT_EQ(french, french.normalized(QString::NormalizationForm_C));
    // U+00E9 is the single-character "é"; finding it shows that the list really has accents to
    // compose.
    EXPECT_TRUE(french.contains(QChar(0x00E9)));
}

TEST(PassphraseTest, WordCountFollowsThePasswordLength)
{
    // Indexed by length - 1: a password of length 10 reads expected[9], which is 6 words. The
    // counts never fall as the length grows.
    const int expected[] = {1,  1,  2,  2,  3,  4,  4,  5,  6,  6,  7,  7,  8,  9,  9,
                            10, 10, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 17, 17, 18};
    for (int length = 1; length <= 30; ++length) {
        EXPECT_EQ(Passphrase::wordCountForPasswordLength(length), expected[length - 1]) << length;
    }
    // Lengths outside 1 to 30 get 12 words, the count for 19 or 20 characters, so 31 yields fewer
    // words than the 18 for 30.
    for (const int length : {0, -5, 31, 100}) {
        EXPECT_EQ(Passphrase::wordCountForPasswordLength(length), 12) << length;
    }

    const QString passphrase = Passphrase::generate(QStringLiteral("fr_CA"), 10);
    // Counting by splitting works only while no word contains a hyphen of its own.
    const QStringList words = passphrase.split(QLatin1Char('-'));
    ASSERT_EQ(words.size(), 6);
    for (const QString& word : words) {
        EXPECT_TRUE(Passphrase::wordList(QStringLiteral("fr")).contains(word)) << qPrintable(word);
    }
    EXPECT_EQ(Passphrase::generate(QStringLiteral("de_DE"), 31).split(QLatin1Char('-')).size(), 12);
    const QString japanese = Passphrase::generate(QStringLiteral("ja_JP"), 30);
    // Joining the words with hyphens must leave them decomposed, as they are in the list.
    EXPECT_EQ(japanese, japanese.normalized(QString::NormalizationForm_D));
}

// The master-password rules refuse characters outside their set: suggesting Japanese, Korean or
// Chinese words there would propose a passphrase the screen itself then rejects. Those locales
// fall back to English; every other list is accepted as it is.
TEST(PassphraseTest, MasterPasswordSuggestionsUseOnlyWordsTheRulesAccept)
{
    const MasterPasswordValidatorTexts texts = MasterPasswordValidatorTexts::english();
    QStringList fallingBack;
    for (const auto& [locale, key] : Passphrase::localeTable()) {
        const QStringList& words = Passphrase::masterPasswordWordList(locale);
        // std::nullopt means no objection. The whole list goes through in one text, hyphens
        // included, so a single refused character in one word is enough to fail.
        ASSERT_EQ(masterPasswordValidator(words.join(QLatin1Char('-')), texts, false), std::nullopt)
            << qPrintable(locale);
        // Only locales whose suggestion list differs from their normal list count as falling back,
        // and the replacement must then be the English list.
        if (words != Passphrase::wordList(locale)) {
            EXPECT_EQ(words, Passphrase::wordList(QStringLiteral("en")));
            fallingBack.append(locale);
        }
    }
    // The comparison includes the order, which is that of the locale table.
    EXPECT_EQ(
        fallingBack,
        (QStringList{QStringLiteral("zh_CN"), QStringLiteral("zh_HK"), QStringLiteral("zh_MO"), QStringLiteral("zh_SG"),
                     QStringLiteral("zh_TW"), QStringLiteral("ja_JP"), QStringLiteral("ko_KR")}));
    // The fallback has to work for keys without a region too, which the loop over the table does
    // not cover.
    for (const QString& bare : {QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh")}) {
        EXPECT_EQ(Passphrase::masterPasswordWordList(bare), Passphrase::wordList(QStringLiteral("en")));
    }
    // French, Spanish and Czech keep their own words, accents included.
    EXPECT_EQ(Passphrase::masterPasswordWordList(QStringLiteral("fr_FR")), Passphrase::wordList(QStringLiteral("fr")));
    EXPECT_EQ(Passphrase::masterPasswordWordList(QStringLiteral("es_ES")), Passphrase::wordList(QStringLiteral("es")));
    const QString suggestion = Passphrase::generateForMasterPassword(QStringLiteral("ja_JP"), 10);
    // Length 10 still means 6 words; the fallback changes the list, not the count.
    EXPECT_EQ(suggestion.split(QLatin1Char('-')).size(), 6);
    EXPECT_EQ(masterPasswordValidator(suggestion, texts, false), std::nullopt);
    // The list given as it is would be refused.
    EXPECT_NE(masterPasswordValidator(Passphrase::generate(QStringLiteral("ja_JP"), 10), texts, false), std::nullopt);
}

} // namespace
} // namespace vornalis::test
