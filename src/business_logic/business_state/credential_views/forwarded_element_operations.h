/*
 * Gives both vault engines one implementation of the shared element operations by passing each
 * call to the orchestrator held in the base class. The asynchronous methods are not coroutines:
 * they return the orchestrator's task as it is, so its result or failure reaches whoever awaits
 * it, with no handling in between. Only the listing of unlocked accounts adds logic, as it checks
 * that the vault is unlocked and converts the accounts to view models.
 */
#pragma once
// The element operations that both vault engines answer under the same names and arguments,
// forwarded to the engine's orchestrator. Each engine's adapter adds what differs: payment edits,
// sharing, ownership and the synchronisations.
#include "business_logic/business_state/neighbours/vault_element_operations.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <memory>

namespace vornalis {

// Vault needs no common base class, only methods with these names, compatible arguments and the
// same return types. A mismatch appears as a compile error when an adapter is instantiated for
// that engine, so a change to a signature here has to be made in both orchestrators.
template <typename Vault>
class ForwardedElementOperations : public VaultElementOperations {
public:
    // The argument lives only until this wrapper returns, which can be before the task has
    // finished. An orchestrator coroutine therefore needs its own copy of whatever it uses after
    // suspending, for instance by taking its parameters by value. This applies to each forwarded
    // task below.
    QCoro::Task<ChangeFate> createSecureCode(SecureCodeFields code) override { return m->createSecureCode(code); }
    QCoro::Task<ChangeFate> createInternetAccount(InternetAccountFields account) override
    {
        return m->createInternetAccount(account);
    }
    QCoro::Task<ChangeFate> createConnectorAccount(ConnectorAccountFields account) override
    {
        return m->createConnectorAccount(account);
    }
    QCoro::Task<ChangeFate> createFolder(QString name, QString parentId) override
    {
        return m->createFolder(name, parentId);
    }
    QCoro::Task<ChangeFate> createIban(IbanFields iban) override { return m->createIban(iban); }
    QCoro::Task<ChangeFate> createCreditCard(CreditCardFields card) override { return m->createCreditCard(card); }
    // Field edits return no ChangeFate: awaiting one tells only that it completed or threw.
    QCoro::Task<void> editSecureCodeName(QString id, QString v) override { return m->editSecureCodeName(id, v); }
    QCoro::Task<void> editSecureCodeCode(QString id, QString v) override { return m->editSecureCodeCode(id, v); }
    // An absent note and an empty one are different values, and both pass through unchanged; what
    // each means is up to the engine.
    QCoro::Task<void> editSecureCodeNote(QString id, std::optional<QString> v) override
    {
        return m->editSecureCodeNote(id, v);
    }
    QCoro::Task<void> editInternetAccountName(QString id, QString v) override
    {
        return m->editInternetAccountName(id, v);
    }
    QCoro::Task<void> editInternetAccountLogin(QString id, QString v) override
    {
        return m->editInternetAccountLogin(id, v);
    }
    QCoro::Task<void> editInternetAccountPassword(QString id, QString v) override
    {
        return m->editInternetAccountPassword(id, v);
    }
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList v) override
    {
        return m->editInternetAccountUrls(id, v);
    }
    QCoro::Task<void> editInternetAccountNote(QString id, std::optional<QString> v) override
    {
        return m->editInternetAccountNote(id, v);
    }
    QCoro::Task<void> editInternetAccountTotp(QString id, std::optional<TotpUrlDescriptor> v) override
    {
        return m->editInternetAccountTotp(id, v);
    }
    QCoro::Task<void> editConnectorAccountName(QString id, QString v) override
    {
        return m->editConnectorAccountName(id, v);
    }
    QCoro::Task<void> editConnectorAccountNote(QString id, std::optional<QString> v) override
    {
        return m->editConnectorAccountNote(id, v);
    }
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList v) override
    {
        return m->editConnectorAccountData(id, v);
    }
    // Unlike the other edits, renaming a folder answers with a ChangeFate, as creating, deleting
    // and moving do.
    QCoro::Task<ChangeFate> editFolderName(QString id, QString v) override { return m->editFolderName(id, v); }
    QCoro::Task<ChangeFate> deleteSecureCode(QString id) override { return m->deleteSecureCode(id); }
    // The queue variants return a task without a ChangeFate, so a caller that needs the fate has
    // to use the plain operation.
    QCoro::Task<void> queueDeleteSecureCode(QString id) override { return m->queueDeleteSecureCode(id); }
    QCoro::Task<ChangeFate> deleteInternetAccount(QString id) override { return m->deleteInternetAccount(id); }
    QCoro::Task<void> queueDeleteInternetAccount(QString id) override { return m->queueDeleteInternetAccount(id); }
    // Takes the whole account state where the other deletions take an identifier, so the caller
    // must have the account at hand. Moving a connector account needs only its identifier.
    QCoro::Task<ChangeFate> deleteConnectorAccount(ConnectorAccountState account) override
    {
        return m->deleteConnectorAccount(account);
    }
    QCoro::Task<void> queueDeleteConnectorAccount(ConnectorAccountState account) override
    {
        return m->queueDeleteConnectorAccount(account);
    }
    QCoro::Task<ChangeFate> deleteIban(QString id) override { return m->deleteIban(id); }
    QCoro::Task<ChangeFate> deleteCreditCard(QString id) override { return m->deleteCreditCard(id); }
    QCoro::Task<ChangeFate> deleteFolder(QString id) override { return m->deleteFolder(id); }
    QCoro::Task<ChangeFate> moveSecureCode(QString id, QString to) override { return m->moveSecureCode(id, to); }
    QCoro::Task<void> queueMoveSecureCode(QString id, QString to) override { return m->queueMoveSecureCode(id, to); }
    QCoro::Task<ChangeFate> moveInternetAccount(QString id, QString to) override
    {
        return m->moveInternetAccount(id, to);
    }
    QCoro::Task<void> queueMoveInternetAccount(QString id, QString to) override
    {
        return m->queueMoveInternetAccount(id, to);
    }
    QCoro::Task<ChangeFate> moveConnectorAccount(QString id, QString to) override
    {
        return m->moveConnectorAccount(id, to);
    }
    QCoro::Task<void> queueMoveConnectorAccount(QString id, QString to) override
    {
        return m->queueMoveConnectorAccount(id, to);
    }
    QCoro::Task<ChangeFate> moveFolder(QString id, QString to) override { return m->moveFolder(id, to); }
    QCoro::Task<void> queueMoveSharedVaultIntoFolder(QString id, QString to) override
    {
        return m->queueMoveSharedVaultIntoFolder(id, to);
    }
    // Answers a ChangeFate for one identifier, which the field edits and the queue variants do not
    // give.
    QCoro::Task<ChangeFate> synchroniseChangesOf(QString id) override { return m->synchroniseChangesOf(id); }
    // Answers directly instead of through a task, so there is nothing to await.
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString& id) const override
    {
        return m->getPasswordEditionHistory(id);
    }
    InternetAccountStateList unlockedInternetAccounts() const override
    {
        // Fetched once, so that the lock test and the reading of the accounts concern the same
        // state. A locked vault throws instead of giving an empty list, which would look like a
        // vault without accounts.
        const auto state = m->unlockedState();
        if (!state) {
            throw VaultLockedException();
        }
        return viewModelsOf(state, state->internetAccounts);
    }

protected:
    // Protected, so the class serves only as a base for an adapter. The pointer must not be null,
    // since the operations use it without testing it.
    explicit ForwardedElementOperations(std::shared_ptr<Vault> vault) : m(std::move(vault)) {}

    // Shared ownership keeps the orchestrator alive as long as the adapter. A returned task gets
    // no share of it from here, so the adapter or another owner has to last until the task ends.
    std::shared_ptr<Vault> m;
};

} // namespace vornalis
