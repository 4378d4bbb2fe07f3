#pragma once
// The client of one organisation server for one organisation vault. Every operation is a POST of a
// JSON object to "<server URL>/api2/<route>". A device proves itself by signing device challenges
// with its Ed25519 key pair and, for a full authentication, by answering a password challenge from
// the master password; full authentication yields the device session that the data routes send.
//
// One source file per operation group: authentication and device authorisation
// (vornalis_pro_api.cpp), vault data (pro_vault_data_api.cpp), password reset
// (pro_password_reset_api.cpp), configuration and authorised devices (pro_config_api.cpp) and shared
// vaults (pro_shared_vault_api.cpp).
//
// Organisation server addresses must use https (plain http is accepted only for loopback
// addresses), since the password-challenge answer and the encrypted vault travel on them.
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/external_models/vornalis_api_response.h"
#include "business_logic/services/cryptography/base64_key_pair.h"
#include "business_logic/services/cryptography/secure_bytes.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornalis {

namespace api {
class JsonBody;
}

class VornalisProApi {
public:
    // Reads the device's authentication key pair of a vault index; nothing when there is none.
    using DeviceKeyPairReader = std::function<QCoro::Task<std::optional<Base64KeyPair>>(std::int64_t vaultIndex)>;

    // Most challenge answers one call sends before giving up (self revocation, password reset,
    // password backup, first upload after "expired").
    static constexpr int kMaxChallengeRepeats = 3;

    // `appVersion`: the running app's version. `keyPairReader`: defaults to the device key file.
    VornalisProApi(ProVaultPublicDescription description, QString appVersion, DeviceKeyPairReader keyPairReader = {});

    const ProVaultPublicDescription& description() const { return m_description; }
    const QString& appVersion() const { return m_appVersion; }
    const std::optional<QString>& deviceSession() const { return m_deviceSession; }
    const std::optional<QString>& searchSession() const { return m_searchSession; }
    // The master password is kept in protected memory (locked, wiped when replaced or cleared);
    // masterPassword() hands out a copy for the call that needs it.
    std::optional<QString> masterPassword() const;
    bool hasMasterPassword() const { return m_masterPassword.has_value(); }
    void setMasterPassword(const std::optional<QString>& password);
    // Whether `candidate` is the held master password, compared in constant time; false when none
    // is held.
    bool masterPasswordEquals(const QString& candidate) const;
    // The held master password's key for these parameters: the one derived last when it has them,
    // else a new derivation (kept for the next call). Throws std::logic_error without a password.
    QCoro::Task<std::shared_ptr<const PasswordKey>> passwordKeyFor(PasswordKeyParameters parameters);
    // The description with another server address, every other field unchanged.
    void setNewServerUrl(QString url) { m_description = m_description.withServerUrl(url); }

    // "<serverUrl trimmed, one final '/' removed>/api2/<route>". Refuses a plain-http address that
    // is not a loopback address (HttpTransportException, nothing sent).
    // `timeoutSeconds` bounds the exchange (default: the transport's).
    static QCoro::Task<VornalisApiResponse> postRequest(QString serverUrl, QString route, Json body,
                                                        std::optional<int> timeoutSeconds = std::nullopt);
    static QString routeUrl(const QString& serverUrl, const QString& route);
    // Whether requests may go to this server address: https, or plain http to a loopback address.
    static bool isAcceptableServerUrl(const QString& serverUrl);

    // Full authentication: challenges, password answer, signed device challenge, new session.
    // Concurrent callers share one run.
    QCoro::Task<void> fullReauth();
    // The empty text when no master password is held.
    QCoro::Task<QString> getPasswordChallengeResponse(DeviceAndPasswordChallenge challenge);
    // Signs a Base64 device challenge with the vault's device key pair. A device without its key
    // file cannot prove itself: DeviceKeyUnavailableException (the device is not revoked for all
    // that: only the server says so).
    QCoro::Task<QString> signDeviceChallenge(QString challenge);

    // --- VornalisProApiAuthentication
    QCoro::Task<AuthenticationChallenges> getAuthenticationChallenges();
    QCoro::Task<void> authenticate(QString deviceChallengeResponse, QString passwordChallengeResponse);
    // Never fails: a failed request is reported; the sessions and the held password are cleared.
    QCoro::Task<void> disconnect();

