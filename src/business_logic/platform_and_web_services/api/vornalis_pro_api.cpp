// VornalisProApi: addressing, the device session and its renewal, VornalisProApiAuthentication and
// VornalisProApiDeviceAuthorization.
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"

#include "business_logic/platform_and_web_services/api/api_reply.h"
#include "business_logic/platform_and_web_services/api/pro_api_support.h"
#include "business_logic/platform_and_web_services/http/proxied_request.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/string_processing.h"

#include <QHostAddress>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace vornalis {

namespace {

// A request the server refused as malformed (400) is unexpected; an address with no organisation
// server behind it (404) says so.
void raiseBadRequestOrNotFound(const VornalisApiResponse& response)
{
    if (response.statusCode == 400) {
        api::raiseUnexpected(response);
    }
    // Other statuses, 401 included, return normally, and the caller goes on to examine the reply.
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host that is not an IP literal gives a null address, which is why that is tested first.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Each entry pairs a server error code with the function that throws its exception;
// requestDeviceAccess hands the table to raiseErrorCode.
const api::ErrorCode kDeviceAccessCodes[] = {
    {"email_address_not_allowed", api::raise<UnauthorizedEmailAddressException>},
    {"os_not_allowed", api::raise<UnauthorizedOSException>}};
const api::ErrorCode kCheckDeviceCodes[] = {{"revoked", api::raise<ProDeviceRevokedException>},
                                            {"bad_code", api::raise<WrongValidationCodeException>},
                                            {"expired_code", api::raise<ExpiredCodeException>}};

} // namespace

// An empty std::function tests false and is replaced by the default reader here, since calling an
// empty one in signDeviceChallenge would throw std::bad_function_call.
VornalisProApi::VornalisProApi(ProVaultPublicDescription description, QString appVersion,
                               DeviceKeyPairReader keyPairReader)
    : m_description(std::move(description)),
      m_appVersion(std::move(appVersion)),
      m_keyPairReader(keyPairReader ? std::move(keyPairReader) : api::defaultDeviceKeyPairReader())
{
}

// The returned QString is an ordinary copy outside the protected buffer, so keep it only as long
// as the call needs it. No password held gives nullopt, which differs from a held empty password.
std::optional<QString> VornalisProApi::masterPassword() const
{
    if (!m_masterPassword) {
        return std::nullopt;
    }
    return textFromUtf8(reinterpret_cast<const char*>(m_masterPassword->data()), qsizetype(m_masterPassword->size()));
}

void VornalisProApi::setMasterPassword(const std::optional<QString>& password)
{
    // Counts every call, including one that clears the password or sets the same text again. This
    // makes passwordKeyFor discard a derivation still under way and lifts an earlier refusal: if
    // generation 4 was refused, the next call makes it 5 and runFullReauth asks the server again.
    ++m_passwordGeneration;
    // The cached key was derived from the previous password, and passwordKeyFor compares only
    // parameters, so leaving it would answer challenges with the wrong key.
    m_passwordKey.reset();
    m_masterPassword.reset();
    if (password) {
        m_masterPassword.emplace(SecureBytes::utf8Of(*password));
    }
}

bool VornalisProApi::masterPasswordEquals(const QString& candidate) const
{
    if (!m_masterPassword) {
        return false;
    }
    // Encoded as UTF-8 like the held password so that the bytes are comparable. sodium_memcmp
    // takes a single length for both buffers, hence the size test before it; two empty passwords
    // are equal without calling it.
    const SecureBytes given = SecureBytes::utf8Of(candidate);
    // The lengths are compared first (they are not the secret); the bytes in constant time.
    return given.size() == m_masterPassword->size()
        && (given.size() == 0 || sodium_memcmp(given.data(), m_masterPassword->data(), given.size()) == 0);
}

QCoro::Task<std::shared_ptr<const PasswordKey>> VornalisProApi::passwordKeyFor(PasswordKeyParameters parameters)
{
    // Matching parameters suffice, because setMasterPassword drops the key whenever the password
    // changes.
    if (m_passwordKey && m_passwordKey->parameters() == parameters) {
        co_return m_passwordKey;
    }
    const std::optional<QString> password = masterPassword();
    if (!password) {
        throw std::logic_error("No master password is held");
    }
    // Read before the co_await, during which setMasterPassword may run. If the derivation starts
    // at generation 2 and the password is replaced meanwhile, the member is 3 on resumption and
    // the key is not cached.
    const std::uint64_t generation = m_passwordGeneration;
    auto deriving = VornalisCryptographyV2::derivePasswordKey(*password, parameters);
    std::shared_ptr<const PasswordKey> key = co_await std::move(deriving);
    // A key of a password replaced meanwhile is not kept.
    if (generation == m_passwordGeneration) {
        m_passwordKey = key;
    }
    // The caller receives the key even when it was not kept: it matches the password held when the
    // call began.
    co_return key;
}

// Joins address and route: "srv/" with "authenticate" gives "srv/api2/authenticate". Only one
// final slash is removed, so "srv//" keeps one in front of "api2".
QString VornalisProApi::routeUrl(const QString& serverUrl, const QString& route)
{
    QString base = serverUrl.trimmed();
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QStringLiteral("/api2/") + route;
}

bool VornalisProApi::isAcceptableServerUrl(const QString& serverUrl)
{
    // Trimmed just as in routeUrl, so surrounding spaces do not make an otherwise valid address
    // unacceptable.
    const QUrl uri(serverUrl.trimmed());
    const QString scheme = uri.scheme().toLower();
    return uri.isValid() && !uri.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(uri.host())));
}

