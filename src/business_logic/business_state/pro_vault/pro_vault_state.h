#pragma once
// The published state of an organisation vault: locked, or unlocked with the flat lists of every
// element the user can see, the vault's own and those of its organisation shared vaults merged into
// one tree. A state is never changed once built; every change builds a new one.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/pro_shared_vault_state.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vornalis {

class ProVaultState {
public:
    virtual ~ProVaultState() = default;
    virtual bool isUnlocked() const = 0;

protected:
    ProVaultState() = default;
};

class ProVaultStateLocked final : public ProVaultState {
public:
    bool isUnlocked() const override { return false; }
};

class ProVaultStateUnlocked final : public ProVaultState {
public:
    bool isUnlocked() const override { return true; }

    // The content's elements, then the shared vaults' (in the given order): the roots of the shared
    // vaults placed where the content's placement map says, then their folders; a shared vault made
    // for one element shows no folder, its element sits where the vault was placed.
    static std::shared_ptr<const ProVaultStateUnlocked> rebuild(const RawProVaultContent& content,
                                                                const std::vector<ProSharedVaultState>& sharedVaults);

    // Whether both states hold the same elements: a plain comparison of their lists (the screens'
    // password ratings are kept beside the states, never in them).
    bool showsSameAs(const ProVaultStateUnlocked& other) const
    {
        return creditCards == other.creditCards && ibans == other.ibans && folders == other.folders
            && secureCodes == other.secureCodes && internetAccounts == other.internetAccounts
            && connectorAccounts == other.connectorAccounts;
    }

    QList<CreditCardDTO> creditCards;
    QList<IbanDTO> ibans;
    QList<FolderState> folders;
    QList<SecureCodeState> secureCodes;
    QList<InternetAccountState> internetAccounts;
    QList<ConnectorAccountState> connectorAccounts;

    QList<FolderState> listFoldersWithParentID(const QString& parentID) const;
    QList<SecureCodeState> listCodesWithParentID(const QString& parentID) const;
    QList<ConnectorAccountState> listConnectorAccountsWithParentID(const QString& parentID) const;
    QList<InternetAccountState> listInternetAccountsWithParentID(const QString& parentID) const;
    // Whether a shared vault's root lies below the folder (through ordinary sub-folders).
    bool hasSharedVaultChild(const QString& folderID, QSet<QString>* alreadyCheckedFolders = nullptr) const;
};

} // namespace vornalis
