/*
 * Turns server replies into values or exceptions, and builds JSON for request bodies. The reply
 * readers decode the body to an object, look for an "error" member and pass its code to
 * raiseErrorCode, which ends in an exception. They differ in what they accept before that: one
 * needs an object, one is content with a success status, one with an empty body. Nothing is shared
 * between calls except a compiled pattern.
 */
#include "business_logic/platform_and_web_services/api/api_reply.h"

#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis::api {

Json decodeObject(const VornalisApiResponse& response)
{
    Json value = json::parse(response.body);
    json::requireObject(value, "reply body");
    return value;
}

std::optional<QString> errorCodeOf(const Json& object)
{
    // The key's presence alone decides: a null or numeric "error" still counts, and is handed on
    // as text so that callers compare one type.
    auto it = object.find("error");
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return json::dumpString(*it);
}

void raiseUnexpected(const VornalisApiResponse& response, std::optional<QString> context)
{
    throw UnexpectedApiResult::fromResponse(response, std::move(context));
}

void raiseErrorCode(const VornalisApiResponse& response, const QString& code, std::span<const ErrorCode> codes,
                    bool withCommonCodes)
{
    // Tested before the caller's table, so an entry there with the same code cannot take
    // precedence.
    if (withCommonCodes) {
        if (code == QLatin1String("deprecated_app")) {
            throw DeprecatedAppException();
        }
        if (code == QLatin1String("device_revoked")) {
            throw PersoDeviceRevokedException();
        }
    }
    for (const ErrorCode& candidate : codes) {
        if (code == QLatin1String(candidate.code)) {
            candidate.raise();
        }
    }
    // Reached when no entry matched; since this throws, the function never returns normally and
    // callers need no fallback after it.
    raiseUnexpected(response);
}

QString readUpdatedDataStamp(const VornalisApiResponse& response)
{
    const Json object = decodeObject(response);
    const std::optional<QString> code = errorCodeOf(object);
    if (code == QStringLiteral("outdated")) {
        throw OutdatedDataException();
    }
    const std::optional<QString> stamp = json::readOptionalString(object, "lastUpdatedAt");
    // "outdated" has already thrown, so a code here is an unforeseen one and refuses the reply
    // even if a stamp came with it.
    if (!stamp || code) {
        raiseUnexpected(response);
    }
    return *stamp;
}

} // namespace vornalis::api

namespace vornalis::api {

Json readValueReply(const VornalisApiResponse& response, std::span<const ErrorCode> codes, bool withCommonCodes)
{
    Json object = decodeObject(response);
    if (const std::optional<QString> code = errorCodeOf(object)) {
        // Does not return, so the object below is handed out only when it has no "error" member,
        // whatever the status.
        raiseErrorCode(response, *code, codes, withCommonCodes);
    }
    return object;
}

void readAcknowledgedReply(const VornalisApiResponse& response, std::span<const ErrorCode> codes, bool withCommonCodes)
{
    // On success the body is not even parsed, so it may be empty or not JSON.
    if (isSuccessStatus(response.statusCode)) {
        return;
    }
    const Json object = decodeObject(response);
    if (const std::optional<QString> code = errorCodeOf(object)) {
        raiseErrorCode(response, *code, codes, withCommonCodes);
    }
    raiseUnexpected(response);
}

void readOptionalBodyReply(const VornalisApiResponse& response, std::span<const ErrorCode> codes, bool withCommonCodes)
{
    if (response.body.isEmpty()) {
        return;
    }
    const Json object = decodeObject(response);
    if (const std::optional<QString> code = errorCodeOf(object)) {
        raiseErrorCode(response, *code, codes, withCommonCodes);
    }
}

} // namespace vornalis::api

#include <QRegularExpression>

namespace vornalis::api {

QMap<std::int64_t, std::int64_t> readInsertedEventIdsMap(const Json& object)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    const Json& map = json::readObject(object, "insertedEventIdsMap");
    QMap<std::int64_t, std::int64_t> out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        bool ok = false;
        // toLongLong alone would also take "+5", hence the pattern. On a mismatch ok stays false,
        // and a number beyond 64 bits sets it false, so both end in the format error.
        const std::int64_t tempId = decimal.match(key).hasMatch() ? key.toLongLong(&ok) : 0;
        if (!ok) {
            throw JsonFormatError(QStringLiteral("insertedEventIdsMap"), QString(),
                                  QStringLiteral("a key is not a decimal integer"));
        }
        // Checked first because get would silently convert a fraction such as 4.7 to 4.
        if (!json::isInt64(it.value())) {
            throw JsonTypeError(QStringLiteral("insertedEventIdsMap.") + key, QStringLiteral("integer"),
                                json::typeName(it.value()));
        }
        // {"-3": 41} gives -3 → 41. Keys that spell one number differently, such as "7" and "07",
        // share an entry and the later one visited wins.
        out.insert(tempId, it.value().get<std::int64_t>());
    }
    return out;
}

Json toJsonArray(const QList<std::int64_t>& values)
{
    // Created as an array explicitly, as a default Json is null and an empty list must give [].
    Json array = Json::array();
    for (std::int64_t v : values) {
        array.push_back(v);
    }
    return array;
}

} // namespace vornalis::api

namespace vornalis::api {

// A body has a handful of keys, one of them sometimes a list of thousands of events: that one must
// not be copied when a later key is added.
JsonBody& JsonBody::put(const char* key, Json value)
{
    if (auto it = m_json.find(key); it != m_json.end()) {
        *it = std::move(value);
    } else {
        json::appendMember(m_json, key, std::move(value));
    }
    return *this;
}

JsonBody& JsonBody::add(const char* key, const QString& value) { return put(key, Json(value.toStdString())); }
// Without this overload a string literal would convert to bool and be written as true.
JsonBody& JsonBody::add(const char* key, const char* value) { return put(key, Json(value)); }
JsonBody& JsonBody::add(const char* key, std::int64_t value) { return put(key, Json(value)); }
JsonBody& JsonBody::add(const char* key, bool value) { return put(key, Json(value)); }
JsonBody& JsonBody::add(const char* key, const std::optional<QString>& value)
{
    // An absent value is written as null; the key is not left out.
    return put(key, value ? Json(value->toStdString()) : Json(nullptr));
}
JsonBody& JsonBody::add(const char* key, Json value) { return put(key, std::move(value)); }

} // namespace vornalis::api
