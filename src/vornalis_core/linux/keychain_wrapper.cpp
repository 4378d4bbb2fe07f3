/*
 * Keeps secret texts as encrypted files, under an app key that the native side holds behind the
 * method channel. A store works out the file path, fetches the app key or creates one if there is
 * none, encrypts the value through the cipher object and writes the file. A retrieval looks at the
 * file first and asks the channel for the key, with its prompt, once it has something to decrypt.
 * Deleting removes the file and leaves the app key, which the other items share. The three public
 * operations turn exceptions from these steps into error results.
 */
#include "vornalis_core/linux/keychain_wrapper.h"

#include "business_logic/services/helpers/file_io.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/platform_interface/vornalis_core_platform.h"

#include <QDir>
#include <QVariantMap>
#include <sodium.h>

namespace vornalis {

namespace {

// The first-version text cipher throws for a key of any other length.
constexpr int kAppKeyBytes = 64;

} // namespace

KeychainWrapper::KeychainWrapper(MethodChannel* channel, VornalisCorePlatform* cipher, FilesDirectory filesDirectory)
    : m_channel(channel), m_cipher(cipher), m_filesDirectory(std::move(filesDirectory))
{
}

// Runs first in the try block of each public operation, so a missing directory or a bad item key
// becomes an error result before the channel is asked for anything.
QString KeychainWrapper::protectedValueFile(const QString& itemKey, const QString& flavorName) const
{
    // Calling an empty std::function would throw std::bad_function_call, so an unset callback is
    // treated like a directory that was not found.
    const std::optional<QString> directory = m_filesDirectory ? m_filesDirectory(flavorName) : std::nullopt;
    if (!directory) {
        throw PlatformError(QStringLiteral("Files dir not found"));
    }
    // The item key becomes part of a file name: it must not lead out of the files directory.
    if (itemKey.isEmpty() || itemKey.contains(QLatin1Char('/')) || itemKey.contains(QLatin1Char('\\'))
        || itemKey.contains(QChar(0)) || itemKey == u".." || itemKey == u".") {
        throw PlatformError(QStringLiteral("Invalid item key"));
    }
    return QDir(*directory).filePath(QStringLiteral("KEYCHAIN_PROTECTED_") + itemKey + QStringLiteral(".txt"));
}

// Keeps "no key yet" apart from "the lookup failed". Nothing is returned when the lookup succeeded
// without a value, which lets the store create a key; a failed lookup throws, because a new key
// made then could replace one that existing files still need.
QCoro::Task<std::optional<QByteArray>> KeychainWrapper::appKeyWithoutPrompt()
{
    // Arguments are built before the await: GCC 12 miscompiles QStringLiteral temporaries that live
    // across a co_await.
    const QVariantMap arguments{{QStringLiteral("itemKey"), biometricAppKeyName()}};
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("getKeychainItem"), arguments);
    const KeychainGetResult result = keychainGetResultFromReply(reply);
    if (!result.success) {
        throw PlatformError(result.error.value_or(QStringLiteral("null")));
    }
    if (!result.itemValue) {
        co_return std::nullopt;
    }
    co_return QByteArray::fromBase64(result.itemValue->toLatin1());
}

// Returns the key after the native side has confirmed that it is stored. Returning it earlier
// could leave a file encrypted under a key that nobody kept.
QCoro::Task<QByteArray> KeychainWrapper::createAppKey()
{
    // Must come before randombytes_buf. It returns 1 when the library is already initialised, so a
    // negative result is the failure and repeated calls do no harm.
    if (sodium_init() < 0) {
        throw PlatformError(QStringLiteral("libsodium could not be initialised"));
    }
    QByteArray key(kAppKeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), key.size());
    // The item value is text, so the key travels as Base64: 64 bytes become 88 characters, which
    // appKeyWithoutPrompt turns back into bytes.
    const QVariantMap arguments{{QStringLiteral("itemKey"), biometricAppKeyName()},
                                {QStringLiteral("itemValue"), QString::fromLatin1(key.toBase64())}};
    const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("upsertBiometricSecureItem"), arguments);
    const KeychainUpsertResult result = keychainUpsertResultFromReply(reply);
    if (result.status != KeychainUpsertStatus::ok) {
        throw PlatformError(result.error.value_or(QStringLiteral("null")));
    }
    co_return key;
}

