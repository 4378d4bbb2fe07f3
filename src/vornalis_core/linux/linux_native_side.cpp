/*
 * Routes each channel call by its method name to the HTTP client, the text cipher, the keychain,
 * the clipboard or the device type reader. Arguments come in as one map, and replies go back as
 * maps or, for a few methods, as plain values. Bad arguments to the cipher and keychain methods
 * are reported inside the reply, while an unknown method or a clipboard problem raises
 * PlatformError. Biometric reads, biometric availability and store updates get fixed answers
 * without looking at the arguments.
 */
#include "vornalis_core/linux/linux_native_side.h"

#include "vornalis_core/linux/device_type.h"
#include "vornalis_core/linux/first_version_text_cipher.h"
#include "vornalis_core/platform_interface/platform_error.h"
#include "vornalis_core/platform_interface/platform_results.h"
#include "vornalis_core/platform_interface/sensitive_clipboard.h"

#include <stdexcept>

namespace vornalis {

namespace {

const QString kBiometricsUnavailable = QStringLiteral("Biometric authentication is not available on this system");

// Used by encrypt and decrypt for bad arguments; such a reply carries no result entry at all, just
// the error.
QVariantMap errorReply(const QString& error) { return {{QStringLiteral("error"), error}}; }

// The 64-byte key of "key512Base64", or nothing when it is not standard Base64 of 64 bytes.
std::optional<QByteArray> decodeKey(const QVariantMap& arguments)
{
    // A missing entry gives an invalid QVariant, whose type is not QString either, so absent and
    // wrongly typed keys take the same way out.
    const QVariant value = arguments.value(QStringLiteral("key512Base64"));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    // Without the abort option Qt skips characters outside the alphabet, and a damaged key could
    // decode to other bytes unnoticed.
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The cipher throws std::invalid_argument for other sizes, so they are stopped here. The
    // Base64 of 32 bytes, for example, decodes well but is refused.
    if (!decoded || decoded.decoded.size() != FirstVersionTextCipher::kKeyBytes) {
        return std::nullopt;
    }
    return decoded.decoded;
}

// Takes texts without converting: the number 5 gives nothing rather than "5". An empty text still
// counts as a text, so a caller that needs more must check for it.
std::optional<QString> textArgument(const QVariantMap& arguments, const QString& key)
{
    const QVariant value = arguments.value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

LinuxNativeSide::LinuxNativeSide() : LinuxNativeSide(Options{}) {}

// The keychain reads its service name from m_options, not from the parameter, which has been moved
// from by then. This relies on m_options being declared before m_keychain, since members are
// initialised in declaration order.
LinuxNativeSide::LinuxNativeSide(Options options) : m_options(std::move(options)), m_keychain(m_options.keychainService)
{
}

QCoro::Task<QVariant> LinuxNativeSide::invokeMethod(QString method, QVariant arguments)
{
    // Arguments that are not a map become an empty map, so the handlers see them as missing
    // entries.
    const QVariantMap map = arguments.toMap();
    if (method == u"makeProxiedNativeRequest") {
        co_return co_await m_http.perform(ProxiedNativeRequest::fromArguments(map));
    }
    if (method == u"encryptToStringWithKey") {
        co_return co_await encrypt(map);
    }
    if (method == u"decryptStringWithKey") {
        co_return co_await decrypt(map);
    }
    if (method == u"upsertBiometricSecureItem") {
        co_return co_await upsertItem(map);
    }
    if (method == u"getKeychainItem") {
        co_return co_await getItem(map);
    }
    if (method == u"getBiometricSecureItem") {
        // No biometric device exists to release the app key behind a prompt.
        co_return QVariantMap{
            {QStringLiteral("status"), biometryGetStatusWireText(BiometryGetStatus::missingDevice)},
            {QStringLiteral("itemValue"), QVariant()},
            {QStringLiteral("error"), kBiometricsUnavailable},
        };
    }
    if (method == u"getBiometryAvailability") {
        // The reply is the bare status text, not a map as for getBiometricSecureItem.
        co_return biometryAvailabilityWireText(BiometryAvailabilityStatus::notAvailable);
    }
    if (method == u"copySensitiveDataToClipboard") {
        co_return copyToClipboard(map);
    }
    if (method == u"getDeviceType") {
        co_return optionalToVariant(readDeviceType(m_options.chassisTypeFile));
    }
    if (method == u"hasUpdatesAvailableOnStore") {
        co_return QVariantMap{
            {QStringLiteral("status"), QStringLiteral("SUCCESS")},
            {QStringLiteral("hasUpdatesAvailable"), false},
            {QStringLiteral("errorMessage"), QVariant()},
        };
    }
    if (method == u"installStoreUpdate") {
        co_return QVariantMap{
            {QStringLiteral("status"), QStringLiteral("NO_UPDATE_AVAILABLE")},
            {QStringLiteral("errorMessage"), QVariant()},
        };
    }
    // Reached when no name above matched. A method "foo" gives "No implementation found for method
    // foo on channel vornalis_core_linux".
    throw PlatformError(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name()));
}

QCoro::Task<QVariant> LinuxNativeSide::encrypt(QVariantMap arguments)
{
    const auto key = decodeKey(arguments);
    const auto message = textArgument(arguments, QStringLiteral("message"));
    // The key is tested before the message, so when both are bad the error names the key.
    if (!key) {
        co_return errorReply(QStringLiteral("key512Base64 must be the Base64 of 64 bytes"));
    }
    if (!message) {
        co_return errorReply(QStringLiteral("message must be a text"));
    }
    co_return QVariantMap{{QStringLiteral("encryptedMessage"), FirstVersionTextCipher::encrypt(*message, *key)}};
}

QCoro::Task<QVariant> LinuxNativeSide::decrypt(QVariantMap arguments)
{
    const auto key = decodeKey(arguments);
    const auto encrypted = textArgument(arguments, QStringLiteral("encryptedMessage"));
    if (!key) {
        co_return errorReply(QStringLiteral("key512Base64 must be the Base64 of 64 bytes"));
    }
    if (!encrypted) {
        co_return errorReply(QStringLiteral("encryptedMessage must be a text"));
    }
    // Malformed text, a wrong key and clear text that is not UTF-8 all come back as nothing.
    // Callers must read authenticationSuccess, because an empty value can also be the true clear
    // text.
    const std::optional<QString> clear = FirstVersionTextCipher::decrypt(*encrypted, *key);
    // A text that does not authenticate still answers a (empty) value, as the callers expect.
    co_return QVariantMap{
        {QStringLiteral("value"), clear.value_or(QString())},
        {QStringLiteral("authenticationSuccess"), clear.has_value()},
    };
}

QCoro::Task<QVariant> LinuxNativeSide::upsertItem(QVariantMap arguments)
{
    const auto key = textArgument(arguments, QStringLiteral("itemKey"));
    const auto value = textArgument(arguments, QStringLiteral("itemValue"));
    // An empty value may be stored; an empty item key may not.
    if (!key || key->isEmpty() || !value) {
        co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("error")},
                              {QStringLiteral("error"), QStringLiteral("itemKey and itemValue must be texts")}};
    }
    const auto result = co_await m_keychain.write(*key, *value);
    co_return QVariantMap{
        {QStringLiteral("status"), result.success ? QStringLiteral("ok") : QStringLiteral("error")},
        {QStringLiteral("error"), optionalToVariant(result.error)},
    };
}

