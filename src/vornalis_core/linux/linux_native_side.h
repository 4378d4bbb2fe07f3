#pragma once
// The native side of the plug-in on Linux: answers the plug-in's channel methods with the same
// argument and reply maps as on every other system.
//
//   "makeProxiedNativeRequest"      HTTP through QNetworkAccessManager
//   "encryptToStringWithKey",
//   "decryptStringWithKey"          the first-version text cipher
//   "upsertBiometricSecureItem",
//   "getKeychainItem"               Secret Service items (the biometric app key)
//   "getBiometricSecureItem"        no biometric device: "device_not_present"
//   "getBiometryAvailability"       "not_available"
//   "copySensitiveDataToClipboard"  the installed SensitiveClipboard
//   "getDeviceType"                 from the firmware's chassis type
//   "hasUpdatesAvailableOnStore",
//   "installStoreUpdate"            not a store build: never an update
#include "vornalis_core/linux/native_http_client.h"
#include "vornalis_core/linux/secret_service_keychain.h"
#include "vornalis_core/platform_interface/method_channel.h"

namespace vornalis {

class LinuxNativeSide final : public MethodChannel {
public:
    struct Options {
        QString keychainService = QStringLiteral("Vornalis");
        QString chassisTypeFile = QStringLiteral("/sys/class/dmi/id/chassis_type");
    };

    LinuxNativeSide();
    explicit LinuxNativeSide(Options options);

    static QString channelName() { return QStringLiteral("vornalis_core_linux"); }
    QString name() const override { return channelName(); }
    // An unknown method raises PlatformError.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) override;

private:
    QCoro::Task<QVariant> encrypt(QVariantMap arguments);
    QCoro::Task<QVariant> decrypt(QVariantMap arguments);
    QCoro::Task<QVariant> upsertItem(QVariantMap arguments);
    QCoro::Task<QVariant> getItem(QVariantMap arguments);
    QVariant copyToClipboard(const QVariantMap& arguments);

    Options m_options;
    NativeHttpClient m_http;
    SecretServiceKeychain m_keychain;
};

} // namespace vornalis
