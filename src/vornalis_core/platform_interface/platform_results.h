#pragma once
// Result types shared by every implementation of the platform interface, and the readers that turn
// the native side's reply maps into them. Unknown status texts never fail: they map to the "other"
// or "error" value of their family.
#include <QString>
#include <QVariant>
#include <optional>
#include <variant>

namespace vornalis {

// An absent text travels in argument and reply maps as a null QVariant.
QVariant optionalToVariant(const std::optional<QString>& value);

// ---- store updates -----------------------------------------------------------------------------

struct HasUpdateAvailableOnStoreSuccessResponse {
    bool hasUpdatesAvailable = false;
    bool operator==(const HasUpdateAvailableOnStoreSuccessResponse&) const = default;
};
struct HasUpdateAvailableOnStoreErrorResponse {
    QString errorMessage;
    bool operator==(const HasUpdateAvailableOnStoreErrorResponse&) const = default;
};
using HasUpdatesAvailableOnStoreResponse =
    std::variant<HasUpdateAvailableOnStoreSuccessResponse, HasUpdateAvailableOnStoreErrorResponse>;

struct StoreUpdateCompleted {
    bool operator==(const StoreUpdateCompleted&) const = default;
};
struct StoreUpdateCanceled {
    bool operator==(const StoreUpdateCanceled&) const = default;
};
struct StoreUpdateErrorLowBattery {
    bool operator==(const StoreUpdateErrorLowBattery&) const = default;
};
struct StoreUpdateErrorWifiRecommended {
    bool operator==(const StoreUpdateErrorWifiRecommended&) const = default;
};
struct StoreUpdateErrorWifiRequired {
    bool operator==(const StoreUpdateErrorWifiRequired&) const = default;
};
struct StoreUpdateOtherError {
    bool operator==(const StoreUpdateOtherError&) const = default;
};
struct StoreUpdateUnknownStatus {
    bool operator==(const StoreUpdateUnknownStatus&) const = default;
};
struct StoreUpdateNoUpdateAvailable {
    bool operator==(const StoreUpdateNoUpdateAvailable&) const = default;
};
struct StoreUpdateFailed {
    QString errorMessage;
    bool operator==(const StoreUpdateFailed&) const = default;
};
using StoreUpdateResponse =
    std::variant<StoreUpdateCompleted, StoreUpdateCanceled, StoreUpdateErrorLowBattery, StoreUpdateErrorWifiRecommended,
                 StoreUpdateErrorWifiRequired, StoreUpdateOtherError, StoreUpdateUnknownStatus,
                 StoreUpdateNoUpdateAvailable, StoreUpdateFailed>;

// Reply of "hasUpdatesAvailableOnStore" (a map or null).
HasUpdatesAvailableOnStoreResponse hasUpdatesAvailableOnStoreFromReply(const QVariant& reply);
// Reply of "installStoreUpdate" (a map or null).
StoreUpdateResponse storeUpdateResponseFromReply(const QVariant& reply);

// ---- biometry ----------------------------------------------------------------------------------

// Callers compare positions in this order: keep it.
enum class BiometryAvailabilityStatus {
    availableAndEnrolled,
    availableButNotEnrolled,
    notAvailable,
    disabledByPolicy,
    unimplementedPriorToWindows10,
    securityUpdateRequired,
    unsupportedAndroidVersion,
};

// Callers test ranges of this order: keep it.
enum class BiometryGetStatus {
    ok,
    cancelledByUser,
    failedAuth,
    lockout,
    securityUpdateRequired,
    deviceBusy,
    missingDevice,
    notEnrolled,
    disabledByPolicy,
    otherError,
};

enum class BiometryUpsertStatus { ok, error };
enum class KeychainUpsertStatus { ok, error };

// "BiometryGetStatus.ok" and so on.
QString toString(BiometryAvailabilityStatus status);
QString toString(BiometryGetStatus status);
QString toString(BiometryUpsertStatus status);
QString toString(KeychainUpsertStatus status);

struct BiometryGetResult {
    BiometryGetStatus status = BiometryGetStatus::otherError;
    std::optional<QString> error;
    std::optional<QString> itemValue;

    bool operator==(const BiometryGetResult&) const = default;
    // "{status: BiometryGetStatus.ok, itemValue: ..., error: null }". Carries the item value: never log it.
    QString toString() const;
};

struct BiometryUpsertResult {
    BiometryUpsertStatus status = BiometryUpsertStatus::error;
    std::optional<QString> error;

    bool operator==(const BiometryUpsertResult&) const = default;
};

struct KeychainUpsertResult {
    KeychainUpsertStatus status = KeychainUpsertStatus::error;
    std::optional<QString> error;

    bool operator==(const KeychainUpsertResult&) const = default;
    QString toString() const;
};

struct KeychainGetResult {
    std::optional<QString> error;
    bool success = false;
    std::optional<QString> itemValue;

    bool operator==(const KeychainGetResult&) const = default;
    QString toString() const;
};

struct KeychainDeleteResult {
    std::optional<QString> error;
    bool success = false;

    bool operator==(const KeychainDeleteResult&) const = default;
    QString toString() const;
};

// Text of "getBiometryAvailability" ("available_and_enrolled", ...); anything else is notAvailable.
BiometryAvailabilityStatus biometryAvailabilityFromText(const QVariant& reply);
// Reply maps of the keychain and biometric methods.
KeychainUpsertResult keychainUpsertResultFromReply(const QVariant& reply);
KeychainGetResult keychainGetResultFromReply(const QVariant& reply);
BiometryGetResult biometryGetResultFromReply(const QVariant& reply);
// The wire texts, for implementations of the native side.
QString biometryGetStatusWireText(BiometryGetStatus status);
QString biometryAvailabilityWireText(BiometryAvailabilityStatus status);

} // namespace vornalis
