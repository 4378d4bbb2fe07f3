#pragma once
// The links that carry a trusted-contact invitation: the custom-scheme link shown as a QR code and
// the web form on the maker's application host. Only the "code" parameter is ever read back.
#include <QString>
#include <QUrl>

#include <optional>

namespace vornalis {

// The maker's application web host accepted in web links.
QString makerWebAppHost();

// "vornalis://contact-protocol?name=<name>&code=<code>", each value percent-encoded so that a name
// holding "&", "#" or "=" cannot change or hide the code.
QString storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name);
// The same invitation as a web link on the maker's application host, for the message the inviter
// sends: "https://<host>/contact-protocol?name=<name>&code=<code>", values percent-encoded alike.
QString buildWebContactProtocolLink(const QString& code, const QString& name);
// The custom-scheme form, or https on the maker's web-app host with the single path segment
// "contact-protocol"; both with a "code" query parameter.
bool isContactProcotol(const QUrl& uri);
// A scanned text that is a custom-scheme contact link with a "code" parameter.
bool storyContactProtocolQRValidator(const std::optional<QString>& text);
// The "code" parameter of a contact link, decoded (nothing when absent).
std::optional<QString> contactProtocolCode(const QUrl& uri);

} // namespace vornalis
