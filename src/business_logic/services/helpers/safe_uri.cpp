#include "business_logic/services/helpers/safe_uri.h"

namespace vornalis {

namespace {

const QString kHttps = QStringLiteral("https");
const QString kSchemeSeparator = QStringLiteral("://");

// Returned when nothing at all can be read; callers rely on getting some URI, never on its value.
// The host is under the reserved ".invalid" domain so that it can never stand for a real site
// (a placeholder such as a local host name would match whatever runs there).
QUrl fallbackUri() { return QUrl(QStringLiteral("http://x.invalid")); }

// One attempt with the RFC 3986 parser: characters not allowed in the path, query or fragment
// are percent-encoded; misplaced delimiters, a bad port or a bad IPv6 address fail.
std::optional<QUrl> tryParse(const QString& candidate)
{
    QUrl url(candidate, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QUrl parseUnsafeUriAttempt(const QString& text, bool isRetry)
{
    const QString trimmed = text.trimmed();

    // 1. A complete URL.
    if (const auto url = tryParse(trimmed); url && !url->scheme().isEmpty() && !url->authority().isEmpty()) {
        return *url;
    }

    // 2. A bare IPv6 address typed without brackets.
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"))) {
        const qsizetype schemeEnd = trimmed.indexOf(kSchemeSeparator);
        const QString scheme = trimmed.left(schemeEnd);
        const qsizetype restStart = schemeEnd + kSchemeSeparator.size();
        const qsizetype secondSeparator = trimmed.indexOf(kSchemeSeparator, restStart);
        const QString rest =
            secondSeparator < 0 ? trimmed.mid(restStart) : trimmed.mid(restStart, secondSeparator - restStart);
        const QStringList parts = rest.split(QLatin1Char('/'));
        const QString host = parts.first();
        const QString path = parts.size() > 1 ? QLatin1Char('/') + parts.mid(1).join(QLatin1Char('/')) : QString();
        if (const auto url = tryParse(scheme + QStringLiteral("://[") + host + QLatin1Char(']') + path)) {
            return *url;
        }
    }

    // 3. A text without scheme, built from the text as passed (not trimmed).
    QString candidate;
    if (text.startsWith(kSchemeSeparator)) {
        candidate = kHttps + text;
    } else if (text.startsWith(QLatin1Char(':'))) {
        candidate = QStringLiteral("https://") + text.mid(1);
    } else if (!text.contains(QLatin1Char(':'))) {
        candidate = QStringLiteral("https://") + text;
    } else {
        candidate = trimmed;
    }
    if (const auto url = tryParse(candidate)) {
        return *url;
    }

    // 4. One more round behind "https://".
    if (isRetry) {
        return fallbackUri();
    }
    return parseUnsafeUriAttempt(QStringLiteral("https://") + text, true);
}

} // namespace

QUrl parseUnsafeUri(const QString& text) { return parseUnsafeUriAttempt(text, false); }

QString uriText(const QUrl& uri) { return uri.toString(QUrl::FullyEncoded); }

QStringList validUrls(const QStringList& texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString& text : texts) {
        QString url = uriText(parseUnsafeUri(text));
        if (url != QLatin1String("https://")) {
            result.append(std::move(url));
        }
    }
    return result;
}

QString urlWithCleanEnd(const QString& text)
{
    QString result = text.trimmed();
    if (result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    return result;
}

QString urlWithouSensitiveData(const QString& text)
{
    const QUrl uri = parseUnsafeUri(text);
    return uri.scheme() + kSchemeSeparator + uri.host();
}

QString getSafeOrigin(const QUrl& uri)
{
    QString origin = uri.scheme() + kSchemeSeparator + uri.host();
    if (uri.port() >= 0) {
        origin += QLatin1Char(':') + QString::number(uri.port());
    }
    return origin;
}

QString getNonEmptyName(const QString& name, const std::optional<QString>& url, const QString& fallback)
{
    if (!name.isEmpty()) {
        return name;
    }
    if (!url || url->trimmed().isEmpty()) {
        return fallback;
    }
    const QUrl uri = parseUnsafeUri(*url);
    if (uri == fallbackUri() && !url->contains(fallbackUri().host(), Qt::CaseInsensitive)) {
        return url->trimmed(); // unreadable: named after its text, never after the placeholder
    }
    const QString scheme = uri.scheme();
    const bool nonDefaultPort = (scheme == QLatin1String("https") && uri.port(443) != 443)
        || (scheme == QLatin1String("http") && uri.port(80) != 80);
    if (nonDefaultPort) {
        return uri.host() + QLatin1Char(':') + QString::number(uri.port());
    }
    return uri.host().isEmpty() ? uriText(uri) : uri.host();
}

} // namespace vornalis
