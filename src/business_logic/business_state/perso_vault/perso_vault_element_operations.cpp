#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

namespace {

class PersoOperations final : public VaultElementOperations {
public:
    explicit PersoOperations(std::shared_ptr<PersoVaultOrchestrator> vault) : m(std::move(vault)) {}

    QCoro::Task<void> createSecureCode(QString name, QString code, std::optional<QString> note, QString parentId) override
    {
        return m->createSecureCode(name, code, note, parentId);
    }
    QCoro::Task<void> createInternetAccount(QString name, QString login, QString password, std::optional<QString> note,
                                            std::optional<TotpUrlDescriptor> totp, QStringList urls,
                                            QString parentId) override
    {
        return m->createInternetAccount(name, login, password, note, totp, urls, parentId);
    }
    QCoro::Task<void> createConnectorAccount(QString name, QString login, QString password, QString url,
                                             JsonObjectList accountData) override
    {
        return m->createConnectorAccount(name, login, password, url, accountData);
    }
    QCoro::Task<void> createFolder(QString name, QString parentId) override { return m->createFolder(name, parentId); }
    QCoro::Task<void> createIban(QString title, QString number, QString bic, QString holderName) override
    {
        return m->createIban(title, number, bic, holderName);
    }
    QCoro::Task<void> createCreditCard(QString title, QString number, QString nameOnCard, DateTime expiryDate,
                                       QString postalCode, std::optional<QString> cvv) override
    {
        return m->createCreditCard(title, number, nameOnCard, expiryDate, postalCode, cvv);
    }
    QCoro::Task<void> editSecureCodeName(QString id, QString v) override { return m->editSecureCodeName(id, v); }
    QCoro::Task<void> editSecureCodeCode(QString id, QString v) override { return m->editSecureCodeCode(id, v); }
    QCoro::Task<void> editSecureCodeNote(QString id, std::optional<QString> v) override { return m->editSecureCodeNote(id, v); }
    QCoro::Task<void> editInternetAccountName(QString id, QString v) override { return m->editInternetAccountName(id, v); }
    QCoro::Task<void> editInternetAccountLogin(QString id, QString v) override { return m->editInternetAccountLogin(id, v, false); }
    QCoro::Task<void> editInternetAccountPassword(QString id, QString v, bool withSync) override
    {
        return m->editInternetAccountPassword(id, v, withSync);
    }
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList v) override { return m->editInternetAccountUrls(id, v, false); }
    QCoro::Task<void> editInternetAccountNote(QString id, std::optional<QString> v) override { return m->editInternetAccountNote(id, v); }
    QCoro::Task<void> editInternetAccountTotp(QString id, std::optional<TotpUrlDescriptor> v) override
    {
        return m->editInternetAccountTotp(id, v);
    }
    QCoro::Task<void> editConnectorAccountName(QString id, QString v) override { return m->editConnectorAccountName(id, v); }
    QCoro::Task<void> editConnectorAccountNote(QString id, std::optional<QString> v) override { return m->editConnectorAccountNote(id, v); }
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList v) override { return m->editConnectorAccountData(id, v); }
    QCoro::Task<void> editIbanTitle(QString id, QString v) override { return m->editIbanTitle(id, v); }
    QCoro::Task<void> editIbanNumber(QString id, QString v) override { return m->editIbanNumber(id, v); }
    QCoro::Task<void> editIbanHolderName(QString id, QString v) override { return m->editIbanHolderName(id, v); }
    QCoro::Task<void> editIbanBic(QString id, QString v) override { return m->editIbanBic(id, v); }
    QCoro::Task<void> editCreditCardTitle(QString id, QString v) override { return m->editCreditCardTitle(id, v); }
    QCoro::Task<void> editCreditCardNumber(QString id, QString v) override { return m->editCreditCardNumber(id, v); }
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString v) override { return m->editCreditCardNameOnCard(id, v); }
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime v) override { return m->editCreditCardExpiryDate(id, v); }
    QCoro::Task<void> editCreditCardCVV(QString id, std::optional<QString> v) override { return m->editCreditCardCVV(id, v); }
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString v) override { return m->editCreditCardPostalCode(id, v); }
    QCoro::Task<void> editFolderName(QString id, QString v) override { return m->editFolderName(id, v); }
    QCoro::Task<void> deleteSecureCode(QString id, bool withSync) override { return m->deleteSecureCode(id, withSync); }
    QCoro::Task<void> deleteInternetAccount(QString id, bool withSync) override { return m->deleteInternetAccount(id, withSync); }
    QCoro::Task<void> deleteConnectorAccount(ConnectorAccountState account, bool withSync) override
    {
        return m->deleteConnectorAccount(account, withSync);
    }
    QCoro::Task<void> deleteIban(QString id) override { return m->deleteIban(id); }
    QCoro::Task<void> deleteCreditCard(QString id) override { return m->deleteCreditCard(id); }
    QCoro::Task<void> deleteFolder(QString id, bool withSync, bool rebuild) override { return m->deleteFolder(id, withSync, rebuild); }
    QCoro::Task<void> moveSecureCode(QString id, QString to, bool withSync) override { return m->moveSecureCode(id, to, withSync); }
    QCoro::Task<void> moveInternetAccount(QString id, QString to, bool withSync) override { return m->moveInternetAccount(id, to, withSync); }
    QCoro::Task<void> moveConnectorAccount(QString id, QString to, bool withSync) override { return m->moveConnectorAccount(id, to, withSync); }
    QCoro::Task<void> moveFolder(QString id, QString to, bool withSync, bool rebuild) override
    {
        return m->moveFolder(id, to, withSync, rebuild);
    }
    QCoro::Task<void> moveSharedVaultIntoFolder(QString id, QString to, bool withSync) override
    {
        return m->moveSharedVaultIntoFolder(id, to, withSync);
    }
    QCoro::Task<void> makeFolderShared(QString id, QString name, std::optional<QString> displayName, QString parentId) override
    {
        return m->makeFolderShared(id, name, displayName.value_or(QString()), parentId);
    }
    QCoro::Task<void> setupSharedVaultWithUniqueSecureCode(QString, QString, std::optional<QString>) override { return notYet(); }
    QCoro::Task<void> setupSharedVaultWithUniqueInternetAccount(QString, QString, std::optional<QString>) override { return notYet(); }
    QCoro::Task<void> setupSharedVaultWithUniqueConnectorAccount(QString, QString, std::optional<QString>) override { return notYet(); }
    bool amIOwner(const QString& id) const override
    {
        if (!id.contains(QLatin1Char('/'))) {
            return true;
        }
        const QString sharedVaultId = id.section(QLatin1Char('/'), 0, 0);
        for (const auto& [elementId, sharedVault] : m->sharedVaultOrchestrators()) {
            if (elementId == sharedVaultId) {
                return sharedVault && sharedVault->isOwner();
            }
        }
        return false;
    }
    QCoro::Task<void> launchFullSynchro() override { co_await m->launchFullSynchro(); }
    QCoro::Task<void> launchSynchroThenRefreshState() override { return m->launchDeviceSynchroThenRefreshState(); }
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString& id) const override
    {
        return m->getPasswordEditionHistory(id);
    }
    InternetAccountStateList unlockedInternetAccounts() const override
    {
        const auto state = m->unlockedState();
        if (!state) {
            throw VaultLockedException();
        }
        InternetAccountStateList accounts;
        for (const InternetAccountState& account : state->internetAccounts) {
            accounts.append(std::shared_ptr<const InternetAccountState>(state, &account));
        }
        return accounts;
    }

private:
    // Sharing one credential belongs to the personal shared vaults, not built into this engine yet.
    static QCoro::Task<void> notYet()
    {
        throw std::logic_error("Sharing a single credential is not available in personal vaults yet");
        co_return;
    }

    std::shared_ptr<PersoVaultOrchestrator> m;
};

} // namespace

std::shared_ptr<VaultElementOperations> persoVaultElementOperations(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    return vault ? std::make_shared<PersoOperations>(std::move(vault)) : nullptr;
}

std::shared_ptr<VaultElementOperations> AppVaultElementOperationsFinder::operationsOf(std::int64_t index, bool isPro) const
{
    if (isPro) {
        return m_proFinder ? m_proFinder->operationsOf(index, true) : nullptr;
    }
    return persoVaultElementOperations(vaultListServices().personalVault(index));
}

} // namespace vornalis
