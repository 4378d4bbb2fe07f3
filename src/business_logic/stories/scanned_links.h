#pragma once
// Links of the "vornalis" scheme that carry a one-time code ("vornalis://<host>?code=<code>"), as
// typed, scanned from a QR code or received as a deep link. Scanned text comes from anywhere: a text
// that is not a URI is simply not such a link.
#include <QString>
#include <QUrl>

#include <optional>

namespace vornalis::scanned_links {

// The text read as a URI; nothing when it is not one.
std::optional<QUrl> parse(const QString& text);
// The "code" query parameter, decoded; nothing when the link has none.
std::optional<QString> codeOf(const QUrl& uri);
// Scheme "vornalis", this host, and a "code" parameter.
bool isVornalisLink(const QString& text, const QString& host);

} // namespace vornalis::scanned_links