// The parameters are taken by value because the coroutine suspends, and references to the caller's
// strings could dangle by the time it resumes.
QCoro::Task<BiometryUpsertResult> KeychainWrapper::upsertBiometricSecureValue(QString itemKey, QString value,
                                                                              QString flavorName)
{
    // The guard lives in the coroutine frame, so it spans the awaits below, from the key lookup to
    // the file write.
    auto guard = co_await m_storeMutex.lock();
    std::exception_ptr failure;
    try {
        const QString path = protectedValueFile(itemKey, flavorName);
        std::optional<QByteArray> key = co_await appKeyWithoutPrompt();
        if (!key) {
            key = co_await createAppKey();
        }
        const QString encrypted = co_await m_cipher->encryptToStringWithKey(value, *key);
        // Comes last, so a failure in the key or encryption steps leaves an earlier file for this
        // item as it was.
        file_io::writeTextAtomically(path, encrypted); // owner-only, replaced whole
        co_return BiometryUpsertResult{BiometryUpsertStatus::ok, std::nullopt};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return BiometryUpsertResult{BiometryUpsertStatus::error, failureText(failure)};
}

QCoro::Task<BiometryGetResult> KeychainWrapper::retrieveBiometricSecureValue(QString itemKey, QString biometricPrompt,
                                                                             QString biometricPromptCancel,
                                                                             QString flavorName)
{
    std::exception_ptr failure;
    try {
        const QString path = protectedValueFile(itemKey, flavorName);
        // A value that was not stored is a success without a value, and an empty file below counts
        // the same. Both return before the channel call, so the user sees no prompt for nothing.
        if (!file_io::exists(path)) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt};
        }
        const QString encrypted = file_io::readText(path);
        if (encrypted.isEmpty()) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt};
        }
        const QVariantMap arguments{{QStringLiteral("biometricPrompt"), biometricPrompt},
                                    {QStringLiteral("biometricPromptCancel"), biometricPromptCancel},
                                    {QStringLiteral("itemKey"), biometricAppKeyName()}};
        const QVariant reply = co_await m_channel->invokeMethod(QStringLiteral("getBiometricSecureItem"), arguments);
        const BiometryGetResult appKey = biometryGetResultFromReply(reply);
        // Any other status, with its error text, goes back to the caller unchanged.
        if (appKey.status != BiometryGetStatus::ok) {
            co_return appKey;
        }
        // No new key is created here, unlike in a store: it could not decrypt the file that
        // already exists.
        if (!appKey.itemValue) {
            co_return BiometryGetResult{
                BiometryGetStatus::otherError,
                QStringLiteral(
                    "WINDOWS KEYCHAIN WRAPPER ERROR: BiometricAppKey was null while protected value was not!"),
                std::nullopt};
        }
        const DecryptionResult clear =
            co_await m_cipher->decryptStringWithKey(encrypted, QByteArray::fromBase64(appKey.itemValue->toLatin1()));
        // Both tests matter. LinuxNativeSide answers a failed decryption with an empty value and
        // authenticationSuccess false, so the value alone would pass for a stored empty text.
        if (clear.authenticationSuccess && clear.value) {
            co_return BiometryGetResult{BiometryGetStatus::ok, std::nullopt, clear.value};
        }
        co_return BiometryGetResult{BiometryGetStatus::otherError,
                                    QStringLiteral("WINDOWS KEYCHAIN WRAPPER ERROR: the protected value could not be "
                                                   "authenticated or decrypted. This is very unexpected."),
                                    std::nullopt};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return BiometryGetResult{BiometryGetStatus::otherError, failureText(failure), std::nullopt};
}

// Unlike a retrieval, this treats a missing file as a failure: deleting one item twice gives
// success, then "File not found".
QCoro::Task<KeychainDeleteResult> KeychainWrapper::deleteSecureValue(QString itemKey, QString flavorName)
{
    try {
        const QString path = protectedValueFile(itemKey, flavorName);
        if (!file_io::exists(path)) {
            co_return KeychainDeleteResult{QStringLiteral("File not found: ") + path, false};
        }
        file_io::remove(path);
        co_return KeychainDeleteResult{std::nullopt, true};
    } catch (...) {
        co_return KeychainDeleteResult{failureText(std::current_exception()), false};
    }
}

} // namespace vornalis
