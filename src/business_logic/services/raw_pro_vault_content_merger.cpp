#include "business_logic/services/raw_pro_vault_content_merger.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vornalis {

namespace {

// Taken whole from the model: their entries have no identity of their own to match on, or they
// are one value (a key pair, a map).
bool isWrittenWhole(std::string_view key)
{
    return key == "passwordHistory" || key == "sharingKeyPair" || key == "sharedVaultParentMap";
}

std::string_view identityKeyOf(std::string_view listKey)
{
    return listKey == "devicePasswordBackupPublicKeyList" ? std::string_view("deviceId") : std::string_view("id");
}

// The read keys in their order, each with `valueOf(key, readValue, writtenValue)` when the written
// object has it, else its read value; then the written keys the read object lacks.
template <class ValueOf>
Json combine(const Json& read, const Json& written, ValueOf valueOf)
{
    Json out = Json::object();
    for (auto it = read.begin(); it != read.end(); ++it) {
        const auto own = written.find(it.key());
        json::appendMember(out, it.key(), own != written.end() ? valueOf(it.key(), it.value(), *own) : it.value());
    }
    for (auto it = written.begin(); it != written.end(); ++it) {
        if (!read.contains(it.key())) {
            json::appendMember(out, it.key(), it.value());
        }
    }
    return out;
}

Json mergeObjects(const Json& read, const Json& written)
{
    return combine(read, written, [](const std::string&, const Json&, const Json& own) { return own; });
}

const std::string* identityOf(const Json& element, std::string_view identityKey)
{
    if (!element.is_object()) {
        return nullptr;
    }
    const auto id = element.find(std::string(identityKey));
    return id != element.end() && id->is_string() ? id->get_ptr<const std::string*>() : nullptr;
}

// Each written element combined with the first read element of the same identity.
Json mergeElementLists(const Json& read, const Json& written, std::string_view identityKey)
{
    std::unordered_map<std::string_view, const Json*> readById;
    readById.reserve(read.size());
    for (const Json& element : read) {
        if (const std::string* id = identityOf(element, identityKey)) {
            readById.emplace(*id, &element);
        }
    }
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(written.size());
    for (const Json& element : written) {
        const std::string* id = identityOf(element, identityKey);
        const auto match = id ? readById.find(*id) : readById.end();
        out.push_back(match != readById.end() && match->second->is_object() ? mergeObjects(*match->second, element)
                                                                            : element);
    }
    return out;
}

Json mergedValue(std::string_view key, const Json& read, const Json& written)
{
    if (!isWrittenWhole(key) && read.is_array() && written.is_array()) {
        return mergeElementLists(read, written, identityKeyOf(key));
    }
    return written;
}

} // namespace

Json rawProVaultContentMergeMaps(const Json& read, const Json& written)
{
    if (!read.is_object() || read.empty()) {
        return written;
    }
    return combine(read, written, [](const std::string& key, const Json& readValue, const Json& own) {
        return mergedValue(key, readValue, own);
    });
}

} // namespace vornalis
