/*
 * Converts between the loosely typed reply values of the native side and the typed results of the
 * platform interface. The FromReply and FromText functions do not throw on an odd reply: a
 * missing, mistyped or unknown entry falls back to a fixed result, mostly an error or "not
 * available". Two tables pair statuses with their texts on the channel and serve both directions,
 * reading and writing. The toString functions are separate and print the enumerator names for
 * people, not the channel's texts.
 */
#include "vornalis_core/platform_interface/platform_results.h"

#include <QVariantMap>
#include <array>
#include <utility>

namespace vornalis {

namespace {

// Stands for an absent value in the toString forms, where it cannot be told from a value that is
// itself the text "null".
const QString kNull = QStringLiteral("null");

QString textOrNull(const std::optional<QString>& value) { return value.value_or(kNull); }

// A text value of a reply map, or nothing when it is absent, null or not a text.
std::optional<QString> optionalText(const QVariantMap& map, const QString& key)
{
    // The type is checked because toString() would convert: a number 5 under the key gives nothing
    // here, not "5".
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->isNull() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}

// Searched by text when a reply is read and by status when one is written, so each text should
// appear once. A new status needs a row here, a larger count, and its name in the list inside
// toString.
const std::array<std::pair<BiometryGetStatus, const char*>, 10> kGetStatusTexts{{
    {BiometryGetStatus::ok, "ok"},
    {BiometryGetStatus::cancelledByUser, "user_cancelled"},
    {BiometryGetStatus::failedAuth, "auth_failed"},
    {BiometryGetStatus::lockout, "lockout"},
    {BiometryGetStatus::securityUpdateRequired, "security_update_required"},
    {BiometryGetStatus::deviceBusy, "device_busy"},
    {BiometryGetStatus::missingDevice, "device_not_present"},
    {BiometryGetStatus::notEnrolled, "not_enrolled"},
    {BiometryGetStatus::disabledByPolicy, "disabled_by_policy"},
    {BiometryGetStatus::otherError, "other_error"},
}};

// Works as the table above does, for availability. The texts differ from the enumerator names:
// availableAndEnrolled travels as "available_and_enrolled".
const std::array<std::pair<BiometryAvailabilityStatus, const char*>, 7> kAvailabilityTexts{{
    {BiometryAvailabilityStatus::availableAndEnrolled, "available_and_enrolled"},
    {BiometryAvailabilityStatus::availableButNotEnrolled, "available_but_not_enrolled"},
    {BiometryAvailabilityStatus::notAvailable, "not_available"},
    {BiometryAvailabilityStatus::disabledByPolicy, "disabled_by_policy"},
    {BiometryAvailabilityStatus::unimplementedPriorToWindows10, "unimplemented_prior_to_windows10"},
    {BiometryAvailabilityStatus::securityUpdateRequired, "security_update_required"},
    {BiometryAvailabilityStatus::unsupportedAndroidVersion, "unsupported_android_version"},
}};

} // namespace

HasUpdatesAvailableOnStoreResponse hasUpdatesAvailableOnStoreFromReply(const QVariant& reply)
{
    // No usable reply is taken as "no update", not as an error.
    if (reply.isNull() || reply.typeId() != QMetaType::QVariantMap) {
        return HasUpdateAvailableOnStoreSuccessResponse{false};
    }
    const QVariantMap map = reply.toMap();
    // An absent status compares unequal to the text, so a map without one ends in the error
    // response below.
    if (optionalText(map, QStringLiteral("status")) == QStringLiteral("SUCCESS")) {
        const QVariant has = map.value(QStringLiteral("hasUpdatesAvailable"));
        // Only a real boolean true announces an update: {"status": "SUCCESS",
        // "hasUpdatesAvailable": "true"} gives false, because the entry is a text.
        return HasUpdateAvailableOnStoreSuccessResponse{has.typeId() == QMetaType::Bool && has.toBool()};
    }
    return HasUpdateAvailableOnStoreErrorResponse{
        optionalText(map, QStringLiteral("errorMessage")).value_or(QStringLiteral("error message not provided"))};
}

// Maps the status text to its own response type. No reply, no status and a status not listed here
// all give StoreUpdateUnknownStatus.
StoreUpdateResponse storeUpdateResponseFromReply(const QVariant& reply)
{
    if (reply.isNull() || reply.typeId() != QMetaType::QVariantMap) {
        return StoreUpdateUnknownStatus{};
    }
    const QVariantMap map = reply.toMap();
    const std::optional<QString> status = optionalText(map, QStringLiteral("status"));
    if (!status) {
        return StoreUpdateUnknownStatus{};
    }
    // The comparisons are exact and respect case: "completed" would fall through to the unknown
    // status at the end.
    if (*status == u"COMPLETED")
        return StoreUpdateCompleted{};
    if (*status == u"CANCELED")
        return StoreUpdateCanceled{};
    if (*status == u"ERROR_LOW_BATTERY")
        return StoreUpdateErrorLowBattery{};
    if (*status == u"ERROR_WIFI_RECOMMENDED")
        return StoreUpdateErrorWifiRecommended{};
    if (*status == u"ERROR_WIFI_REQUIRED")
        return StoreUpdateErrorWifiRequired{};
    if (*status == u"OTHER_ERROR")
        return StoreUpdateOtherError{};
    if (*status == u"UNKNOWN_STATUS")
        return StoreUpdateUnknownStatus{};
    if (*status == u"NO_UPDATE_AVAILABLE")
        return StoreUpdateNoUpdateAvailable{};
    // The one status that carries a message; for the others an "errorMessage" in the reply is left
    // unread.
    if (*status == u"FAILED") {
        return StoreUpdateFailed{
            optionalText(map, QStringLiteral("errorMessage")).value_or(QStringLiteral("error message not provided"))};
    }
    return StoreUpdateUnknownStatus{};
}

QString toString(BiometryAvailabilityStatus status)
{
    // The status value is the index, with no range check, so the names must stand in the order of
    // the enumerators and a new one must be added at its place.
    static const char* names[] = {"availableAndEnrolled",     "availableButNotEnrolled",       "notAvailable",
                                  "disabledByPolicy",         "unimplementedPriorToWindows10", "securityUpdateRequired",
                                  "unsupportedAndroidVersion"};
    return QStringLiteral("BiometryAvailabilityStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

QString toString(BiometryGetStatus status)
{
    // Indexed by the status value like the list above. These are the names in the code, not the
    // channel's: failedAuth prints as "BiometryGetStatus.failedAuth" but travels as "auth_failed".
    static const char* names[] = {
        "ok",         "cancelledByUser", "failedAuth",  "lockout",          "securityUpdateRequired",
        "deviceBusy", "missingDevice",   "notEnrolled", "disabledByPolicy", "otherError"};
    return QStringLiteral("BiometryGetStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

QString toString(BiometryUpsertStatus status)
{
    // Any value other than ok prints as the error.
    return status == BiometryUpsertStatus::ok ? QStringLiteral("BiometryUpsertStatus.ok")
                                              : QStringLiteral("BiometryUpsertStatus.error");
}

QString toString(KeychainUpsertStatus status)
{
    return status == KeychainUpsertStatus::ok ? QStringLiteral("KeychainUpsertStatus.ok")
                                              : QStringLiteral("KeychainUpsertStatus.error");
}

QString BiometryGetResult::toString() const
{
    // The namespace is spelled out because inside the class the member toString hides the free
    // functions of that name.
    return QStringLiteral("{status: ") + vornalis::toString(status) + QStringLiteral(", itemValue: ")
        + textOrNull(itemValue) + QStringLiteral(", error: ") + textOrNull(error) + QStringLiteral(" }");
}

QString KeychainUpsertResult::toString() const
{
    return QStringLiteral("{status: ") + vornalis::toString(status) + QStringLiteral(", error: ") + textOrNull(error)
        + QStringLiteral(" }");
}

// A successful lookup that found no item prints as "{success: true, itemValue: null, error: null
// }".
QString KeychainGetResult::toString() const
{
    return QStringLiteral("{success: ") + (success ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(", itemValue: ") + textOrNull(itemValue) + QStringLiteral(", error: ") + textOrNull(error)
        + QStringLiteral(" }");
}

QString KeychainDeleteResult::toString() const
{
    return QStringLiteral("{success: ") + (success ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(", error: ") + textOrNull(error) + QStringLiteral(" }");
}

BiometryAvailabilityStatus biometryAvailabilityFromText(const QVariant& reply)
{
    // A null reply has no text type, so it skips the search and ends as notAvailable, like a text
    // that no row has.
    if (reply.typeId() == QMetaType::QString) {
        const QString text = reply.toString();
        for (const auto& [status, wire] : kAvailabilityTexts) {
            if (text == QLatin1String(wire)) {
                return status;
            }
        }
    }
    return BiometryAvailabilityStatus::notAvailable;
}

KeychainUpsertResult keychainUpsertResultFromReply(const QVariant& reply)
{
    // A reply of the wrong shape is an error without a text, as there is no message to pass on.
    if (reply.typeId() != QMetaType::QVariantMap) {
        return {KeychainUpsertStatus::error, std::nullopt};
    }
    const QVariantMap map = reply.toMap();
    // Just the exact text "ok" counts; an absent status or any other text is the error.
    const bool ok = optionalText(map, QStringLiteral("status")) == QStringLiteral("ok");
    return {ok ? KeychainUpsertStatus::ok : KeychainUpsertStatus::error, optionalText(map, QStringLiteral("error"))};
}

KeychainGetResult keychainGetResultFromReply(const QVariant& reply)
{
    // A reply that is not a map becomes an empty one, which gives no success, no value and no
    // error text.
    const QVariantMap map = reply.toMap();
    const QVariant success = map.value(QStringLiteral("success"));
    // The values follow the order of the struct's fields: error, success, item value. Success must
    // be a real boolean, so a 1 or a "true" counts as failure.
    return {optionalText(map, QStringLiteral("error")), success.typeId() == QMetaType::Bool && success.toBool(),
            optionalText(map, QStringLiteral("itemValue"))};
}

BiometryGetResult biometryGetResultFromReply(const QVariant& reply)
{
    const QVariantMap map = reply.toMap();
    // The result when the status is absent or unknown: "lockout" finds its row and replaces it,
    // while "Lockout" finds none and leaves it.
    BiometryGetStatus status = BiometryGetStatus::otherError;
    if (const auto text = optionalText(map, QStringLiteral("status"))) {
        for (const auto& [candidate, wire] : kGetStatusTexts) {
            // The otherError row can be passed over, since a match would only set what status
            // already holds.
            if (candidate != BiometryGetStatus::otherError && *text == QLatin1String(wire)) {
                status = candidate;
                break;
            }
        }
    }
    return {status, optionalText(map, QStringLiteral("error")), optionalText(map, QStringLiteral("itemValue"))};
}

// The way back of biometryGetResultFromReply: a status written with this text is read as the same
// status.
QString biometryGetStatusWireText(BiometryGetStatus status)
{
    for (const auto& [candidate, wire] : kGetStatusTexts) {
        if (candidate == status) {
            return QLatin1String(wire);
        }
    }
    // Reached for a value that has no row in the table; it reads back as otherError.
    return QStringLiteral("other_error");
}

QString biometryAvailabilityWireText(BiometryAvailabilityStatus status)
{
    for (const auto& [candidate, wire] : kAvailabilityTexts) {
        if (candidate == status) {
            return QLatin1String(wire);
        }
    }
    // The text that biometryAvailabilityFromText also falls back to, so a status without a row
    // reads back as notAvailable.
    return QStringLiteral("not_available");
}

// An absent value becomes an invalid QVariant, the channel's null, which optionalText reads as
// nothing again on the other side.
QVariant optionalToVariant(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

} // namespace vornalis
