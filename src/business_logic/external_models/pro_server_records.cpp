/*
 * Turns parsed JSON from an organisation server into typed records, and turns some of those
 * records back into JSON or into readable text. The readers first check that they were given an
 * object, then pull out each key with a helper that fixes whether the key is required or optional.
 * A refused key ends the read, so a caller never receives a half-filled record. The vault reply
 * builds its nested shared vaults through their own reader, while the two functions at the end map
 * status words to enums and answer nothing for unknown ones.
 */
#include "business_logic/external_models/pro_server_records.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/record_text.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;

ProSharedVaultRemoteData ProSharedVaultRemoteData::fromJson(const Json& object)
{
    json::requireObject(object, "ProSharedVaultRemoteData");
    ProSharedVaultRemoteData out;
    // The identifier must be a JSON integer: 12 is read, but 12.5 or the text "12" is refused.
    out.id = model::readStrictInt(object, "id");
    out.name = json::readString(object, "name");
    out.isManager = json::readBool(object, "isManager");
    out.encryptedData = json::readString(object, "encryptedData");
    out.encryptedKey = json::readString(object, "encryptedKey");
    out.lastUpdatedAt = json::readString(object, "lastUpdatedAt");
    return out;
}

Json ProSharedVaultRemoteData::toJson() const
{
    // These are the same six keys that fromJson reads. A key renamed on one side only would make
    // stored copies unreadable, since this form also serves the offline cache.
    Json out = Json::object();
    append(out, "id", Json(id));
    append(out, "name", json::write(name));
    append(out, "isManager", Json(isManager));
    append(out, "encryptedData", json::write(encryptedData));
    append(out, "encryptedKey", json::write(encryptedKey));
    append(out, "lastUpdatedAt", json::write(lastUpdatedAt));
    return out;
}

QString ProSharedVaultRemoteData::toString() const
{
    return model::TextForm(QStringLiteral("ProSharedVaultRemoteData"))
        .add("id", id)
        .add("name", name)
        .add("isManager", isManager)
        .add("encryptedData", encryptedData)
        .add("encryptedKey", encryptedKey)
        .add("lastUpdatedAt", lastUpdatedAt)
        .str();
}

ProDataResponse ProDataResponse::fromMap(const Json& object)
{
    json::requireObject(object, "ProDataResponse");
    ProDataResponse out;
    out.encryptedData = json::readString(object, "encryptedData");
    out.lastUpdatedAt = json::readString(object, "lastUpdatedAt");
    // Entries keep the server's order. An empty list is fine, but one entry that its own reader
    // refuses fails the whole reply rather than being skipped.
    for (const auto& item : json::readObjectList(object, "sharedVaults")) {
        out.sharedVaults.push_back(ProSharedVaultRemoteData::fromJson(item));
    }
    // The three flags are required: the false defaults in the struct do not stand in for a key the
    // server left out.
    out.allowedToExport = json::readBool(object, "allowedToExport");
    out.allowedOffline = json::readBool(object, "allowedOffline");
    out.needsPasswordBackup = json::readBool(object, "needsPasswordBackup");
    return out;
}

QString ProDataResponse::toString() const
{
    return model::TextForm(QStringLiteral("ProDataResponse"))
        .add("encryptedData", encryptedData)
        .add("lastUpdatedAt", lastUpdatedAt)
        .add("sharedVaults", sharedVaults)
        .add("allowedToExport", allowedToExport)
        .add("allowedOffline", allowedOffline)
        .add("needsPasswordBackup", needsPasswordBackup)
        .str();
}

ProSharedVaultRecipientWithEmail ProSharedVaultRecipientWithEmail::fromMap(const Json& object)
{
    json::requireObject(object, "ProSharedVaultRecipientWithEmail");
    // The values are matched to the members by position, so this list must follow the order in
    // which the struct declares them.
    return ProSharedVaultRecipientWithEmail{model::readStrictInt(object, "id"), json::readString(object, "email"),
                                            json::readBool(object, "isManager")};
}