// Success, error and value are passed on separately because KeychainWrapper::appKeyWithoutPrompt
// depends on the difference: success with a null itemValue means that there is no app key yet and
// one may be created, while success false stops the store.
QCoro::Task<QVariant> LinuxNativeSide::getItem(QVariantMap arguments)
{
    const auto key = textArgument(arguments, QStringLiteral("itemKey"));
    if (!key || key->isEmpty()) {
        co_return QVariantMap{{QStringLiteral("success"), false},
                              {QStringLiteral("error"), QStringLiteral("itemKey must be a text")},
                              {QStringLiteral("itemValue"), QVariant()}};
    }
    const auto result = co_await m_keychain.read(*key);
    co_return QVariantMap{
        {QStringLiteral("success"), result.success},
        {QStringLiteral("error"), optionalToVariant(result.error)},
        {QStringLiteral("itemValue"), optionalToVariant(result.value)},
    };
}

// Throws on bad input instead of answering an error map, since its reply is a bare true with no
// room for an error text.
QVariant LinuxNativeSide::copyToClipboard(const QVariantMap& arguments)
{
    SensitiveClipboard* clipboard = SensitiveClipboard::installed();
    if (!clipboard) {
        throw PlatformError(QStringLiteral("No clipboard is available"));
    }
    const auto text = textArgument(arguments, QStringLiteral("textToCopy"));
    bool ok = false;
    // A numeric text such as "30" is converted too. A missing entry leaves ok false and is refused
    // below.
    const int seconds = arguments.value(QStringLiteral("secondsToLive")).toInt(&ok);
    if (!text || !ok || seconds < 0) {
        throw PlatformError(QStringLiteral("textToCopy must be a text and secondsToLive a positive integer"));
    }
    clipboard->copySensitiveText(*text, seconds);
    return true;
}

} // namespace vornalis
