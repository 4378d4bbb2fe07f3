#pragma once
// The trusted contacts of the current vault as the contact screens read them: empty without a
// current vault, for an organisation vault and while the vault is locked; recomputed (new records)
// at every change of the current vault and every vault-state update.
#include "business_logic/business_state/cascade_value_notifier.h"
#include "business_to_ui_model/trusted_contact_state.h"

#include <QList>
#include <QString>

#include <memory>

namespace vornalis {

using TrustedContactStatePtr = std::shared_ptr<const TrustedContactState>;

CascadeValueNotifier<QList<TrustedContactStatePtr>>& trustedContactListState();

// Whether to warn that nobody holds the master-password backup: the current personal vault has a
// master password of its own and no contact of the list holds its backup.
bool shouldShowPasswordBackupWarning(const QList<TrustedContactStatePtr>& contacts);

// The warning badge of the trusted-contacts tab: only for a personal vault, when it has no contact,
// or no contact holds a backup of the user's data, or it has a master password and no contact holds
// its backup. False for anything else, a failure included.
CascadeValueNotifier<bool>& warningBadgeState();

} // namespace vornalis
