/*
 * Forwards static calls to whichever platform is installed at the moment of the call. Each
 * asynchronous operation takes its own shared pointer and awaits the method of the same name, so
 * results and exceptions reach the caller unchanged. Nothing is kept between calls: after a
 * replacement the next call goes to the new instance, while suspended ones finish on the old.
 */
#include "vornalis_core/vornalis_platform.h"

namespace vornalis {

// Each operation holds the instance it started with until it completes, so that installing another
// instance meanwhile cannot destroy it under a suspended call.

QCoro::Task<QString> VornalisPlatform::getFilesDir(QString flavorName)
{
    // A local of the coroutine frame, so it survives the suspension; the plain reference from
    // instance() would own nothing.
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->getFilesDir(std::move(flavorName));
}

QCoro::Task<std::optional<QVariantMap>> VornalisPlatform::sendNativeRequest(ProxiedNativeRequest request)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    // The request was taken by value and lives in this frame, so it can be moved on; a reference
    // parameter could dangle once the call suspends.
    co_return co_await platform->sendNativeRequest(std::move(request));
}

QCoro::Task<QString> VornalisPlatform::encryptToStringWithKey(QString message, QByteArray key512)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    // Moving the key leaves no second handle to its bytes in this frame while the call is pending.
    co_return co_await platform->encryptToStringWithKey(std::move(message), std::move(key512));
}

QCoro::Task<DecryptionResult> VornalisPlatform::decryptStringWithKey(QString encryptedMessage, QByteArray key512)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->decryptStringWithKey(std::move(encryptedMessage), std::move(key512));
}

// Failure can arrive in two ways: as a result with the error status, or as an exception such as
// the base version's UnimplementedError.
QCoro::Task<BiometryUpsertResult> VornalisPlatform::upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                                                              QString flavorName)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->upsertBiometricSecureItem(std::move(itemKey), std::move(itemValue),
                                                           std::move(flavorName));
}

QCoro::Task<BiometryGetResult> VornalisPlatform::getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                                        QString biometricPromptCancel,
                                                                        QString flavorName)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->getBiometricSecureItem(std::move(itemKey), std::move(biometricPrompt),
                                                        std::move(biometricPromptCancel), std::move(flavorName));
}

QCoro::Task<KeychainDeleteResult> VornalisPlatform::deleteKeychainItem(QString itemKey, QString flavorName)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->deleteKeychainItem(std::move(itemKey), std::move(flavorName));
}

QCoro::Task<BiometryAvailabilityStatus> VornalisPlatform::getBiometryAvailability()
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->getBiometryAvailability();
}

QCoro::Task<void> VornalisPlatform::copySensitiveDataToClipboard(QString text, int secondsToLive)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    // The await matters even without a value: it delays completion until the platform is done and
    // passes on its exception.
    co_await platform->copySensitiveDataToClipboard(std::move(text), secondsToLive);
}

QCoro::Task<std::optional<QString>> VornalisPlatform::getDeviceType()
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->getDeviceType();
}

QCoro::Task<HasUpdatesAvailableOnStoreResponse> VornalisPlatform::hasUpdatesAvailableOnStore()
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->hasUpdatesAvailableOnStore();
}

// The base version never calls onProgress, so callers cannot count on a progress report before the
// result.
QCoro::Task<StoreUpdateResponse> VornalisPlatform::installWindowsStoreUpdate(StoreUpdateProgressCallback onProgress)
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->installWindowsStoreUpdate(std::move(onProgress));
}

QCoro::Task<bool> VornalisPlatform::isRatingPromptAvailable()
{
    const auto platform = VornalisCorePlatform::sharedInstance();
    co_return co_await platform->isRatingPromptAvailable();
}

// No shared pointer is taken here: the call is synchronous, so there is no suspension during which
// the instance could be replaced.
bool VornalisPlatform::isStoreApp() { return VornalisCorePlatform::instance().isStoreApp(); }

} // namespace vornalis
