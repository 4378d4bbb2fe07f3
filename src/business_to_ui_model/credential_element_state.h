#pragma once
// View models of the credentials and folders that the screens, the lists, the search and the
// browser-extension link read from a vault's published state. A vault state is never changed once
// published, and a change makes new objects. The lists that screens read hold shared pointers to
// them (view_model_lists.h), so that "the same element" means the same object: a selection or a
// display row made before a vault update never matches the recomputed element.
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_to_ui_model/kept_on_first_use.h"
#include "business_to_ui_model/strength_presentation.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vornalis {

struct InternetAccountDTO;
struct InternetAccountFields;
struct SecureCodeDTO;
struct SecureCodeFields;
struct ConnectorAccountDTO;
struct FolderDTO;

enum class CredentialKind { folder, internetAccount, secureCode, connectorAccount };

struct CredentialElementState {
    QString id;
    QString name;
    QString parentID; // the containing folder, "0_0" at the top level
    bool isOneElementSharedVault = false; // the single credential of a one-element shared vault

    CredentialElementState() = default;
    CredentialElementState(const CredentialElementState&) = default;
    CredentialElementState(CredentialElementState&&) = default;
    CredentialElementState& operator=(const CredentialElementState&) = default;
    CredentialElementState& operator=(CredentialElementState&&) = default;
    virtual ~CredentialElementState() = default;

    virtual CredentialKind kind() const = 0;
    // For logs: never shows a password, code, note or one-time-password secret.
    virtual QString toString() const = 0;

    // Elements of shared vaults, seen from their parent vault, have a "/" in their identifier.
    bool isShared() const { return ElementIDX::isShared(id); }
    // The name as the search compares it (prepareForSearchMatch), computed once per name (copies
    // keep it while their name is the same).
    const QString& searchableName() const;
    // The key the lists sort by (the natural-order key of the lower-cased name), computed alike.
    const QString& sortKey() const;

    bool operator==(const CredentialElementState&) const = default;

private:
    KeptWithSource<QString, QString> m_searchableName;
    KeptWithSource<QString, QString> m_sortKey;
};

struct FolderState : CredentialElementState {
    bool isSharedVault = false; // the root folder of a shared vault

    static FolderState fromDTO(const FolderDTO& record);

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
    CredentialKind kind() const override { return CredentialKind::folder; }
    QString toString() const override;
    bool operator==(const FolderState&) const = default;
};

// A folder row of a flattened tree: the folder with what it holds. Made only by the folder tree.
struct FolderForDisplay : FolderState {
    int childrenCount = 0; // credentials in the folder and below it
    QStringList subFolderIds; // every folder below it, in pre-order

    // "Work" when empty, else "Work • 3".
    QString nameWithChildrenCount() const;
    QString toString() const override;
    bool operator==(const FolderForDisplay&) const = default;
};

struct SecureCodeState : CredentialElementState {
    QString code;
    std::optional<QString> note;

    static SecureCodeState fromDTO(const SecureCodeDTO& record, bool isOneElementSharedVault = false);

    const QString* searchableNote() const;
    // The code's values as a form gives them: what a copy of it is created from.
    SecureCodeFields fields() const;

    CredentialKind kind() const override { return CredentialKind::secureCode; }
    QString toString() const override;
    bool operator==(const SecureCodeState&) const = default;

private:
    KeptOnFirstUse<std::optional<QString>> m_searchableNote;
};

struct InternetAccountState : CredentialElementState {
    QStringList urls;
    QString login;
    QString password;
    std::optional<QString> note;
    std::optional<TotpUrlDescriptor> totp;
    // Given by the account list to the copies it hands the screens (a rating depends on the
    // vault's other accounts); a published state's accounts carry none, so that two states compare
    // as plain values. Absent for an empty password.
    std::optional<Strength> strength;

    static InternetAccountState fromDTO(const InternetAccountDTO& record, bool isOneElementSharedVault = false);
    // The URLs as a view model keeps them: every bare "https://" dropped, order kept.
    static QStringList keptUrls(const QStringList& urls);

    bool hasPassword() const { return !password.isEmpty(); }
    // The account's values as a form gives them: what a copy of it is created from (its password
    // history stays with it).
    InternetAccountFields fields() const;

    const QString& searchableLogin() const;
    const QString* searchableNote() const;
    // The normalised origin of each URL, in order. Throws when an origin cannot be made.
    const QStringList& searchableUrls() const;

    CredentialKind kind() const override { return CredentialKind::internetAccount; }
    QString toString() const override;
    bool operator==(const InternetAccountState&) const = default;

private:
    KeptOnFirstUse<QString> m_searchableLogin;
    KeptOnFirstUse<std::optional<QString>> m_searchableNote;
    KeptOnFirstUse<QStringList> m_searchableUrls;
};

struct ConnectorAccountState : CredentialElementState {
    QString url;
    QString userId; // the account's login at the partner
    QString password;
    std::optional<QString> note;
    JsonObjectList accountData; // the fields shared with the partner

    static ConnectorAccountState fromDTO(const ConnectorAccountDTO& record, bool isOneElementSharedVault = false);

    const QString* searchableNote() const;
    // The whole URL normalised (not reduced to its origin).
    const QString& searchableUrl() const;

    CredentialKind kind() const override { return CredentialKind::connectorAccount; }
    QString toString() const override;
    bool operator==(const ConnectorAccountState&) const = default;

private:
    KeptOnFirstUse<std::optional<QString>> m_searchableNote;
    KeptOnFirstUse<QString> m_searchableUrl;
};

// Whether any of the accounts has a one-time-password descriptor.
template <typename AccountRange>
bool hasAtLeastOneTotp(const AccountRange& accounts)
{
    for (const auto& account : accounts) {
        if (account->totp) {
            return true;
        }
    }
    return false;
}

} // namespace vornalis
