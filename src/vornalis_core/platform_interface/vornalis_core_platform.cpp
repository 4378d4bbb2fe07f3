/*
 * Holds the one platform instance of the process and the fallback behaviour of its operations. The
 * instance sits in a function-local shared pointer that begins as a MethodChannelVornalisCore;
 * setInstance and resetInstance swap it, and neither leaves it null. The fallback operations
 * either throw UnimplementedError or answer with a fixed value. ProxiedNativeRequest goes to an
 * argument map and back under the same key texts, so a key renamed in one direction must be
 * renamed in the other.
 */
#include "vornalis_core/platform_interface/vornalis_core_platform.h"
#include "vornalis_core/platform_interface/platform_results.h"

#include "business_logic/services/cryptography/password_encrypted_data_format.h"

#include <stdexcept>

namespace vornalis {

namespace {

std::shared_ptr<VornalisCorePlatform>& installed()
{
    // Built on the first call, so static initialisers in other files can already use it.
    static std::shared_ptr<VornalisCorePlatform> platform = std::make_shared<MethodChannelVornalisCore>();
    return platform;
}

[[noreturn]] void unimplemented(const char* operation)
{
    throw UnimplementedError(QStringLiteral("%1() has not been implemented.").arg(QLatin1String(operation)));
}

} // namespace

QVariantMap ProxiedNativeRequest::toArguments() const
{
    // The values must become QVariants to travel in the map, so they are inserted one by one.
    QVariantMap headerMap;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        headerMap.insert(it.key(), it.value());
    }
    return {
        {QStringLiteral("host"), host},
        {QStringLiteral("scheme"), scheme},
        {QStringLiteral("path"), path},
        {QStringLiteral("port"), port},
        {QStringLiteral("method"), method},
        {QStringLiteral("data"), optionalToVariant(data)},
        {QStringLiteral("dataBytes"), dataBytes ? QVariant(*dataBytes) : QVariant()},
        {QStringLiteral("acceptHeader"), optionalToVariant(acceptHeader)},
        {QStringLiteral("timeoutSeconds"), timeoutSeconds},
        {QStringLiteral("headers"), headerMap},
        {QStringLiteral("responseHeadersToFetch"), responseHeadersToFetch},
    };
}

ProxiedNativeRequest ProxiedNativeRequest::fromArguments(const QVariantMap& arguments)
{
    // A missing key, a null and an inconvertible value all count as absent. A number does convert,
    // so an int 42 under a text key reads as "42".
    auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant value = arguments.value(QLatin1String(key));
        if (value.isNull() || !value.canConvert<QString>()) {
            return std::nullopt;
        }
        return value.toString();
    };
    ProxiedNativeRequest request;
    request.host = text("host").value_or(QString());
    request.scheme = text("scheme").value_or(QString());
    request.path = text("path").value_or(QString());
    request.port = arguments.value(QStringLiteral("port")).toInt();
    request.method = text("method").value_or(QString());
    request.data = text("data");
    const QVariant bytes = arguments.value(QStringLiteral("dataBytes"));
    // The exact type is required because a text would also convert to bytes; such a value leaves
    // dataBytes absent.
    if (!bytes.isNull() && bytes.typeId() == QMetaType::QByteArray) {
        request.dataBytes = bytes.toByteArray();
    }
    request.acceptHeader = text("acceptHeader");
    // toInt gives 0 both for a real 0 and for a missing or unreadable value; ok tells them apart.
    // A sent 0 stays 0, a missing key gives 10, the same as the member's default.
    bool ok = false;
    const int timeout = arguments.value(QStringLiteral("timeoutSeconds")).toInt(&ok);
    request.timeoutSeconds = ok ? timeout : 10;
    const QVariantMap headerMap = arguments.value(QStringLiteral("headers")).toMap();
    for (auto it = headerMap.constBegin(); it != headerMap.constEnd(); ++it) {
        request.headers.insert(it.key(), it.value().toString());
    }
    request.responseHeadersToFetch = arguments.value(QStringLiteral("responseHeadersToFetch")).toStringList();
    return request;
}

// The reference is good only until the instance is replaced; code that suspends should hold
// sharedInstance() instead.
VornalisCorePlatform& VornalisCorePlatform::instance() { return *installed(); }

std::shared_ptr<VornalisCorePlatform> VornalisCorePlatform::sharedInstance() { return installed(); }

void VornalisCorePlatform::setInstance(std::shared_ptr<VornalisCorePlatform> platform)
{
    // instance() dereferences the pointer unchecked, so a null must never get in.
    if (!platform) {
        throw std::invalid_argument("VornalisCorePlatform::setInstance: no platform given");
    }
    installed() = std::move(platform);
}

void VornalisCorePlatform::resetInstance() { installed() = std::make_shared<MethodChannelVornalisCore>(); }

// The co_return after the throwing call is never reached, yet it makes this function a coroutine.
// The exception is therefore kept in the task and surfaces when the caller awaits it, not at the
// call. The operations below follow the same pattern.
QCoro::Task<QString> VornalisCorePlatform::getFilesDir(QString)
{
    unimplemented("getFilesDir");
    co_return QString();
}

QCoro::Task<std::optional<QVariantMap>> VornalisCorePlatform::sendNativeRequest(ProxiedNativeRequest)
{
    unimplemented("sendNativeRequest");
    co_return std::nullopt;
}

QCoro::Task<QString> VornalisCorePlatform::encryptToStringWithKey(QString, QByteArray)
{
    unimplemented("encryptToStringWithKey");
    co_return QString();
}

QCoro::Task<DecryptionResult> VornalisCorePlatform::decryptStringWithKey(QString, QByteArray)
{
    unimplemented("decryptStringWithKey");
    co_return DecryptionResult::error();
}

QCoro::Task<BiometryUpsertResult> VornalisCorePlatform::upsertBiometricSecureItem(QString, QString, QString)
{
    unimplemented("upsertBiometricSecureItem");
    co_return BiometryUpsertResult{};
}

QCoro::Task<BiometryGetResult> VornalisCorePlatform::getBiometricSecureItem(QString, QString, QString, QString)
{
    unimplemented("getBiometricSecureItem");
    co_return BiometryGetResult{};
}

QCoro::Task<KeychainDeleteResult> VornalisCorePlatform::deleteKeychainItem(QString, QString)
{
    unimplemented("deleteKeychainItem");
    co_return KeychainDeleteResult{};
}

QCoro::Task<BiometryAvailabilityStatus> VornalisCorePlatform::getBiometryAvailability()
{
    unimplemented("getBiometryAvailability");
    co_return BiometryAvailabilityStatus::notAvailable;
}

QCoro::Task<void> VornalisCorePlatform::copySensitiveDataToClipboard(QString, int)
{
    unimplemented("copySensitiveDataToClipboard");
    co_return;
}

QCoro::Task<std::optional<QString>> VornalisCorePlatform::getDeviceType()
{
    unimplemented("getDeviceType");
    co_return std::nullopt;
}

QCoro::Task<bool> VornalisCorePlatform::isRatingPromptAvailable() { co_return false; }

QCoro::Task<HasUpdatesAvailableOnStoreResponse> VornalisCorePlatform::hasUpdatesAvailableOnStore()
{
    co_return HasUpdateAvailableOnStoreSuccessResponse{false};
}

// Like the update query above, this answers instead of throwing, so a system without a store needs
// no override. The progress callback is dropped without a call.
QCoro::Task<StoreUpdateResponse> VornalisCorePlatform::installWindowsStoreUpdate(StoreUpdateProgressCallback)
{
    co_return StoreUpdateNoUpdateAvailable{};
}

} // namespace vornalis
