/*
 * Keeps a JSON value behind a shared pointer to const, and supplies strict readers and a
 * diagnostic text for the record classes. Copies of a JsonObject share one tree, which is why
 * nothing here changes a value once it is built. The readers throw JsonTypeError naming the key
 * when a member has the wrong shape, and toStrictInt is the one integer check behind the three
 * integer readers. jsonText is meant for people: it drops quotes, so its result cannot be parsed
 * back.
 */
#include "business_logic/external_models/json_object.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace vornalis {

// Makes an empty object instead of leaving the pointer null, since json() dereferences it
// unchecked.
JsonObject::JsonObject() : m_value(std::make_shared<const Json>(Json::object())) {}

JsonObject::JsonObject(const Json& value) : m_value(std::make_shared<const Json>(value)) {}

JsonObject::JsonObject(Json&& value) : m_value(std::make_shared<const Json>(std::move(value))) {}

JsonObject JsonObject::null() { return JsonObject(Json()); }

bool JsonObject::operator==(const JsonObject& other) const
{
    // Copies that share a tree are equal without walking it; only separately built values pay for
    // the deep comparison.
    return m_value == other.m_value || json::deepEquals(*m_value, *other.m_value);
}

QString JsonObject::toString() const { return model::jsonText(*m_value); }

std::size_t qHash(const JsonObject& value, std::size_t seed) noexcept { return seed ^ json::deepHash(value.json()); }

namespace model {

QString jsonText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return json::toQString(value);
    case Json::value_t::object: {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Nested values recurse: {"a":[1,null,"x"]} becomes {a: [1, null, x]}.
            parts.push_back(QString::fromStdString(it.key()) + QStringLiteral(": ") + jsonText(it.value()));
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Json::value_t::array: {
        QStringList parts;
        for (const auto& item : value) {
            parts.push_back(jsonText(item));
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        // Numbers and booleans arrive here. Strings must keep their own case above, as dump()
        // would quote them.
        return QString::fromStdString(value.dump());
    }
}

namespace {
QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

std::int64_t toStrictInt(const Json& v, std::string_view key)
{
    if (json::isInt64(v)) {
        return v.get<std::int64_t>();
    }
    throw JsonTypeError(keyText(key), QStringLiteral("int"), json::typeName(v));
}
} // namespace

std::int64_t readStrictInt(const Json& obj, std::string_view key)
{
    json::requireObject(obj, key);
    const auto it = obj.find(std::string(key));
    if (it == obj.end()) {
        throw JsonTypeError(keyText(key), QStringLiteral("int"), QStringLiteral("missing"));
    }
    return toStrictInt(*it, key);
}

std::optional<std::int64_t> readOptionalStrictInt(const Json& obj, std::string_view key)
{
    json::requireObject(obj, key);
    const auto it = obj.find(std::string(key));
    // Absent and null mean the same here, but a present value of another type still throws.
    if (it == obj.end() || it->is_null()) {
        return std::nullopt;
    }
    return toStrictInt(*it, key);
}

std::vector<std::int64_t> readStrictIntList(const Json& obj, std::string_view key)
{
    const Json& array = json::readArray(obj, key);
    std::vector<std::int64_t> out;
    out.reserve(array.size());
    for (const auto& item : array) {
        // One bad element fails the whole list, and the error names the list's key, not the
        // element's position.
        out.push_back(toStrictInt(item, key));
    }
    return out;
}

JsonObjectList readJsonObjectList(const Json& obj, std::string_view key)
{
    const Json& array = json::readArray(obj, key);
    JsonObjectList out;
    out.reserve(qsizetype(array.size()));
    for (const auto& item : array) {
        if (!item.is_object()) {
            throw JsonTypeError(keyText(key), QStringLiteral("map"), json::typeName(item));
        }
        // Copies the element into its own shared value, so the list stays valid after obj is gone.
        out.push_back(JsonObject(item));
    }
    return out;
}

Json writeJsonObjectList(const JsonObjectList& list)
{
    Json out = Json::array();
    // get_ref throws unless the value already holds an array, so out must start as Json::array().
    out.get_ref<Json::array_t&>().reserve(std::size_t(list.size()));
    for (const auto& item : list) {
        out.push_back(item.json());
    }
    return out;
}

void append(Json& object, std::string_view key, Json value)
{
    json::appendMember(object, std::string(key), std::move(value));
}

} // namespace model
} // namespace vornalis
