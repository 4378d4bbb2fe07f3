/*
 * Builds and recognises the links that carry an invitation code, in two shapes: a custom-scheme
 * link and an https link on the host that makerWebAppHost returns. Both builders append the same
 * percent-encoded query, and both recognisers require a "code" item in it. contactProtocolCode
 * reads the code back without looking at scheme, host or path, so that check belongs to the
 * recognisers.
 */
#include "business_logic/business_state/trusted_contact/contact_links.h"

#include "business_logic/platform_and_web_services/api/api_settings.h"

#include <QStringList>
#include <QUrlQuery>

namespace vornalis {

namespace {

const QString kContactProtocol = QStringLiteral("contact-protocol");

// Presence is enough: "?code=" with an empty value passes too.
bool hasCode(const QUrl& uri) { return QUrlQuery(uri).hasQueryItem(QStringLiteral("code")); }

bool isCustomSchemeContactLink(const QUrl& uri)
{
    // QUrl lower-cases scheme and host when it parses, so plain comparisons do. The path is not
    // compared.
    return uri.scheme() == QLatin1String("vornalis") && uri.host() == kContactProtocol && hasCode(uri);
}

} // namespace

QString makerWebAppHost() { return api::webAppHost(); }

namespace {

// "?name=<name>&code=<code>": every value percent-encoded, so that no "&", "#", "=" or "+" of a
// name can end it early, add a parameter or hide the code.
QString invitationQuery(const QString& code, const QString& name)
{
    return QStringLiteral("?name=") + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("&code=")
        + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

} // namespace

QString storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name)
{
    return QStringLiteral("vornalis://contact-protocol") + invitationQuery(code, name);
}

QString buildWebContactProtocolLink(const QString& code, const QString& name)
{
    return QStringLiteral("https://") + makerWebAppHost() + QStringLiteral("/contact-protocol")
        + invitationQuery(code, name);
}

bool isContactProcotol(const QUrl& uri)
{
    if (!uri.isValid()) {
        return false;
    }
    if (isCustomSchemeContactLink(uri)) {
        return true;
    }
    if (uri.scheme() != QLatin1String("https") || uri.host().compare(makerWebAppHost(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    // Empty parts are dropped, so "/contact-protocol/" still gives the one segment, while
    // "/a/contact-protocol" gives two and fails.
    const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments == QStringList{kContactProtocol} && hasCode(uri);
}

bool storyContactProtocolQRValidator(const std::optional<QString>& text)
{
    if (!text) {
        return false;
    }
    // Strict parsing makes a text with a stray space invalid, where the default tolerant mode
    // would repair it.
    const QUrl uri(*text, QUrl::StrictMode);
    return uri.isValid() && isCustomSchemeContactLink(uri);
}

std::optional<QString> contactProtocolCode(const QUrl& uri)
{
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(QStringLiteral("code"))) {
        return std::nullopt;
    }
    // Undoes the encoding of the builders: "a%26b" comes back as "a&b".
    return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

} // namespace vornalis
