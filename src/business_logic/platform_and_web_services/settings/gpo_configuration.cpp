/*
 * Turns the persisted pre-configuration text into a model, with a malformed text logged and
 * answered by an empty model.
 */
#include "business_logic/platform_and_web_services/settings/gpo_configuration.h"

#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/helpers/stack_trace.h"

#include <nlohmann/json.hpp>

namespace vornalis {

GpoConfigurationModel GpoConfigurationModel::fromJson(const QString& text) { return fromMap(json::parse(text)); }

GpoConfigurationModel GpoConfigurationModel::fromMap(const Json& object)
{
    json::requireObject(object, "GpoConfigurationModel");
    return GpoConfigurationModel{json::readOptionalString(object, "proConfigUrl")};
}

QCoro::Task<GpoConfigurationModel> GpoConfiguration::get()
{
    // Outside the try: an exception from the read itself goes to the caller, while one from
    // parsing does not.
    const std::optional<QString> text = co_await GpoConfigurationPersistor::get();
    if (!text) {
        co_return GpoConfigurationModel{};
    }
    try {
        // Syntax errors and a wrong type of "proConfigUrl" both surface here as exceptions, so a
        // bad file cannot stop the caller.
        co_return GpoConfigurationModel::fromJson(*text);
    } catch (const std::exception& e) {
        LocalLogger::log(QStringLiteral("Error in GpoConfiguration.getPreconfiguredUrl: ") + QString::fromUtf8(e.what())
                         + QLatin1Char('\n') + StackTrace::capture().toString());
    }
    co_return GpoConfigurationModel{};
}

} // namespace vornalis