QString ProSharedVaultRecipientWithEmail::toString() const
{
    return model::TextForm(QStringLiteral("ProSharedVaultRecipientWithEmail"))
        .add("id", id)
        .add("email", email)
        .add("isManager", isManager)
        .str();
}

ProSharedVaultRecipientWithPublicKey ProSharedVaultRecipientWithPublicKey::fromMap(const Json& object)
{
    json::requireObject(object, "ProSharedVaultRecipientWithPublicKey");
    return ProSharedVaultRecipientWithPublicKey{model::readStrictInt(object, "id"),
                                                json::readString(object, "publicKey")};
}

QString ProSharedVaultRecipientWithPublicKey::toString() const
{
    return model::TextForm(QStringLiteral("ProSharedVaultRecipientWithPublicKey"))
        .add("id", id)
        .add("publicKey", publicKey)
        .str();
}

ProAuthorizedDevice ProAuthorizedDevice::fromMap(const Json& object)
{
    json::requireObject(object, "ProAuthorizedDevice");
    ProAuthorizedDevice out;
    out.deviceName = json::readString(object, "deviceName");
    out.deviceId = json::readString(object, "deviceId");
    out.createdAt = json::readDateTime(object, "createdAt", "ProAuthorizedDevice");
    const auto deviceType = json::readOptionalString(object, "deviceType");
    // A missing device type becomes an empty text here, but this is accepted only when "osFamily"
    // is present, as the fallback below requires "deviceType".
    out.deviceType = deviceType.value_or(QString());
    // Presence decides, not content: an empty "osFamily" is still used as it is.
    if (auto family = json::readOptionalString(object, "osFamily")) {
        out.osFamily = *family;
    } else {
        // Read again as a required key, so that a record with neither "osFamily" nor "deviceType"
        // is refused instead of getting an empty family. With only "deviceType" set to "tablet",
        // both members become "tablet".
        out.osFamily = json::readString(object, "deviceType");
    }
    // Both keys are read, so that either one holding something else than a text is refused even
    // when the other one is used; one of them must hold the text.
    const auto os = json::readOptionalString(object, "osNameAndVersion");
    const auto olderOs = json::readOptionalString(object, "osVersion");
    // The newer key wins: "osNameAndVersion" as "X 2" with "osVersion" as "1" gives "X 2", and
    // "osVersion" alone gives "1". With neither, the last read is there to fail, and so refuses
    // the record.
    out.osNameAndVersion = os ? *os : olderOs ? *olderOs : json::readString(object, "osVersion");
    // An absent key is handed over as an empty optional, which leaves the choice of install type
    // to XInstallType.
    out.installType = XInstallType::fromJson(json::readOptionalString(object, "installType"));
    out.appVersion = json::readString(object, "appVersion");
    return out;
}

QString ProAuthorizedDevice::toString() const
{
    // The enum's toString is called with its namespace because, inside this member function, the
    // plain name would find the member toString, which takes no argument.
    return model::TextForm(QStringLiteral("ProAuthorizedDevice"))
        .add("deviceName", deviceName)
        .add("deviceId", deviceId)
        .add("createdAt", createdAt)
        .add("deviceType", deviceType)
        .add("osFamily", osFamily)
        .add("osNameAndVersion", osNameAndVersion)
        .add("installType", vornalis::toString(installType))
        .add("appVersion", appVersion)
        .str();
}

Json ProPasswordBackup::toJson() const
{
    Json out = Json::object();
    append(out, "encryptedPassword", json::write(encryptedPassword));
    append(out, "deviceId", json::write(deviceId));
    return out;
}

QString ProPasswordBackup::toString() const
{
    return model::TextForm(QStringLiteral("ProPasswordBackup"))
        .add("encryptedPassword", encryptedPassword)
        .add("deviceId", deviceId)
        .str();
}

