#pragma once
// The check of an IBAN typed by the user: country, length and ISO 7064 MOD 97-10 control key.
#include <QString>
#include <optional>

namespace vornalis {

enum class IbanError {
    tooShort,
    unsupportedCountryCode,
    invalidCountryCodeLength,
    invalidControlKey,
    invalidCharacters
};

// None when the IBAN is valid. White space is ignored and lower-case letters are read as capitals.
std::optional<IbanError> checkIban(const QString& text);

// The IBAN length of a country code ("FR" gives 27), or none for a country without IBAN here.
std::optional<int> ibanLengthForCountry(const QString& countryCode);

} // namespace vornalis
