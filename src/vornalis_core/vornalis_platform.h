#pragma once
// The application's entry to the platform plug-in: every operation goes to the installed
// VornalisCorePlatform instance. All operations but isStoreApp and isIOS16OrLess are asynchronous.
#include "vornalis_core/platform_interface/vornalis_core_platform.h"

namespace vornalis {

class VornalisPlatform {
public:
    VornalisPlatform() = delete;

    // The build flavour's name passed to the keychain and files-directory operations.
    static QString flavorName() { return QStringLiteral("prod"); }

    static QCoro::Task<QString> getFilesDir(QString flavorName);
    static QCoro::Task<std::optional<QVariantMap>> sendNativeRequest(ProxiedNativeRequest request);
    static QCoro::Task<QString> encryptToStringWithKey(QString message, QByteArray key512);
    static QCoro::Task<DecryptionResult> decryptStringWithKey(QString encryptedMessage, QByteArray key512);
    static QCoro::Task<BiometryUpsertResult> upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                                                       QString flavorName);
    static QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                                 QString biometricPromptCancel, QString flavorName);
    static QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey, QString flavorName);
    static QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability();
    static QCoro::Task<void> copySensitiveDataToClipboard(QString text, int secondsToLive);
    static QCoro::Task<std::optional<QString>> getDeviceType();
    static QCoro::Task<HasUpdatesAvailableOnStoreResponse> hasUpdatesAvailableOnStore();
    static QCoro::Task<StoreUpdateResponse> installWindowsStoreUpdate(StoreUpdateProgressCallback onProgress);
    static bool isStoreApp();
    static QCoro::Task<bool> isRatingPromptAvailable();
    static bool isIOS16OrLess() { return false; }
};

} // namespace vornalis
