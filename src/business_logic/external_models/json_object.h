#pragma once
// An immutable JSON value shared between copies, for the record fields that carry JSON unchanged
// (connector account data, the raw object of an event this version cannot read). Copies are cheap,
// equality and hashing ignore key order, and headers need no full JSON include.
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <memory>

namespace vornalis {

class JsonObject {
public:
    JsonObject(); // the empty object {}
    explicit JsonObject(const Json& value);
    explicit JsonObject(Json&& value);
    static JsonObject null(); // the JSON value null

    const Json& json() const { return *m_value; }

    // Deep equality: same keys with equal values, in any order.
    bool operator==(const JsonObject& other) const;
    // The diagnostic text form: {key: value, ...}, [a, b], texts without quotes.
    QString toString() const;

private:
    std::shared_ptr<const Json> m_value;
};

std::size_t qHash(const JsonObject& value, std::size_t seed = 0) noexcept;

using JsonObjectList = QList<JsonObject>;

namespace model {

// Diagnostic text form of any JSON value: strings bare, null as "null", objects as {k: v} and
// arrays as [a, b], entries separated by ", ".
QString jsonText(const Json& value);

// A JSON integer (not a number with a fraction, not even .0), for the records whose integers
// must be integers on the wire.
std::int64_t readStrictInt(const Json& obj, std::string_view key);
std::optional<std::int64_t> readOptionalStrictInt(const Json& obj, std::string_view key);
std::vector<std::int64_t> readStrictIntList(const Json& obj, std::string_view key);

// An array whose every element is an object, kept as shared JSON values.
JsonObjectList readJsonObjectList(const Json& obj, std::string_view key);
Json writeJsonObjectList(const JsonObjectList& list);

// Object builder that appends keys in the order given (keys are known to be distinct).
void append(Json& object, std::string_view key, Json value);

} // namespace model
} // namespace vornalis
