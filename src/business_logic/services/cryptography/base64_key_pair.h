#pragma once
// A key pair as the Base64 texts of its raw public and private keys. JSON form:
// {"public": ..., "private": ...}, keys in this order.
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <cstddef>

namespace vornalis {

struct Base64KeyPair {
    QString publicKey; // "public"
    QString privateKey; // "private"

    bool operator==(const Base64KeyPair&) const = default;

    // Requires both keys, each a text (JsonTypeError otherwise).
    static Base64KeyPair fromJson(const Json& json);
    Json toJson() const;
    // The private half is never part of the text form.
    QString toString() const;
};

std::size_t qHash(const Base64KeyPair& pair, std::size_t seed = 0) noexcept;

} // namespace vornalis
