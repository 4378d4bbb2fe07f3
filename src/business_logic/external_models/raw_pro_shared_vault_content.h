#pragma once
// The decrypted content of one organisation shared vault: a folder several members of an
// organisation share, kept on the organisation server as one snapshot of its own. The twin of the
// organisation vault's content for folders, accounts, partner accounts and secure codes; it holds
// no payment elements, devices, key pairs or placements. Identifiers inside it are bare ("3"); the
// organisation vault sees them as "sv<server id>/3".
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vornalis {

// What an upload tells the server about the shared vault, for its administration views: names,
// logins and addresses reduced to "<scheme>://<host>"; never a password, code, note or secret.
struct SharedAccountPublicDetails {
    QString id;
    QStringList urls;
    QString name;
    std::optional<QString> login;
    bool operator==(const SharedAccountPublicDetails&) const = default;
};
struct SharedCodePublicDetails {
    QString id;
    QString name;
    bool operator==(const SharedCodePublicDetails&) const = default;
};
struct SharedVaultContentDetails {
    QList<SharedAccountPublicDetails> accounts;
    QList<SharedCodePublicDetails> codes;
    // {"accounts": [{"id", "urls", "name", "login"}], "codes": [{"id", "name"}]}, absent login as null.
    Json toMap() const;
};

class RawProSharedVaultContent {
public:
    std::int64_t lastElementID = 0;
    QList<FolderDTO> folderList;
    QList<InternetAccountDTO> internetAccountList;
    QList<ConnectorAccountDTO> connectorAccountList;
    QList<SecureCodeDTO> secureCodeList;
    QList<PasswordHistoryEntry> passwordHistory;
    // True for a shared vault made to share one credential; absent when the object had none.
    std::optional<bool> isOneElementVault;
    JsonObject rawJson; // the object the content was read from ({} for a new content)

    // Reads the seven keys, keeps the object, completes the password history with each account's
    // current password, then gives fresh identifiers to repeated ones. Throws JsonTypeError /
    // JsonFormatError like the organisation vault's reader.
    static RawProSharedVaultContent fromJson(Json object);
    static RawProSharedVaultContent empty(std::optional<bool> isOneElementVault);

    // Advances the counter and returns it in decimal.
    QString nextElementID();
    Json toJson() const;
    QByteArray toUtf8() const;

    // Applies one event in place. Identifiers are read bare or with their shared vault's prefix
    // ("sv12/4" and "4" name the same element), then go through `idRemapping`. Throws
    // UnsupportedVaultEventError for the kinds a shared vault does not hold.
    void applyEvent(const VornalisEvent& event, const IdRemapping& idRemapping = {});

    // The element a creation of `kind` made under `id`, in its JSON form; null when there is none.
    JsonObject createdElement(EventKind kind, const QString& id) const;

    SharedVaultContentDetails getContentDetailsForServerView() const;
};

} // namespace vornalis