QCoro::Task<VornalisApiResponse> VornalisProApi::postRequest(QString serverUrl, QString route, Json body,
                                                             std::optional<int> timeoutSeconds)
{
    const QUrl uri(routeUrl(serverUrl, route));
    // The check runs on the assembled URL, the very one that would be requested, and before the
    // body is handed to the transport.
    if (!isAcceptableServerUrl(uri.toString())) {
        // The password-challenge answer and the encrypted vault must not travel in clear.
        throw HttpTransportException(QStringLiteral("POST"), uri,
                                     QStringLiteral("organisation server addresses must use https"));
    }
    co_return co_await ProxiedRequest::postForJSON(uri, std::move(body), timeoutSeconds);
}

QCoro::Task<VornalisApiResponse> VornalisProApi::post(QString route, Json body)
{
    // The address is read from the description at each call, so a request started after
    // setNewServerUrl goes to the new server. The status is not examined here; that is left to the
    // callers.
    co_return co_await postRequest(m_description.serverUrl, std::move(route), std::move(body));
}

api::JsonBody VornalisProApi::deviceDescriptionBody(const QString& deviceName, const QString& deviceType,
                                                    const QString& osFamily, const QString& osNameAndVersion,
                                                    InstallType installType) const
{
    // Returned as a builder instead of finished JSON so that a caller can append its own keys, as
    // requestDeviceAccess does with "devicePublicKey".
    api::JsonBody body;
    body.add("userEmail", m_description.email)
        .add("deviceId", m_description.deviceId)
        .add("deviceName", deviceName)
        .add("deviceType", deviceType)
        .add("osFamily", osFamily)
        .add("osNameAndVersion", osNameAndVersion)
        .add("installType", XInstallType::toJson(installType))
        .add("appVersion", m_appVersion);
    return body;
}

Json VornalisProApi::sessionBody() const
{
    // The session is copied as it stands now. A body built before a renewal therefore holds the
    // old one, which postWithReauth replaces before sending again.
    return api::JsonBody()
        .add("userEmail", m_description.email)
        .add("deviceId", m_description.deviceId)
        .add("deviceSession", m_deviceSession)
        .add("appVersion", m_appVersion)
        .json();
}

