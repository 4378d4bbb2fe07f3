#pragma once
// The platform interface: what the program asks of the operating system (HTTP, keychain and
// biometric items, clipboard, device type, store updates, the first-version text cipher, the files
// directory). One instance serves the whole process; start-up replaces the default (which
// implements nothing) with the implementation for this system. Tests install fakes.
#include "business_logic/services/cryptography/decryption_result.h"
#include "vornalis_core/platform_interface/platform_results.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

// The values of one proxied HTTP request ("makeProxiedNativeRequest").
struct ProxiedNativeRequest {
    QString host;
    QString scheme;
    QString path; // path, then "?" and the query when the query is not empty
    int port = 0;
    QString method; // "GET", "POST" or "HEAD"
    std::optional<QString> data;
    std::optional<QByteArray> dataBytes;
    std::optional<QString> acceptHeader;
    int timeoutSeconds = 10;
    QMap<QString, QString> headers;
    QStringList responseHeadersToFetch;

    // The argument map of "makeProxiedNativeRequest"; absent values are null.
    QVariantMap toArguments() const;
    // Reads an argument map back (the native side); missing keys take their defaults.
    static ProxiedNativeRequest fromArguments(const QVariantMap& arguments);
};

using StoreUpdateProgressCallback = std::function<void(double)>;

class VornalisCorePlatform {
public:
    virtual ~VornalisCorePlatform() = default;

    // The installed implementation (a MethodChannelVornalisCore until one is installed).
    static VornalisCorePlatform& instance();
    // The same, shared: a caller that awaits keeps the instance alive across a replacement.
    static std::shared_ptr<VornalisCorePlatform> sharedInstance();
    // Installs an implementation; a null pointer is refused (std::invalid_argument).
    static void setInstance(std::shared_ptr<VornalisCorePlatform> platform);
    // Puts the default back (tests).
    static void resetInstance();

    // Operations; the base versions raise UnimplementedError, except the store ones.
    virtual QCoro::Task<QString> getFilesDir(QString flavorName);
    // The reply map of the native side as it comes, or nothing.
    virtual QCoro::Task<std::optional<QVariantMap>> sendNativeRequest(ProxiedNativeRequest request);
    virtual QCoro::Task<QString> encryptToStringWithKey(QString message, QByteArray key512);
    virtual QCoro::Task<DecryptionResult> decryptStringWithKey(QString encryptedMessage, QByteArray key512);
    virtual QCoro::Task<BiometryUpsertResult> upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                                                        QString flavorName);
    virtual QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                                  QString biometricPromptCancel, QString flavorName);
    virtual QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey, QString flavorName);
    virtual QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability();
    virtual QCoro::Task<void> copySensitiveDataToClipboard(QString text, int secondsToLive);
    virtual QCoro::Task<std::optional<QString>> getDeviceType();
    virtual QCoro::Task<HasUpdatesAvailableOnStoreResponse> hasUpdatesAvailableOnStore();
    virtual QCoro::Task<StoreUpdateResponse> installWindowsStoreUpdate(StoreUpdateProgressCallback onProgress);
    // Synchronous. The default answers true; implementations that know better override it.
    virtual bool isStoreApp() const { return true; }
    // Whether the store's own rating prompt can be shown here. The default answers false: only an
    // implementation that has a store prompt says otherwise.
    virtual QCoro::Task<bool> isRatingPromptAvailable();

protected:
    VornalisCorePlatform() = default;
};

// The default instance: implements nothing of its own.
class MethodChannelVornalisCore final : public VornalisCorePlatform {};

} // namespace vornalis
