/*
 * Turns an authorised extension client and a website entry into JSON objects and back, and into a
 * text form. A client has two map forms that differ only in the secret key, and fromMap reads
 * both: a map that lacks the key can be read back when the caller passes the key beside it.
 */
#include "business_logic/external_models/authorized_socket_client.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/record_text.h"

#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;

Json AuthorizedSocketClient::toMap() const
{
    Json out = Json::object();
    append(out, "authorizationId", json::write(authorizationId));
    append(out, "secretKeyBase64", json::write(secretKeyBase64));
    append(out, "name", json::write(name));
    append(out, "creationDate", json::write(creationDate));
    append(out, "authorizerVaultIndex", Json(authorizerVaultIndex));
    return out;
}

Json AuthorizedSocketClient::toMapWithoutSecret() const
{
    // Built field by field rather than by erasing from toMap(), so the key never enters this
    // object. A field added to toMap() must be added here as well.
    Json out = Json::object();
    append(out, "authorizationId", json::write(authorizationId));
    append(out, "name", json::write(name));
    append(out, "creationDate", json::write(creationDate));
    append(out, "authorizerVaultIndex", Json(authorizerVaultIndex));
    return out;
}

AuthorizedSocketClient AuthorizedSocketClient::fromMap(const Json& object,
                                                       const std::optional<QString>& secretKeyBase64)
{
    json::requireObject(object, "AuthorizedSocketClient");
    AuthorizedSocketClient out;
    out.authorizationId = json::readString(object, "authorizationId");
    // A given key wins over one in the map, and the map's key is then not read at all, so it may
    // be absent. An empty text still counts as given, because only the presence of the optional is
    // tested.
    out.secretKeyBase64 = secretKeyBase64 ? *secretKeyBase64 : json::readString(object, "secretKeyBase64");
    out.name = json::readString(object, "name");
    out.creationDate = json::readDateTime(object, "creationDate", "AuthorizedSocketClient");
    out.authorizerVaultIndex = model::readStrictInt(object, "authorizerVaultIndex");
    return out;
}

// operator== does compare the key, so two unequal clients can give the same text here.
QString AuthorizedSocketClient::toString() const
{
    return model::TextForm(QStringLiteral("AuthorizedSocketClient"))
        .add("authorizationId", authorizationId)
        .add("name", name)
        .add("creationDate", creationDate)
        .add("authorizerVaultIndex", authorizerVaultIndex)
        .str();
}

WebsiteConfig WebsiteConfig::fromJson(const Json& object)
{
    json::requireObject(object, "WebsiteConfig");
    // The values are matched to the members by position and both are texts, so reordering the
    // members would swap them without a compile error.
    return WebsiteConfig{json::readString(object, "name"), json::readString(object, "url")};
}

Json WebsiteConfig::toJson() const
{
    Json out = Json::object();
    append(out, "name", json::write(name));
    append(out, "url", json::write(url));
    return out;
}

QString WebsiteConfig::toString() const
{
    return model::TextForm(QStringLiteral("WebsiteConfig")).add("name", name).add("url", url).str();
}

} // namespace vornalis