QCoro::Task<VornalisApiResponse> VornalisProApi::postWithReauth(QString route, Json body)
{
    // The count taken before sending tells whether a renewal finished in the meantime. Requests A
    // and B both leave at 5 and get 401: A takes the lock and renews, making it 6; B then finds 6
    // instead of 5 and uses that outcome without authenticating again.
    const std::uint64_t runsAtSend = m_reauthRuns;
    // The body is passed as a copy because it may have to be sent a second time.
    VornalisApiResponse response = co_await post(route, body);
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    if (response.statusCode != 401) {
        co_return response;
    }
    {
        // The guard lives only in this block: the lock is released before the request is repeated,
        // so waiting callers need not sit through that exchange.
        auto guard = co_await m_reauthMutex.lock();
        if (m_reauthRuns == runsAtSend) {
            // No renewal finished since this request left: renew now; callers answered 401 while
            // this runs wait on the lock and take its outcome.
            co_await runCountedReauth();
        }
        // Applies both to the run just made and to one finished by another caller, so a failed
        // renewal fails the waiting requests too instead of making each of them try again.
        if (m_lastReauthError) {
            std::rethrow_exception(m_lastReauthError);
        }
    }
    // The body was built with the refused session, so the renewed one must replace it. Bodies
    // without this key are repeated unchanged.
    if (body.contains("deviceSession")) {
        body["deviceSession"] = m_deviceSession ? Json(m_deviceSession->toStdString()) : Json(nullptr);
    }
    // Repeated once only: this reply is returned whatever its status, so a second 401 reaches the
    // caller and cannot start a loop.
    co_return co_await post(std::move(route), std::move(body));
}

QCoro::Task<void> VornalisProApi::fullReauth()
{
    // Uses the same lock as postWithReauth so that two renewals never overlap. The run is counted
    // as well, so a request that left earlier and was answered 401 takes this outcome.
    auto guard = co_await m_reauthMutex.lock();
    co_await runCountedReauth();
    if (m_lastReauthError) {
        std::rethrow_exception(m_lastReauthError);
    }
}

QCoro::Task<void> VornalisProApi::runCountedReauth()
{
    // Failures are stored and not thrown from here; callers must look at m_lastReauthError
    // afterwards.
    std::exception_ptr error;
    try {
        co_await runFullReauth();
    } catch (...) {
        error = std::current_exception();
    }
    // A failed run counts too, otherwise each waiting caller would start another. On success the
    // stored pointer is null, which erases the failure of an earlier run.
    ++m_reauthRuns;
    m_lastReauthError = error;
}

QCoro::Task<void> VornalisProApi::runFullReauth()
{
    // Stops before any request when the held password is the one already refused. With generation
    // 3 refused and 3 held it throws; after a replacement, 4 differs from 3 and the exchange
    // proceeds. An empty refused generation never equals a number.
    if (m_masterPassword && m_refusedPasswordGeneration == m_passwordGeneration) {
        throw WrongMasterPasswordException();
    }
    const AuthenticationChallenges challenges = co_await getAuthenticationChallenges();
    // Only the variant with both challenges can lead to a session; the device-only one comes from
    // an "empty_data" reply.
    const auto* both = std::get_if<DeviceAndPasswordChallenge>(&challenges);
    if (!both) {
        throw std::runtime_error("Should not reauthenticate with a DeviceChallenge");
    }
    const QString passwordAnswer = co_await getPasswordChallengeResponse(*both);
    const QString deviceAnswer = co_await signDeviceChallenge(both->deviceChallenge);
    // Both answers are QString: the device answer goes first, although it was computed last.
    co_await authenticate(deviceAnswer, passwordAnswer);
}

QCoro::Task<QString> VornalisProApi::getPasswordChallengeResponse(DeviceAndPasswordChallenge challenge)
{
    if (!m_masterPassword) {
        co_return QString();
    }
    // The server's Argon2 costs are bounded before the derivation.
    const PasswordKeyParameters parameters = VornalisCryptographyV2::passwordKeyParametersOfChallenge(
        challenge.passwordDerivationSalt, challenge.cpuCost, challenge.memoryCost, challenge.derivationAlgorithm,
        challenge.dataFormat);
    // The parameters come from the challenge, so unchanged salt and costs reuse the cached key,
    // while changed ones cause a new derivation.
    const std::shared_ptr<const PasswordKey> key = co_await passwordKeyFor(parameters);
    co_return VornalisCryptographyV2::passwordChallengeResponse(*key, challenge.passwordChallenge);
}

QCoro::Task<QString> VornalisProApi::signDeviceChallenge(QString challenge)
{
    // The key pair is looked up by the vault index of the description and read again for each
    // signature; it is not kept in a member.
    const std::optional<Base64KeyPair> keyPair = co_await m_keyPairReader(m_description.index);
    if (!keyPair) {
        throw DeviceKeyUnavailableException();
    }
    co_return VornalisCryptographyV2::signWithPrivateKey(challenge, keyPair->privateKey);
}

