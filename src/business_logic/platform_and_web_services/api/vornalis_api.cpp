/*
 * Sends the personal-vault requests to the server and turns replies into values or exceptions.
 * Every request here goes through post, which picks the server address, builds the versioned path
 * and adds the app version. The methods after it differ mainly in how they read the status and
 * body: two give a yes or no, two decode a data object. The small fetcher at the end reaches the
 * same code through the service locator.
 */
#include "business_logic/platform_and_web_services/api/vornalis_api.h"

#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/http/proxied_request.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace vornalis {

VornalisApi::VornalisApi(QString appVersion, std::optional<QString> baseUrl)
    : m_appVersion(std::move(appVersion)), m_baseUrl(std::move(baseUrl))
{
}

// Anything other than v1 gives the v2 text, so a further version would need its own case here and
// in post.
QString VornalisApi::toString(ApiVersion version)
{
    return version == ApiVersion::v1 ? QStringLiteral("_ApiVersion.v1") : QStringLiteral("_ApiVersion.v2");
}

QCoro::Task<VornalisApiResponse> VornalisApi::post(QString route, Json body, ApiVersion version) const
{
    QString base;
    // An address given at construction always wins; otherwise the configured one is looked up
    // again for each request.
    if (m_baseUrl) {
        base = *m_baseUrl;
    } else {
        base = co_await api::personalServerBaseUrl();
    }
    // The base must not end in a slash, as "/api" is appended directly. Route checkIsPro with v1
    // gives "/api/checkIsPro"; get-app-versions with v2 gives "/api2/get-app-versions".
    const QUrl uri(base + QStringLiteral("/api") + (version == ApiVersion::v2 ? QStringLiteral("2") : QString())
                   + QLatin1Char('/') + route);
    Json request = Json::object();
    // Set before the body is merged, so a body field named appVersion would replace it. A body
    // that is not an object is dropped and only the version is sent.
    request["appVersion"] = m_appVersion.toStdString();
    if (body.is_object()) {
        for (auto it = body.begin(); it != body.end(); ++it) {
            request[it.key()] = std::move(it.value());
        }
    }
    co_return co_await ProxiedRequest::postForJSON(uri, std::move(request));
}

// --- App information ---------------------------------------------------------------------------

QCoro::Task<bool> VornalisApi::checkIsPro(QString proUrl) const
{
    const VornalisApiResponse response = co_await post(
        QStringLiteral("checkIsPro"), api::JsonBody().add("proUrl", proUrl.toStdString()).json(), ApiVersion::v1);
    if (response.statusCode == 408) {
        throw TimeOutAPIException();
    }
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    // Must be settled before decoding, because a 204 reply has no body.
    if (response.statusCode == 204) {
        co_return true;
    }
    const Json object = api::decodeObject(response);
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        if (*code == QLatin1String("unregistered_pro")) {
            co_return false;
        }
        api::raiseUnexpected(response);
    }
    // Only 204 means yes; a decoded reply without an error code also counts as no.
    co_return false;
}

QCoro::Task<bool> VornalisApi::checkIsPartner(QString dataReceiverUrl) const
{
    const VornalisApiResponse response = co_await post(QStringLiteral("checkPartner"),
                                                       api::JsonBody()
                                                           .add("dataReceiverUrl", dataReceiverUrl.toStdString())
                                                           .add("baseVersion", m_appVersion.toStdString())
                                                           .json(),
                                                       ApiVersion::v1);
    // Every other status gives false, errors and timeouts included, so false does not prove that
    // the address was checked.
    co_return response.statusCode == 204;
}

QCoro::Task<AppVersionInformationsDto> VornalisApi::fetchAppVersionInformations() const
{
    const VornalisApiResponse response =
        co_await post(QStringLiteral("get-app-versions"), Json::object(), ApiVersion::v2);
    co_return AppVersionInformationsDto::fromJson(api::decodeObject(response));
}

QCoro::Task<EmergencyMessageResponseDto> VornalisApi::getEmergencyMessage() const
{
    const VornalisApiResponse response =
        co_await post(QStringLiteral("get-emergency-message"), Json::object(), ApiVersion::v2);
    co_return EmergencyMessageResponseDto::fromJson(api::decodeObject(response));
}

QCoro::Task<AppVersionInformationsDto> FetchAppVersionInformationsReal::fetch()
{
    // Looked up on each fetch rather than stored, so the service must be registered before the
    // first call.
    VornalisApi& api = ServiceLocator::instance().requireVornalisApi();
    co_return co_await api.fetchAppVersionInformations();
}

} // namespace vornalis
