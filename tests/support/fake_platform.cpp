/*
 * Answers platform calls from public fields that a test sets, and keeps the counters and lists the
 * test reads afterwards. The biometric and keychain calls share the items map, so a stored value
 * is what a later read returns and what a delete removes. A failure is either thrown as
 * PlatformError or returned as a status in the result, depending on which field was set. The two
 * free functions build the reply maps an HTTP handler can return.
 */
#include "fake_platform.h"

#include "vornalis_core/linux/first_version_text_cipher.h"
#include "vornalis_core/platform_interface/platform_error.h"

#include <QCoroTimer>
#include <QTimer>
#include <chrono>

namespace vornalis::test {

std::shared_ptr<FakePlatform> FakePlatform::install()
{
    auto platform = std::shared_ptr<FakePlatform>(new FakePlatform());
    VornalisCorePlatform::setInstance(platform);
    return platform;
}

FakePlatform::~FakePlatform() = default;

// success says that a status arrived, not that it was a good one: a 500 still gives success true.
// Empty headers and a missing error become null variants, and the body is given both as text and
// as its UTF-8 bytes.
QVariantMap nativeReply(int status, const QString& body, const QVariantMap& responseHeaders,
                        const std::optional<QString>& error)
{
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("responseStatusCode"), status},
        {QStringLiteral("responseContent"), body},
        {QStringLiteral("responseContentAsBytes"), body.toUtf8()},
        {QStringLiteral("responseHeaders"), responseHeaders.isEmpty() ? QVariant() : QVariant(responseHeaders)},
        {QStringLiteral("error"), error ? QVariant(*error) : QVariant()},
    };
}

QVariantMap nativeFailure(const QString& error)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("responseStatusCode"), 0},
            {QStringLiteral("error"), error}};
}

QCoro::Task<QString> FakePlatform::getFilesDir(QString)
{
    if (!filesDir) {
        throw PlatformError(QStringLiteral("Files dir not found"));
    }
    QString directory = *filesDir; // copied: GCC 12 moves from co_return expressions
    co_return directory;
}

QCoro::Task<std::optional<QVariantMap>> FakePlatform::sendNativeRequest(ProxiedNativeRequest request)
{
    // Recorded before the handler is looked up, so a request that ends in "no route" is listed
    // too.
    httpRequests.append(request);
    if (!httpHandler) {
        co_return nativeFailure(QStringLiteral("no route"));
    }
    co_return httpHandler(request);
}

QCoro::Task<QString> FakePlatform::encryptToStringWithKey(QString message, QByteArray key512)
{
    co_return FirstVersionTextCipher::encrypt(message, key512);
}

QCoro::Task<DecryptionResult> FakePlatform::decryptStringWithKey(QString encryptedMessage, QByteArray key512)
{
    const auto clear = FirstVersionTextCipher::decrypt(encryptedMessage, key512);
    // A text that does not decrypt comes back as an error result, not as an exception.
    co_return clear ? DecryptionResult::success(*clear) : DecryptionResult::error();
}

QCoro::Task<BiometryUpsertResult> FakePlatform::upsertBiometricSecureItem(QString itemKey, QString itemValue, QString)
{
    // Counted before the wait, so a test can see that a store is pending while it has not answered
    // yet.
    ++upsertCalls;
    if (upsertDelayMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(upsertDelayMs);
        co_await timer;
    }
    // Looked at after the wait, so a failure set while the store is pending still takes effect. It
    // leaves upsertResults and items untouched.
    if (itemFailure) {
        throw PlatformError(*itemFailure);
    }
    BiometryUpsertResult result{BiometryUpsertStatus::ok, std::nullopt};
    if (!upsertResults.isEmpty()) {
        result = upsertResults.takeFirst();
    }
    // With one non-ok result queued, a first store leaves items as it was and a second one,
    // finding the queue empty, stores its value. A store to a key already present replaces the
    // value.
    if (result.status == BiometryUpsertStatus::ok) {
        items.insert(itemKey, itemValue);
    }
    co_return result;
}

QCoro::Task<BiometryGetResult> FakePlatform::getBiometricSecureItem(QString itemKey, QString, QString, QString)
{
    if (itemFailure) {
        throw PlatformError(*itemFailure);
    }
    // Like the real wrapper: no stored value answers ok without a prompt.
    if (!items.contains(itemKey)) {
        co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt};
    }
    // Reads that raise itemFailure or find no stored item end before this count.
    ++promptCalls;
    if (promptStatus != BiometryGetStatus::ok) {
        co_return BiometryGetResult{promptStatus, promptError, std::nullopt};
    }
    co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, items.value(itemKey)};
}

QCoro::Task<KeychainDeleteResult> FakePlatform::deleteKeychainItem(QString itemKey, QString)
{
    ++deleteCalls;
    if (itemFailure) {
        throw PlatformError(*itemFailure);
    }
    // remove() returns how many entries went, so 0 means the key was absent; that is answered as a
    // failed result, not thrown.
    if (items.remove(itemKey) == 0) {
        co_return KeychainDeleteResult{QStringLiteral("File not found"), false};
    }
    co_return KeychainDeleteResult{std::nullopt, true};
}

QCoro::Task<BiometryAvailabilityStatus> FakePlatform::getBiometryAvailability() { co_return availability; }

QCoro::Task<void> FakePlatform::copySensitiveDataToClipboard(QString text, int secondsToLive)
{
    clipboardCopies.append({text, secondsToLive});
    co_return;
}

QCoro::Task<std::optional<QString>> FakePlatform::getDeviceType()
{
    if (deviceTypeFailure) {
        throw PlatformError(*deviceTypeFailure);
    }
    std::optional<QString> type = deviceType;
    co_return type;
}

QCoro::Task<bool> FakePlatform::isRatingPromptAvailable()
{
    if (ratingPromptFailure) {
        throw PlatformError(*ratingPromptFailure);
    }
    co_return ratingPromptAvailable;
}

} // namespace vornalis::test
