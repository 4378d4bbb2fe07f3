#pragma once
// Records that organisation servers return or receive. Integers read here must be JSON integers.
#include "business_logic/external_models/vault_list.h"
#include "business_logic/services/cryptography/password_encrypted_data_format.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace vornalis {

// One organisation shared vault as the server returns it; its JSON form is also the offline cache's.
struct ProSharedVaultRemoteData {
    std::int64_t id = 0;
    QString name;
    bool isManager = false;
    QString encryptedData;
    QString encryptedKey; // the shared vault's key sealed for this user
    QString lastUpdatedAt;

    static ProSharedVaultRemoteData fromJson(const Json& object);
    Json toJson() const;
    bool operator==(const ProSharedVaultRemoteData&) const = default;
    QString toString() const;
};

// The vault data reply.
struct ProDataResponse {
    QString encryptedData;
    QString lastUpdatedAt; // the server's version stamp, kept as received
    QList<ProSharedVaultRemoteData> sharedVaults;
    bool allowedToExport = false;
    bool allowedOffline = false;
    bool needsPasswordBackup = false;

    static ProDataResponse fromMap(const Json& object);
    bool operator==(const ProDataResponse&) const = default;
    QString toString() const;
};

struct ProSharedVaultRecipientWithEmail {
    std::int64_t id = 0;
    QString email;
    bool isManager = false;

    static ProSharedVaultRecipientWithEmail fromMap(const Json& object);
    bool operator==(const ProSharedVaultRecipientWithEmail&) const = default;
    QString toString() const;
};

struct ProSharedVaultRecipientWithPublicKey {
    std::int64_t id = 0;
    QString publicKey;

    static ProSharedVaultRecipientWithPublicKey fromMap(const Json& object);
    bool operator==(const ProSharedVaultRecipientWithPublicKey&) const = default;
    QString toString() const;
};

// A device authorised on the user's organisation account. Older servers send "osVersion" and no
// "osFamily": the device type then stands for the family.
struct ProAuthorizedDevice {
    QString deviceName;
    QString deviceId;
    DateTime createdAt;
    QString deviceType;
    QString osFamily;
    QString osNameAndVersion;
    InstallType installType = InstallType::store;
    QString appVersion;

    static ProAuthorizedDevice fromMap(const Json& object);
    bool operator==(const ProAuthorizedDevice&) const = default;
    QString toString() const;
};

// The master password of one device, encrypted for the organisation's reset procedure.
struct ProPasswordBackup {
    QString encryptedPassword;
    QString deviceId;

    Json toJson() const; // {"encryptedPassword", "deviceId"}
    bool operator==(const ProPasswordBackup&) const = default;
    QString toString() const;
};

// A device's public key for master-password backups, kept in the organisation vault content.
struct DevicePasswordBackupPublicKey {
    QString deviceId;
    QString publicKey;

    static DevicePasswordBackupPublicKey fromJson(const Json& object);
    Json toJson() const; // {"deviceId", "publicKey"}
    bool operator==(const DevicePasswordBackupPublicKey&) const = default;
    QString toString() const;
};

// The reply to the configuration request.
struct ProConfigResponse {
    QString bankName;
    std::optional<QString> newUrl; // where the organisation has moved its server
    bool preventUpdatePopup = false;

    static ProConfigResponse fromJson(const Json& object);
    bool operator==(const ProConfigResponse&) const = default;
    QString toString() const;
};

// The server asks for a proof of the device only.
struct DeviceChallenge {
    QString deviceChallenge;

    bool operator==(const DeviceChallenge&) const = default;
    QString toString() const;
};

// The server asks for proofs of the device and of the password. The Argon2 costs are the server's
// choice, kept as sent: they are bounded where the key is derived.
struct DeviceAndPasswordChallenge {
    QString deviceChallenge;
    QString passwordChallenge;
    QString passwordDerivationSalt;
    PasswordEncryptedDataFormat dataFormat = PasswordEncryptedDataFormat::deprecatedP002;
    QString derivationAlgorithm;
    std::int64_t cpuCost = 0;
    std::int64_t memoryCost = 0;
    bool hasPasswordBackup = false;

    bool operator==(const DeviceAndPasswordChallenge&) const = default;
    QString toString() const;
};

using AuthenticationChallenges = std::variant<DeviceChallenge, DeviceAndPasswordChallenge>;

enum class DeviceAccessRequestResult { authorized, pending, mailSent };
// "AUTHORIZED", "PENDING", "MAIL_SENT"; nothing for any other text.
std::optional<DeviceAccessRequestResult> deviceAccessRequestResultFromServer(const QString& text);

enum class PasswordResetRequestStatus { mailSent, pendingAdminCheck };
// "mail_sent", "pending_admin_check"; nothing for any other text.
std::optional<PasswordResetRequestStatus> passwordResetRequestStatusFromServer(const QString& text);

std::size_t qHash(const DevicePasswordBackupPublicKey& value, std::size_t seed = 0) noexcept;

} // namespace vornalis
