// VornalisProApiVaultData: download, first upload and optimistic update of the organisation vault.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/pro_api_support.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {
// Codes with an exception of their own when the vault is downloaded. getVaultData is the one user
// of this table.
const api::ErrorCode kVaultDataCodes[] = {{"revoked", api::raise<ProDeviceRevokedException>},
                                          {"revoked_by_admin", api::raise<RevokedByAdminException>}};
} // namespace

// The reply is examined in a fixed order: error code, changed email address, pending
// authorization, and only then the vault data. Each of the first three leaves by an exception, so
// a caller that gets a value has the data itself.
QCoro::Task<ProDataResponse> VornalisProApi::getVaultData()
{
    const VornalisApiResponse response = co_await postWithReauth(QStringLiteral("get-vault-data"), sessionBody());
    if (response.body.isEmpty()) {
        api::raiseUnexpected(response);
    }
    const Json object = api::decodeObject(response);
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        api::raiseErrorCode(response, *code, kVaultDataCodes, false);
    }
    if (const std::optional<QString> newEmail = json::readOptionalString(object, "newEmailAddress")) {
        throw NewEmailAddressException(*newEmail);
    }
    // The mere presence of the key counts, whatever its value, even null.
    if (object.contains("authorizationStatus")) {
        throw PendingAuthorizationException();
    }
    // C++ does not allow co_await inside a catch block, so the exception is stored here and
    // reported after the handler has ended. The caller then gets the unexpected-response error,
    // not the original parse failure.
    std::exception_ptr readFailure;
    try {
        co_return ProDataResponse::fromMap(object);
    } catch (...) {
        readFailure = std::current_exception();
    }
    co_await api::reportFailure(readFailure, QStringLiteral("VornalProApiAuthentication.getVaultData"));
    api::raiseUnexpected(response);
}

// First upload: it uses plain post with the device's signed challenge instead of a session, and
// the reply supplies the session that later calls need. Returns the lastUpdatedAt stamp and
// whether offline use is allowed.
QCoro::Task<std::pair<QString, bool>>
VornalisProApi::addProVaultData(QString deviceChallengeResponse, QString newEncryptedData, QString sharingPublicKey)
{
    Json body = api::JsonBody()
                    .add("newEncryptedData", newEncryptedData)
                    .add("sharingPublicKey", sharingPublicKey)
                    .add("deviceChallengeResponse", deviceChallengeResponse)
                    .add("deviceId", m_description.deviceId)
                    .add("userEmail", m_description.email)
                    .json();
    // The body is built once and passed without std::move because a further turn sends it again
    // with only the challenge response replaced. With a limit of n the upload is tried at most n +
    // 1 times: the first try has repeats at 0, and an "expired" at repeats == n raises.
    for (int repeats = 0;; ++repeats) {
        const VornalisApiResponse response = co_await post(QStringLiteral("add-new-data"), body);
        if (response.statusCode == 404) {
            throw ProServerNotFoundException();
        }
        if (response.body.isEmpty()) {
            api::raiseUnexpected(response);
        }
        const Json object = api::decodeObject(response);
        if (api::errorCodeOf(object) == QStringLiteral("expired")) {
            // The signed challenge was too old: answer a fresh one and upload again.
            if (repeats >= kMaxChallengeRepeats) {
                api::raiseUnexpected(response, QStringLiteral("too many expired challenges in one call"));
            }
            const AuthenticationChallenges challenges = co_await getAuthenticationChallenges();
            // Only a plain device challenge can be answered here, as this method has no password
            // to offer. The other alternative is reported as a type error.
            const auto* fresh = std::get_if<DeviceChallenge>(&challenges);
            if (!fresh) {
                throw JsonTypeError(QStringLiteral("deviceChallenge"), QStringLiteral("DeviceChallenge"),
                                    QStringLiteral("DeviceAndPasswordChallenge"));
            }
            const QString signedChallenge = co_await signDeviceChallenge(fresh->deviceChallenge);
            body["deviceChallengeResponse"] = signedChallenge.toStdString();
            continue;
        }
        const std::optional<QString> lastUpdatedAt = json::readOptionalString(object, "lastUpdatedAt");
        const std::optional<QString> session = json::readOptionalString(object, "deviceSession");
        // "expired" was handled above, so any error code still present is a failure, even beside
        // both fields. The session is stored only after this check.
        if (!lastUpdatedAt || !session || api::errorCodeOf(object)) {
            api::raiseUnexpected(response);
        }
        m_deviceSession = *session;
        co_return std::make_pair(*lastUpdatedAt, json::readBool(object, "allowedOffline"));
    }
}

QCoro::Task<QString> VornalisProApi::updateVaultData(QString lastUpdatedAt, QString newEncryptedData, Json vaultStats)
{
    Json body = sessionBody();
    body["newEncryptedData"] = newEncryptedData.toStdString();
    body["lastUpdatedAt"] = lastUpdatedAt.toStdString();
    body["vaultStats"] = std::move(vaultStats);
    const VornalisApiResponse response = co_await postWithReauth(QStringLiteral("update-vault-data"), std::move(body));
    if (response.body.isEmpty()) {
        // The added text ties an empty reply to the account and device concerned. Other replies go
        // to readUpdatedDataStamp without a status test here.
        api::raiseUnexpected(response,
                             QStringLiteral("when trying to update-vault-data for ") + m_description.email
                                 + QStringLiteral(" on device ") + m_description.deviceId);
    }
    co_return api::readUpdatedDataStamp(response);
}

} // namespace vornalis
