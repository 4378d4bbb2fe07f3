/*
 * Tells whether a typed IBAN is acceptable and, if not, gives the first reason found. The text is
 * normalised once, then passes tests that go from cheap to costly: size, character set, country,
 * exact length, and last the remainder modulo 97. The expected lengths come from a table built at
 * its first use and only read afterwards, so a country absent from it is refused.
 */
#include "business_logic/services/validators/iban_check.h"

#include "business_logic/services/helpers/regexp.h"

#include <QHash>

namespace vornalis {

namespace {

const QHash<QString, int>& ibanLengths()
{
    static const QHash<QString, int> lengths = [] {
        const struct {
            int length;
            const char* codes;
        } table[] = {
            {15, "NO"},
            {16, "BE"},
            {18, "DK FI FO GL NL"},
            {19, "MK SI"},
            {20, "AT BA EE KZ LT LU"},
            {21, "CR CH HR LI LV"},
            {22, "BG BH DE GB GE IE ME RS"},
            {23, "AE GI IL"},
            {24, "AD CZ ES MD PK RO SA SE SK VG TN"},
            {25, "PT"},
            {26, "IS TR"},
            {27, "FR GR IT MC MR SM"},
            {28, "AL AZ CY DO GT HU LB PL"},
            {29, "BR PS"},
            {30, "KW MU"},
            {31, "MT"},
        };
        QHash<QString, int> result;
        for (const auto& row : table) {
            // One space between codes matters: split keeps empty parts, so a doubled space would
            // add an empty key.
            for (const QString& code : QString::fromLatin1(row.codes).split(QLatin1Char(' '))) {
                result.insert(code, row.length);
            }
        }
        return result;
    }();
    return lengths;
}

// White space removed and ASCII letters in capitals; any other character is kept as it is.
QString normalised(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) {
            continue;
        }
        const char16_t u = c.unicode();
        result.append(u >= u'a' && u <= u'z' ? QChar(u - u'a' + u'A') : c);
    }
    return result;
}

// ISO 7064 MOD 97-10 over the rearranged IBAN; none when a character is neither a letter nor a digit.
std::optional<int> controlRemainder(const QString& iban)
{
    // The country code and control digits go to the end, as the control key is computed in that
    // order.
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            // Reducing at each step keeps the number small: it never exceeds 96 * 100 + 35 = 9635,
            // whatever the IBAN's length.
            remainder = (remainder * 10 + (u - u'0')) % 97;
        } else if (u >= u'A' && u <= u'Z') {
            // A letter counts as two decimal digits, A = 10 to Z = 35, hence the factor 100. A
            // remainder of 5 followed by B gives 511 % 97 = 26.
            remainder = (remainder * 100 + (u - u'A' + 10)) % 97;
        } else {
            return std::nullopt;
        }
    }
    return remainder;
}

} // namespace

std::optional<int> ibanLengthForCountry(const QString& countryCode)
{
    // The match is exact, so "fr" finds nothing; checkIban passes capitals.
    const auto it = ibanLengths().constFind(countryCode);
    if (it == ibanLengths().constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<IbanError> checkIban(const QString& text)
{
    const QString iban = normalised(text);
    // Checked first: any shorter text also lacks the letters and digits checked next.
    if (iban.size() < 3) {
        return IbanError::tooShort;
    }
    if (!ibanCharacterSetRegExp().match(iban).hasMatch()) {
        return IbanError::invalidCharacters;
    }
    const std::optional<int> expectedLength = ibanLengthForCountry(iban.left(2));
    if (!expectedLength) {
        return IbanError::unsupportedCountryCode;
    }
    if (iban.size() != *expectedLength) {
        return IbanError::invalidCountryCodeLength;
    }
    const std::optional<int> remainder = controlRemainder(iban);
    if (!remainder) {
        return IbanError::invalidCharacters;
    }
    if (*remainder != 1) {
        return IbanError::invalidControlKey;
    }
    return std::nullopt;
}

} // namespace vornalis