QCoro::Task<QString> VornalisProApi::osFamily() const { co_return co_await api::currentOsFamily(); }

QCoro::Task<VornalisApiResponse>
VornalisProApi::postAnsweringChallenges(QString route, Json body,
                                        std::function<bool(const VornalisApiResponse&)> stopBefore)
{
    // With a limit of 3, the first request leaves at repeats 0 and up to three signed repeats
    // follow. If the fourth reply still holds a challenge, repeats is 3 and the call fails instead
    // of signing again.
    for (int repeats = 0;; ++repeats) {
        VornalisApiResponse response = co_await post(route, body);
        // The caller's predicate comes first, so a reply it accepts as final is returned even if
        // its body holds a challenge.
        if (stopBefore(response) || response.body.isEmpty()) {
            co_return response;
        }
        const std::optional<Json> object = json::tryParse(response.body.toUtf8());
        // A body that is not JSON, or is JSON but not an object, counts as having no challenge and
        // goes back to the caller to interpret.
        const std::optional<QString> challenge =
            object && object->is_object() ? json::readOptionalString(*object, "deviceChallenge") : std::nullopt;
        if (!challenge) {
            co_return response;
        }
        if (repeats >= kMaxChallengeRepeats) {
            api::raiseUnexpected(response, QStringLiteral("too many device challenges in one call"));
        }
        const QString signedChallenge = co_await signDeviceChallenge(*challenge);
        // Assigning by key overwrites the previous answer, so each repeat carries only the
        // signature of the latest challenge.
        body["deviceChallengeResponse"] = signedChallenge.toStdString();
    }
}

// --- VornalisProApiAuthentication ----------------------------------------------------------------

QCoro::Task<AuthenticationChallenges> VornalisProApi::getAuthenticationChallenges()
{
    const VornalisApiResponse response = co_await post(
        QStringLiteral("get-authentication-challenges"),
        api::JsonBody().add("userEmail", m_description.email).add("deviceId", m_description.deviceId).json());
    raiseBadRequestOrNotFound(response);
    const Json object = api::decodeObject(response);
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        // This code is a regular outcome, not a failure: the reply holds a device challenge
        // without a password challenge. It has to be handled before the table, whose entries all
        // throw.
        if (*code == QLatin1String("empty_data")) {
            co_return DeviceChallenge{json::readString(object, "deviceChallenge")};
        }
        static const api::ErrorCode codes[] = {
            {"revoked", api::raise<ProDeviceRevokedException>},
            {"revoked_by_admin", api::raise<RevokedByAdminException>},
            {"other_authorization_status", api::raise<PendingAuthorizationException>},
            {"pending_admin_authorization", api::raise<PendingAdminAuthorizationException>}};
        api::raiseErrorCode(response, *code, codes, false);
    }
    // A changed address ends the exchange here, before the challenges are read; the exception
    // carries the new address to the caller.
    if (const std::optional<QString> newEmail = json::readOptionalString(object, "newEmailAddress")) {
        throw NewEmailAddressException(*newEmail);
    }
    const std::optional<QString> deviceChallenge = json::readOptionalString(object, "deviceChallenge");
    const std::optional<QString> passwordChallenge = json::readOptionalString(object, "passwordChallenge");
    const std::optional<QString> salt = json::readOptionalString(object, "passwordDerivationSalt");
    // The three texts are needed together: the salt to derive the password key, and one challenge
    // for each of the two answers.
    if (!deviceChallenge || !passwordChallenge || !salt) {
        api::raiseUnexpected(response);
    }
    const std::optional<QString> format = json::readOptionalString(object, "dataFormat");
    DeviceAndPasswordChallenge both;
    both.deviceChallenge = *deviceChallenge;
    both.passwordChallenge = *passwordChallenge;
    both.passwordDerivationSalt = *salt;
    // A reply without "dataFormat" is read as deprecatedP002, so the field may be absent, unlike
    // the costs below.
    both.dataFormat =
        format ? XPasswordEncryptedDataFormat::fromString(*format) : PasswordEncryptedDataFormat::deprecatedP002;
    both.derivationAlgorithm = json::readString(object, "derivationAlgorithm");
    both.cpuCost = json::readIntNoFraction(object, "cpuCost");
    both.memoryCost = json::readIntNoFraction(object, "memoryCost");
    both.hasPasswordBackup = json::readBool(object, "hasPasswordBackup");
    AuthenticationChallenges result = std::move(both);
    co_return result;
}

