/*
 * Checks the payment form fields, turns typed values into the ones to store and lays out the rows
 * of an opened tile. A check returns nothing when it accepts the text, otherwise the reason for
 * the refusal. The checks change nothing: blanks and letter case they tolerate are removed later,
 * when the values are made ready to store.
 */
#include "business_to_ui_model/payment_fields.h"

#include "business_logic/services/helpers/string_processing.h"

#include <QRegularExpression>

namespace vornalis {

namespace {

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// One pattern for the check and the reading, so a text accepted by checkExpiryDate() is also one
// that parseExpiryDate() can read. Group 1 is the month, group 2 the year.
const QRegularExpression& expiryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(0[1-9]|1[0-2])/([0-9]{2})$"));
    return pattern;
}

} // namespace

std::optional<PaymentFieldProblem> checkRequired(const QString& text)
{
    if (isBlank(text)) {
        return PaymentFieldError::required;
    }
    return std::nullopt;
}

std::optional<PaymentFieldProblem> checkCardNumber(const QString& text)
{
    if (isBlank(text)) {
        return PaymentFieldError::required;
    }
    // Text without a digit is not blank, so "abcd" is refused here for its length, not as missing.
    // "1234 5678 9012" counts 12 and passes.
    const qsizetype digits = removeNonNumericCharacters(text).size();
    if (digits < 12 || digits > 19) {
        return PaymentFieldError::cardNumberLength;
    }
    return std::nullopt;
}

std::optional<PaymentFieldProblem> checkExpiryDate(const QString& text)
{
    if (isBlank(text)) {
        return PaymentFieldError::required;
    }
    if (!expiryPattern().match(text).hasMatch()) {
        return PaymentFieldError::invalidFormat;
    }
    return std::nullopt;
}

std::optional<PaymentFieldProblem> checkCvv(const QString& text)
{
    static const QRegularExpression threeDigits(QStringLiteral("[0-9]{3}"));
    // Tested with isEmpty(), not isBlank(): blanks alone are refused as a bad format.
    if (text.isEmpty() || threeDigits.match(text).hasMatch()) {
        return std::nullopt;
    }
    return PaymentFieldError::invalidFormat;
}

std::optional<PaymentFieldProblem> checkBic(const QString& text)
{
    static const QRegularExpression bic(QStringLiteral("^[A-Za-z]{4} ?[A-Za-z]{2}[A-Za-z0-9]{2}( ?[A-Za-z0-9]{3})?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || bic.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return PaymentFieldError::invalidBic;
}

std::optional<PaymentFieldProblem> checkIbanField(const QString& text)
{
    if (isBlank(text)) {
        return PaymentFieldError::required;
    }
    // Checked in the form that ibanValuesToStore() works with, so typed blanks and small letters
    // are no reason to refuse.
    if (const auto error = checkIban(normaliseIban(text))) {
        return *error;
    }
    return std::nullopt;
}

QString removeWhiteSpace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            result.append(c);
        }
    }
    return result;
}

QString normaliseIban(const QString& text)
{
    // ASCII letters only, as the check reads them: any other character stays, and is refused.
    QString iban = removeWhiteSpace(text);
    for (QChar& c : iban) {
        // toUpper() would also change letters outside ASCII, turning "ß" into "SS" for one.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - u'a' + u'A');
        }
    }
    return iban;
}

std::optional<DateTime> parseExpiryDate(const QString& text)
{
    const QRegularExpressionMatch match = expiryPattern().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int month = match.captured(1).toInt();
    const int year = 2000 + match.captured(2).toInt();
    return DateTime::fromParts(year, month, 1);
}

QString formatExpiryDate(const DateTime& date)
{
    const DateTime::Fields fields = date.fields();
    // The second modulo keeps the result in 0 to 99 for a negative year too: 2027 gives 27, while
    // -1 gives -1, then 99, then 99.
    const int twoDigitYear = int(((fields.year % 100) + 100) % 100);
    return QStringLiteral("%1/%2")
        .arg(fields.month, 2, 10, QLatin1Char('0'))
        .arg(twoDigitYear, 2, 10, QLatin1Char('0'));
}

CreditCardFormValues creditCardValuesToStore(CreditCardFormValues typed, const CreditCardState* stored)
{
    typed.cardNumber = removeNonNumericCharacters(typed.cardNumber);
    if (!stored) {
        return typed;
    }
    // parseExpiryDate() gives the first of the month, so a stored 15 April 2027 and a typed 1
    // April 2027 both read "04/27", and the stored day is kept.
    if (formatExpiryDate(typed.expiryDate) == formatExpiryDate(stored->expiryDate)) {
        typed.expiryDate = stored->expiryDate;
    }
    // A missing CVV and an empty one both count as none. Clearing a stored CVV is a real change,
    // so the typed value stands.
    if (typed.cvv.value_or(QString()).isEmpty() && stored->cvv.value_or(QString()).isEmpty()) {
        typed.cvv = stored->cvv;
    }
    return typed;
}

IbanFormValues ibanValuesToStore(IbanFormValues typed, const IbanState* stored)
{
    typed.ibanNumber = normaliseIban(typed.ibanNumber);
    typed.bic = removeWhiteSpace(typed.bic);
    if (!stored) {
        return typed;
    }
    // The stored IBAN may hold blanks or small letters, so it is normalised for the comparison
    // alone and handed back untouched.
    if (normaliseIban(stored->ibanNumber) == typed.ibanNumber) {
        typed.ibanNumber = stored->ibanNumber;
    }
    if (removeWhiteSpace(stored->bic) == typed.bic) {
        typed.bic = stored->bic;
    }
    return typed;
}

QString hiddenIbanNumber(const QString& prettyIban) { return QString(prettyIban.size(), QLatin1Char('*')); }

QList<PaymentRow> creditCardRows(const CreditCardState& card)
{
    QList<PaymentRow> rows;
    rows.append(
        {PaymentRowKind::cardNumber, card.formattedCardNumber(), card.formattedHiddenCardNumber(), card.cardNumber});
    const QString expiry = formatExpiryDate(card.expiryDate);
    rows.append({PaymentRowKind::expiryDate, expiry, QStringLiteral("**/**"), expiry});
    if (card.cvv && !card.cvv->isEmpty()) {
        rows.append({PaymentRowKind::cvv, *card.cvv, QString(card.cvv->size(), QLatin1Char('*')), *card.cvv});
    }
    return rows;
}

QList<PaymentRow> ibanRows(const IbanState& iban)
{
    QList<PaymentRow> rows;
    const QString pretty = iban.prettyIbanNumber();
    // A 22-character IBAN is shown as 27 characters, five of them blanks, and hidden behind 27
    // stars; the copy takes the stored text.
    rows.append({PaymentRowKind::iban, pretty, hiddenIbanNumber(pretty), iban.ibanNumber});
    if (!iban.bic.isEmpty()) {
        rows.append({PaymentRowKind::bic, iban.bic, iban.bic, iban.bic, false});
    }
    if (!iban.holderName.isEmpty()) {
        rows.append({PaymentRowKind::holderName, iban.holderName, iban.holderName, iban.holderName, false});
    }
    return rows;
}

} // namespace vornalis
