#pragma once
// Per vault: whether biometric unlock is set up (the vault's "USES_BIOMETRY" setting) and the
// master password kept behind it (the biometric item "vault<index>.PASSWORD").
#include "vornalis_core/platform_interface/platform_results.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>

namespace vornalis {

class BiometryPersistor {
public:
    static QString itemKeyOfVault(std::int64_t index) { return QStringLiteral("vault%1.PASSWORD").arg(index); }

    // Raises BiometrySetupException (without message) when the password is empty (nothing is
    // changed) or cannot be stored (the cause is reported first and the set-up undone).
    static QCoro::Task<void> setupBiometry(std::int64_t index, QString password);
    // Deletes the item (a missing one is no failure), then clears the setting.
    static QCoro::Task<void> unsetupBiometry(std::int64_t index);
    static QCoro::Task<bool> hasBiometrySetup(std::int64_t index);
    // itemValue is the master password when the status is ok.
    static QCoro::Task<BiometryGetResult> getPasswordWithBiometry(std::int64_t index, QString biometricPrompt,
                                                                  QString biometricPromptCancel);
    // Biometry is available and enrolled on this device.
    static QCoro::Task<bool> isBiometryAvailable();
};

} // namespace vornalis
