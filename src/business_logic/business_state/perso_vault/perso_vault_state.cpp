#include "business_logic/business_state/perso_vault/perso_vault_state.h"

namespace vornalis {

PersoVaultStateUnlocked::PersoVaultStateUnlocked(QList<CreditCardDTO> creditCards_, QList<IbanDTO> ibans_,
                                                 QList<DeviceDTO> devices_, QList<FolderState> folders_,
                                                 QList<SecureCodeState> secureCodes_,
                                                 QList<InternetAccountState> internetAccounts_,
                                                 QList<ConnectorAccountState> connectorAccounts_,
                                                 QList<TrustedContactDTO> trustedContacts_, SharedVaultMap sharedVaults_)
    : creditCards(std::move(creditCards_))
    , ibans(std::move(ibans_))
    , devices(std::move(devices_))
    , folders(std::move(folders_))
    , secureCodes(std::move(secureCodes_))
    , internetAccounts(std::move(internetAccounts_))
    , connectorAccounts(std::move(connectorAccounts_))
    , trustedContacts(std::move(trustedContacts_))
    , sharedVaults(std::move(sharedVaults_))
{
}

const SharedVaultDTO* PersoVaultStateUnlocked::sharedVault(const QString& elementId) const
{
    for (const auto& [id, record] : sharedVaults) {
        if (id == elementId) {
            return &record;
        }
    }
    return nullptr;
}

namespace {
template <typename T>
QList<T> withParent(const QList<T>& list, const QString& parentID)
{
    QList<T> out;
    for (const T& element : list) {
        if (element.parentID == parentID) {
            out.append(element);
        }
    }
    return out;
}
} // namespace

QList<FolderState> PersoVaultStateUnlocked::listFoldersWithParentID(const QString& parentID) const
{
    return withParent(folders, parentID);
}

QList<SecureCodeState> PersoVaultStateUnlocked::listCodesWithParentID(const QString& parentID) const
{
    return withParent(secureCodes, parentID);
}

QList<ConnectorAccountState> PersoVaultStateUnlocked::listConnectorAccountsWithParentID(const QString& parentID) const
{
    return withParent(connectorAccounts, parentID);
}

QList<InternetAccountState> PersoVaultStateUnlocked::listInternetAccountsWithParentID(const QString& parentID) const
{
    return withParent(internetAccounts, parentID);
}

bool PersoVaultStateUnlocked::hasSharedVaultChild(const QString& folderID, QSet<QString>* alreadyCheckedFolders) const
{
    QSet<QString> ownSet;
    QSet<QString>& checked = alreadyCheckedFolders ? *alreadyCheckedFolders : ownSet;
    checked.insert(folderID);
    // The set is shared by the whole descent: every folder is entered once, and parent links that
    // form a loop end the search.
    for (const FolderState& folder : folders) {
        if (checked.contains(folder.id) || folder.parentID != folderID) {
            continue;
        }
        if (folder.id.contains(QLatin1Char('/'))) {
            return true;
        }
        if (hasSharedVaultChild(folder.id, &checked)) {
            return true;
        }
    }
    return false;
}

} // namespace vornalis
