#pragma once
// An in-memory platform for tests: install it with
//
//     auto platform = vornalis::test::FakePlatform::install();   // resets the instance on destruction
//
// Keychain and biometric items live in a map and answer scripted statuses; HTTP goes to a scripted
// handler (or fails as a transport error); the clipboard records what was copied; the text cipher
// is the real first-version cipher. Every call is counted so tests can check what was asked.
#include "vornalis_core/platform_interface/vornalis_core_platform.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornalis::test {

class FakePlatform final : public VornalisCorePlatform {
public:
    // Creates a fake and installs it as the platform instance.
    static std::shared_ptr<FakePlatform> install();
    ~FakePlatform() override;

    // ---- scripting -----------------------------------------------------------------------------
    // HTTP: the reply map for each request; nothing answers {"success": false, "error": "no route"}.
    std::function<std::optional<QVariantMap>(const ProxiedNativeRequest&)> httpHandler;
    // Biometric items: the value of each stored item, by item key.
    QMap<QString, QString> items;
    // Status answered by the next item stores (ok when empty); with `error` text for failures.
    QList<BiometryUpsertResult> upsertResults;
    // Status of the biometric prompt on reads (ok by default); a non-ok status returns no value.
    BiometryGetStatus promptStatus = BiometryGetStatus::ok;
    std::optional<QString> promptError;
    // Raised by every item operation when set (a platform that fails outright).
    std::optional<QString> itemFailure;
    BiometryAvailabilityStatus availability = BiometryAvailabilityStatus::availableAndEnrolled;
    std::optional<QString> deviceType = QStringLiteral("PC");
    std::optional<QString> deviceTypeFailure; // getDeviceType raises PlatformError with it
    std::optional<QString> filesDir;
    bool storeApp = false;
    // The store's rating prompt: available, or failing with this text (PlatformError).
    bool ratingPromptAvailable = true;
    std::optional<QString> ratingPromptFailure;

    // ---- records -------------------------------------------------------------------------------
    QList<ProxiedNativeRequest> httpRequests;
    QList<std::pair<QString, int>> clipboardCopies;
    int upsertCalls = 0;
    int promptCalls = 0;
    int deleteCalls = 0;
    // Pending stores: each store waits `upsertDelayMs` before answering, so tests can overlap them.
    int upsertDelayMs = 0;

    // ---- the interface -------------------------------------------------------------------------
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
    bool isStoreApp() const override { return storeApp; }
    QCoro::Task<bool> isRatingPromptAvailable() override;
};

// A reply map of "makeProxiedNativeRequest" for a request that got a status.
QVariantMap nativeReply(int status, const QString& body, const QVariantMap& responseHeaders = {},
                        const std::optional<QString>& error = std::nullopt);
// A reply map for a request that was not carried out.
QVariantMap nativeFailure(const QString& error);

} // namespace vornalis::test
