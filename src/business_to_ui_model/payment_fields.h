#pragma once
// The rules of the payment forms and tiles, as pure functions: what each field accepts when the
// user saves, how the typed values become stored ones, and which rows an opened tile shows, with
// their hidden and copied forms.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/validators/iban_check.h"
#include "business_to_ui_model/payment_element.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vornalis {

// Why a field was refused. An IBAN refused by its check carries the check's reason.
enum class PaymentFieldError { required, cardNumberLength, invalidFormat, invalidBic };
using PaymentFieldProblem = std::variant<PaymentFieldError, IbanError>;

// Empty, or white space only.
std::optional<PaymentFieldProblem> checkRequired(const QString& text);
// Required; 12 to 19 digits once every other character is removed.
std::optional<PaymentFieldProblem> checkCardNumber(const QString& text);
// Required; exactly "MM/YY" with a month 01 to 12.
std::optional<PaymentFieldProblem> checkExpiryDate(const QString& text);
// Optional; otherwise three digits in a row.
std::optional<PaymentFieldProblem> checkCvv(const QString& text);
// Optional; otherwise, trimmed, four letters, an optional space, two letters, two letters or
// digits, then optionally an optional space and three letters or digits.
std::optional<PaymentFieldProblem> checkBic(const QString& text);
// Required; then the IBAN check on the normalised text.
std::optional<PaymentFieldProblem> checkIbanField(const QString& text);

// The IBAN as it is stored and checked: no white space, capital letters.
QString normaliseIban(const QString& text);
// Every white-space character removed (the BIC as stored).
QString removeWhiteSpace(const QString& text);

// "MM/YY" read as the first day of that month, local time. Two-digit years are this century's
// (20YY): a card expires in the years to come, never in the 1900s. None when the text is not a
// valid expiry.
std::optional<DateTime> parseExpiryDate(const QString& text);
// "MM/yy" of the date, in its own zone.
QString formatExpiryDate(const DateTime& date);

// What the card form hands to its screen once every field passed (the card number as typed,
// blanks included), and the screen to the story once made ready to store.
using CreditCardFormValues = CreditCardFields;

// What the IBAN form hands to its screen (the IBAN normalised, the BIC without white space), and
// the screen to the story.
using IbanFormValues = IbanFields;

// The values to store. The card number keeps its digits alone, in every kind of vault. Against
// the stored element (edition), a value the user left as it was is handed back as stored, so that
// an unchanged form changes nothing: the expiry when it reads the same "MM/YY", an empty CVV when
// none is stored, the IBAN and the BIC when they differ from the stored ones only by blanks or
// case.
CreditCardFormValues creditCardValuesToStore(CreditCardFormValues typed, const CreditCardState* stored);
IbanFormValues ibanValuesToStore(IbanFormValues typed, const IbanState* stored);

// One row of an opened payment tile.
enum class PaymentRowKind { cardNumber, expiryDate, cvv, iban, bic, holderName };
struct PaymentRow {
    PaymentRowKind kind;
    QString value; // as shown once revealed, or always when the row cannot be hidden
    QString hiddenValue; // as shown while hidden
    QString copiedValue; // what the copy puts on the clipboard
    bool hideable = true; // starts hidden, with a reveal button
};

// Card number, expiry date, and the CVV when there is a non-empty one. The name on the card and
// the postal code are not shown.
QList<PaymentRow> creditCardRows(const CreditCardState& card);
// The IBAN, then the BIC and the holder name when they are not empty.
QList<PaymentRow> ibanRows(const IbanState& iban);

// The hidden IBAN: one "*" per character of its grouped form, the blanks included.
QString hiddenIbanNumber(const QString& prettyIban);

} // namespace vornalis
