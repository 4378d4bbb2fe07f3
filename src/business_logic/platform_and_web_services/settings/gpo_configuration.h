#pragma once
// The administrator's pre-configuration: the file "gpo-configuration.json" in the application
// data folder, {"proConfigUrl": text}, so that an organisation vault set-up starts with that
// set-up address.
#include "business_logic/services/helpers/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vornalis {

struct GpoConfigurationModel {
    std::optional<QString> proConfigUrl;

    // A JSON object; "proConfigUrl" missing or null is none, any other non-text fails.
    static GpoConfigurationModel fromJson(const QString& text);
    static GpoConfigurationModel fromMap(const Json& object);
    bool operator==(const GpoConfigurationModel&) const = default;
};

class GpoConfiguration {
public:
    // The file's model; an empty model without a file, and for a file that cannot be read as one
    // (the failure goes to the local log).
    static QCoro::Task<GpoConfigurationModel> get();
};

} // namespace vornalis
