// The formatters of typed text, as tables of what a field held, what the user's change made of it
// and what the field shows next; then typed for real into a line edit, key by key.
#include "gui/kit/input_formatters.h"
#include "gui/kit/tile_card.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// A row that leaves `cursor` out gets -1, which `after()` turns into the end of the text. 0 is a
// real position, so "not given" has to be a negative number.
struct FormatCase {
    const char* before;
    const char* typed; // the new text, cursor at its end unless `cursor` says otherwise
    const char* shown;
    int cursor = -1;
};

// The text is decoded before it is measured, so the cursor counts UTF-16 units of the QString and
// not bytes of the literal: "é" takes two bytes but counts for one.
TextEditingValue after(const FormatCase& c)
{
    const QString typed = QString::fromUtf8(c.typed);
    return {typed, c.cursor < 0 ? int(typed.size()) : c.cursor};
}

TEST(InputFormattersTest, CardNumbersAreGroupedByFour)
{
    const FormatCase cases[] = {
        {"", "1", "1"},
        {"123", "1234", "1234"},
        {"1234", "12345", "1234 5"},
        {"1234 567", "1234 5678", "1234 5678"},
        {"1234 5678", "1234 5678 9", "1234 5678 9"},
        {"12345", "1234", "1234"}, // deleting leaves no trailing space
        {"", "4111 1111-1111x1111", "4111 1111 1111 1111"}, // pasted with separators
        {"", "", ""},
        {"", "12345", "12345", 0}, // a cursor at the start leaves the text as it is
    };
    for (const FormatCase& c : cases) {
        const TextEditingValue result = formatCardNumberInput({QString::fromUtf8(c.before), 0}, after(c));
        EXPECT_EQ(result.text, QString::fromUtf8(c.shown)) << c.typed;
        // The row with its cursor at the start is checked for its text only. Elsewhere the cursor
        // must move past the blanks that were added: "12345" with the cursor at 5 becomes "1234 5"
        // with the cursor at 6.
        if (c.cursor != 0) {
            EXPECT_EQ(result.cursor, result.text.size()) << c.typed;
        }
    }
}

// The new text "12" is expected to give "12/" after "1" but "12" after "12/". The result therefore
// depends on the old text too; judged by the new text alone, a deleted slash would come straight
// back.
TEST(InputFormattersTest, ExpiryDatesGetTheirSlash)
{
    const FormatCase cases[] = {
        {"", "0", "0"},          {"0", "01", "01/"},
        {"1", "12", "12/"},      {"12/", "12", "12"}, // deleting the slash
        {"12/3", "12/", "12/"}, // deleting the year's digit keeps the slash
        {"", "012", "01/2"}, // pasted at once
        {"12/", "12/3", "12/3"}, {"12/3", "12/34", "12/34"},
        {"", "1/2", "1/2"},      {"", "ab12", "12/"}, // letters never get in
        {"", "12//", "12/"},
    };
    for (const FormatCase& c : cases) {
        const TextEditingValue result = formatExpiryDateInput({QString::fromUtf8(c.before), 0}, after(c));
        EXPECT_EQ(result.text, QString::fromUtf8(c.shown)) << c.before << " -> " << c.typed;
        EXPECT_EQ(result.cursor, result.text.size()) << c.typed;
    }
}

TEST(InputFormattersTest, NamesAreInCapitals)
{
    // "ß" becomes "SS", so 13 characters give 14. The cursor at 3 lies before that growth and
    // keeps its place.
    const TextEditingValue result = upperCaseText({}, {QStringLiteral("jean-éloïse ß"), 3});
    EXPECT_EQ(result.text, QStringLiteral("JEAN-ÉLOÏSE SS"));
    EXPECT_EQ(result.cursor, 3);
}