QCoro::Task<void> VornalisProApi::authenticate(QString deviceChallengeResponse, QString passwordChallengeResponse)
{
    // Captured before the request so that a refusal is charged to the right password. If
    // generation 7 is sent and replaced by 8 while waiting, "bad_password" marks 7, and 8 can
    // still be tried.
    const std::uint64_t answeredWith = m_passwordGeneration;
    const VornalisApiResponse response = co_await post(QStringLiteral("authenticate"),
                                                       api::JsonBody()
                                                           .add("deviceId", m_description.deviceId)
                                                           .add("userEmail", m_description.email)
                                                           .add("passwordChallengeResponse", passwordChallengeResponse)
                                                           .add("deviceChallengeResponse", deviceChallengeResponse)
                                                           .json());
    if (response.statusCode == 400) {
        api::raiseUnexpected(response);
    }
    // An empty body can hold neither an error code nor a session, so it is a failure even with a
    // success status.
    if (response.body.isEmpty()) {
        api::raiseUnexpected(response,
                             QStringLiteral("when trying to authenticate ") + m_description.email
                                 + QStringLiteral(" on device ") + m_description.deviceId);
    }
    const Json object = api::decodeObject(response);
    // The error code is looked for before the session and whatever the status.
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        addLog(QStringLiteral("authenticate error: ") + *code);
        if (*code == QLatin1String("blocked")) {
            throw AuthBlockedException(DateTime::parse(json::readString(object, "nextRetryDate")));
        }
        if (*code == QLatin1String("bad_password")) {
            // Recorded before throwing, so that the next runFullReauth stops early while the same
            // password is held.
            m_refusedPasswordGeneration = answeredWith;
            throw WrongMasterPasswordException();
        }
        if (*code == QLatin1String("bad_device_challenge_response")) {
            throw BadDeviceChallengeResponse();
        }
        // "expired" and every code this client does not know: the server refused, whatever else
        // the reply holds, so no session is taken from it.
        api::raiseUnexpected(response);
    }
    const std::optional<QString> session = json::readOptionalString(object, "deviceSession");
    if (!session) {
        api::raiseUnexpected(response);
    }
    // Assigned only after all checks have passed, so a failed authentication leaves the previous
    // session value in place.
    m_deviceSession = *session;
}

QCoro::Task<void> VornalisProApi::disconnect()
{
    // The failure is kept for later because C++ does not allow co_await inside a catch handler,
    // and because the clearing below must happen either way.
    std::exception_ptr failure;
    try {
        // The body takes the session value before it is reset below.
        co_await post(QStringLiteral("disconnect"), api::JsonBody().add("deviceSession", m_deviceSession).json());
    } catch (...) {
        failure = std::current_exception();
    }
    // Local secrets are cleared before the failure is reported: reporting may suspend, and other
    // code could otherwise still find the session or password here.
    m_deviceSession.reset();
    m_searchSession.reset();
    setMasterPassword(std::nullopt);
    if (failure) {
        co_await api::reportFailure(failure, QStringLiteral("VornalProApiAuthentication.disconnect"));
    }
}

// --- VornalisProApiDeviceAuthorization ----------------------------------------------------------

QCoro::Task<DeviceAccessRequestResult> VornalisProApi::requestDeviceAccess(QString deviceName, QString devicePublicKey,
                                                                           QString deviceType, InstallType installType,
                                                                           QString osNameAndVersion)
{
    // Awaited first because deviceDescriptionBody is an ordinary function and cannot wait for the
    // family itself.
    const QString family = co_await osFamily();
    const VornalisApiResponse response =
        co_await post(QStringLiteral("request-device-access"),
                      deviceDescriptionBody(deviceName, deviceType, family, osNameAndVersion, installType)
                          .add("devicePublicKey", devicePublicKey)
                          .json());
    raiseBadRequestOrNotFound(response);
    const Json object = api::decodeObject(response);
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        api::raiseErrorCode(response, *code, kDeviceAccessCodes, false);
    }
    const std::optional<QString> status = json::readOptionalString(object, "authorizationStatus");
    const std::optional<DeviceAccessRequestResult> result =
        status ? deviceAccessRequestResultFromServer(*status) : std::nullopt;
    // A missing status and a text that maps to no known result both end here, so an unknown
    // authorisation state is never taken for an approval.
    if (!result) {
        api::raiseUnexpected(response);
    }
    co_return *result;
}

