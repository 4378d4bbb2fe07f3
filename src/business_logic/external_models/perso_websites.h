#pragma once
// The well-known websites that a personal vault's account form suggests as the user types an
// account's name: a fixed list, the same for every personal vault and every language.
#include "business_logic/external_models/authorized_socket_client.h"

#include <QList>

namespace vornalis {

// The 185 websites, in their fixed order.
const QList<WebsiteConfig>& persoWebsites();

// The websites whose lower-cased name contains the lower-cased text, in list order.
QList<WebsiteConfig> websitesMatching(const QList<WebsiteConfig>& websites, const QString& typedName);

} // namespace vornalis
