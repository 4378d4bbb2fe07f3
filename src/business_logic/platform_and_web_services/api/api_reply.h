#pragma once
// Reading server replies: decoding a body as a JSON object, finding its "error" code and mapping
// that code to the failure family, shared by the personal and the organisation clients.
#include "business_logic/external_models/vornalis_api_response.h"
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <optional>
#include <span>

namespace vornalis::api {

// Throws the failure of one server error code.
using Raise = void (*)();
// The Raise of a failure class that takes no argument.
template <class E>
[[noreturn]] void raise()
{
    throw E();
}

struct ErrorCode {
    const char* code;
    Raise raise;
};

// Routes without codes of their own. (Code tables are named arrays, not braced lists: GCC 12
// miscompiles initializer lists inside coroutines.)
inline constexpr std::span<const ErrorCode> kNoCodes{};

// Decodes the reply body as a JSON object: JsonParseError for a body that is not JSON (the empty
// body included), JsonTypeError for JSON that is not an object.
Json decodeObject(const VornalisApiResponse& response);

// The "error" value of a decoded reply: its text, the compact JSON of a non-text value, or nothing
// when the key is absent.
std::optional<QString> errorCodeOf(const Json& object);

// Raises the failure mapped to `code`: first "deprecated_app" and "device_revoked" when
// `withCommonCodes`, then `codes` in order; no match raises UnexpectedApiResult from the response.
[[noreturn]] void raiseErrorCode(const VornalisApiResponse& response, const QString& code,
                                 std::span<const ErrorCode> codes, bool withCommonCodes);

[[noreturn]] void raiseUnexpected(const VornalisApiResponse& response, std::optional<QString> context = std::nullopt);

inline bool isSuccessStatus(qint64 status) { return status >= 200 && status <= 299; }

} // namespace vornalis::api

namespace vornalis::api {

// The three shapes of a personal server reply.
// Value reply: the body is decoded whatever the status; an "error" key is mapped, otherwise the
// decoded object is returned for the route to read its result keys.
Json readValueReply(const VornalisApiResponse& response, std::span<const ErrorCode> codes, bool withCommonCodes);
// Acknowledged reply: a 2xx status succeeds without reading the body. Any other status decodes the
// body and maps its "error"; a refusal that names no error is still a failure (UnexpectedApiResult),
// never a success.
void readAcknowledgedReply(const VornalisApiResponse& response, std::span<const ErrorCode> codes, bool withCommonCodes);
// Optional-body reply: an empty body succeeds; otherwise the body is decoded and an "error" mapped.
void readOptionalBodyReply(const VornalisApiResponse& response, std::span<const ErrorCode> codes, bool withCommonCodes);
// Reply to an organisation vault's data update (a non-empty body): its new "lastUpdatedAt" stamp.
// "outdated" raises OutdatedDataException; a reply without a stamp, or naming another error
// (whatever stamp it carries: the data was not stored), is unexpected.
QString readUpdatedDataStamp(const VornalisApiResponse& response);

} // namespace vornalis::api

#include <QList>
#include <QMap>
#include <cstdint>

namespace vornalis::api {

// "insertedEventIdsMap": decimal temporary ids to integer server indexes. A key that is not a
// decimal integer is a JsonFormatError, a value that is not an integer a JsonTypeError.
QMap<std::int64_t, std::int64_t> readInsertedEventIdsMap(const Json& object);

// A JSON array of the records' JSON forms, in list order.
template <class T>
Json toJsonArray(const QList<T>& items)
{
    Json array = Json::array();
    for (const T& item : items) {
        array.push_back(item.toJson());
    }
    return array;
}

Json toJsonArray(const QList<std::int64_t>& values);

} // namespace vornalis::api

namespace vornalis::api {

// Builds a request body key by key, in wire order. (Braced JSON initialisers are avoided in
// coroutines: GCC 12 rejects initializer lists there.)
class JsonBody {
public:
    JsonBody() : m_json(Json::object()) {}
    JsonBody& add(const char* key, const QString& value);
    JsonBody& add(const char* key, const char* value);
    JsonBody& add(const char* key, std::int64_t value);
    JsonBody& add(const char* key, int value) { return add(key, std::int64_t(value)); }
    JsonBody& add(const char* key, bool value);
    JsonBody& add(const char* key, const std::optional<QString>& value); // null when absent
    JsonBody& add(const char* key, Json value);
    Json json() { return std::move(m_json); }

private:
    JsonBody& put(const char* key, Json value);
    Json m_json;
};

} // namespace vornalis::api
