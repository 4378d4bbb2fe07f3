#include "gui/vaults/offline_warning.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

namespace vornalis {

OfflineWarning::OfflineWarning(QWidget* parent) : QLabel(parent)
{
    setText(l10n().offline_warning());
    setAccessibleName(text());
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(4, 4, 4, 4);
    Theme::setTextRole(this, TextRole::Danger);
    subscribe(this, currentVault(), [this] { refresh(); });
    subscribe(this, connectivity(), [this] { refresh(); });
    subscribe(this, proCacheMode(), [this] { refresh(); });
    subscribe(this, vaultsWithChangesLostAtLock(), [this] { refresh(); });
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

void OfflineWarning::refresh() { setVisible(isDue()); }

} // namespace vornalis
