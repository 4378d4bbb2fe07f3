/*
 * Turns each platform call into a named method call with an argument map on the channel, awaits
 * the reply and converts it to the typed result. Biometric and keychain items go through the
 * keychain wrapper instead, which shares this object's channel and files directory source. Two
 * pieces of state live between calls: the files directory once it is known, and the progress
 * callback of a running store update, which calls from the native side feed through onNativeCall.
 */
#include "vornalis_core/linux/vornalis_core_linux.h"

#include "vornalis_core/platform_interface/platform_error.h"

#include <QVariantMap>

namespace vornalis {

namespace {

// The key travels as standard Base64 text inside the argument map: a key of 64 bytes becomes 88
// characters.
QString base64Key(const QByteArray& key512) { return QString::fromLatin1(key512.toBase64()); }

// The "error" text of a reply map, when the key is there.
std::optional<QString> errorOf(const QVariant& reply)
{
    // A reply that is not a map converts to an empty map and so reports no error.
    const QVariantMap map = reply.toMap();
    const auto it = map.constFind(QStringLiteral("error"));
    if (it == map.constEnd()) {
        return std::nullopt;
    }
    // The presence of the key is what marks a failure, even when it holds null. A reply that
    // carries "error": null on success, as the one to makeProxiedNativeRequest does, must
    // therefore not be checked with this function.
    return it->isNull() ? QStringLiteral("null") : it->toString();
}

} // namespace

// The members are initialised in the order of their declaration: the channel must be in place
// before the wrapper takes its raw pointer, and the directory function is copied into its own
// member before the wrapper's initialiser moves it away.
VornalisCoreLinux::VornalisCoreLinux(std::shared_ptr<MethodChannel> channel,
                                     KeychainWrapper::FilesDirectory filesDirectory)
    : m_channel(std::move(channel)),
      m_filesDirectory(filesDirectory),
      m_keychain(m_channel.get(), this, std::move(filesDirectory))
{
    // The channel holds a single handler, so this one replaces whatever was set before.
    m_channel->setNativeCallHandler(
        [this](const QString& method, const QVariant& argument) { onNativeCall(method, argument); });
}

void VornalisCoreLinux::onNativeCall(const QString& method, const QVariant& argument)
{
    // Progress that arrives while no install is running finds no callback and is dropped, as are
    // calls with other method names.
    if (method == u"storeUpdateProgress" && m_progress) {
        m_progress(argument.toDouble());
    }
}

QCoro::Task<QString> VornalisCoreLinux::getFilesDir(QString flavorName)
{
    // The first directory found is kept and answers later calls, whatever flavour they name. A
    // failed lookup is not kept, so the next call asks again.
    if (!m_filesDir) {
        m_filesDir = m_filesDirectory ? m_filesDirectory(flavorName) : std::nullopt;
    }
    if (!m_filesDir) {
        // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the
        // call itself.
        throw PlatformError(QStringLiteral("Files dir not found"));
    }
    // A copy: GCC 12 moves from the expression of a co_return, which would empty the kept answer.
    QString directory = *m_filesDir;
    co_return directory;
}

QCoro::Task<std::optional<QVariantMap>> VornalisCoreLinux::sendNativeRequest(ProxiedNativeRequest request)
{
    const QVariant reply =
        co_await m_channel->invokeMethod(QStringLiteral("makeProxiedNativeRequest"), request.toArguments());
    // Only a reply of another type becomes nothing. A request that failed still comes back as a
    // map, with its "success" and "error" entries for the caller to read.
    if (reply.typeId() != QMetaType::QVariantMap) {
        co_return std::nullopt;
    }
    co_return reply.toMap();
}

QCoro::Task<QString> VornalisCoreLinux::encryptToStringWithKey(QString message, QByteArray key512)
{
    const QVariantMap arguments{{QStringLiteral("message"), message},
                                {QStringLiteral("key512Base64"), base64Key(key512)}};
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("encryptToStringWithKey"), arguments);
    // The error has to be checked first: without this, a failed encryption would come back as an
    // empty text, since the map has no message to give.
    if (const auto error = errorOf(reply)) {
        throw PlatformError(*error);
    }
    co_return reply.toMap().value(QStringLiteral("encryptedMessage")).toString();
}

