/*
 * Gives element operations on personal vaults by passing each call on to the vault's orchestrator,
 * which does the work. A caller goes through the finder with a vault index: a personal index is
 * looked up in the vault list and its orchestrator wrapped, while an organisation index is handed
 * to the other finder. The wrapper adds little of its own: it fills in absent display names, picks
 * the credential kind when one element is shared alone, and works out ownership from the shape of
 * an identifier.
 */
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"

#include "business_logic/business_state/credential_views/forwarded_element_operations.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/shared_vault_methods.h"

namespace vornalis {

namespace {

class PersoOperations final : public ForwardedElementOperations<PersoVaultOrchestrator> {
public:
    explicit PersoOperations(std::shared_ptr<PersoVaultOrchestrator> vault)
        : ForwardedElementOperations(std::move(vault))
    {
    }

    // Most of these forwards are plain functions, not coroutines: `id` and `v` end when the
    // forward returns, possibly before the task is done, so the task handed back must not refer to
    // them.
    QCoro::Task<void> editIbanTitle(QString id, QString v) override { return m->editIbanTitle(id, v); }
    QCoro::Task<void> editIbanNumber(QString id, QString v) override { return m->editIbanNumber(id, v); }
    QCoro::Task<void> editIbanHolderName(QString id, QString v) override { return m->editIbanHolderName(id, v); }
    QCoro::Task<void> editIbanBic(QString id, QString v) override { return m->editIbanBic(id, v); }
    QCoro::Task<void> editCreditCardTitle(QString id, QString v) override { return m->editCreditCardTitle(id, v); }
    QCoro::Task<void> editCreditCardNumber(QString id, QString v) override { return m->editCreditCardNumber(id, v); }
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString v) override
    {
        return m->editCreditCardNameOnCard(id, v);
    }
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime v) override
    {
        return m->editCreditCardExpiryDate(id, v);
    }
    // The optional goes through as it is, so an absent code stays distinct from an empty one.
    QCoro::Task<void> editCreditCardCVV(QString id, std::optional<QString> v) override
    {
        return m->editCreditCardCVV(id, v);
    }
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString v) override
    {
        return m->editCreditCardPostalCode(id, v);
    }
    // An absent display name becomes a null string here, so from this call on it can no longer be
    // told from an empty one.
    QCoro::Task<ChangeFate> makeFolderShared(QString id, QString name, std::optional<QString> displayName,
                                             QString parentId) override
    {
        return m->makeFolderShared(id, name, displayName.value_or(QString()), parentId);
    }
    // The display name is the one recipients see; the sharing story asks it before it gets here.
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueSecureCode(QString id, QString parentId,
                                                                 std::optional<QString> displayName) override
    {
        return shareAlone(PersoSharedCredentialKind::secureCode, id, parentId, displayName);
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueInternetAccount(QString id, QString parentId,
                                                                      std::optional<QString> displayName) override
    {
        return shareAlone(PersoSharedCredentialKind::internetAccount, id, parentId, displayName);
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueConnectorAccount(QString id, QString parentId,
                                                                       std::optional<QString> displayName) override
    {
        return shareAlone(PersoSharedCredentialKind::connectorAccount, id, parentId, displayName);
    }
    // Decides from the identifier alone, without checking that the element exists. One without a
    // slash belongs to the personal vault, hence to the user; "sv1/el7" is looked up as shared
    // vault "sv1", whose orchestrator answers.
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
        // A shared vault with no orchestrator in the list counts as not owned, as does one listed
        // with a null orchestrator.
        return false;
    }
    QCoro::Task<void> launchFullSynchro() override { co_await m->launchFullSynchro(); }
    QCoro::Task<void> launchSynchroThenRefreshState() override { return m->launchDeviceSynchroThenRefreshState(); }
    QCoro::Task<ChangeFate> synchroniseChanges(bool full) override { return m->synchroniseChanges(full); }
    QCoro::Task<void> saveChanges() override { return m->saveChanges(); }

private:
    // Common path of the three single-element shares, which differ only in `kind`.
    QCoro::Task<ChangeFate> shareAlone(PersoSharedCredentialKind kind, QString id, QString parentId,
                                       std::optional<QString> displayName)
    {
        return SharedVaultMethods::setupSharedVaultWithUniqueElement(m, kind, id, parentId,
                                                                     displayName.value_or(QString()));
    }
};

} // namespace

// A null vault gives a null result rather than a wrapper around nothing, so callers test what they
// get.
std::shared_ptr<VaultElementOperations> persoVaultElementOperations(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    return vault ? std::make_shared<PersoOperations>(std::move(vault)) : nullptr;
}

// An organisation index never falls back to the personal list, where the same number would name
// another vault. The result is null when no organisation finder was given or the vault list has no
// such personal vault.
std::shared_ptr<VaultElementOperations> AppVaultElementOperationsFinder::operationsOf(std::int64_t index,
                                                                                      bool isPro) const
{
    if (isPro) {
        return m_proFinder ? m_proFinder->operationsOf(index, true) : nullptr;
    }
    return persoVaultElementOperations(vaultListServices().personalVault(index));
}

} // namespace vornalis
