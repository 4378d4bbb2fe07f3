#pragma once
// The websites the account form offers as the user types an account's name: the organisation's
// own list for an organisation vault, the built-in list for a personal one. The list stays the
// last vault's until the next vault screen opens.
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <QList>

namespace vornalis {

ValueNotifier<QList<WebsiteConfig>>& websiteListState();

// Run when the vault screen opens; nothing without a current vault. A failure is reported and
// leaves the list as it was, and so does an answer that comes after another vault was opened.
QCoro::Task<void> initWebsiteList();

} // namespace vornalis
