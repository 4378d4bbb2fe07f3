/*
 * Converts the messages and payloads of trusted contacts to and from JSON, and gives them text
 * forms and hashes. A message is a variant: its "T" selects the kind on reading and is derived
 * from the held kind on writing, so there is no stored tag that could disagree with the content.
 * The other payloads are plain structs whose fields are read and written by key. Fields are taken
 * in a fixed order throughout, which decides the layout of the text and the value of the hash.
 */
#include "business_logic/external_models/trusted_contact_records.h"

#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/record_text.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace vornalis {

using model::append;
using model::hashCombine;

// Reads "T" first and then only the fields of that kind, so keys belonging to another kind are
// ignored. A new kind needs a branch here, an entry in the variant and a case in when; if it has
// fields, toJson, hash and toString need a branch too.
TrustedContactMessage TrustedContactMessage::fromJson(const Json& object)
{
    json::requireObject(object, "TrustedContactMessage");
    const auto it = object.find("T");
    const QString tag = it != object.end() && it->is_string() ? json::toQString(*it) : QString();
    // A "T" that is missing or not a string skips the comparisons and ends at the throw below.
    if (it != object.end() && it->is_string()) {
        // These literals repeat the kTag of each struct, which is what toJson writes. The two must
        // stay equal, or a written message would not read back.
        if (tag == QLatin1String("sharedVault")) {
            return SharedVaultMessage{json::readString(object, "serverSharedVaultID"),
                                      json::readString(object, "sharedVaultSecret")};
        }
        if (tag == QLatin1String("dataBackup")) {
            return DataBackupMessage{};
        }
        if (tag == QLatin1String("dropDataBackup")) {
            return DropDataBackupMessage{};
        }
        if (tag == QLatin1String("masterPasswordBackup")) {
            return MasterPasswordBackupMessage{json::readString(object, "passwordBackupKey")};
        }
        if (tag == QLatin1String("dropMasterPasswordBackup")) {
            return DropMasterPasswordBackupMessage{};
        }
    }
    // A missing key is reported as null. A value that is there goes through jsonText, so a tag
    // that is a number or an object can be shown as well.
    const QString found = it == object.end() ? QStringLiteral("null") : model::jsonText(*it);
    throw JsonFormatError(QStringLiteral("T"), QStringLiteral("TrustedContactMessage"),
                          QStringLiteral("Invalid union type \"%1\"!").arg(found));
}

// The lambda is instantiated for each alternative, so a kind added to the variant without a kTag
// does not compile.
QString TrustedContactMessage::tag() const
{
    return std::visit([](const auto& m) { return QString::fromLatin1(m.kTag); }, m_value);
}

// The kinds without fields match neither branch and consist of their tag alone, as in {"T":
// "dataBackup"}.
Json TrustedContactMessage::toJson() const
{
    Json out = Json::object();
    if (const auto* m = as<SharedVaultMessage>()) {
        append(out, "serverSharedVaultID", json::write(m->serverSharedVaultID));
        append(out, "sharedVaultSecret", json::write(m->sharedVaultSecret));
    } else if (const auto* k = as<MasterPasswordBackupMessage>()) {
        append(out, "passwordBackupKey", json::write(k->passwordBackupKey));
    }
    append(out, "T", json::write(tag()));
    return out;
}

std::size_t TrustedContactMessage::hash() const
{
    // The position in the variant goes in first, which keeps the three kinds without fields apart:
    // they enter as 1, 2 and 4. Reordering the variant changes these hashes and also breaks when,
    // which switches on the same positions.
    std::size_t h = hashCombine(0x77, m_value.index());
    if (const auto* m = as<SharedVaultMessage>()) {
        h = hashCombine(hashCombine(h, qHash(m->serverSharedVaultID)), qHash(m->sharedVaultSecret));
    } else if (const auto* k = as<MasterPasswordBackupMessage>()) {
        h = hashCombine(h, qHash(k->passwordBackupKey));
    }
    return h;
}

// The tag becomes part of the class name, so a kind without fields reads
// "TrustedContactMessage.dataBackup()".
QString TrustedContactMessage::toString() const
{
    model::TextForm form(QStringLiteral("TrustedContactMessage.") + tag());
    if (const auto* m = as<SharedVaultMessage>()) {
        form.add("serverSharedVaultID", m->serverSharedVaultID).add("sharedVaultSecret", m->sharedVaultSecret);
    } else if (const auto* k = as<MasterPasswordBackupMessage>()) {
        form.add("passwordBackupKey", k->passwordBackupKey);
    }
    return form.str();
}

// ---------------------------------------------------------------------------------------------

