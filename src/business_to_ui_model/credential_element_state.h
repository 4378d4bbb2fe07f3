#pragma once
// View models of the credentials and folders that the screens, the lists, the search and the
// browser-extension link read from a vault's published state. They are plain values: a vault state
// is never changed once published, and a change makes new objects.
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_to_ui_model/strength.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vornalis {

struct CredentialElementState {
    QString id;
    QString name;
    QString parentID;                  // the containing folder, "0_0" at the top level
    bool isOneElementSharedVault = false; // the single credential of a one-element shared vault

    bool operator==(const CredentialElementState&) const = default;
};

struct FolderState : CredentialElementState {
    bool isSharedVault = false; // the root folder of a shared vault

    FolderState withName(const QString& newName) const
    {
        FolderState copy = *this;
        copy.name = newName;
        return copy;
    }
    FolderState withParent(const QString& newParent) const
    {
        FolderState copy = *this;
        copy.parentID = newParent;
        return copy;
    }
    bool operator==(const FolderState&) const = default;
    QString toString() const;
};

struct SecureCodeState : CredentialElementState {
    QString code;
    std::optional<QString> note;

    bool operator==(const SecureCodeState&) const = default;
    QString toString() const;
};

struct InternetAccountState : CredentialElementState {
    QStringList urls;
    QString login;
    QString password;
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totp;
    std::optional<Strength> strength; // filled by the account list on copies; never by the fold

    bool operator==(const InternetAccountState&) const = default;
    QString toString() const;
};

struct ConnectorAccountState : CredentialElementState {
    QString url;
    QString login;
    QString password;
    std::optional<QString> note;
    JsonObjectList accountData; // the fields shared with the partner

    bool operator==(const ConnectorAccountState&) const = default;
    QString toString() const;
};

} // namespace vornalis
