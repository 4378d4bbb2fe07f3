/*
 * Turns each connector route into one JSON request and its reply into a typed result or an
 * exception. A call builds its address with routeUrl, sends through ProxiedRequest and then judges
 * status and body. The order of those two checks differs between routes and decides which
 * exception the caller sees. The class keeps no state between calls, so credentials are passed in
 * each time they are needed. Parameters are taken by value because the coroutines must still own
 * them after suspending.
 */
#include "business_logic/platform_and_web_services/partner/connector_api.h"

#include "business_logic/platform_and_web_services/http/proxied_request.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// Starting from an explicit array makes an empty list go out as [] rather than null.
Json sharedFieldList(const QList<SharedFieldStructure>& fields)
{
    Json list = Json::array();
    for (const SharedFieldStructure& field : fields) {
        list.push_back(field.toMap());
    }
    return list;
}

// The reply body decoded as a JSON object; anything else is the decoding failure.
Json bodyObject(const VornalisApiResponse& response)
{
    Json body = json::parse(response.body);
    // Valid JSON that is not an object, such as a list, would otherwise only fail later at the
    // first key lookup. For [] the exception names "array" as the type found.
    if (!body.is_object()) {
        throw JsonTypeError(QStringLiteral("(body)"), QStringLiteral("object"),
                            QString::fromStdString(std::string(body.type_name())));
    }
    return body;
}

// Both ends matter: 200 and 299 pass, while 199 and 300 do not, so a redirect status counts as a
// failure.
bool isSuccess(qint64 status) { return status >= 200 && status < 300; }

} // namespace

QUrl ConnectorApi::routeUrl(const QString& connectorUrl, const QString& route)
{
    // An address ending in "/api/" with route "connect" ends in "/api/connect", without a doubled
    // slash. The route is appended as given, so a caller must encode any outside value it puts
    // there.
    return parseUnsafeUri(urlWithCleanEnd(connectorUrl) + QLatin1Char('/') + route);
}

QCoro::Task<ConnectorConnectResult> ConnectorApi::connect(QString connectorUrl, QString userId, QString password,
                                                          std::optional<QString> buttonId)
{
    Json body = Json::object();
    body["userId"] = userId.toStdString();
    body["password"] = password.toStdString();
    // Without a button the key is still sent, with null as its value.
    body["buttonId"] = buttonId ? Json(buttonId->toStdString()) : Json();
    const VornalisApiResponse response =
        co_await ProxiedRequest::postForJSON(routeUrl(connectorUrl, QStringLiteral("connect")), std::move(body));
    // 400 is a refusal like every other client error.
    if (response.statusCode >= 400) {
        // Thrown before the body is decoded, so a refusal carrying plain text or nothing still
        // raises this exception and not a decoding failure.
        throw ConnectorAccountConnectionRefusedException(response.statusCode);
    }
    co_return ConnectorConnectResult::fromJson(bodyObject(response));
}

QCoro::Task<ImportedAccountData> ConnectorApi::exportAccountWithToken(QString connectorUrl, QString connectionToken,
                                                                      QString newPassword)
{
    Json body = Json::object();
    body["connectionToken"] = connectionToken.toStdString();
    body["newPassword"] = newPassword.toStdString();
    const VornalisApiResponse response =
        co_await ProxiedRequest::postForJSON(routeUrl(connectorUrl, QStringLiteral("export-account")), std::move(body));
    // Stricter than a 2xx test: 201 or 204 fails here too. The message is the reason phrase, or
    // the number as text, such as "404", when there is none.
    if (response.statusCode != 200) {
        throw PlatformError(response.reasonPhrase.value_or(QString::number(response.statusCode)));
    }
    // Checked apart so that a 200 without data gets its own message instead of surfacing as a JSON
    // error.
    if (response.body.isEmpty()) {
        throw PlatformError(QStringLiteral("No content"));
    }
    co_return ImportedAccountData::fromJson(response.body);
}

QCoro::Task<ButtonConfig> ConnectorApi::getConnectorButtonConfig(QString connectorUrl, QString buttonId)
{
    // The button id comes from a deep link: encoded, it cannot add parameters or change the path.
    const QString route =
        QStringLiteral("button-config?buttonId=") + QString::fromLatin1(QUrl::toPercentEncoding(buttonId));
    // For the id "a&b=c" the route now ends in "buttonId=a%26b%3Dc". Percent-encoded output is
    // plain ASCII, so the Latin-1 conversion loses nothing.
    const VornalisApiResponse response = co_await ProxiedRequest::getForJSON(routeUrl(connectorUrl, route));
    co_return ButtonConfig::fromMap(bodyObject(response));
}

QCoro::Task<QString> ConnectorApi::createAccount(QString connectorUrl, QString password,
                                                 QList<SharedFieldStructure> sharedFields)
{
    Json body = Json::object();
    body["password"] = password.toStdString();
    body["data"] = sharedFieldList(sharedFields);
    const VornalisApiResponse response =
        co_await ProxiedRequest::postForJSON(routeUrl(connectorUrl, QStringLiteral("create-account")), std::move(body));
    // Decoded before the status is looked at, since both outcomes read from this object: "message"
    // for a 403, "userId" otherwise. A reply that is not an object therefore raises the decoding
    // failure whatever its status.
    const Json reply = bodyObject(response);
    if (response.statusCode == 403) {
        throw ConnectorForbiddenException(json::readString(reply, "message"));
    }
    co_return json::readString(reply, "userId");
}

QCoro::Task<void> ConnectorApi::updateData(QString connectorUrl, QString userId, QString password,
                                           QList<SharedFieldStructure> sharedFields)
{
    Json body = Json::object();
    body["userId"] = userId.toStdString();
    body["password"] = password.toStdString();
    body["data"] = sharedFieldList(sharedFields);
    const VornalisApiResponse response =
        co_await ProxiedRequest::postForJSON(routeUrl(connectorUrl, QStringLiteral("update-data")), std::move(body));
    // A successful update may come back without a body, and decoding an empty one would turn that
    // success into a failure.
    if (!response.body.isEmpty()) {
        const Json reply = bodyObject(response);
        // The key alone decides, whatever the status: a 400 with a "message" raises the forbidden
        // exception, while a 400 with an empty body falls through to the status check below.
        if (reply.contains("message")) {
            throw ConnectorForbiddenException(json::readString(reply, "message"));
        }
    }
    if (!isSuccess(response.statusCode)) {
        throw UnexpectedApiResult::fromResponse(response, QStringLiteral("ConnectorApi.updateData"));
    }
}

QCoro::Task<DeletionStatus> ConnectorApi::deleteAccountAndData(QString connectorUrl, QString userId, QString password)
{
    Json body = Json::object();
    body["userId"] = userId.toStdString();
    body["password"] = password.toStdString();
    const VornalisApiResponse response = co_await ProxiedRequest::postForJSON(
        routeUrl(connectorUrl, QStringLiteral("delete-account-and-data")), std::move(body));
    // A partner that no longer accepts the credentials has not confirmed any deletion.
    if (response.statusCode == 401) {
        throw UnexpectedApiResult::fromResponse(response, QStringLiteral("ConnectorApi.deleteAccountAndData"));
    }
    // The result is what the partner states in "deletionStatus"; a reply without a JSON object
    // raises the decoding failure instead of passing for a deletion.
    co_return deletionStatusFromString(json::readString(bodyObject(response), "deletionStatus"));
}

} // namespace vornalis
