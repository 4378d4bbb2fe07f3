/*
 * Builds an unlocked vault state by moving in ready-made lists, and answers read-only questions
 * about it. The queries by parent hand one member list to the same helper, so folders, codes,
 * connector accounts and internet accounts share one lookup rule.
 */
#include "business_logic/business_state/perso_vault/perso_vault_state.h"

#include "business_to_ui_model/credential_tree_queries.h"

namespace vornalis {

// Takes no value for sharedVaultFolders, which starts empty; code that needs that map filled must
// do so after construction.
PersoVaultStateUnlocked::PersoVaultStateUnlocked(QList<CreditCardDTO> creditCards_, QList<IbanDTO> ibans_,
                                                 QList<DeviceDTO> devices_, QList<FolderState> folders_,
                                                 QList<SecureCodeState> secureCodes_,
                                                 QList<InternetAccountState> internetAccounts_,
                                                 QList<ConnectorAccountState> connectorAccounts_,
                                                 QList<TrustedContactDTO> trustedContacts_,
                                                 SharedVaultMap sharedVaults_)
    : creditCards(std::move(creditCards_)),
      ibans(std::move(ibans_)),
      devices(std::move(devices_)),
      folders(std::move(folders_)),
      secureCodes(std::move(secureCodes_)),
      internetAccounts(std::move(internetAccounts_)),
      connectorAccounts(std::move(connectorAccounts_)),
      trustedContacts(std::move(trustedContacts_)),
      sharedVaults(std::move(sharedVaults_))
{
}

// Linear search, first match wins. The pointer leads into sharedVaults, so it must not outlive
// this state; null means that no shared vault has this id.
const SharedVaultDTO* PersoVaultStateUnlocked::sharedVault(const QString& elementId) const
{
    for (const auto& [id, record] : sharedVaults) {
        if (id == elementId) {
            return &record;
        }
    }
    return nullptr;
}

QList<FolderState> PersoVaultStateUnlocked::listFoldersWithParentID(const QString& parentID) const
{
    return listWithParentID(folders, parentID);
}

QList<SecureCodeState> PersoVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const
{
    return listWithParentID(secureCodes, parentID);
}

QList<ConnectorAccountState> PersoVaultStateUnlocked::listConnectorAccountsWithParentID(const QString& parentID) const
{
    return listWithParentID(connectorAccounts, parentID);
}

QList<InternetAccountState> PersoVaultStateUnlocked::listInternetAccountsWithParentID(const QString& parentID) const
{
    return listWithParentID(internetAccounts, parentID);
}

bool PersoVaultStateUnlocked::hasSharedVaultChild(const QString& folderID, QSet<QString>* alreadyCheckedFolders) const
{
    QSet<QString> ownSet;
    // Both branches are lvalues of the same type, so a caller's set is passed on itself, not as a
    // copy; ownSet only serves a call made without one.
    return hasSharedVaultChildIn(folders, folderID, alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet);
}

} // namespace vornalis
