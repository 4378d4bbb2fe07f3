/*
 * Presents an organisation vault's orchestrator through the element interface the callers share,
 * so that they need not know which kind of vault they act on. The adapter turns payment edits,
 * plain calls on the orchestrator, into coroutines, and drops the display names that sharing calls
 * pass. Ownership and synchronisation calls go straight to the orchestrator. The finder looks a
 * vault up by its index in the vault list, then the factory wraps it in a new adapter; a personal
 * index or a null vault gives nullptr.
 */
#include "business_logic/business_state/pro_vault/pro_vault_element_operations.h"

#include "business_logic/business_state/credential_views/forwarded_element_operations.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"

namespace vornalis {

namespace {

class ProOperations final : public ForwardedElementOperations<ProVaultOrchestrator> {
public:
    explicit ProOperations(std::shared_ptr<ProVaultOrchestrator> vault) : ForwardedElementOperations(std::move(vault))
    {
    }

    // The organisation engine queues payment edits at once; the stories await them all alike.
    QCoro::Task<void> editIbanTitle(QString id, QString v) override
    {
        // A QCoro task starts as soon as it is called, so the edit has run before the caller gets
        // the task. If it throws, the exception waits in the task and comes out when that is
        // awaited.
        m->editIbanTitle(id, v);
        co_return;
    }
    QCoro::Task<void> editIbanNumber(QString id, QString v) override
    {
        m->editIbanNumber(id, v);
        co_return;
    }
    QCoro::Task<void> editIbanHolderName(QString id, QString v) override
    {
        m->editIbanHolderName(id, v);
        co_return;
    }
    QCoro::Task<void> editIbanBic(QString id, QString v) override
    {
        m->editIbanBic(id, v);
        co_return;
    }
    QCoro::Task<void> editCreditCardTitle(QString id, QString v) override
    {
        m->editCreditCardTitle(id, v);
        co_return;
    }
    QCoro::Task<void> editCreditCardNumber(QString id, QString v) override
    {
        m->editCreditCardNumber(id, v);
        co_return;
    }
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString v) override
    {
        m->editCreditCardNameOnCard(id, v);
        co_return;
    }
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime v) override
    {
        m->editCreditCardExpiryDate(id, v);
        co_return;
    }
    QCoro::Task<void> editCreditCardCVV(QString id, std::optional<QString> v) override
    {
        // An absent code is passed on as it is, not turned into an empty string.
        m->editCreditCardCVV(id, v);
        co_return;
    }
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString v) override
    {
        m->editCreditCardPostalCode(id, v);
        co_return;
    }
    // The organisation knows who shares: no display name is sent.
    QCoro::Task<ChangeFate> makeFolderShared(QString id, QString name, std::optional<QString>,
                                             QString parentId) override
    {
        return m->makeFolderShared(id, name, parentId);
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueSecureCode(QString id, QString parentId,
                                                                 std::optional<QString>) override
    {
        // The three unique-element setups differ only in the credential kind given here; the kind
        // tells the common method which sort of element the identifier names.
        return ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
            m, ProSharedVaultMethods::SharedCredentialKind::secureCode, id, parentId);
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueInternetAccount(QString id, QString parentId,
                                                                      std::optional<QString>) override
    {
        return ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
            m, ProSharedVaultMethods::SharedCredentialKind::internetAccount, id, parentId);
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueConnectorAccount(QString id, QString parentId,
                                                                       std::optional<QString>) override
    {
        return ProSharedVaultMethods::setupSharedVaultWithUniqueElement(
            m, ProSharedVaultMethods::SharedCredentialKind::connectorAccount, id, parentId);
    }
    bool amIOwner(const QString& id) const override { return m->amIOwner(id); }
    QCoro::Task<void> launchFullSynchro() override { return m->launchFullSynchro(); }
    QCoro::Task<void> launchSynchroThenRefreshState() override { return m->launchProVaultSynchroThenRefreshState(); }
    QCoro::Task<ChangeFate> synchroniseChanges(bool full) override { return m->synchroniseChanges(full); }
};

} // namespace

std::shared_ptr<VaultElementOperations> proVaultElementOperations(std::shared_ptr<ProVaultOrchestrator> vault)
{
    // The null check comes before the wrapping, so callers can test the returned pointer itself
    // and do not receive an adapter with no vault behind it.
    return vault ? std::make_shared<ProOperations>(std::move(vault)) : nullptr;
}

std::shared_ptr<VaultElementOperations> ProVaultElementOperationsFinder::operationsOf(std::int64_t index,
                                                                                      bool isPro) const
{
    // isPro is tested before the lookup, so the index of a personal vault is not searched among
    // the organisation vaults. If the lookup gives null, the factory passes that on as nullptr.
    return isPro ? proVaultElementOperations(vaultListServices().proVault(index)) : nullptr;
}

} // namespace vornalis
