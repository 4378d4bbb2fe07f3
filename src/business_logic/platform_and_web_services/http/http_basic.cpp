#include "business_logic/platform_and_web_services/http/http_basic.h"

#include "business_logic/services/helpers/safe_uri.h"

namespace vornalis {

QString encodeUriComponent(const QString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || QByteArrayView("-_.!~*'()").contains(c);
        if (kept) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[byte >> 4]);
            out += QLatin1Char(kHex[byte & 0xF]);
        }
    }
    return out;
}

QUrl buildHttpBasicUrl(const QUrl& uri, const QString& login, const QString& password)
{
    QUrl result;
    result.setScheme(uri.scheme());
    result.setUserName(encodeUriComponent(login), QUrl::TolerantMode);
    result.setPassword(encodeUriComponent(password), QUrl::TolerantMode);
    result.setHost(uri.host());
    const int defaultPort = uri.scheme() == u"https" ? 443 : (uri.scheme() == u"http" ? 80 : -1);
    if (uri.port() > 0 && uri.port() != defaultPort) {
        result.setPort(uri.port());
    }
    result.setPath(uri.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    return result;
}

QString buildHttpBasicUrlString(const QString& url, const QString& login, const QString& password)
{
    return uriText(buildHttpBasicUrl(parseUnsafeUri(url), login, password));
}

} // namespace vornalis
