/*
 * Converts a key pair to and from JSON, and gives it a printable form and a hash over the same two
 * fields that equality compares.
 */
#include "business_logic/services/cryptography/base64_key_pair.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis {

Base64KeyPair Base64KeyPair::fromJson(const Json& json)
{
    // Checked first, so both reads below work on an object.
    const Json& object = json::requireObject(json, "Base64KeyPair");
    return Base64KeyPair{json::readString(object, "public"), json::readString(object, "private")};
}

Json Base64KeyPair::toJson() const
{
    Json out = Json::object();
    out["public"] = json::write(publicKey);
    out["private"] = json::write(privateKey);
    return out;
}

QString Base64KeyPair::toString() const
{
    return QStringLiteral("Base64KeyPair(public: %1, private: <hidden>)").arg(publicKey);
}

std::size_t qHash(const Base64KeyPair& pair, std::size_t seed) noexcept
{
    return qHashMulti(seed, pair.publicKey, pair.privateKey);
}

} // namespace vornalis
