/*
 * Declares a coroutine client whose operations take typed arguments and answer with a QCoro::Task
 * of a typed result, while post() works at the level of a route, a JSON body and the raw response.
 * The client keeps only the app version and an optional address. It holds no session, so
 * identifiers, authentication codes and event positions are passed again on each call and remain
 * the caller's to store. A small interface at the end lets the update check obtain version
 * information without naming the client, and its final implementation goes through the service
 * locator.
 */
#pragma once
// The one client of the personal server. Every operation is a POST of a JSON object whose first key
// is "appVersion", under "/api/" (first API version) or "/api2/" (second) of the server's base
// address, answered with a JSON object, an empty body or a bare status. Server error codes become
// failures of the exception family; transport failures and server errors come from the transport.
//
// The operations are grouped as the server groups its routes, one source file per group:
// app information (vornalis_api.cpp), personal vault synchronisation (perso_vault_sync_api.cpp),
// personal shared vaults (perso_shared_vault_api.cpp), trusted contacts (trusted_contact_api.cpp)
// and one-time transfers (physical_data_transfer_api.cpp).
#include "business_logic/external_models/app_info_records.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/vornalis_api_response.h"
#include "business_logic/services/helpers/json.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vornalis {

// The operations are const member coroutines that take their arguments by value: the coroutine
// frame owns those copies across suspensions, whereas a reference to a caller's temporary could
// dangle. The object itself is not copied into the frame, so the client must outlive the tasks it
// has started.
class VornalisApi {
public:
    enum class ApiVersion { v1, v2 };

    // `appVersion`: the running app's version. `baseUrl`: the server's base address; without it the
    // address is read from the settings (built-in default) at each request.
    explicit VornalisApi(QString appVersion, std::optional<QString> baseUrl = std::nullopt);

    // The reference points into the client and is valid only as long as the client lives.
    const QString& appVersion() const { return m_appVersion; }

    // "_ApiVersion.v1" / "_ApiVersion.v2" (diagnostics only).
    static QString toString(ApiVersion version);

    // Sends one route: "appVersion" first, then the route's keys in their order.
    QCoro::Task<VornalisApiResponse> post(QString route, Json body, ApiVersion version) const;

    // --- CheckIsProAPI, CheckIsPartnerAPI, FetchAppVersionInformationsAPI, GetEmergencyMessageAPI
    QCoro::Task<bool> checkIsPro(QString proUrl) const;
    QCoro::Task<bool> checkIsPartner(QString dataReceiverUrl) const;
    // Yields the same record type as FetchAppVersionInformations::fetch(), the interface through
    // which the update check asks for it.
    QCoro::Task<AppVersionInformationsDto> fetchAppVersionInformations() const;
    QCoro::Task<EmergencyMessageResponseDto> getEmergencyMessage() const;

    // --- PersoVaultSyncAPI
    QCoro::Task<QString> getVaultSyncID(QString syncAuthCode) const;
    // The device index and the last event index come from the caller, because the client remembers
    // no position between calls. They are adjacent and of the same integer type, so the compiler
    // does not notice if they are exchanged.
    QCoro::Task<PersoVaultEventsResponse> getPersoVaultEvents(QString vaultSyncId, QString syncAuthCode,
                                                              std::int64_t deviceIndex,
                                                              std::int64_t lastEventIndex) const;
    // Takes neither a device index nor a last event index, so a call cannot express a starting
    // position, unlike getPersoVaultEvents.
    QCoro::Task<QList<ServerEventResponse>> getAllPersoVaultEvents(QString vaultSyncId, QString syncAuthCode) const;
    // Temporary id -> server index.
    QCoro::Task<QMap<std::int64_t, std::int64_t>> updatePersoVaultEvents(QString vaultSyncId, QString syncAuthCode,
                                                                         std::int64_t deviceIndex,
                                                                         QList<EncryptedEventQueueItem> queue,
                                                                         QList<EncryptedEvent> missing) const;
    // With no value in the result, a failure can only show as an exception when the task is
    // awaited; a task dropped without co_await hides it.
    QCoro::Task<void> updateDeviceSyncStatus(QString vaultSyncId, QString syncAuthCode, std::int64_t deviceIndex,
                                             std::int64_t lastEventIndex, QList<std::int64_t> missingEventIds) const;
    QCoro::Task<QList<DeviceSyncStatusResponse>> listDeviceSyncStatuses(QString vaultSyncId, QString syncAuthCode,
                                                                        std::int64_t deviceIndex) const;
    // The argument order differs from the neighbouring operations: the authentication code comes
    // before the vault id, and the acting device before the device to revoke. Each pair shares one
    // type, so a call written in the usual order still compiles with the values exchanged.
    QCoro::Task<void> revokeDevice(std::int64_t deviceIndex, std::int64_t deviceToRevokeIndex, QString syncAuthCode,
                                   QString vaultId) const;

