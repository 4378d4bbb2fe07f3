#pragma once
// A browser extension that a vault has authorised, and a suggested website entry.
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace vornalis {

struct AuthorizedSocketClient {
    QString authorizationId;
    QString secretKeyBase64; // the key shared with the extension
    QString name;
    DateTime creationDate;
    std::int64_t authorizerVaultIndex = 0;

    // {"authorizationId", "secretKeyBase64", "name", "creationDate", "authorizerVaultIndex"}. It
    // carries the secret key: whoever persists it keeps the key in protected storage.
    Json toMap() const;
    // The same map without "secretKeyBase64", for storage next to a protected copy of the key.
    Json toMapWithoutSecret() const;
    // Requires the texts, a date in "creationDate" and a JSON integer in "authorizerVaultIndex".
    // The key is `secretKeyBase64` when given (kept out of the map), else the map's own
    // "secretKeyBase64" (maps written in clear by earlier versions).
    static AuthorizedSocketClient fromMap(const Json& object,
                                          const std::optional<QString>& secretKeyBase64 = std::nullopt);

    bool operator==(const AuthorizedSocketClient&) const = default;
    // The key is not shown.
    QString toString() const;
};

struct WebsiteConfig {
    QString name;
    QString url;

    static WebsiteConfig fromJson(const Json& object);
    Json toJson() const; // {"name", "url"}
    bool operator==(const WebsiteConfig&) const = default;
    QString toString() const;
};

} // namespace vornalis
