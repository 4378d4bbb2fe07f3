#pragma once
// URL helpers for addresses typed by users or received from browsers: a parser that never fails,
// and the texts derived from a parsed address (origin, display name, cleaned lists).
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace vornalis {

// Parses a URL leniently and never fails: a complete URL is kept as parsed; a bare host (with or
// without a path) gets "https://"; a bare IPv6 address behind "http(s)://" gets its brackets;
// whatever cannot be read at all gives a fixed placeholder address.
QUrl parseUnsafeUri(const QString& text);

// The text form of a parsed URI: the normalised, percent-encoded form (scheme and host in lower
// case).
QString uriText(const QUrl& uri);

// Each text parsed leniently and written back in its text form; entries that come out as exactly
// "https://" are dropped; order kept.
QStringList validUrls(const QStringList& texts);

// The text trimmed, then one final "/" removed when present.
QString urlWithCleanEnd(const QString& text);

// Scheme, "://" and host of the leniently parsed text; path, query, fragment, port and user
// information dropped.
QString urlWithouSensitiveData(const QString& text);

// Scheme, "://", host, and ":" + port only when the URI carries an explicit port.
QString getSafeOrigin(const QUrl& uri);

// `name` when not empty; else `fallback` when `url` is absent, empty or blank; else the host of the
// leniently parsed url, followed by ":" and the port when it is not the scheme's default (http
// and https only), or the URI's whole text when it has no host, or the url's own text when it
// cannot be read at all (never the placeholder's host).
QString getNonEmptyName(const QString& name, const std::optional<QString>& url, const QString& fallback);

} // namespace vornalis