// Tells two failures apart: an "error" entry in the reply throws PlatformError, while a message
// that did not authenticate comes back as DecryptionResult::error().
QCoro::Task<DecryptionResult> VornalisCoreLinux::decryptStringWithKey(QString encryptedMessage, QByteArray key512)
{
    const QVariantMap arguments{{QStringLiteral("encryptedMessage"), encryptedMessage},
                                {QStringLiteral("key512Base64"), base64Key(key512)}};
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("decryptStringWithKey"), arguments);
    if (const auto error = errorOf(reply)) {
        throw PlatformError(*error);
    }
    const QVariantMap map = reply.toMap();
    const QVariant authenticated = map.value(QStringLiteral("authenticationSuccess"));
    // The type is checked as well as the value, because toBool() alone would also accept the text
    // "true" or a non-zero number. Anything but a real boolean true counts as not authenticated.
    if (authenticated.typeId() == QMetaType::Bool && authenticated.toBool()) {
        co_return DecryptionResult::success(map.value(QStringLiteral("value")).toString());
    }
    co_return DecryptionResult::error();
}

QCoro::Task<BiometryUpsertResult> VornalisCoreLinux::upsertBiometricSecureItem(QString itemKey, QString itemValue,
                                                                               QString flavorName)
{
    // The arguments are this coroutine's own copies, so they can be moved on to the wrapper.
    co_return co_await m_keychain.upsertBiometricSecureValue(std::move(itemKey), std::move(itemValue),
                                                             std::move(flavorName));
}

QCoro::Task<BiometryGetResult> VornalisCoreLinux::getBiometricSecureItem(QString itemKey, QString biometricPrompt,
                                                                         QString biometricPromptCancel,
                                                                         QString flavorName)
{
    co_return co_await m_keychain.retrieveBiometricSecureValue(std::move(itemKey), std::move(biometricPrompt),
                                                               std::move(biometricPromptCancel), std::move(flavorName));
}

QCoro::Task<KeychainDeleteResult> VornalisCoreLinux::deleteKeychainItem(QString itemKey, QString flavorName)
{
    co_return co_await m_keychain.deleteSecureValue(std::move(itemKey), std::move(flavorName));
}

QCoro::Task<BiometryAvailabilityStatus> VornalisCoreLinux::getBiometryAvailability()
{
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("getBiometryAvailability"));
    // A reply that is not one of the known texts is read as notAvailable.
    co_return biometryAvailabilityFromText(reply);
}

QCoro::Task<void> VornalisCoreLinux::copySensitiveDataToClipboard(QString text, int secondsToLive)
{
    const QVariantMap arguments{{QStringLiteral("textToCopy"), text}, {QStringLiteral("secondsToLive"), secondsToLive}};
    // The reply is not looked at; a failure the channel raises still reaches the caller through
    // the await.
    co_await m_channel->invokeMethod(QStringLiteral("copySensitiveDataToClipboard"), arguments);
}

QCoro::Task<std::optional<QString>> VornalisCoreLinux::getDeviceType()
{
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("getDeviceType"));
    // A reply that is null or not a text means the type is unknown, and is not converted into one.
    if (reply.isNull() || reply.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return reply.toString();
}

QCoro::Task<HasUpdatesAvailableOnStoreResponse> VornalisCoreLinux::hasUpdatesAvailableOnStore()
{
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("hasUpdatesAvailableOnStore"));
    co_return hasUpdatesAvailableOnStoreFromReply(reply);
}

QCoro::Task<StoreUpdateResponse> VornalisCoreLinux::installWindowsStoreUpdate(StoreUpdateProgressCallback onProgress)
{
    // Set before the call goes out, since progress may be delivered while the reply is still
    // awaited. There is one slot for the callback, so installs must not overlap.
    m_progress = std::move(onProgress);
    QVariant reply;
    try {
        reply = co_await m_channel->invokeMethod(QStringLiteral("installStoreUpdate"));
    } catch (...) {
        // Cleared on failure too, so that late progress does not reach a callback whose install
        // has ended.
        m_progress = nullptr;
        throw;
    }
    m_progress = nullptr;
    co_return storeUpdateResponseFromReply(reply);
}

} // namespace vornalis