    // --- PersoSharedVaultAPI
    QCoro::Task<QString> createSharedVault(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex) const;
    QCoro::Task<QMap<std::int64_t, std::int64_t>>
    updateSharedVaultEvents(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex, QString sharedVaultId,
                            QList<EncryptedEventQueueItem> queue, QList<EncryptedEvent> missing) const;
    // The last event index comes before the shared vault id here, but after it in
    // updateSharedVaultDeviceSyncStatus.
    QCoro::Task<PersoVaultEventsResponse> getSharedVaultEvents(QString vaultId, QString vaultAuthCode,
                                                               std::int64_t deviceIndex,
                                                               std::int64_t lastSharedEventIndex,
                                                               QString sharedVaultId) const;
    QCoro::Task<void> updateSharedVaultDeviceSyncStatus(QString vaultId, QString vaultAuthCode,
                                                        std::int64_t deviceIndex, QString sharedVaultId,
                                                        std::int64_t lastEventIndex,
                                                        QList<std::int64_t> missingEventIds) const;
    QCoro::Task<void> acknowledgeSharedVaultRevocation(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                                       QString sharedVaultId) const;
    QCoro::Task<void> inviteContactToSharedVault(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                                 QString sharedVaultId, QString contactRelationshipId,
                                                 QList<EncryptedEvent> allVaultEvents) const;
    // The vault id, shared vault id and recipient vault id are all plain QString values, so only
    // their position tells them apart: vaultId goes with the authentication code, and
    // recipientVaultId comes last.
    QCoro::Task<void> removeRecipientFromSharedVault(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                                     QString sharedVaultId, QString recipientVaultId) const;

    // --- TrustedContactRelationshipAPI
    QCoro::Task<QString> createTrustedContactRelationship(QString vaultId, QString vaultAuthCode,
                                                          std::int64_t deviceIndex) const;
    // The relationship id comes first here, whereas generateContactInvitation and
    // sendMessageToTrustedContact take it after the device index.
    QCoro::Task<void> cleanupContactRelationship(QString contactRelationshipId, QString vaultId, QString vaultAuthCode,
                                                 std::int64_t deviceIndex) const;
    QCoro::Task<void> revokeContactRelationship(QString contactRelationshipId, QString vaultId, QString vaultAuthCode,
                                                std::int64_t deviceIndex) const;
    // --- TrustedContactInvitationAPI
    QCoro::Task<TrustedContactInvitationResponse> generateContactInvitation(QString vaultId, QString vaultAuthCode,
                                                                            std::int64_t deviceIndex,
                                                                            QString encryptedContactData,
                                                                            QString invitationAuthCode,
                                                                            QString contactRelationshipId) const;
    // Two separate codes are needed: vaultAuthCode goes with the vault, invitationAuthCode with
    // the invitation. generateContactInvitation takes an invitation code as well.
    QCoro::Task<QString> getContactInvitationData(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                                  QString invitationId, QString invitationAuthCode) const;
    QCoro::Task<QString> getContactVaultId(QString contactRelationshipId, QString vaultId, QString vaultAuthCode,
                                           std::int64_t deviceIndex) const;
    // --- TrustedContactDataBackupAPI
    QCoro::Task<void> entrustContactWithDataBackups(QString contactRelationshipId, QString vaultId,
                                                    QString vaultAuthCode, std::int64_t deviceIndex,
                                                    QString encryptedDeviceBackups) const;
    // An empty optional is an ordinary result, distinct from an empty text and from a failure, so
    // test it before reading the value.
    QCoro::Task<std::optional<QString>> getContactDataBackups(QString contactRelationshipId, QString vaultId,
                                                              QString vaultAuthCode, std::int64_t deviceIndex) const;
    QCoro::Task<void> stopTrustingContactWithDataBackups(QString contactRelationshipId, QString vaultId,
                                                         QString vaultAuthCode, std::int64_t deviceIndex) const;
    // --- TrustedContactSyncAPI
    QCoro::Task<void> sendMessageToTrustedContact(QString vaultId, QString vaultAuthCode, std::int64_t deviceIndex,
                                                  QString contactRelationshipId, QString encryptedMessage) const;
    QCoro::Task<QStringList> getContactMessages(QString contactRelationshipId, QString vaultId, QString vaultAuthCode,
                                                std::int64_t deviceIndex) const;
    QCoro::Task<void> cleanUpContactMessages(QString contactRelationshipId, QString vaultId, QString vaultAuthCode,
                                             std::int64_t deviceIndex) const;

    // --- PhysicalDataTransfer
    QCoro::Task<PhysicalDataTransferServerMetadata>
    sendPhysicalTransferEncryptedData(QString encryptedData, QString syncCode, PhysicalDataTransferType type,
                                      std::int64_t deviceIndex, QString vaultAuthCode, QString vaultSyncId) const;
    // Unlike the sending operation, this one takes no vault id or vault authentication code: the
    // sync id, sync code and transfer type are all the caller supplies.
    QCoro::Task<QString> getPhysicalTransferEncryptedData(QString syncId, QString syncCode,
                                                          PhysicalDataTransferType type) const;
    QCoro::Task<void> cancelPhysicalTransfer(QString syncId, QString syncCode) const;
    // Each call yields one status, so following a transfer means calling again with the same sync
    // id and code.
    QCoro::Task<PhysicalDataTransferStatus> getPhysicalTransferStatus(QString syncId, QString syncCode) const;

private:
    // Set by the constructor and given no setter, so the version stays the same for all requests
    // of one client.
    QString m_appVersion;
    // An empty optional is a meaningful state: since the settings are then read at each request, a
    // changed address takes effect without building another client.
    std::optional<QString> m_baseUrl;
};

// Source of app version information for the update check.
class FetchAppVersionInformations {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~FetchAppVersionInformations() = default;
    virtual QCoro::Task<AppVersionInformationsDto> fetch() = 0;
};

// Asks the personal server registered in the service locator.
class FetchAppVersionInformationsReal final : public FetchAppVersionInformations {
public:
    QCoro::Task<AppVersionInformationsDto> fetch() override;
};

} // namespace vornalis
