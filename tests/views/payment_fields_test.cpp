// The rules of the payment forms and tiles: what each field accepts on save, the values handed to
// the vault, the expiry's century, and the rows of an opened tile with their hidden forms.
#include "business_logic/external_models/credential_records.h"
#include "business_to_ui_model/payment_fields.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace vornalis;

namespace {

// "ok", or the refusal's name, for readable tables.
std::string verdict(const std::optional<PaymentFieldProblem>& problem)
{
    if (!problem) {
        return "ok";
    }
    // The problem is a variant inside an optional: &* gives the address of the variant, and get_if
    // returns null when it holds the other error type.
    if (const auto* iban = std::get_if<IbanError>(&*problem)) {
        switch (*iban) {
        case IbanError::tooShort:
            return "tooShort";
        case IbanError::unsupportedCountryCode:
            return "unsupportedCountryCode";
        case IbanError::invalidCountryCodeLength:
            return "invalidCountryCodeLength";
        case IbanError::invalidControlKey:
            return "invalidControlKey";
        case IbanError::invalidCharacters:
            return "invalidCharacters";
        }
    }
    // An IbanError with a case above has already returned, so the variant holds the other type
    // here. std::get would throw if it did not.
    switch (std::get<PaymentFieldError>(*problem)) {
    case PaymentFieldError::required:
        return "required";
    case PaymentFieldError::cardNumberLength:
        return "cardNumberLength";
    case PaymentFieldError::invalidFormat:
        return "invalidFormat";
    case PaymentFieldError::invalidBic:
        return "invalidBic";
    }
    // Reached only by an error value without a case above. It matches no expected text, so the
    // table check fails visibly.
    return "?";
}

// The checks share one signature, so a plain function pointer is enough to put them all in one
// table. The field name and text serve to identify a failing row.
struct FieldCase {
    std::optional<PaymentFieldProblem> (*check)(const QString&);
    const char* field;
    const char* text;
    const char* expected;
};

TEST(PaymentFields, EachFieldAcceptsAndRefusesOnSave)
{
    // Rows sit on both sides of each limit. Card numbers need 12 to 19 digits, with blanks not
    // counted. The expiry must be exactly two digits, a slash and two digits, without trimming. A
    // BIC has 8 or 11 characters once blanks are removed, in either case. For the IBAN, each bad
    // row breaks one thing: changing the last digit keeps all 27 characters and spoils the control
    // key, while dropping one leaves 26 and is reported as a length error.
    const FieldCase cases[] = {
        {checkRequired, "title", "", "required"},
        {checkRequired, "title", "   ", "required"},
        {checkRequired, "title", "Visa", "ok"},
        {checkCardNumber, "number", "", "required"},
        {checkCardNumber, "number", "1234 5678 901", "cardNumberLength"}, // 11 digits
        {checkCardNumber, "number", "1234 5678 9012", "ok"}, // 12
        {checkCardNumber, "number", "1234 5678 9012 3456 789", "ok"}, // 19
        {checkCardNumber, "number", "1234 5678 9012 3456 7890", "cardNumberLength"}, // 20
        {checkExpiryDate, "expiry", "", "required"},
        {checkExpiryDate, "expiry", "13/25", "invalidFormat"},
        {checkExpiryDate, "expiry", "00/25", "invalidFormat"},
        {checkExpiryDate, "expiry", "1/25", "invalidFormat"},
        {checkExpiryDate, "expiry", "1225", "invalidFormat"},
        {checkExpiryDate, "expiry", "12/2025", "invalidFormat"},
        {checkExpiryDate, "expiry", " 12/25", "invalidFormat"},
        {checkExpiryDate, "expiry", "01/25", "ok"},
        {checkExpiryDate, "expiry", "12/99", "ok"},
        {checkCvv, "cvv", "", "ok"},
        {checkCvv, "cvv", "1", "invalidFormat"},
        {checkCvv, "cvv", "12", "invalidFormat"},
        {checkCvv, "cvv", "123", "ok"},
        {checkCvv, "cvv", "1234", "ok"},
        {checkCvv, "cvv", "12345", "ok"},
        {checkBic, "bic", "", "ok"},
        {checkBic, "bic", "BNPAFRPP", "ok"},
        {checkBic, "bic", "BNPA FRPP", "ok"},
        {checkBic, "bic", "BNPAFRPPXXX", "ok"},
        {checkBic, "bic", "BNPA FRPP XXX", "ok"},
        {checkBic, "bic", "  bnpafrpp123  ", "ok"},
        {checkBic, "bic", "ABC", "invalidBic"},
        {checkBic, "bic", "BNPAFRPPXX", "invalidBic"},
        {checkBic, "bic", "BNP1FRPP", "invalidBic"},
        {checkBic, "bic", "BNPAFRPPXXX extra", "invalidBic"},
        {checkIbanField, "iban", "", "required"},
        {checkIbanField, "iban", "FR7630006000011234567890189", "ok"},
        {checkIbanField, "iban", "FR76 3000 6000 0112 3456 7890 189", "ok"},
        // Lower case is the same account: it is read in capitals.
        {checkIbanField, "iban", "fr76 3000 6000 0112 3456 7890 189", "ok"},
        {checkIbanField, "iban", "FR7630006000011234567890188", "invalidControlKey"},
        {checkIbanField, "iban", "FR", "tooShort"},
        {checkIbanField, "iban", "QQ7630006000011234567890189", "unsupportedCountryCode"},
        {checkIbanField, "iban", "FR763000600001123456789018", "invalidCountryCodeLength"},
        {checkIbanField, "iban", "FR76300060000112345678901_9", "invalidCharacters"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(verdict(c.check(QString::fromUtf8(c.text))), c.expected) << c.field << " \"" << c.text << '"';
    }
}

TEST(PaymentFields, TwoDigitYearsAreThisCenturysAndFormatBackTheSame)
{
    struct Case {
        const char* text;
        int year;
        int month;
    };
    // 69 and 70 are here because parsers that guess the century, such as C's strptime, read them
    // as 1969 and 1970. A card's expiry must land in the 2000s for each value from 00 to 99.
    const Case cases[] = {
        {"01/00", 2000, 1}, {"12/25", 2025, 12}, {"06/69", 2069, 6}, {"07/70", 2070, 7}, {"12/99", 2099, 12}};
    for (const Case& c : cases) {
        const auto date = parseExpiryDate(QString::fromUtf8(c.text));
        // Stops the test when parsing failed, since the checks below dereference the optional.
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(date->year(), c.year) << c.text;
        EXPECT_EQ(date->month(), c.month) << c.text;
        // The text carries no day, so the first of the month stands in. Code comparing expiry
        // dates has to look at the month and year, not at the full date.
        EXPECT_EQ(date->day(), 1) << c.text;
        EXPECT_EQ(formatExpiryDate(*date), c.text);
    }
    EXPECT_FALSE(parseExpiryDate(QStringLiteral("13/25")));
    EXPECT_FALSE(parseExpiryDate(QStringLiteral("1225")));
    // A date stored by another device, in UTC and mid-month, shows as its month and year.
    EXPECT_EQ(formatExpiryDate(DateTime::fromParts(2031, 3, 15, 12, 0, 0, 0, 0, true)), "03/31");
}

// Builds the state through the record, as stored data would arrive. A missing CVV (nullopt) and an
// empty one (QString()) are separate inputs, and the tests below use both. The fixed expiry of 1
// January 2030 is also the one typed in the form test.
CreditCardState cardWith(const QString& number, std::optional<QString> cvv)
{
    CreditCardDTO record;
    record.id = QStringLiteral("c1");
    record.cardTitle = QStringLiteral("Visa");
    record.cardNumber = number;
    record.nameOnCard = QStringLiteral("J DOE");
    record.expiryDate = DateTime::fromParts(2030, 1, 1);
    record.cvv = std::move(cvv);
    return CreditCardState::fromDTO(record);
}

IbanState ibanWith(const QString& number, const QString& bic, const QString& holder)
{
    IbanDTO record;
    record.id = QStringLiteral("i1");
    record.ibanTitle = QStringLiteral("Bank");
    record.ibanNumber = number;
    record.bic = bic;
    record.holderName = holder;
    return IbanState::fromDTO(record);
}

// Copies the row values under test into a type with a default comparison, so a whole list of rows
// can be compared with one check, order included.
struct RowView {
    PaymentRowKind kind;
    QString hidden;
    QString shown;
    QString copied;
    bool hideable;
    bool operator==(const RowView&) const = default;
};

std::vector<RowView> view(const QList<PaymentRow>& rows)
{
    std::vector<RowView> out;
    for (const PaymentRow& row : rows) {
        out.push_back({row.kind, row.hiddenValue, row.value, row.copiedValue, row.hideable});
    }
    return out;
}

// GoogleTest finds this by its name in the namespace of RowView and uses it to print the fields
// when a comparison fails. Moved to another namespace it would no longer be picked up.
void PrintTo(const RowView& row, std::ostream* os)
{
    *os << int(row.kind) << " hidden=" << row.hidden.toStdString() << " shown=" << row.shown.toStdString()
        << " copied=" << row.copied.toStdString() << " hideable=" << row.hideable;
}

TEST(PaymentTileRows, CardRowsMaskEveryGroupButTheLastAndDropAnEmptyCvv)
{
    using K = PaymentRowKind;
    const QString expiry = QStringLiteral("01/30");
    const QString stars = QStringLiteral("**/**");
    // Three texts per row: the masked one, the readable one with blanks, and the one that goes to
    // the clipboard, which for the number is digits only.
    EXPECT_EQ(view(creditCardRows(cardWith("4970 1012 3456 7890", QStringLiteral("123")))),
              (std::vector<RowView>{
                  {K::cardNumber, "**** **** **** 7890", "4970 1012 3456 7890", "4970101234567890", true},
                  {K::expiryDate, stars, expiry, expiry, true},
                  {K::cvv, "***", "123", "123", true},
              }));
    // Nineteen digits: four masked groups and the last three digits.
    EXPECT_EQ(view(creditCardRows(cardWith("1234567890123456789", std::nullopt))),
              (std::vector<RowView>{
                  {K::cardNumber, "**** **** **** **** 789", "1234 5678 9012 3456 789", "1234567890123456789", true},
                  {K::expiryDate, stars, expiry, expiry, true},
              }));
    // An empty CVV is treated like a missing one, leaving just the number and the expiry.
    EXPECT_EQ(creditCardRows(cardWith("4970101234567890", QString())).size(), 2) << "an empty CVV has no row";
}

TEST(PaymentTileRows, IbanIsMaskedBlanksIncludedAndItsOtherRowsShowOnlyWhenSet)
{
    using K = PaymentRowKind;
    const QString pretty = QStringLiteral("FR76 3000 6000 0112 3456 7890 189");
    // One star for each character of the readable form, blanks too: 27 characters and 6 blanks
    // give 33 stars. Unlike the card number, no last group stays visible.
    const QString hidden = QString(pretty.size(), QLatin1Char('*'));
    // BIC and holder are not hideable, so their hidden text equals the shown one and a tile can
    // use either without a special case.
    EXPECT_EQ(view(ibanRows(ibanWith("FR7630006000011234567890189", "BNPAFRPP", "J DOE"))),
              (std::vector<RowView>{
                  {K::iban, hidden, pretty, "FR7630006000011234567890189", true},
                  {K::bic, "BNPAFRPP", "BNPAFRPP", "BNPAFRPP", false},
                  {K::holderName, "J DOE", "J DOE", "J DOE", false},
              }));
    EXPECT_EQ(view(ibanRows(ibanWith("FR7630006000011234567890189", "", ""))),
              (std::vector<RowView>{{K::iban, hidden, pretty, "FR7630006000011234567890189", true}}));
}

TEST(PaymentFormValues, NumbersAreStoredCleanAndUnchangedFieldsStayAsStored)
{
    // The form as typed: number with blanks and an empty CVV. The same object is used for a new
    // card, for an unchanged one and, after two edits, for a changed one.
    CreditCardFormValues typed{QStringLiteral("Visa"),
                               QStringLiteral("4970 1012 3456 7890"),
                               QStringLiteral("J DOE"),
                               DateTime::fromParts(2030, 1, 1),
                               QString(),
                               QString()};
    // A new card keeps its digits alone (an organisation vault stores the number as handed over).
    EXPECT_EQ(creditCardValuesToStore(typed, nullptr).cardNumber, "4970101234567890");
    // With no stored card to compare with, the empty CVV is passed on as an empty string. The
    // optional is set, which differs from the nullopt expected further down.
    EXPECT_EQ(creditCardValuesToStore(typed, nullptr).cvv, QString());

    // Against a stored card written by another device (UTC, mid-month, no CVV), the same form
    // changes nothing.
    CreditCardState stored = cardWith("4970101234567890", std::nullopt);
    // The stored date is 15 January in UTC, the typed one 1 January. Both show as 01/30, so the
    // user has changed nothing.
    stored.expiryDate = DateTime::fromParts(2030, 1, 15, 0, 0, 0, 0, 0, true);
    const CreditCardFormValues kept = creditCardValuesToStore(typed, &stored);
    EXPECT_EQ(kept.cardNumber, stored.cardNumber);
    // The stored date comes back whole, day and UTC included. Handing over the typed date would
    // rewrite the record although the form shows the same month.
    EXPECT_TRUE(kept.expiryDate == stored.expiryDate);
    // An empty field against a card without a CVV keeps nullopt. Turning it into an empty string
    // would count as a change.
    EXPECT_EQ(kept.cvv, std::nullopt);
    typed.expiryDate = DateTime::fromParts(2031, 1, 1);
    typed.cvv = QStringLiteral("999");
    // Each field is decided on its own: the new expiry and CVV go through even though the number
    // is unchanged.
    const CreditCardFormValues changed = creditCardValuesToStore(typed, &stored);
    EXPECT_EQ(changed.expiryDate.year(), 2031);
    EXPECT_EQ(changed.cvv, QStringLiteral("999"));

    IbanFormValues iban{QStringLiteral("Bank"), QStringLiteral("fr76 3000 6000 0112 3456 7890 189"),
                        QStringLiteral("BNPA FRPP"), QString()};
    // A new IBAN is stored in capitals without blanks, and the BIC without blanks.
    const IbanFormValues fresh = ibanValuesToStore(iban, nullptr);
    EXPECT_EQ(fresh.ibanNumber, "FR7630006000011234567890189");
    EXPECT_EQ(fresh.bic, "BNPAFRPP");
    // An IBAN stored with blanks by an older version is left alone when the user did not change it.
    const IbanState old = ibanWith("FR76 3000 6000 0112 3456 7890 189", "BNPA FRPP", "");
    // The typed number is in lower case and the stored one in capitals. They count as the same
    // account, so the stored spelling is returned for both fields.
    const IbanFormValues same = ibanValuesToStore(iban, &old);
    EXPECT_EQ(same.ibanNumber, old.ibanNumber);
    EXPECT_EQ(same.bic, old.bic);
}

} // namespace