QCoro::Task<void> VornalisProApi::checkDevice(QString deviceValidationCode)
{
    Json body = api::JsonBody()
                    .add("userEmail", m_description.email)
                    .add("deviceId", m_description.deviceId)
                    .add("deviceValidationCode", deviceValidationCode)
                    .json();
    // The first request passes a copy of the body, since the same fields are sent again with the
    // signed challenge.
    const VornalisApiResponse first = co_await post(QStringLiteral("check-device"), body);
    if (first.statusCode == 200) {
        co_return;
    }
    // Other statuses are not failures by themselves: an error reply may carry the challenge to
    // sign, and only its absence ends the check.
    const std::optional<QString> challenge = json::readOptionalString(api::decodeObject(first), "deviceChallenge");
    if (!challenge) {
        api::raiseUnexpected(first);
    }
    const QString signedChallenge = co_await signDeviceChallenge(*challenge);
    body["deviceChallengeResponse"] = signedChallenge.toStdString();
    const VornalisApiResponse second = co_await post(QStringLiteral("check-device"), std::move(body));
    raiseBadRequestOrNotFound(second);
    // A success without a body must be accepted before decoding, because an empty text is not a
    // JSON object: 204 with no body ends here, while 202 with a body is still searched for an
    // error code.
    if (second.statusCode == 200 || (api::isSuccessStatus(second.statusCode) && second.body.isEmpty())) {
        co_return;
    }
    const Json object = api::decodeObject(second);
    if (const std::optional<QString> code = api::errorCodeOf(object)) {
        api::raiseErrorCode(second, *code, kCheckDeviceCodes, false);
    }
    // A refusal without an error code did not validate the device.
    if (!api::isSuccessStatus(second.statusCode)) {
        api::raiseUnexpected(second);
    }
}

QCoro::Task<void> VornalisProApi::revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete)
{
    // Starts from the session fields, so postWithReauth can put a renewed session into this body
    // if the server answers 401.
    Json body = sessionBody();
    body["deviceToDelete"] = deviceToDelete.toStdString();
    const VornalisApiResponse response = co_await postWithReauth(QStringLiteral("revoke-device"), std::move(body));
    if (response.statusCode >= 400) {
        api::raiseUnexpected(response);
    }
}

QCoro::Task<void>
VornalisProApi::selfRevokeDeviceWhithoutFullAuthentication(QString deviceToDelete,
                                                           std::optional<QString> deviceChallengeResponse)
{
    api::JsonBody body;
    body.add("userEmail", m_description.email)
        .add("deviceId", m_description.deviceId)
        .add("deviceToDelete", deviceToDelete);
    // An answer the caller already holds goes with the first request; without one, the server's
    // challenge is signed in the loop, which also replaces a supplied answer if the server asks
    // again.
    if (deviceChallengeResponse) {
        body.add("deviceChallengeResponse", *deviceChallengeResponse);
    }
    // The predicate ends the loop on success or 404. Any other reply with a device challenge, a
    // 401 included, is answered and sent again within the limit.
    const VornalisApiResponse response = co_await postAnsweringChallenges(
        QStringLiteral("revoke-device"), body.json(),
        [](const VornalisApiResponse& r) { return api::isSuccessStatus(r.statusCode) || r.statusCode == 404; });
    if (api::isSuccessStatus(response.statusCode)) {
        co_return;
    }
    if (response.statusCode == 404) {
        throw ProServerNotFoundException();
    }
    // Anything else, a 401 included, means the device was not revoked: the caller must not go on
    // to erase the vault's local data.
    api::raiseUnexpected(response);
}

} // namespace vornalis
