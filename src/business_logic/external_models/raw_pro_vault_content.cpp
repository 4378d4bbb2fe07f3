/*
 * Converts an organisation vault between its JSON object and typed lists, and hands out the ids of
 * its elements. fromJson reads the lists, keeps the source object and then repairs repeated ids,
 * drawing new ones from lastElementIndex. toJson writes the model's keys over the kept object, so
 * a read followed by a write carries unknown data along. The two repair functions here also serve
 * the shared vault's reader, which passes its own counter.
 */
#include "business_logic/external_models/raw_pro_vault_content.h"

#include "business_logic/external_models/pro_content_element_events.h"

#include "business_logic/services/raw_pro_vault_content_merger.h"
#include "business_logic/services/remove_duplicates_in_list.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vornalis {

namespace {

using pro_content::readList;
using pro_content::writeList;

// Keeps an absent map apart from an empty one: the first gives nullopt, the second a map without
// entries, and writeParentMap turns them back into null and {}.
std::optional<std::map<QString, QString>> readParentMap(const Json& object)
{
    const Json* map = json::readOptionalObject(object, "sharedVaultParentMap");
    if (!map) {
        return std::nullopt;
    }
    std::map<QString, QString> out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // The value is read again by its key to go through readString, which checks that it is a
        // string.
        out.emplace(QString::fromStdString(it.key()), json::readString(*map, it.key()));
    }
    return out;
}

Json writeParentMap(const std::optional<std::map<QString, QString>>& map)
{
    if (!map) {
        return Json(nullptr);
    }
    Json out = Json::object();
    for (const auto& [sharedVaultId, folderId] : *map) {
        json::appendMember(out, sharedVaultId.toStdString(), json::write(folderId));
    }
    return out;
}

// URL lists holding the same texts with the same counts, in any order.
bool sameUrlMultiset(QStringList a, QStringList b)
{
    // The copies taken by value can be sorted without disturbing the stored order. ["a", "b", "a"]
    // equals ["b", "a", "a"], but ["a", "b"] differs from ["a", "b", "b"] already by size.
    if (a.size() != b.size()) {
        return false;
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

QList<InternetAccountDTO> fixSameIdInInternetAccountList(const QList<InternetAccountDTO>& list,
                                                         const std::function<QString()>& newId)
{
    return removeDuplicatesInList(
        list,
        [](const InternetAccountDTO& a, const InternetAccountDTO& b) {
            // The id takes no part in the comparison, which is about content alone. Addresses
            // count as equal in any order, so reordering them does not make an account a different
            // one.
            return a.name == b.name && a.login == b.login && a.password == b.password && a.note == b.note
                && sameUrlMultiset(a.urls, b.urls);
        },
        newId);
}

QList<SecureCodeDTO> fixSameIdInSecureCodeList(const QList<SecureCodeDTO>& list, const std::function<QString()>& newId)
{
    return removeDuplicatesInList(
        list,
        [](const SecureCodeDTO& a, const SecureCodeDTO& b) {
            return a.name == b.name && a.code == b.code && a.note == b.note;
        },
        newId);
}

RawProVaultContent RawProVaultContent::fromJson(Json object)
{
    json::requireObject(object, "RawProVaultContent");
    RawProVaultContent out;
    out.sharingKeyPair = Base64KeyPair::fromJson(json::readObject(object, "sharingKeyPair"));
    out.lastElementIndex = json::readInt(object, "lastElementIndex");
    out.devicePasswordBackupPublicKeyList =
        readList<DevicePasswordBackupPublicKey>(object, "devicePasswordBackupPublicKeyList");
    out.creditCardList = readList<CreditCardDTO>(object, "creditCardList");
    out.ibanList = readList<IbanDTO>(object, "ibanList");
    out.folderList = readList<FolderDTO>(object, "folderList");
    out.secureCodeList = readList<SecureCodeDTO>(object, "secureCodeList");
    out.internetAccountList = readList<InternetAccountDTO>(object, "internetAccountList");
    out.connectorAccountList = readList<ConnectorAccountDTO>(object, "connectorAccountList");
    out.passwordHistory = readList<PasswordHistoryEntry>(object, "passwordHistory");
    out.sharedVaultParentMap = readParentMap(object);
    // Must follow the last read, since the move leaves nothing to read in `object`.
    out.rawJson = JsonObject(std::move(object));
    // Works on the counter of `out`, read above. With the counter at 10, a code that needs a fresh
    // id gets "11" and an account after it "12"; swapping the two repairs would swap these ids.
    const std::function<QString()> newId = [&out]() { return out.nextElementID(); };
    out.secureCodeList = fixSameIdInSecureCodeList(out.secureCodeList, newId);
    out.internetAccountList = fixSameIdInInternetAccountList(out.internetAccountList, newId);
    return out;
}

RawProVaultContent RawProVaultContent::empty(const QString& deviceId, const QString& devicePasswordBackupPublicKey,
                                             Base64KeyPair sharingKeyPair)
{
    RawProVaultContent out;
    out.sharingKeyPair = std::move(sharingKeyPair);
    out.lastElementIndex = 0;
    out.devicePasswordBackupPublicKeyList = {DevicePasswordBackupPublicKey{deviceId, devicePasswordBackupPublicKey}};
    // Set to an empty map rather than left unset, so that a new vault writes {} and not null.
    out.sharedVaultParentMap = std::map<QString, QString>{};
    return out;
}

QString RawProVaultContent::nextElementID()
{
    ++lastElementIndex;
    return QString::number(lastElementIndex);
}

bool RawProVaultContent::takeUnusedId(const QString& id)
{
    bool isNumber = false;
    const std::int64_t index = id.toLongLong(&isNumber);
    // Three cases are refused: text that is not a number or does not fit 64 bits, a number the
    // counter has already reached, and a spelling other than the plain decimal one, such as "007",
    // which reads as 7 but is written "7".
    if (!isNumber || index <= lastElementIndex || QString::number(index) != id) {
        return false;
    }
    // Jumps straight to the id taken. With the counter at 5, taking "7" makes the next new element
    // "8", and "6" is never handed out.
    lastElementIndex = index;
    return true;
}

Json RawProVaultContent::toJson() const
{
    Json own = Json::object();
    json::appendMember(own, "sharingKeyPair", sharingKeyPair.toJson());
    json::appendMember(own, "lastElementIndex", Json(lastElementIndex));
    json::appendMember(own, "devicePasswordBackupPublicKeyList", writeList(devicePasswordBackupPublicKeyList));
    json::appendMember(own, "creditCardList", writeList(creditCardList));
    json::appendMember(own, "ibanList", writeList(ibanList));
    json::appendMember(own, "folderList", writeList(folderList));
    json::appendMember(own, "secureCodeList", writeList(secureCodeList));
    json::appendMember(own, "internetAccountList", writeList(internetAccountList));
    json::appendMember(own, "connectorAccountList", writeList(connectorAccountList));
    json::appendMember(own, "passwordHistory", writeList(passwordHistory));
    json::appendMember(own, "sharedVaultParentMap", writeParentMap(sharedVaultParentMap));
    // The lists have to be complete in `own` before this point, as the kept object still shows the
    // vault as it was when read.
    return rawProVaultContentMergeMaps(rawJson.json(), own);
}

QByteArray RawProVaultContent::toUtf8() const { return json::dump(toJson()); }

} // namespace vornalis