DevicePasswordBackupPublicKey DevicePasswordBackupPublicKey::fromJson(const Json& object)
{
    json::requireObject(object, "DevicePasswordBackupPublicKey");
    // Both members are texts, so swapping them here or in the struct would still compile and would
    // silently exchange the identifier and the key.
    return DevicePasswordBackupPublicKey{json::readString(object, "deviceId"), json::readString(object, "publicKey")};
}

Json DevicePasswordBackupPublicKey::toJson() const
{
    Json out = Json::object();
    append(out, "deviceId", json::write(deviceId));
    append(out, "publicKey", json::write(publicKey));
    return out;
}

QString DevicePasswordBackupPublicKey::toString() const
{
    return model::TextForm(QStringLiteral("DevicePasswordBackupPublicKey"))
        .add("deviceId", deviceId)
        .add("publicKey", publicKey)
        .str();
}

std::size_t qHash(const DevicePasswordBackupPublicKey& v, std::size_t seed) noexcept
{
    // Mixes in both members that the equality compares, so equal values get equal hashes for a
    // given seed. The seed enters at the innermost step, and the member hashes are taken without
    // it.
    return model::hashCombine(model::hashCombine(seed, qHash(v.deviceId)), qHash(v.publicKey));
}

ProConfigResponse ProConfigResponse::fromJson(const Json& object)
{
    json::requireObject(object, "ProConfigResponse");
    // Only "bankName" is required. A missing "newUrl" stays absent, which remains distinct from an
    // empty text, and a missing "preventUpdatePopup" counts as false.
    return ProConfigResponse{json::readString(object, "bankName"), json::readOptionalString(object, "newUrl"),
                             json::readOptionalBool(object, "preventUpdatePopup").value_or(false)};
}

QString ProConfigResponse::toString() const
{
    return model::TextForm(QStringLiteral("ProConfigResponse"))
        .add("bankName", bankName)
        .add("newUrl", newUrl)
        .add("preventUpdatePopup", preventUpdatePopup)
        .str();
}

QString DeviceChallenge::toString() const
{
    return model::TextForm(QStringLiteral("DeviceChallenge")).add("deviceChallenge", deviceChallenge).str();
}

QString DeviceAndPasswordChallenge::toString() const
{
    return model::TextForm(QStringLiteral("DeviceAndPasswordChallenge"))
        .add("deviceChallenge", deviceChallenge)
        .add("passwordChallenge", passwordChallenge)
        .add("passwordDerivationSalt", passwordDerivationSalt)
        .add("dataFormat", vornalis::toString(dataFormat))
        .add("derivationAlgorithm", derivationAlgorithm)
        .add("cpuCost", cpuCost)
        .add("memoryCost", memoryCost)
        .add("hasPasswordBackup", hasPasswordBackup)
        .str();
}

std::optional<DeviceAccessRequestResult> deviceAccessRequestResultFromServer(const QString& text)
{
    // The comparison is exact and case-sensitive: "PENDING" matches, "pending" does not. Unknown
    // words end in nullopt rather than an error, so the caller must handle that case.
    if (text == QLatin1String("AUTHORIZED")) {
        return DeviceAccessRequestResult::authorized;
    }
    if (text == QLatin1String("PENDING")) {
        return DeviceAccessRequestResult::pending;
    }
    if (text == QLatin1String("MAIL_SENT")) {
        return DeviceAccessRequestResult::mailSent;
    }
    return std::nullopt;
}

std::optional<PasswordResetRequestStatus> passwordResetRequestStatusFromServer(const QString& text)
{
    // These words are in lower case, unlike those of the device access request, so "MAIL_SENT"
    // gives nothing here and the two functions cannot replace each other.
    if (text == QLatin1String("mail_sent")) {
        return PasswordResetRequestStatus::mailSent;
    }
    if (text == QLatin1String("pending_admin_check")) {
        return PasswordResetRequestStatus::pendingAdminCheck;
    }
    return std::nullopt;
}

} // namespace vornalis
