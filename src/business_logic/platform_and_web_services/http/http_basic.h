#pragma once
// Addresses that carry HTTP Basic credentials ("https://login:password@host/path"), for web sites
// whose page asks for Basic authentication.
//
// Such an address holds a password in the clear: hand it only to peers that need it (a paired
// browser extension over the encrypted link), never to the system's URL opener, whose command
// line other local users can read.
#include <QString>
#include <QUrl>

namespace vornalis {

// Same scheme, host, port and path; user information "<login>:<password>", each encoded as a URI
// component; query and fragment dropped; the scheme's default port not written.
QUrl buildHttpBasicUrl(const QUrl& uri, const QString& login, const QString& password);
// The same on a text parsed leniently; the result's text.
QString buildHttpBasicUrlString(const QString& url, const QString& login, const QString& password);
// UTF-8 bytes; letters, digits and - _ . ! ~ * ' ( ) kept, every other byte "%XX" (upper case).
QString encodeUriComponent(const QString& text);

} // namespace vornalis
