#pragma once
// Time-based one-time password codes (RFC 6238) of a key as an account stores it.
#include "business_logic/external_models/totp_url_descriptor.h"

#include <QString>
#include <cstdint>

namespace vornalis {

// The code at `secondsSinceEpoch`: HMAC over the period counter with SHA-1 unless the algorithm
// is "SHA256" or "SHA512", `digits` long (6 by default), over periods of `period` seconds (30 by
// default). The secret is Base32 (case, spaces and padding ignored); a secret that is not Base32
// throws std::invalid_argument.
QString totpCodeAt(const TotpUrlDescriptor& descriptor, std::int64_t secondsSinceEpoch);
// The code of the current moment.
QString generateTotp(const TotpUrlDescriptor& descriptor);
// The seconds before the next half-minute of the wall clock (1 to 30), whatever a key's period.
int remainingTotpSecondsAt(std::int64_t secondsSinceEpoch);
int remainingTotpSeconds();

} // namespace vornalis
