#pragma once
// A biometric store with scripted answers under the real biometry persistor: the platform of the
// engine tests, except that biometric items live in memory and every read answers the scripted
// status (Linux itself has no biometric device). Everything else goes to the platform it wraps.
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/platform_interface/vornalis_core_platform.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace vornalis::test {

class BiometricStore final : public VornalisCorePlatform {
public:
    explicit BiometricStore(std::shared_ptr<VornalisCorePlatform> inner) : m_inner(std::move(inner)) {}

    // The stored items, by item key.
    QMap<QString, QString> items;
    // What the prompt answers; a status other than ok gives no value.
    BiometryGetStatus promptStatus = BiometryGetStatus::ok;
    std::optional<QString> promptError;
    // Stores fail with this error text when set.
    std::optional<QString> upsertFailure;
    int promptCalls = 0;

    QCoro::Task<BiometryUpsertResult> upsertBiometricSecureItem(QString itemKey, QString itemValue, QString) override
    {
        if (upsertFailure) {
            co_return BiometryUpsertResult{BiometryUpsertStatus::error, upsertFailure};
        }
        items.insert(itemKey, itemValue);
        co_return BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt};
    }
    QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString itemKey, QString, QString, QString) override
    {
        ++promptCalls;
        if (promptStatus != BiometryGetStatus::ok) {
            co_return BiometryGetResult{promptStatus, promptError, std::nullopt};
        }
        co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt,
                                    items.contains(itemKey) ? std::optional<QString>(items.value(itemKey))
                                                            : std::nullopt};
    }
    QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey, QString) override
    {
        items.remove(itemKey);
        co_return KeychainDeleteResult{std::nullopt, true};
    }
    QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability() override
    {
        co_return BiometryAvailabilityStatus::availableAndEnrolled;
    }

    QCoro::Task<QString> getFilesDir(QString flavorName) override
    {
        return m_inner->getFilesDir(std::move(flavorName));
    }
    QCoro::Task<std::optional<QVariantMap>> sendNativeRequest(ProxiedNativeRequest request) override
    {
        return m_inner->sendNativeRequest(std::move(request));
    }
    QCoro::Task<QString> encryptToStringWithKey(QString message, QByteArray key512) override
    {
        return m_inner->encryptToStringWithKey(std::move(message), std::move(key512));
    }
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString encryptedMessage, QByteArray key512) override
    {
        return m_inner->decryptStringWithKey(std::move(encryptedMessage), std::move(key512));
    }
    QCoro::Task<void> copySensitiveDataToClipboard(QString text, int secondsToLive) override
    {
        return m_inner->copySensitiveDataToClipboard(std::move(text), secondsToLive);
    }
    QCoro::Task<std::optional<QString>> getDeviceType() override { return m_inner->getDeviceType(); }
    bool isStoreApp() const override { return m_inner->isStoreApp(); }

private:
    std::shared_ptr<VornalisCorePlatform> m_inner;
};

} // namespace vornalis::test
