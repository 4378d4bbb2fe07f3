#include "gui/vaults/offline_warning.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

namespace vornalis {

OfflineWarning::OfflineWarning(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(4, 4, 4, 4);
    Theme::setTextRole(this, TextRole::Danger);
    subscribe(this, currentVault(), [this] { refresh(); });
    subscribe(this, connectivity(), [this] { refresh(); });
    subscribe(this, proCacheMode(), [this] { refresh(); });
    subscribe(this, vaultsWithChangesLostAtLock(), [this] { refresh(); });
    // Whether the organisation keeps its data on this device comes with the vault's data.
    subscribe(this, vaultStateUpdateCounter(), [this] { refresh(); });
    refresh();
}

bool OfflineWarning::isDue()
{
    const auto vault = currentVault().value();
    // Also while the server is out of reach with the network up: changes only memory keeps are
    // lost at a lock or a quit all the same.
    return vault && vault->isPro
        && (!connectivity().value() || proCacheMode().value()
            || vaultsWithChangesLostAtLock().value().contains(vault->index));
}

bool OfflineWarning::changesLostAtLock()
{
    const auto vault = currentVault().value();
    if (!vault || !vault->isPro) {
        return false;
    }
    if (vaultsWithChangesLostAtLock().value().contains(vault->index)) {
        return true;
    }
    // Nothing waits yet: a change made now is kept on this device only where the organisation
    // allows its data here.
    const auto orchestrator = proVault(vault->index);
    return !orchestrator || orchestrator->allowedOffline() != true;
}

void OfflineWarning::refresh()
{
    const AppLocalizations& texts = l10n();
    setText(changesLostAtLock() ? texts.offline_warning() : texts.offline_warning_changes_kept());
    setAccessibleName(text());
    setVisible(isDue());
}

} // namespace vornalis
