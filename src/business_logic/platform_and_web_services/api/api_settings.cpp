/*
 * Gives the personal server's base address, preferring the stored setting to the built-in one, and
 * the two fixed web host names.
 */
#include "business_logic/platform_and_web_services/api/api_settings.h"

#include "business_logic/platform_and_web_services/settings/simple_storage.h"

namespace vornalis::api {

QString defaultPersonalServerBaseUrl() { return QStringLiteral("https://api.vornalis.com"); }

QCoro::Task<QString> personalServerBaseUrl()
{
    const std::optional<QString> configured =
        co_await SimpleStorage::getString(QString::fromLatin1(kPersonalServerBaseUrlKey));
    // A blank setting counts as unset: "  " trims to nothing and falls through to the built-in
    // address.
    if (configured && !configured->trimmed().isEmpty()) {
        co_return configured->trimmed();
    }
    co_return defaultPersonalServerBaseUrl();
}

QString webAppHost() { return QStringLiteral("app.vornalis.com"); }

QString bareWebHost() { return QStringLiteral("vornalis.com"); }

} // namespace vornalis::api
