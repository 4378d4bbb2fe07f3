#include "gui/browser/browser_window_events.h"
#include "gui/browser/browser.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/desktop/window_focus.h"
#include "business_logic/stories/browser_extension/browser_ui_events.h"
#include "business_logic/stories/session/session_stories.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/shell/completion.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/navigator.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"
#include "gui/shell/vault_unlock.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace vornalis {

namespace {

VaultPublicDescription requireListedVault(std::int64_t vaultId)
{
    std::optional<VaultPublicDescription> description = vaultDTOWithId(vaultId);
    if (!description) {
        throw std::runtime_error("No vault with id " + std::to_string(vaultId));
    }
    return *description;
}

// Resumes on a later turn of the event loop, once what is pending has been drawn.
QCoro::Task<void> afterNextFrame()
{
    Completion<bool> turn;
    QTimer::singleShot(0, [turn] { turn.complete(true); });
    co_await turn;
}

// A browser's lock is a lock the user asks for: changes that only memory keeps are sent first, or
// the window comes forward and asks before they are lost. Without a window nobody can be asked,
// and the lock goes on as the user was told it would.
QCoro::Task<bool> askBeforeLosingUnsentChanges()
{
    auto focusing = focusAppWindow();
    co_await std::move(focusing);
    auto asking = confirmLockLosingUnsentChanges();
    co_return co_await std::move(asking);
}
UnsentChangesQuestion browserLockQuestion()
{
    return windowNavigator() ? UnsentChangesQuestion(askBeforeLosingUnsentChanges) : UnsentChangesQuestion();
}

} // namespace

QCoro::Task<void> onUnlockVaultBrowserRequest(std::int64_t vaultId)
{
    closePasswordDialogIfShown();
    const VaultPublicDescription description = requireListedVault(vaultId);
    // Opening the vault locks the open ones; kept open, the unlock flow ends without opening it.
    auto preparing = storyPrepareLockAllWithUnsentChanges(browserLockQuestion(), VornalisNotifications::failure);
    if (!co_await std::move(preparing)) {
        co_return;
    }
    if (Navigator* navigator = windowNavigator()) {
        navigator->popToRoot();
    }
    auto locking = vaultListOrchestrator().lockAll();
    co_await std::move(locking);
    if (!windowNavigator()) {
        co_return;
    }
    auto focusing = focusAppWindow();
    co_await std::move(focusing);
    auto waiting = afterNextFrame();
    co_await std::move(waiting);
    auto unlocking = unlockVault(description, [] { openVaultHome(); });
    co_await std::move(unlocking);
}

QCoro::Task<void> onLockVaultBrowserRequest(std::int64_t vaultId)
{
    closePasswordDialogIfShown();
    const VaultPublicDescription description = requireListedVault(vaultId);
    // The vault locks even without a window: a browser told that its lock was done must find the
    // vault locked, unless the user chose to keep it open (the refresh then shows it open).
    if (description.isPro()) {
        auto preparing =
            storyPrepareLockWithUnsentChanges(vaultId, browserLockQuestion(), VornalisNotifications::failure);
        if (!co_await std::move(preparing)) {
            co_return;
        }
        if (std::shared_ptr<ProVaultOrchestrator> vault = proVault(vaultId)) {
            auto locking = vault->lock();
            co_await std::move(locking);
        }
    } else if (std::shared_ptr<PersoVaultOrchestrator> vault = personalVault(vaultId)) {
        vault->lock();
    }
    if (Navigator* navigator = windowNavigator()) {
        navigator->popToRoot();
    }
}

void useBrowserUIEvents()
{
    BrowserUIEvents::onUnlockVaultBrowserRequest = [](std::int64_t vaultId) {
        return onUnlockVaultBrowserRequest(vaultId);
    };
    BrowserUIEvents::onLockVaultBrowserRequest = [](std::int64_t vaultId) {
        return onLockVaultBrowserRequest(vaultId);
    };
    BrowserUIEvents::onBrowserWriteRefused = VornalisNotifications::failure;
    BrowserUIEvents::onBrowserChangeOnlyInMemory = [](const SaveOutcome& outcome) {
        addNotSynchronisedReason(outcome);
    };
}

} // namespace vornalis
