#pragma once
// The patterns of the input forms. All are case-sensitive and single-line; each one is a search
// anywhere in the text unless the pattern itself is anchored. Where a form means "the whole value
// is of this shape", use the whole-value checks below, which anchor the pattern at both ends of
// the text: a search would accept any text that merely contains a match (a CVV "x1234567").
#include <QRegularExpression>
#include <QString>

namespace vornalis {

// The 132 characters allowed in a master password besides ASCII letters and digits, which are
// also the special characters of the strong-password pattern.
const QString& passwordSpecialCharacters();

const QRegularExpression& expiryDatePattern(); // one character allowed in the expiry field
const QRegularExpression& cvvRegExp(); // three to five digits in a row
const QRegularExpression& expiryDateRegExp(); // MM/YY, month 01 to 12
const QRegularExpression& cardNumberRegExp(); // 12 to 19 digits
const QRegularExpression& bicRegExp(); // a BIC, spaces allowed between its parts
const QRegularExpression& ibanCharacterSetRegExp(); // two capital letters, then digits or spaces
const QRegularExpression& unallowedCharactersRegExp(); // one character not allowed in a master password
const QRegularExpression& strongPasswordRegExp(); // lower, upper, digit, special, 12 or more
const QRegularExpression& emailRegExp(); // a lower-case e-mail address

// Whole-value checks.
bool isValidCvv(const QString& text);
bool isValidExpiryDate(const QString& text);
// Tested after removing every character that is not a digit, as the card form does.
bool isValidCardNumber(const QString& text);
bool isValidBic(const QString& text);
bool hasIbanCharacterSet(const QString& text);
bool isValidEmail(const QString& text); // capitals accepted: the address is checked in lower case

} // namespace vornalis
