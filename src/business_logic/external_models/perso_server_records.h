#pragma once
// Records exchanged with the personal server, or built from its replies, and two plain records of
// the unlocked personal vault state. Integers read here must be JSON integers.
#include "business_logic/external_models/vornalis_api_response.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

namespace vornalis {

// A local event sent before the server has numbered it; `tempId` is its position in the queue.
struct EncryptedEventQueueItem {
    std::int64_t tempId = 0;
    QString encryptedData;

    Json toJson() const; // {"tempId", "encryptedData"}
    bool operator==(const EncryptedEventQueueItem&) const = default;
    QString toString() const;
};

// An event that already has its server index, sent again or shared.
struct EncryptedEvent {
    std::int64_t eventIndex = 0;
    QString encryptedData;

    Json toJson() const; // {"eventIndex", "encryptedData"}
    bool operator==(const EncryptedEvent&) const = default;
    QString toString() const;
};

// One stored event returned by the server. "createdAt" must be a date but is not kept.
struct ServerEventResponse {
    std::int64_t eventIndex = 0;
    QString encryptedData;

    static ServerEventResponse fromMap(const Json& object);
    bool operator==(const ServerEventResponse&) const = default;
    QString toString() const;
};

struct PersoVaultEventsResponse {
    QList<ServerEventResponse> events; // in the server's order
    std::vector<std::int64_t> otherDevicesMissingEventIndices; // read from "otherDevicesMissingEventIds"

    static PersoVaultEventsResponse fromMap(const Json& object);
    static PersoVaultEventsResponse fromJson(const QString& text);
    bool operator==(const PersoVaultEventsResponse&) const = default;
    QString toString() const;
};

struct DeviceSyncStatusResponse {
    std::int64_t deviceIndex = 0;
    QString appVersion;
    std::int64_t lastEventIndex = 0;
    std::vector<std::int64_t> missingEventIndices;
    DateTime createdAt;
    DateTime activeAt;

    static DeviceSyncStatusResponse fromMap(const Json& object);
    bool operator==(const DeviceSyncStatusResponse&) const = default;
    QString toString() const;
};

struct TrustedContactInvitationResponse {
    QString invitationId;
    DateTime expirationDate;

    static TrustedContactInvitationResponse fromMap(const Json& object);
    bool operator==(const TrustedContactInvitationResponse&) const = default;
    QString toString() const;
};

// The server's answer when a transfer is deposited.
struct PhysicalDataTransferServerMetadata {
    QString syncId;
    DateTime expirationDate;

    static PhysicalDataTransferServerMetadata fromMap(const Json& object);
    static PhysicalDataTransferServerMetadata fromJson(const QString& text);
    bool operator==(const PhysicalDataTransferServerMetadata&) const = default;
    QString toString() const;
};

// What the user carries from one device to the other: "<id>-<code1>-<code2>" and its expiry.
struct PhysicalDataTransferDTO {
    QString physicalTransferCodes;
    DateTime expirationDate;

    PhysicalDataTransferDTO() = default;
    PhysicalDataTransferDTO(const QString& identifier, const QString& code1, const QString& code2,
                            const DateTime& expirationDate);

    bool operator==(const PhysicalDataTransferDTO&) const = default;
    QString toString() const;
};

enum class PhysicalDataTransferType { dataRecovery, passwordRecovery, devicePairing };
// The routes' names: "DATA_RECOVERY", "PASSWORD_RECOVERY", "NEW_DEVICE".
QString toServerValue(PhysicalDataTransferType type);

enum class PhysicalDataTransferStatus { pending, expired, complete };
// "PENDING", "EXPIRED", "COMPLETE"; nothing for any other text.
std::optional<PhysicalDataTransferStatus> physicalDataTransferStatusFromServer(const QString& text);

// What a new device takes from a pairing payload.
struct DevicePairingDataToTransfer {
    QString syncID;
    QString syncAuthCode;
    QString syncKey;
    EventMap eventList;

    bool operator==(const DevicePairingDataToTransfer&) const = default;
};

// A device of the unlocked personal vault.
struct DeviceDTO {
    std::int64_t index = 0;
    QString name;
    QString appVersion;
    DateTime creationDate;

    bool operator==(const DeviceDTO&) const = default;
    QString toString() const;
};

struct PersoSharedVaultRecipient {
    std::int64_t idx = 0; // the member's recipient index in the shared vault
    QString name;
    QString serverId; // the member's vault identifier on the server

    bool operator==(const PersoSharedVaultRecipient&) const = default;
    QString toString() const;
};

struct SharedVaultDTO {
    QString name;
    QList<PersoSharedVaultRecipient> recipients; // in order of addition

    SharedVaultDTO copyWith(std::optional<QString> newName = std::nullopt,
                            std::optional<QList<PersoSharedVaultRecipient>> newRecipients = std::nullopt) const
    {
        return SharedVaultDTO{newName ? *newName : name, newRecipients ? *newRecipients : recipients};
    }

    bool operator==(const SharedVaultDTO&) const = default;
    QString toString() const;
};

// The outcome of checking a master password.
struct CheckPasswordSuccess {
    bool operator==(const CheckPasswordSuccess&) const = default;
};
struct CheckPasswordFailed {
    bool operator==(const CheckPasswordFailed&) const = default;
};
struct CheckPasswordError {
    std::exception_ptr exception; // set when the failure belongs to the application's family
    bool operator==(const CheckPasswordError&) const = default;
};
struct CheckPasswordTemporized {
    DateTime nextRetryDate; // no try is accepted before it
    bool operator==(const CheckPasswordTemporized&) const = default;
};
using CheckPasswordResult =
    std::variant<CheckPasswordSuccess, CheckPasswordFailed, CheckPasswordError, CheckPasswordTemporized>;

std::size_t qHash(const DeviceDTO& value, std::size_t seed = 0) noexcept;
std::size_t qHash(const PersoSharedVaultRecipient& value, std::size_t seed = 0) noexcept;

} // namespace vornalis
