#pragma once
// The decrypted content of one organisation vault: the whole vault as one JSON object, changed on
// the device and written back whole. Reading keeps the object it was read from, so that what this
// version does not know is written back as it was (top-level keys, and keys inside list elements).
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/external_models/unanswered_uploads.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/cryptography/base64_key_pair.h"
#include "business_logic/services/helpers/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace vornalis {

// An event kind that a vault kind does not hold (trusted contacts, devices, personal shared
// vaults on an organisation vault). Not part of the application's failure family.
class UnsupportedVaultEventError : public std::runtime_error {
public:
    explicit UnsupportedVaultEventError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class RawProVaultContent {
public:
    Base64KeyPair sharingKeyPair;
    std::int64_t lastElementIndex = 0;
    QList<DevicePasswordBackupPublicKey> devicePasswordBackupPublicKeyList;
    QList<CreditCardDTO> creditCardList;
    QList<IbanDTO> ibanList;
    QList<FolderDTO> folderList;
    QList<SecureCodeDTO> secureCodeList;
    QList<InternetAccountDTO> internetAccountList;
    QList<ConnectorAccountDTO> connectorAccountList;
    QList<PasswordHistoryEntry> passwordHistory;
    // Shared vault server id (decimal) -> the folder of this vault that shows it; absent when the
    // read object had none.
    std::optional<std::map<QString, QString>> sharedVaultParentMap;
    // The object the content was read from, never changed ({} for a new content).
    JsonObject rawJson;

    // Reads the eleven keys, keeps `object`, then gives fresh identifiers to repeated ones
    // (secure codes first, then internet accounts). Throws JsonTypeError / JsonFormatError when a
    // required key is missing or a value has the wrong type.
    static RawProVaultContent fromJson(Json object);
    // A new vault: counter 0, one device key, empty lists, an empty placement map.
    static RawProVaultContent empty(const QString& deviceId, const QString& devicePasswordBackupPublicKey,
                                    Base64KeyPair sharingKeyPair);

    // Advances the counter and returns it in decimal.
    QString nextElementID();
    // Whether `id` is one the counter has not handed out yet; if so, the counter moves on to it, so
    // that no later element takes it.
    bool takeUnusedId(const QString& id);

    // The object to upload: the model's eleven keys combined over the read object.
    Json toJson() const;
    // The same as compact UTF-8.
    QByteArray toUtf8() const;

    // Applies one event in place; every element id the event names goes through `idRemapping`.
    // Throws UnsupportedVaultEventError for the kinds an organisation vault does not hold.
    void applyEvent(const VornalisEvent& event, const IdRemapping& idRemapping = {});

    // The element a creation of `kind` made under `id`, in its JSON form; null when there is none.
    JsonObject createdElement(EventKind kind, const QString& id) const;
};

// Identifier repair (used on every read): see removeDuplicatesInList.
// Accounts are the same when name, login, password and note are equal and the URLs are the same
// with the same counts in any order; codes when name, code and note are equal.
QList<InternetAccountDTO> fixSameIdInInternetAccountList(const QList<InternetAccountDTO>& list,
                                                         const std::function<QString()>& newId);
QList<SecureCodeDTO> fixSameIdInSecureCodeList(const QList<SecureCodeDTO>& list, const std::function<QString()>& newId);

} // namespace vornalis
