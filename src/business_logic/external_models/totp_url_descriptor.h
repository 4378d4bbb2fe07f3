#pragma once
// Parameters of a time-based one-time password generator, as in an "otpauth" link. An absent
// parameter means the generator's default.
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace vornalis {

struct TotpUrlDescriptor {
    QString secret;
    std::optional<QString> algorithm;
    std::optional<std::int64_t> digits;
    std::optional<std::int64_t> period;

    static TotpUrlDescriptor fromSecret(const QString& secret);
    // From a link the caller has validated (scheme otpauth, host totp, a "secret" parameter).
    // A "digits" or "period" that is not a decimal integer throws ModelFormatError.
    static TotpUrlDescriptor fromValidatedUri(const QUrl& uri);

    bool operator==(const TotpUrlDescriptor&) const = default;
    // The descriptor has no text form of its own.
    QString toString() const { return QStringLiteral("Instance of 'TotpUrlDescriptor'"); }
};

std::size_t qHash(const TotpUrlDescriptor& value, std::size_t seed = 0) noexcept;

// The compact stored form {"s", "a", "d", "p"}; absent parameters leave their key out.
struct TotpDescriptorConverter {
    static Json toJson(const TotpUrlDescriptor& descriptor);
    static TotpUrlDescriptor fromJson(const Json& object);
};

namespace model {
// An optional descriptor field: missing or null is absent, otherwise an object in compact form.
std::optional<TotpUrlDescriptor> readOptionalTotp(const Json& obj, std::string_view key);
Json writeOptionalTotp(const std::optional<TotpUrlDescriptor>& value);
} // namespace model

} // namespace vornalis
