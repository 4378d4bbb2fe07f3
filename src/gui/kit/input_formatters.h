#pragma once
// The formatters of typed text: card numbers in groups of four digits, names in capitals, expiry
// dates "MM/YY" with their slash, and the masks of one-time-password keys and pairing codes. Each
// is a pure function of the field's previous and new value; `installTextFormatter` applies one to a
// line edit as the user types.
#include <QString>

#include <functional>

class QLineEdit;

namespace vornalis {

// A field's text and its cursor (a position in UTF-16 code units).
struct TextEditingValue {
    QString text;
    int cursor = 0;
    bool operator==(const TextEditingValue&) const = default;
};

using TextFormatter =
    std::function<TextEditingValue(const TextEditingValue& oldValue, const TextEditingValue& newValue)>;

namespace VornalisFormatters {

// The date format of card expiry dates.
inline constexpr const char* expiryDateFormat = "MM/yy";
// 36 groups of four "X" separated by single spaces (179 characters).
QString totpKeyMask();
inline constexpr const char* pairingCodeMask = "XXXXXXXX-XXXXXXXX-XXXXXXXX";

} // namespace VornalisFormatters

// Card numbers: a space after every fourth character except after the last, cursor at the end;
// unchanged while the cursor is at 0. The card field keeps digits only before it (see
// `formatCardNumberInput`).
TextEditingValue blankSpaceEveryFourDigits(const TextEditingValue& oldValue, const TextEditingValue& newValue);
// Digits only, then grouped by four: what the card-number field does with each change.
TextEditingValue formatCardNumberInput(const TextEditingValue& oldValue, const TextEditingValue& newValue);
// Names on cards: the new text in capitals, same cursor.
TextEditingValue upperCaseText(const TextEditingValue& oldValue, const TextEditingValue& newValue);
// Expiry dates: the slashes dropped and one put back after the second character, except while
// deleting back to it; cursor at the end. Typing 1 then 2 gives "12/"; deleting from "12/" gives
// "12"; pasting "012" gives "01/2". The expiry field keeps digits and "/" only before it (see
// `formatExpiryDateInput`).
TextEditingValue expiryDateText(const TextEditingValue& oldValue, const TextEditingValue& newValue);
TextEditingValue formatExpiryDateInput(const TextEditingValue& oldValue, const TextEditingValue& newValue);

// A text input mask: "X" takes one character of [a-zA-Z0-9], any other mask character is a
// separator the mask writes itself (before the next accepted character). Refused characters are
// dropped and what overflows the mask is cut.
QString applyInputMask(const QString& mask, const QString& input);
TextFormatter maskFormatter(QString mask);
// The one-time-password key field: the key mask (letters and digits in groups of four), except for
// a key link ("otpauth:..."), which is kept whole, blanks aside, so that its settings come with the key.
TextFormatter totpKeyInputFormatter();

// Runs the formatter on each change the user makes in the field.
void installTextFormatter(QLineEdit* field, TextFormatter formatter);

} // namespace vornalis
