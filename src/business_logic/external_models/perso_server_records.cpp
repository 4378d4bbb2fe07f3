/*
 * Turns server replies into records and records into request JSON, and gives them a diagnostic
 * text through model::TextForm. Replies held as text enter through fromJson, which parses them and
 * hands the tree to fromMap. There the value must be an object; its members are then read one by
 * one and the first failure escapes as an exception, so a caller gets a complete record or none.
 * Integers go through the strict readers of json_object, which refuse 7.0 where 7 is meant. Status
 * text works differently: an unknown one gives an empty optional instead of throwing.
 */
#include "business_logic/external_models/perso_server_records.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/record_text.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;

Json EncryptedEventQueueItem::toJson() const
{
    Json out = Json::object();
    append(out, "tempId", Json(tempId));
    append(out, "encryptedData", json::write(encryptedData));
    return out;
}

QString EncryptedEventQueueItem::toString() const
{
    return model::TextForm(QStringLiteral("EncryptedEventQueueItem"))
        .add("tempId", tempId)
        .add("encryptedData", encryptedData)
        .str();
}

Json EncryptedEvent::toJson() const
{
    Json out = Json::object();
    // Same shape as a queue item but for this key, which tells a server index from a local queue
    // position.
    append(out, "eventIndex", Json(eventIndex));
    append(out, "encryptedData", json::write(encryptedData));
    return out;
}

QString EncryptedEvent::toString() const
{
    return model::TextForm(QStringLiteral("EncryptedEvent"))
        .add("eventIndex", eventIndex)
        .add("encryptedData", encryptedData)
        .str();
}

// createdAt is read only for its check and then dropped, so two replies that differ in nothing but
// that date compare equal.
ServerEventResponse ServerEventResponse::fromMap(const Json& object)
{
    json::requireObject(object, "ServerEventResponse");
    ServerEventResponse out;
    out.eventIndex = model::readStrictInt(object, "eventIndex");
    out.encryptedData = json::readString(object, "encryptedData");
    (void)json::readDateTime(object, "createdAt", "ServerEventResponse");
    return out;
}

QString ServerEventResponse::toString() const
{
    return model::TextForm(QStringLiteral("ServerEventResponse"))
        .add("eventIndex", eventIndex)
        .add("encryptedData", encryptedData)
        .str();
}

PersoVaultEventsResponse PersoVaultEventsResponse::fromMap(const Json& object)
{
    json::requireObject(object, "PersoVaultEventsResponse");
    PersoVaultEventsResponse out;
    // A single malformed event makes the whole reply fail. Entries are kept as they come, without
    // sorting or removing a repeated eventIndex.
    for (const auto& item : json::readObjectList(object, "events")) {
        out.events.push_back(ServerEventResponse::fromMap(item));
    }
    // The wire name ends in EventIds while the field and its text form say EventIndices; changing
    // the key to match the field would break reading.
    out.otherDevicesMissingEventIndices = model::readStrictIntList(object, "otherDevicesMissingEventIds");
    return out;
}

PersoVaultEventsResponse PersoVaultEventsResponse::fromJson(const QString& text) { return fromMap(json::parse(text)); }

QString PersoVaultEventsResponse::toString() const
{
    return model::TextForm(QStringLiteral("PersoVaultEventsResponse"))
        .add("events", events)
        .add("otherDevicesMissingEventIndices", otherDevicesMissingEventIndices)
        .str();
}

DeviceSyncStatusResponse DeviceSyncStatusResponse::fromMap(const Json& object)
{
    json::requireObject(object, "DeviceSyncStatusResponse");
    DeviceSyncStatusResponse out;
    // The struct's defaults are no fallback: a reply without deviceIndex throws instead of giving
    // device 0.
    out.deviceIndex = model::readStrictInt(object, "deviceIndex");
    out.appVersion = json::readString(object, "appVersion");
    out.lastEventIndex = model::readStrictInt(object, "lastEventIndex");
    out.missingEventIndices = model::readStrictIntList(object, "missingEventIndices");
    out.createdAt = json::readDateTime(object, "createdAt", "DeviceSyncStatusResponse");
    out.activeAt = json::readDateTime(object, "activeAt", "DeviceSyncStatusResponse");
    return out;
}

QString DeviceSyncStatusResponse::toString() const
{
    return model::TextForm(QStringLiteral("DeviceSyncStatusResponse"))
        .add("deviceIndex", deviceIndex)
        .add("appVersion", appVersion)
        .add("lastEventIndex", lastEventIndex)
        .add("missingEventIndices", missingEventIndices)
        .add("createdAt", createdAt)
        .add("activeAt", activeAt)
        .str();
}

