#pragma once
// How the plug-in keeps biometric items. The native side holds one random 64-byte key, the
// biometric app key (keychain item "YTPXZGLX_LZRRQKLAI_ZLG_WYX"), which it releases only after a
// biometric prompt. Each item's value is encrypted with that key by the first-version text cipher
// and written to its own file "KEYCHAIN_PROTECTED_<item key>.txt" in the files directory.
//
// Item stores run one at a time: the first store creates the app key, and a second store started
// meanwhile must find that key rather than create another (which would leave the first item
// undecryptable).
#include "business_logic/services/helpers/async_mutex.h"
#include "vornalis_core/platform_interface/method_channel.h"
#include "vornalis_core/platform_interface/platform_results.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class VornalisCorePlatform;

class KeychainWrapper {
public:
    static QString biometricAppKeyName() { return QStringLiteral("YTPXZGLX_LZRRQKLAI_ZLG_WYX"); }

    // The files directory for a flavour, computed afresh; nothing when none can be found.
    using FilesDirectory = std::function<std::optional<QString>(const QString& flavorName)>;

    // `channel` is the native side; `cipher` the plug-in implementation whose first-version text
    // cipher protects the values. Both must outlive the wrapper.
    KeychainWrapper(MethodChannel* channel, VornalisCorePlatform* cipher, FilesDirectory filesDirectory);

    // Never raise: failures come back as results with their text.
    QCoro::Task<BiometryUpsertResult> upsertBiometricSecureValue(QString itemKey, QString value, QString flavorName);
    QCoro::Task<BiometryGetResult> retrieveBiometricSecureValue(QString itemKey, QString biometricPrompt,
                                                                QString biometricPromptCancel, QString flavorName);
    QCoro::Task<KeychainDeleteResult> deleteSecureValue(QString itemKey, QString flavorName);

    // "KEYCHAIN_PROTECTED_<item key>.txt" in the files directory; raises PlatformError
    // "Files dir not found" when there is none, and for an item key that is not a plain file name.
    QString protectedValueFile(const QString& itemKey, const QString& flavorName) const;

private:
    QCoro::Task<std::optional<QByteArray>> appKeyWithoutPrompt();
    QCoro::Task<QByteArray> createAppKey();

    MethodChannel* m_channel;
    VornalisCorePlatform* m_cipher;
    FilesDirectory m_filesDirectory;
    AsyncMutex m_storeMutex;
};

} // namespace vornalis
