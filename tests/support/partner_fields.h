#pragma once
// A field shared with a partner connector, as the connector accounts store them.
#include "business_logic/external_models/json_object.h"

#include <nlohmann/json.hpp>

namespace vornalis::test {

inline JsonObject partnerField(const char* type, Json value)
{
    Json object = Json::object();
    object["type"] = type;
    object["key"] = "label";
    object["value"] = std::move(value);
    return JsonObject(std::move(object));
}

} // namespace vornalis::test
