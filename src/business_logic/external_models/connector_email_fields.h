#pragma once
// The e-mail fields exchanged with partner connectors: the value of such a field is the object
// {"address": text}.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/json_object.h"

#include <QList>
#include <QStringList>

namespace vornalis {

// {"address": address}
JsonObject generateEmailValue(const QString& address);

// The non-empty e-mail addresses of the accounts' shared fields, each once, in the order met.
// A field whose "type" is not a known field name fails (ValueNotManagedException), and so does a
// field whose "key" is not a text or an e-mail field whose value is not {"address": text}.
QStringList extractEmails(const QList<ConnectorAccountDTO>& accounts);
// The same over the accounts' shared-field lists.
QStringList extractEmails(const QList<JsonObjectList>& accountDataLists);

} // namespace vornalis
