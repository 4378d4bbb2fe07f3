/*
 * Builds the value of an e-mail field and collects addresses back out of shared-field lists. The
 * overload for accounts only gathers their lists; the one for lists does the checks and drops
 * duplicates.
 */
#include "business_logic/external_models/connector_email_fields.h"

#include "business_logic/external_models/connector_records.h"

#include <QSet>
#include <nlohmann/json.hpp>

namespace vornalis {

JsonObject generateEmailValue(const QString& address)
{
    Json value = Json::object();
    value["address"] = json::fromString(address);
    return JsonObject(std::move(value));
}

QStringList extractEmails(const QList<JsonObjectList>& accountDataLists)
{
    QStringList addresses;
    QSet<QString> seen;
    for (const JsonObjectList& fields : accountDataLists) {
        for (const JsonObject& field : fields) {
            const Json& object = json::requireObject(field.json(), "SharedFieldStructure");
            const RequestableField type = fieldFromString(json::readString(object, "type"));
            // The result is dropped on purpose: this read checks the key of every field, including
            // those the type test below skips.
            json::readString(object, "key");
            if (type != RequestableField::email) {
                continue;
            }
            const QString address = json::readString(json::readObject(object, "value"), "address");
            // The comparison is exact, so spellings that differ in case both stay. The set finds
            // duplicates while the list keeps the order: b, a, b gives b, a.
            if (!address.isEmpty() && !seen.contains(address)) {
                seen.insert(address);
                addresses.append(address);
            }
        }
    }
    return addresses;
}

QStringList extractEmails(const QList<ConnectorAccountDTO>& accounts)
{
    QList<JsonObjectList> lists;
    lists.reserve(accounts.size());
    for (const ConnectorAccountDTO& account : accounts) {
        lists.append(account.accountData);
    }
    return extractEmails(lists);
}

} // namespace vornalis
