/*
 * Parses scanned text strictly as a URL and reads its "code" parameter, with nothing returned when
 * either is missing; isVornalisLink combines both.
 */
#include "business_logic/stories/scanned_links.h"

#include <QUrlQuery>

namespace vornalis::scanned_links {

std::optional<QUrl> parse(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid()) {
        return std::nullopt;
    }
    return uri;
}

std::optional<QString> codeOf(const QUrl& uri)
{
    const QUrlQuery query(uri);
    const QString key = QStringLiteral("code");
    // Tells an absent parameter from an empty one: "code=" gives an empty string, so
    // isVornalisLink accepts it.
    if (!query.hasQueryItem(key)) {
        return std::nullopt;
    }
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool isVornalisLink(const QString& text, const QString& host)
{
    const std::optional<QUrl> uri = parse(text);
    return uri && uri->scheme() == QLatin1String("vornalis") && uri->host() == host && codeOf(*uri).has_value();
}

} // namespace vornalis::scanned_links
