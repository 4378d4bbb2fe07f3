#pragma once
// The Linux implementation of the platform interface. It speaks to its native side over a method
// channel with the same argument and reply maps as every other implementation, keeps biometric
// items through the keychain wrapper, and answers the files directory itself.
#include "vornalis_core/linux/keychain_wrapper.h"
#include "vornalis_core/platform_interface/method_channel.h"
#include "vornalis_core/platform_interface/vornalis_core_platform.h"

#include <memory>

namespace vornalis {

class VornalisCoreLinux : public VornalisCorePlatform {
public:
    // `filesDirectory` answers the application's files directory (nothing when it cannot be had).
    VornalisCoreLinux(std::shared_ptr<MethodChannel> channel, KeychainWrapper::FilesDirectory filesDirectory);

    // Installs a VornalisCoreLinux on a LinuxNativeSide as the platform instance (start-up).
    static void registerWith();

    MethodChannel& channel() const { return *m_channel; }

    QCoro::Task<QString> getFilesDir(QString flavorName) override;
    QCoro::Task<std::optional<QVariantMap>> sendNativeRequest(ProxiedNativeRequest request) override;
    QCoro::Task<QString> encryptToStringWithKey(QString message, QByteArray key512) override;
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString encryptedMessage, QByteArray key512) override;
    QCoro::Task<BiometryUpsertResult> upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                                                QString flavorName) override;
    QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                          QString biometricPromptCancel, QString flavorName) override;
    QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey, QString flavorName) override;
    QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability() override;
    QCoro::Task<void> copySensitiveDataToClipboard(QString text, int secondsToLive) override;
    QCoro::Task<std::optional<QString>> getDeviceType() override;
    QCoro::Task<HasUpdatesAvailableOnStoreResponse> hasUpdatesAvailableOnStore() override;
    QCoro::Task<StoreUpdateResponse> installWindowsStoreUpdate(StoreUpdateProgressCallback onProgress) override;
    // Never a store build on Linux.
    bool isStoreApp() const override { return false; }

private:
    void onNativeCall(const QString& method, const QVariant& argument);

    std::shared_ptr<MethodChannel> m_channel;
    KeychainWrapper::FilesDirectory m_filesDirectory;
    KeychainWrapper m_keychain;
    std::optional<QString> m_filesDir;
    StoreUpdateProgressCallback m_progress;
};

} // namespace vornalis
