// VornalisProApiPasswordReset: master-password backups for the organisation's reset procedure, the
// reset request and the download of a backup with the token the user received.
#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {
// Server refusal codes that getPasswordBackup turns into typed exceptions through raiseErrorCode.
// requestPasswordReset does not use this table, so a code added here changes only the download.
const api::ErrorCode kPasswordBackupCodes[] = {
    {"not_admin_authorized", api::raise<PasswordResetRequestNotYetAuthorizedException>},
    {"no_request", api::raise<PasswordResetRequestNotFoundException>},
    {"bad_token", api::raise<PasswordResetRequestBadTokenException>},
    {"expired", api::raise<PasswordResetRequestExpiredTokenException>}};

// Used twice per call: it is handed to postAnsweringChallenges and then tested again on the
// returned reply, where a 404 becomes ProServerNotFoundException. Keep both uses on the same test.
bool isNotFound(const VornalisApiResponse& response) { return response.statusCode == 404; }
} // namespace

// Posts the whole list in one session request. Any status below 400 counts as success and the
// reply body is not read; an empty list is still posted.
QCoro::Task<void> VornalisProApi::backupPassword(QList<ProPasswordBackup> backups)
{
    Json body = sessionBody();
    body["backups"] = api::toJsonArray(backups);
    const VornalisApiResponse response = co_await postWithReauth(QStringLiteral("backup-password"), std::move(body));
    if (response.statusCode >= 400) {
        api::raiseUnexpected(response);
    }
}

// The caller is identified by email and device id here, not by sessionBody().
QCoro::Task<PasswordResetRequestStatus>
VornalisProApi::requestPasswordReset(std::optional<QString> deviceChallengeResponse)
{
    api::JsonBody body;
    body.add("userEmail", m_description.email).add("deviceId", m_description.deviceId);
    // Without a response from the caller the key is left out altogether rather than sent as null.
    if (deviceChallengeResponse) {
        body.add("deviceChallengeResponse", *deviceChallengeResponse);
    }
    const VornalisApiResponse response =
        co_await postAnsweringChallenges(QStringLiteral("request-password-reset"), body.json(), isNotFound);
    if (isNotFound(response)) {
        throw ProServerNotFoundException();
    }
    const Json object = api::decodeObject(response);
    const std::optional<QString> status = json::readOptionalString(object, "resetStatus");
    // Two cases end as nullopt: no resetStatus in the reply, and a status text that
    // passwordResetRequestStatusFromServer does not map. Both are raised below, so a new server
    // status must be added to that mapping first.
    const std::optional<PasswordResetRequestStatus> result =
        status ? passwordResetRequestStatusFromServer(*status) : std::nullopt;
    if (!result) {
        api::raiseUnexpected(response);
    }
    co_return *result;
}

QCoro::Task<QString> VornalisProApi::getPasswordBackup(QString resetToken,
                                                       std::optional<QString> deviceChallengeResponse)
{
    api::JsonBody body;
    body.add("userEmail", m_description.email).add("deviceId", m_description.deviceId).add("resetToken", resetToken);
    if (deviceChallengeResponse) {
        body.add("deviceChallengeResponse", *deviceChallengeResponse);
    }
    const VornalisApiResponse response =
        co_await postAnsweringChallenges(QStringLiteral("get-password-backup"), body.json(), isNotFound);
    if (isNotFound(response)) {
        throw ProServerNotFoundException();
    }
    const Json object = api::decodeObject(response);
    // The error code is read before the backup field. In the other order a refusal such as
    // "expired", which carries no backup, would end as the generic unexpected-response error
    // instead of its own exception.
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        api::raiseErrorCode(response, *code, kPasswordBackupCodes, false);
    }
    const std::optional<QString> backup = json::readOptionalString(object, "encryptedPasswordBackup");
    if (!backup) {
        api::raiseUnexpected(response);
    }
    // The backup is handed back as the server sent it; decrypting it is left to the caller.
    co_return *backup;
}

} // namespace vornalis