    // --- VornalisProApiDeviceAuthorization
    QCoro::Task<DeviceAccessRequestResult> requestDeviceAccess(QString deviceName, QString devicePublicKey,
                                                               QString deviceType, InstallType installType,
                                                               QString osNameAndVersion);
    QCoro::Task<void> checkDevice(QString deviceValidationCode);
    QCoro::Task<void> revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete);
    QCoro::Task<void> selfRevokeDeviceWhithoutFullAuthentication(QString deviceToDelete,
                                                                 std::optional<QString> deviceChallengeResponse);

    // --- VornalisProApiVaultData
    QCoro::Task<ProDataResponse> getVaultData();
    // (lastUpdatedAt, allowedOffline)
    QCoro::Task<std::pair<QString, bool>> addProVaultData(QString deviceChallengeResponse, QString newEncryptedData,
                                                          QString sharingPublicKey);
    // `vaultStats`: the vault's strength counters as their JSON object.
    QCoro::Task<QString> updateVaultData(QString lastUpdatedAt, QString newEncryptedData, Json vaultStats);

    // --- VornalisProApiPasswordReset
    QCoro::Task<void> backupPassword(QList<ProPasswordBackup> backups);
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset(std::optional<QString> deviceChallengeResponse);
    QCoro::Task<QString> getPasswordBackup(QString resetToken, std::optional<QString> deviceChallengeResponse);

    // --- VornalisProApiBank
    static QCoro::Task<ProConfigResponse> getProConfig(QString serverUrl,
                                                       std::optional<int> timeoutSeconds = std::nullopt);
    QCoro::Task<QList<WebsiteConfig>> getUrlList();

    // --- VornalisProApiAuthorizedDevices
    QCoro::Task<QList<ProAuthorizedDevice>> getAuthorizedDevices();
    QCoro::Task<void> renameDevice(QString deviceToRename, QString newName);
    // Never fails: every failure is reported and swallowed. Answers whether the server took the
    // metadata (a 2xx reply, after the device challenge when it asked for one).
    QCoro::Task<bool> updateDeviceMetadata(QString deviceName, QString deviceType, InstallType installType,
                                           QString osNameAndVersion);

    // --- VornalisProApiSharedVaultData
    // (sharedVaultId, lastUpdatedAt)
    QCoro::Task<std::pair<std::int64_t, QString>>
    createProSharedVault(QString encryptedData, QString encryptedSharedVaultKey, QString sharedVaultName);
    QCoro::Task<ProSharedVaultRemoteData> getSharedVaultData(std::int64_t sharedVaultId);
    // `contentDetails` and `vaultStats`: their JSON objects.
    QCoro::Task<QString> updateSharedVaultData(Json contentDetails, QString lastUpdatedAt, QString newEncryptedData,
                                               std::int64_t sharedVaultId, Json vaultStats);
    QCoro::Task<void> deleteSharedVaultData(std::int64_t sharedVaultId);
    QCoro::Task<void> renameSharedVaultData(QString newName, std::int64_t sharedVaultId);

    // --- VornalisProApiSharedVaultRecipient
    QCoro::Task<QList<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(std::int64_t sharedVaultId);
    QCoro::Task<void> addRecipientToSharedVault(QString encryptedSharedVaultKey, std::int64_t recipientId,
                                                std::int64_t sharedVaultId);
    QCoro::Task<void> removeRecipientFromSharedVault(std::int64_t recipientId, std::int64_t sharedVaultId);
    QCoro::Task<void> updateRecipientRightsOnSharedVault(std::int64_t recipientId, std::int64_t sharedVaultId,
                                                         bool willBeManager);
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString emailAddressSearch);
    QCoro::Task<ProSharedVaultRecipientWithPublicKey> getRecipientPublicKey(QString emailAddress);

private:
    QCoro::Task<VornalisApiResponse> post(QString route, Json body);
    QCoro::Task<VornalisApiResponse> postWithReauth(QString route, Json body);
    // "userEmail", "deviceId", "deviceSession", "appVersion", in this order.
    Json sessionBody() const;
    // Sends a route that proves the device with signed challenges: whenever the reply carries a
    // "deviceChallenge", signs it and sends the body again with "deviceChallengeResponse", at most
    // kMaxChallengeRepeats times; `stopBefore` ends the loop before the challenge is looked at.
    QCoro::Task<VornalisApiResponse>
    postAnsweringChallenges(QString route, Json body, std::function<bool(const VornalisApiResponse&)> stopBefore);
    // "userEmail", "deviceId", "deviceName", "deviceType", "osFamily", "osNameAndVersion",
    // "installType", "appVersion", in this order: the device as the server records it.
    api::JsonBody deviceDescriptionBody(const QString& deviceName, const QString& deviceType, const QString& osFamily,
                                        const QString& osNameAndVersion, InstallType installType) const;
    QCoro::Task<QString> osFamily() const;
    QCoro::Task<void> runFullReauth();
    // With the re-authentication lock held: runs a full re-authentication, counts it and keeps its
    // failure (none on success) for the callers that waited on the lock.
    QCoro::Task<void> runCountedReauth();

    ProVaultPublicDescription m_description;
    QString m_appVersion;
    DeviceKeyPairReader m_keyPairReader;
    std::optional<QString> m_deviceSession;
    std::optional<QString> m_searchSession;
    std::optional<SecureBytes> m_masterPassword; // UTF-8
    // The key derived last from the held password (a challenge answer and the decryption of the
    // data it guards share one derivation); dropped with the password.
    std::shared_ptr<const PasswordKey> m_passwordKey;
    std::uint64_t m_passwordGeneration = 0;
    // The generation of the held password the server last refused ("bad_password"): it is not
    // offered again, since every refusal counts towards blocking the account on every device (an
    // open vault whose master password another device changed would otherwise sign in with it at
    // each synchronisation). Another password held, the server is asked again.
    std::optional<std::uint64_t> m_refusedPasswordGeneration;
    // Shared re-authentication: concurrent 401 replies wait for the one run in progress.
    AsyncMutex m_reauthMutex;
    std::uint64_t m_reauthRuns = 0;
    std::exception_ptr m_lastReauthError;
};

} // namespace vornalis