TrustedContactData TrustedContactData::fromJson(const Json& object)
{
    json::requireObject(object, "TrustedContactData");
    // The values fill the struct by position, in the order the header declares its fields. The
    // first three are all QString, so swapping two of them would still compile and silently mix
    // them up. Braced initialisers run from left to right, so when several fields are bad the
    // first in this order is the one that fails.
    return TrustedContactData{json::readString(object, "secretKey"), json::readString(object, "name"),
                              json::readString(object, "contactRelationshipID"),
                              json::readOptionalString(object, "serverVaultID")};
}

Json TrustedContactData::toJson() const
{
    Json out = Json::object();
    append(out, "secretKey", json::write(secretKey));
    append(out, "name", json::write(name));
    append(out, "contactRelationshipID", json::write(contactRelationshipID));
    append(out, "serverVaultId", json::write(serverVaultID));
    return out;
}

QString TrustedContactData::toString() const
{
    // Each add returns the same form by reference. The temporary lives to the end of the full
    // expression, and str hands back a string of its own, so nothing dangles.
    return model::TextForm(QStringLiteral("TrustedContactData"))
        .add("secretKey", secretKey)
        .add("name", name)
        .add("contactRelationshipID", contactRelationshipID)
        .add("serverVaultID", serverVaultID)
        .str();
}

QString TrustedContactDTO::toString() const
{
    return model::TextForm(QStringLiteral("TrustedContactDTO"))
        .add("id", id)
        .add("name", name)
        .add("serverVaultID", serverVaultID)
        .add("invitationPending", invitationPending)
        .add("hasMyDataBackup", hasMyDataBackup)
        .add("iHaveHisDataBackup", iHaveHisDataBackup)
        .add("hasMyMasterPasswordBackup", hasMyMasterPasswordBackup)
        .add("iHaveHisMasterPasswordBackup", iHaveHisMasterPasswordBackup)
        .str();
}

// Takes in all eight fields that equality compares. A field added to the struct may be left out
// here without breaking lookups, but contacts that differ only in it would then collide.
std::size_t qHash(const TrustedContactDTO& v, std::size_t seed) noexcept
{
    std::size_t h = hashCombine(seed, qHash(v.id));
    h = hashCombine(h, qHash(v.name));
    // The added 1 keeps a present identifier whose hash is 0 apart from an absent one.
    h = hashCombine(h, v.serverVaultID ? qHash(*v.serverVaultID) + 1 : 0);
    // Gives each flag its own bit, so every combination is a different number from 0 to 31:
    // invitationPending with hasMyMasterPasswordBackup is 1 + 8 = 9. The shifts bind tighter than
    // the bitwise or, so they need no parentheses.
    const unsigned flags = unsigned(v.invitationPending) | unsigned(v.hasMyDataBackup) << 1
        | unsigned(v.iHaveHisDataBackup) << 2 | unsigned(v.hasMyMasterPasswordBackup) << 3
        | unsigned(v.iHaveHisMasterPasswordBackup) << 4;
    return hashCombine(h, flags);
}

// ---------------------------------------------------------------------------------------------

DataBackupToEncrypt DataBackupToEncrypt::fromJson(const Json& object)
{
    json::requireObject(object, "DataBackupToEncrypt");
    // Both fields are strings filled by position, so this order must follow the declaration.
    return DataBackupToEncrypt{json::readString(object, "syncKey"), json::readString(object, "authCode")};
}

Json DataBackupToEncrypt::toJson() const
{
    Json out = Json::object();
    append(out, "syncKey", json::write(syncKey));
    append(out, "authCode", json::write(authCode));
    return out;
}

QString DataBackupToEncrypt::toString() const
{
    return model::TextForm(QStringLiteral("DataBackupToEncrypt"))
        .add("syncKey", syncKey)
        .add("authCode", authCode)
        .str();
}

// The sync key is folded in before the authentication code, so two values with these strings
// exchanged normally hash differently.
std::size_t qHash(const DataBackupToEncrypt& v, std::size_t seed) noexcept
{
    return hashCombine(hashCombine(seed, qHash(v.syncKey)), qHash(v.authCode));
}

// The backup is carried as the string it arrived as; it is neither decrypted nor checked for form
// here.
DataBackupToRestore DataBackupToRestore::fromJson(const Json& object)
{
    json::requireObject(object, "DataBackupToRestore");
    return DataBackupToRestore{json::readString(object, "contactSyncID"),
                               json::readString(object, "encryptedDataBackup")};
}

Json DataBackupToRestore::toJson() const
{
    Json out = Json::object();
    append(out, "contactSyncID", json::write(contactSyncID));
    append(out, "encryptedDataBackup", json::write(encryptedDataBackup));
    return out;
}

QString DataBackupToRestore::toString() const
{
    return model::TextForm(QStringLiteral("DataBackupToRestore"))
        .add("contactSyncID", contactSyncID)
        .add("encryptedDataBackup", encryptedDataBackup)
        .str();
}

} // namespace vornalis
