#include "business_logic/stories/startup/app_quit.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/pending_writes.h"
#include "business_logic/services/helpers/time_source.h"

namespace vornalis {

namespace {

// Each write runs on its own and reports its own failure: one vault that cannot be written does
// not keep the others from it.
QCoro::Task<void> writeQueuedChangesReporting(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    try {
        co_await vault->writeQueuedChanges();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("prepareToQuit"));
    }
}

QCoro::Task<void> lockAllReporting()
{
    try {
        co_await vaultListOrchestrator().lockAll();
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("prepareToQuit"));
    }
}

} // namespace

QCoro::Task<bool> AppQuit::prepareToQuit(std::chrono::milliseconds limit)
{
    addLog(QStringLiteral("prepareToQuit"));
    const auto started = timeSource().now();
    // Every write starts at once (each counts as pending from its first step), then the wait.
    for (const auto& vault : vaultListOrchestrator().persoVaults()) {
        if (vault->isUnlocked()) {
            auto writing = writeQueuedChangesReporting(vault);
            Q_UNUSED(writing);
        }
    }
    const bool written = co_await PendingWrites::settled(limit);
    // The personal vaults lock at once (each write above holds its own copy of the content); an
    // organisation vault's lock may still write its files, which the rest of the time waits for.
    auto locking = lockAllReporting();
    Q_UNUSED(locking);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(timeSource().now() - started);
    const bool settled = co_await PendingWrites::settled(limit - spent);
    if (!written || !settled) {
        addLog(QStringLiteral("prepareToQuit: %1 writes still under way").arg(PendingWrites::count()));
    }
    co_return written&& settled;
}

} // namespace vornalis