TrustedContactInvitationResponse TrustedContactInvitationResponse::fromMap(const Json& object)
{
    json::requireObject(object, "TrustedContactInvitationResponse");
    // The initialisers must follow the order of the struct's fields. Braces evaluate them left to
    // right, so a bad invitationId is reported before a bad date.
    return TrustedContactInvitationResponse{
        json::readString(object, "invitationId"),
        json::readDateTime(object, "expirationDate", "TrustedContactInvitationResponse")};
}

QString TrustedContactInvitationResponse::toString() const
{
    return model::TextForm(QStringLiteral("TrustedContactInvitationResponse"))
        .add("invitationId", invitationId)
        .add("expirationDate", expirationDate)
        .str();
}

PhysicalDataTransferServerMetadata PhysicalDataTransferServerMetadata::fromMap(const Json& object)
{
    json::requireObject(object, "PhysicalDataTransferServerMetadata");
    return PhysicalDataTransferServerMetadata{
        json::readString(object, "syncId"),
        json::readDateTime(object, "expirationDate", "PhysicalDataTransferServerMetadata")};
}

PhysicalDataTransferServerMetadata PhysicalDataTransferServerMetadata::fromJson(const QString& text)
{
    return fromMap(json::parse(text));
}

QString PhysicalDataTransferServerMetadata::toString() const
{
    return model::TextForm(QStringLiteral("PhysicalDataTransferServerMetadata"))
        .add("syncId", syncId)
        .add("expirationDate", expirationDate)
        .str();
}

// The parts "id", "12" and "34" give "id-12-34". They are joined as they are, so a part must not
// contain a hyphen if the text is to be split back at the hyphens.
PhysicalDataTransferDTO::PhysicalDataTransferDTO(const QString& identifier, const QString& code1, const QString& code2,
                                                 const DateTime& expiration)
    : physicalTransferCodes(identifier + QLatin1Char('-') + code1 + QLatin1Char('-') + code2),
      expirationDate(expiration)
{
}

QString PhysicalDataTransferDTO::toString() const
{
    return model::TextForm(QStringLiteral("PhysicalDataTransferDTO"))
        .add("physicalTransferCodes", physicalTransferCodes)
        .add("expirationDate", expirationDate)
        .str();
}

QString toServerValue(PhysicalDataTransferType type)
{
    // Without a default label, a compiler can warn when a new enumerator has no case here.
    switch (type) {
    case PhysicalDataTransferType::dataRecovery:
        return QStringLiteral("DATA_RECOVERY");
    case PhysicalDataTransferType::passwordRecovery:
        return QStringLiteral("PASSWORD_RECOVERY");
    case PhysicalDataTransferType::devicePairing:
        return QStringLiteral("NEW_DEVICE");
    }
    // Reached only by a value cast from outside the enumerators; it gives a null string, not an
    // exception.
    return QString();
}

std::optional<PhysicalDataTransferStatus> physicalDataTransferStatusFromServer(const QString& text)
{
    // The comparison is exact and case-sensitive: "pending" matches nothing and ends at nullopt,
    // which the caller must handle.
    if (text == QLatin1String("PENDING")) {
        return PhysicalDataTransferStatus::pending;
    }
    if (text == QLatin1String("EXPIRED")) {
        return PhysicalDataTransferStatus::expired;
    }
    if (text == QLatin1String("COMPLETE")) {
        return PhysicalDataTransferStatus::complete;
    }
    return std::nullopt;
}

QString DeviceDTO::toString() const
{
    return model::TextForm(QStringLiteral("DeviceDTO"))
        .add("index", index)
        .add("name", name)
        .add("appVersion", appVersion)
        .add("creationDate", creationDate)
        .str();
}

QString PersoSharedVaultRecipient::toString() const
{
    return model::TextForm(QStringLiteral("PersoSharedVaultRecipient"))
        .add("idx", idx)
        .add("name", name)
        .add("serverId", serverId)
        .str();
}

QString SharedVaultDTO::toString() const
{
    return model::TextForm(QStringLiteral("SharedVaultDTO")).add("name", name).add("recipients", recipients).str();
}

std::size_t qHash(const DeviceDTO& v, std::size_t seed) noexcept
{
    // The seed enters here and each step feeds the next, so the order of the fields affects the
    // result. The four fields are those operator== compares; one taken out of equality must leave
    // the hash too, or equal devices could hash differently.
    std::size_t h = model::hashCombine(seed, std::size_t(v.index));
    h = model::hashCombine(h, qHash(v.name));
    h = model::hashCombine(h, qHash(v.appVersion));
    return model::hashCombine(h, qHash(v.creationDate));
}

std::size_t qHash(const PersoSharedVaultRecipient& v, std::size_t seed) noexcept
{
    // A negative idx wraps to a large unsigned value, the same one each time, so equal recipients
    // still get equal hashes.
    std::size_t h = model::hashCombine(seed, std::size_t(v.idx));
    h = model::hashCombine(h, qHash(v.name));
    return model::hashCombine(h, qHash(v.serverId));
}

} // namespace vornalis
