// VornalisProApiBank and VornalisProApiAuthorizedDevices: the server's configuration, its default
// web sites, and the devices authorised on the account.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/pro_api_support.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

// Takes the server address as an argument and sends an empty JSON object, so it needs no session
// and can query a server before anyone signs in to it.
QCoro::Task<ProConfigResponse> VornalisProApi::getProConfig(QString serverUrl, std::optional<int> timeoutSeconds)
{
    const VornalisApiResponse response =
        co_await postRequest(std::move(serverUrl), QStringLiteral("bank-config"), Json::object(), timeoutSeconds);
    // Tested before decoding: a 404 carrying an HTML page would otherwise surface as
    // JsonParseError, and callers could not tell a wrong address from a broken reply.
    if (response.statusCode == 301 || response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    if (response.statusCode == 400) {
        api::raiseUnexpected(response);
    }
    co_return ProConfigResponse::fromJson(api::decodeObject(response));
}

QCoro::Task<QList<WebsiteConfig>> VornalisProApi::getUrlList()
{
    const VornalisApiResponse response = co_await postWithReauth(QStringLiteral("url-list"), sessionBody());
    // The status settles failure here; an "error" key in the body is not mapped to an exception of
    // its own.
    if (response.statusCode >= 400) {
        api::raiseUnexpected(response);
    }
    QList<WebsiteConfig> sites;
    // Held in a variable so that it outlives the loop over its "urlList" items.
    const Json reply = api::decodeObject(response);
    for (const Json& item : json::readObjectList(reply, "urlList")) {
        sites.append(WebsiteConfig::fromJson(item));
    }
    co_return sites;
}

QCoro::Task<QList<ProAuthorizedDevice>> VornalisProApi::getAuthorizedDevices()
{
    const VornalisApiResponse response =
        co_await postWithReauth(QStringLiteral("get-authorized-devices"), sessionBody());
    if (response.statusCode > 400) {
        api::raiseUnexpected(response);
    }
    QList<ProAuthorizedDevice> devices;
    const Json reply = api::decodeObject(response);
    for (const Json& item : json::readObjectList(reply, "devices")) {
        devices.append(ProAuthorizedDevice::fromMap(item));
    }
    co_return devices;
}

// Adds its two fields to the session's own body. Success returns nothing and the reply body is not
// read: any status below 400 counts as renamed.
QCoro::Task<void> VornalisProApi::renameDevice(QString deviceToRename, QString newName)
{
    Json body = sessionBody();
    body["deviceToRename"] = deviceToRename.toStdString();
    body["newName"] = newName.toStdString();
    const VornalisApiResponse response = co_await postWithReauth(QStringLiteral("rename-device"), std::move(body));
    if (response.statusCode >= 400) {
        api::raiseUnexpected(response);
    }
}

// Sends the device's description, answering one signed challenge if the server asks for it.
// Failures do not reach the caller: whatever is thrown inside, ProServerNotFoundException and
// ProDeviceRevokedException included, is reported and becomes false.
QCoro::Task<bool> VornalisProApi::updateDeviceMetadata(QString deviceName, QString deviceType, InstallType installType,
                                                       QString osNameAndVersion)
{
    // Carries the exception out of the handler, because C++ forbids co_await inside a catch block
    // and reporting has to be awaited.
    std::exception_ptr failure;
    bool taken = false;
    try {
        const QString family = co_await osFamily();
        Json body = deviceDescriptionBody(deviceName, deviceType, family, osNameAndVersion, installType)
                        .add("deviceChallengeResponse", Json(nullptr))
                        .json();
        // Passed as a copy, not moved: the same body is sent again below with the challenge
        // response filled in.
        const VornalisApiResponse response = co_await post(QStringLiteral("update-device-metadata"), body);
        taken = response.statusCode >= 200 && response.statusCode < 300;
        std::optional<QString> challenge;
        if (response.statusCode == 404) {
            throw ProServerNotFoundException();
        }
        if (response.statusCode != 200) {
            if (response.body.isEmpty()) {
                api::raiseUnexpected(response);
            }
            const Json object = api::decodeObject(response);
            // The challenge is looked for first; the error code matters only without one. A 401
            // with {"deviceChallenge": "..."} goes on to signing, while {"error":
            // "device_deleted"} means the device was revoked.
            challenge = json::readOptionalString(object, "deviceChallenge");
            if (!challenge) {
                if (api::errorCodeOf(object) == QStringLiteral("device_deleted")) {
                    throw ProDeviceRevokedException();
                }
                api::raiseUnexpected(response);
            }
        }
        if (challenge) {
            // One challenge is answered; the second reply only tells whether the server took it.
            const QString signedChallenge = co_await signDeviceChallenge(*challenge);
            body["deviceChallengeResponse"] = signedChallenge.toStdString();
            const VornalisApiResponse answered =
                co_await post(QStringLiteral("update-device-metadata"), std::move(body));
            // Replaces the first reply's verdict: a 401 followed by an accepted answer with 200
            // gives true.
            taken = answered.statusCode >= 200 && answered.statusCode < 300;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await api::reportFailure(failure, QStringLiteral("VornalProApiAuthentication.updateDeviceMetadata"));
        } catch (...) {
        }
        co_return false;
    }
    co_return taken;
}

} // namespace vornalis
