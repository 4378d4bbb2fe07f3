#include "business_logic/external_models/perso_vault_content.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/record_text.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/flat_json_object.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include <limits>
#include <utility>
#include <vector>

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
    const QString message =
        QStringLiteral("Event parsing failed for member \"%1\": %2").arg(QString::fromStdString(name).left(64), reason);
    reportExceptionInBackground(std::make_exception_ptr(ModelFormatError(message)),
                                QStringLiteral("EventListSerializer.fromJson"));
}

// One member of the event map; nothing (and a report) when it cannot be one.
template <typename J>
std::optional<std::pair<std::int64_t, VornalisEvent>> readEventMember(const std::string& name, J&& value)
{
    if (!value.is_object()) {
        reportBadMember(name, QStringLiteral("the value is not an object (%1)").arg(json::typeName(value)));
        return std::nullopt;
    }
    const auto index = parseIndex(name);
    if (!index) {
        reportBadMember(name, QStringLiteral("the name is not an integer"));
        return std::nullopt;
    }
    return std::make_pair(*index, VornalisEvent::fromJsonSafe(std::forward<J>(value)));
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
        .add("currentDeviceIndex", currentDeviceIndex)
        .add("syncID", syncID)
        .add("lastElementIndex", lastElementIndex)
        .str();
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
        reportBadMember(std::string(),
                        QStringLiteral("the event list is not an object (%1)").arg(json::typeName(object)));
        return out;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto member = readEventMember(it.key(), it.value())) {
            out.insert_or_assign(member->first, std::move(member->second));
        }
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

QString RawPersoVaultContent::toJsonString() const { return QString::fromUtf8(toUtf8()); }

QByteArray RawPersoVaultContent::toUtf8() const
{
    // The text of toJson(), written event by event: the JSON tree of a whole large log, beside the
    // text, is several times as large as the text itself.
    QByteArray out("{\"eventList\":{");
    const char* separator = "";
    for (const auto& [index, event] : eventList) {
        out.append(separator)
            .append('"')
            .append(QByteArray::number(index))
            .append("\":")
            .append(json::dump(event.toJsonSafe()));
        separator = ",";
    }
    out.append("},\"eventQueue\":[");
    separator = "";
    for (const VornalisEvent& event : eventQueue) {
        out.append(separator).append(json::dump(event.toJsonSafe()));
        separator = ",";
    }
    out.append("],\"metadata\":").append(json::dump(metadata.toJson())).append('}');
    return out;
}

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

RawPersoVaultContent RawPersoVaultContent::fromJsonString(const QString& text) { return fromUtf8(text.toUtf8()); }

