#include "business_logic/external_models/perso_vault_content.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/record_text.h"
#include "business_logic/platform_and_web_services/error_reporter.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace vornalis {

namespace {

using model::append;

// Decimal digits with an optional sign, within 64 bits.
std::optional<std::int64_t> parseIndex(const std::string& name)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) {
        negative = name[i] == '-';
        ++i;
    }
    if (i == name.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = std::uint64_t(c - '0');
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return negative ? std::int64_t(0 - value) : std::int64_t(value);
}

void reportBadMember(const std::string& name, const QString& reason)
{
    // Only the member's name and the shape of the problem: the value is a decrypted event.
    const QString message = QStringLiteral("Event parsing failed for member \"%1\": %2")
                                .arg(QString::fromStdString(name).left(64), reason);
    reportExceptionInBackground(std::make_exception_ptr(ModelFormatError(message)),
                                QStringLiteral("EventListSerializer.fromJson"));
}

Json queueToJson(const QList<VornalisEvent>& queue)
{
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(std::size_t(queue.size()));
    for (const auto& event : queue) {
        out.push_back(event.toJsonSafe());
    }
    return out;
}

const Json* presentKey(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

EventMap readEventListKey(const Json& object)
{
    if (!presentKey(object, "eventList")) {
        return {};
    }
    return EventListSerializer::fromJson(json::readObject(object, "eventList"));
}

QList<VornalisEvent> readEventQueueKey(const Json& object)
{
    QList<VornalisEvent> out;
    if (!presentKey(object, "eventQueue")) {
        return out;
    }
    const Json& array = json::readArray(object, "eventQueue");
    out.reserve(qsizetype(array.size()));
    for (const auto& item : array) {
        if (!item.is_object()) {
            throw JsonTypeError(QStringLiteral("eventQueue"), QStringLiteral("map"), json::typeName(item));
        }
        out.push_back(VornalisEvent::fromJsonSafe(item));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

PersoVaultMetadata PersoVaultMetadata::fromJson(const Json& object)
{
    json::requireObject(object, "metadata");
    PersoVaultMetadata out;
    out.currentDeviceIndex = json::readInt(object, "currentDeviceIndex");
    out.syncID = json::readOptionalString(object, "syncID");
    out.syncAuthCode = json::readString(object, "syncAuthCode");
    out.syncKey = json::readString(object, "syncKey");
    out.lastElementIndex = json::readInt(object, "lastElementIndex");
    return out;
}

Json PersoVaultMetadata::toJson() const
{
    Json out = Json::object();
    append(out, "currentDeviceIndex", Json(currentDeviceIndex));
    append(out, "syncID", json::write(syncID));
    append(out, "syncAuthCode", json::write(syncAuthCode));
    append(out, "syncKey", json::write(syncKey));
    append(out, "lastElementIndex", Json(lastElementIndex));
    return out;
}

QString PersoVaultMetadata::toString() const
{
    // The sync secrets are not shown.
    return model::TextForm(QStringLiteral("PersoVaultMetadata"))
        .add("currentDeviceIndex", currentDeviceIndex).add("syncID", syncID)
        .add("lastElementIndex", lastElementIndex).str();
}

// ---------------------------------------------------------------------------------------------

Json EventListSerializer::toJson(const EventMap& events)
{
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(events.size());
    for (const auto& [index, event] : events) {
        append(out, std::to_string(index), event.toJsonSafe());
    }
    return out;
}

EventMap EventListSerializer::fromJson(const Json& object)
{
    EventMap out;
    if (!object.is_object()) {
        reportBadMember(std::string(), QStringLiteral("the event list is not an object (%1)").arg(json::typeName(object)));
        return out;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().is_object()) {
            reportBadMember(it.key(), QStringLiteral("the value is not an object (%1)").arg(json::typeName(it.value())));
            continue;
        }
        const auto index = parseIndex(it.key());
        if (!index) {
            reportBadMember(it.key(), QStringLiteral("the name is not an integer"));
            continue;
        }
        out.insert_or_assign(*index, VornalisEvent::fromJsonSafe(it.value()));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

Json RawPersoVaultContent::toJson() const
{
    Json out = Json::object();
    append(out, "eventList", EventListSerializer::toJson(eventList));
    append(out, "eventQueue", queueToJson(eventQueue));
    append(out, "metadata", metadata.toJson());
    return out;
}

QString RawPersoVaultContent::toJsonString() const { return json::dumpString(toJson()); }

RawPersoVaultContent RawPersoVaultContent::fromJson(const Json& object)
{
    json::requireObject(object, "RawPersoVaultContent");
    RawPersoVaultContent out;
    out.eventList = readEventListKey(object);
    out.eventQueue = readEventQueueKey(object);
    if (presentKey(object, "metadata")) {
        out.metadata = PersoVaultMetadata::fromJson(json::readObject(object, "metadata"));
    }
    return out;
}

RawPersoVaultContent RawPersoVaultContent::fromJsonString(const QString& text)
{
    return fromJson(model::parseLarge(text));
}

// ---------------------------------------------------------------------------------------------

Json RawPersoSharedVaultContent::toJson() const
{
    Json out = Json::object();
    append(out, "eventList", EventListSerializer::toJson(eventList));
    append(out, "eventQueue", queueToJson(eventQueue));
    append(out, "lastElementIndex", Json(lastElementIndex));
    return out;
}

RawPersoSharedVaultContent RawPersoSharedVaultContent::fromJson(const Json& object)
{
    json::requireObject(object, "RawPersoSharedVaultContent");
    RawPersoSharedVaultContent out;
    out.eventList = readEventListKey(object);
    out.eventQueue = readEventQueueKey(object);
    if (presentKey(object, "lastElementIndex")) {
        out.lastElementIndex = model::readStrictInt(object, "lastElementIndex");
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

QString PersoDataFileContent::toString() const
{
    return encryptedVaultContent + QLatin1Char('\n') + encryptedMasterPasswordBackup;
}

PersoDataFileContent PersoDataFileContent::fromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() != 2) {
        throw ModelStateError(QStringLiteral("Pattern matching error"));
    }
    return PersoDataFileContent{parts[0], parts[1]};
}

} // namespace vornalis
