#pragma once
// The application's entry to biometric items: store, read behind the system prompt, delete. Each
// operation passes the build flavour's name to the platform.
#include "vornalis_core/platform_interface/platform_results.h"

#include <QCoroTask>
#include <QString>

namespace vornalis {

class VornalisKeychain {
public:
    static QCoro::Task<BiometryUpsertResult> upsertBiometricSecureItem(QString itemKey, QString value);
    // Hang tracking is paused while the system prompt blocks the window, and resumed afterwards
    // even when the read fails (the failure is then raised again).
    static QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                                 QString biometricPromptCancel);
    static QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey);
};

} // namespace vornalis