namespace {

// Below this size the whole text is parsed at once: threads would cost more than they save.
constexpr qsizetype kReadEventsInParallelFrom = 256 * 1024;

// The large content with its events found and read on several threads, each piece of the event
// list read as soon as it is found. Nothing when the text has to be read in one piece: an unusual
// shape, or a text that does not parse (the plain read then gives the usual error).
std::optional<RawPersoVaultContent> readWithEventsInParallel(const QByteArray& utf8,
                                                             const std::function<void(const VornalisEvent&)>& readAhead)
{
    using ReadMember = std::optional<std::pair<std::int64_t, VornalisEvent>>;
    std::vector<std::vector<ReadMember>> read;
    std::vector<std::vector<CollectedReport>> reports;
    std::vector<char> taken; // the pieces that were the event list's
    EventMap events;
    json::ObjectMemberPieceHandlers handlers;
    handlers.pieces = [&](std::size_t count) {
        read.assign(count, {});
        reports.assign(count, {});
        taken.assign(count, 0);
        events.clear();
    };
    handlers.read = [&](std::size_t piece, const std::vector<json::SplitObjectMember::Member>& members) {
        ReportCollector collector;
        read[piece].reserve(members.size());
        json::FlatObject flat; // reused: the members of one event at a time
        const char* text = utf8.constData();
        for (const auto& member : members) {
            // Most events are flat objects read straight from the text; whatever the quick
            // reader cannot vouch for goes through the parser and the strict reader.
            if (const auto index = parseIndex(member.name);
                index && json::readFlatObject(text + member.begin, text + member.end, flat)) {
                if (std::optional<VornalisEvent> event = VornalisEvent::fromFlatObject(flat)) {
                    read[piece].emplace_back(std::in_place, *index, std::move(*event));
                    continue;
                }
            }
            Json value = json::parseSpan(utf8, member.begin, member.end, json::SplitObjectMember::kMemberDepth);
            read[piece].push_back(readEventMember(member.name, std::move(value)));
        }
        reports[piece] = collector.take();
    };
    handlers.consume = [&](std::size_t piece) {
        taken[piece] = 1;
        if (readAhead) {
            for (const auto& member : read[piece]) {
                if (member) {
                    readAhead(member->second);
                }
            }
        }
    };
    // The map is filled in order as the pieces are read, by one thread (its nodes then lie close
    // together, which later walks through the log feel), beside the one that takes the events ahead.
    handlers.consumeAside = [&](std::size_t piece) {
        for (auto& member : read[piece]) {
            if (member) {
                // A later member with the same index replaces an earlier one.
                events.insert_or_assign(events.end(), member->first, std::move(member->second));
            }
        }
        read[piece] = {};
    };
    std::optional<QByteArray> skeletonText;
    Json skeleton;
    try {
        skeletonText = json::readObjectMemberInPieces(utf8, "eventList", handlers);
        if (!skeletonText) {
            return std::nullopt;
        }
        skeleton = json::parse(*skeletonText);
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
    for (std::size_t piece = 0; piece < reports.size(); ++piece) {
        if (taken[piece] != 0) {
            reportCollected(std::move(reports[piece]));
        }
    }
    RawPersoVaultContent out = RawPersoVaultContent::fromJson(skeleton);
    // The skeleton's own event list is the emptied one.
    out.eventList = std::move(events);
    return out;
}

} // namespace

RawPersoVaultContent RawPersoVaultContent::fromUtf8(const QByteArray& utf8) { return fromUtf8(utf8, {}); }

RawPersoVaultContent RawPersoVaultContent::fromUtf8(const QByteArray& utf8,
                                                    const std::function<void(const VornalisEvent&)>& readAhead)
{
    if (utf8.size() >= kReadEventsInParallelFrom) {
        if (std::optional<RawPersoVaultContent> content = readWithEventsInParallel(utf8, readAhead)) {
            return std::move(*content);
        }
    }
    return fromJson(json::parse(utf8));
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

QString PersoDataFileContent::toString() const { return joined(encryptedVaultContent, encryptedMasterPasswordBackup); }

QString PersoDataFileContent::joined(QString encryptedVaultContent, const QString& encryptedMasterPasswordBackup)
{
    // The first line holds the whole vault (hundreds of megabytes for a large one): it grows once,
    // where it lies when nothing else shares it, instead of being summed into new copies.
    encryptedVaultContent.reserve(encryptedVaultContent.size() + 1 + encryptedMasterPasswordBackup.size());
    encryptedVaultContent.append(QLatin1Char('\n')).append(encryptedMasterPasswordBackup);
    return encryptedVaultContent;
}

PersoDataFileContent PersoDataFileContent::fromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() != 2) {
        throw ModelStateError(QStringLiteral("Pattern matching error"));
    }
    return PersoDataFileContent{parts[0], parts[1]};
}

namespace {

void dropByteOrderMark(QByteArray& fileBytes)
{
    if (fileBytes.startsWith("\xEF\xBB\xBF")) {
        fileBytes.remove(0, 3);
    }
}

} // namespace

QByteArray PersoDataFileContent::firstLineStart(QByteArray fileStart)
{
    dropByteOrderMark(fileStart);
    const qsizetype lineEnd = fileStart.indexOf('\n');
    if (lineEnd >= 0) {
        fileStart.truncate(lineEnd);
    }
    return fileStart;
}

QString PersoDataFileContent::takeSecondLine(QByteArray& fileBytes)
{
    dropByteOrderMark(fileBytes);
    const qsizetype firstBreak = fileBytes.indexOf('\n');
    if (firstBreak < 0 || fileBytes.indexOf('\n', firstBreak + 1) >= 0) {
        throw ModelStateError(QStringLiteral("Pattern matching error"));
    }
    // Decoded like the rest of the file's text would be: malformed bytes replaced, a byte-order
    // mark at the line's start kept.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString second = decoder.decode(QByteArrayView(fileBytes).sliced(firstBreak + 1));
    fileBytes.truncate(firstBreak);
    return second;
}

} // namespace vornalis