TEST(InputFormattersTest, MasksKeepAcceptedCharactersAndWriteTheirSeparators)
{
    const QString pairing = QString::fromLatin1(VornalisFormatters::pairingCodeMask);
    const QString totp = VornalisFormatters::totpKeyMask();
    // 36 groups of four make 144 places for the key, with 35 blanks between them: 144 + 35 = 179.
    EXPECT_EQ(totp.size(), 179);
    EXPECT_EQ(totp.count(QLatin1Char(' ')), 35);
    struct MaskCase {
        QString mask;
        const char* input;
        const char* shown;
    };
    // A separator is written only once an accepted character follows it: "abcd1234" stays bare and
    // the ninth character brings the dash. Refused characters use up no place, and what comes
    // after the last place is dropped.
    const MaskCase cases[] = {
        {pairing, "abcd1234", "abcd1234"},
        {pairing, "abcd1234E", "abcd1234-E"},
        {pairing, "abcd1234-efgh5678-IJKL9012", "abcd1234-efgh5678-IJKL9012"},
        {pairing, "abcd1234efgh5678IJKL9012tail", "abcd1234-efgh5678-IJKL9012"},
        {pairing, "ab_cd é12", "abcd12"},
        {pairing, "", ""},
        {totp, "JBSWY3DPEHPK3PXP", "JBSW Y3DP EHPK 3PXP"},
        {totp, "jbsw y3dp  ehpk", "jbsw y3dp ehpk"},
        {totp, "jbsw=", "jbsw"},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(applyInputMask(c.mask, QString::fromUtf8(c.input)), QString::fromUtf8(c.shown)) << c.input;
    }
    const QString longKey(200, QLatin1Char('A'));
    EXPECT_EQ(applyInputMask(totp, longKey).size(), 179);
}

TEST(InputFormattersTest, HiddenTextHasOneStarPerCodeUnit)
{
    EXPECT_EQ(hideCharacters(QString()), QString());
    EXPECT_EQ(hideCharacters(QStringLiteral("1234")), QStringLiteral("****"));
    // The emoji is a surrogate pair in UTF-16: one star for "a" and two for the pair.
    EXPECT_EQ(hideCharacters(QStringLiteral("a\U0001F600")), QStringLiteral("***"));
}

TEST(InputFormattersTest, FieldsFormatAsTheUserTypesAndDeletes)
{
    QLineEdit card;
    installTextFormatter(&card, formatCardNumberInput);
    card.show();
    QTest::keyClicks(&card, QStringLiteral("1234567"));
    EXPECT_EQ(card.text(), QStringLiteral("1234 567"));
    QTest::keyClick(&card, Qt::Key_8);
    EXPECT_EQ(card.text(), QStringLiteral("1234 5678"));

    QLineEdit expiry;
    installTextFormatter(&expiry, formatExpiryDateInput);
    expiry.show();
    QTest::keyClicks(&expiry, QStringLiteral("12"));
    EXPECT_EQ(expiry.text(), QStringLiteral("12/"));
    QTest::keyClick(&expiry, Qt::Key_Backspace);
    EXPECT_EQ(expiry.text(), QStringLiteral("12"));
    // The "3" lands right after "12", whose slash was just deleted; "123" becomes "12/3", then "4"
    // completes it.
    QTest::keyClicks(&expiry, QStringLiteral("34"));
    EXPECT_EQ(expiry.text(), QStringLiteral("12/34"));
    QTest::keyClick(&expiry, Qt::Key_Backspace);
    EXPECT_EQ(expiry.text(), QStringLiteral("12/3"));

    QLineEdit code;
    installTextFormatter(&code, maskFormatter(QString::fromLatin1(VornalisFormatters::pairingCodeMask)));
    code.show();
    // The typed dash and blank are both dropped. The dash in the result is the mask's own, written
    // when "e" arrives as the ninth character.
    QTest::keyClicks(&code, QStringLiteral("abcd-1234 efgh"));
    EXPECT_EQ(code.text(), QStringLiteral("abcd1234-efgh"));
}

} // namespace
} // namespace vornalis::test
