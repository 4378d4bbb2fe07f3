// The passwords of the vault's internet accounts: how many accounts use each one (for the strength
// rating), and the passwords an account had (read from the log, the only place that keeps them).
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/external_models/element_idx.h"
#include "business_to_ui_model/credential_tree_queries.h"

namespace vornalis {

namespace {

void appendHistoryEntry(const VornalisEvent& event, const QString& elementId, QList<PasswordHistoryEntry>& history)
{
    const std::optional<InternetAccountHistoryEvent> password = event.asInternetAccountHistoryEvent();
    if (password && password->elId == elementId && !password->pwd.isEmpty()) {
        history.append(PasswordHistoryEntry::fromEvent(*password));
    }
}

} // namespace

// Runs inside every publication, before the vault-state counter moves, so that whatever the
// counter recomputes already sees the new counts.
void PersoVaultOrchestrator::onAccountListUpdate()
{
    if (!m_passwordOccurrencesCounted) {
        return; // counted when first asked for
    }
    const auto state = unlockedState();
    if (!state) {
        return;
    }
    // A state that folded other changes shares the account list of the previous one.
    if (state->internetAccounts.isSharedWith(m_countedAccounts)) {
        return;
    }
    // Usually one account changed: the counts follow it instead of being made again.
    updatePasswordOccurrences(m_passwordOccurrences, m_countedAccounts, state->internetAccounts);
    m_countedAccounts = state->internetAccounts;
}

const QMap<QString, int>& PersoVaultOrchestrator::passwordOccurrences() const
{
    if (!m_passwordOccurrencesCounted) {
        if (const auto state = unlockedState()) {
            m_passwordOccurrences = passwordOccurrencesOf(state->internetAccounts);
            m_countedAccounts = state->internetAccounts;
            m_passwordOccurrencesCounted = true;
        }
    }
    return m_passwordOccurrences;
}

int PersoVaultOrchestrator::getPasswordOccurencesCount(const QString& password) const
{
    return passwordOccurrences().value(password, 0);
}

QList<PasswordHistoryEntry> PersoVaultOrchestrator::getPasswordEditionHistory(const QString& accountId) const
{
    QList<PasswordHistoryEntry> history;
    if (ElementIDX::isShared(accountId)) {
        const QString inner = ElementIDX::elementIDInSharedVault(accountId);
        for (const VornalisEvent& event : allSharedVaultEvents(ElementIDX::parentSharedVaultID(accountId))) {
            appendHistoryEntry(event, inner, history);
        }
        return history;
    }
    // Read in place: the personal log may hold many thousands of events.
    if (!m_content) {
        return history;
    }
    for (const auto& [index, event] : m_content->eventList) {
        appendHistoryEntry(event, accountId, history);
    }
    for (const VornalisEvent& event : m_content->eventQueue) {
        appendHistoryEntry(event, accountId, history);
    }
    return history;
}

} // namespace vornalis
