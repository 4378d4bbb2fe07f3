#pragma once
// The automatic-lock settings of the open vault: its delay and whether it locks with the
// desktop session. Each story logs its name, and reports a failure under that name instead of
// calling back; the observable values then keep what they held.
#include "business_logic/services/helpers/value_notifier.h"

#include <QCoroTask>
#include <optional>

namespace vornalis {

// The open vault's automatic-lock delay in seconds (1800 at start).
ValueNotifier<int>& autolockDelayNotifier();
// The open vault's "lock with the session" setting (false at start).
ValueNotifier<bool>& shouldAutolockWithSessionState();

// Reads the current vault's delay (1800 when none is stored); nothing without a current vault.
QCoro::Task<void> storyInitAutolockDelay();
// Stores the current vault's delay; nothing for none. No current vault is a failure.
QCoro::Task<void> storySetAutolockDelay(std::optional<int> delayInSeconds);
// Reads the current vault's session setting (false when none is stored). No current vault is a
// failure.
QCoro::Task<void> storyInitShouldAutolockWithSession();
// Stores the current vault's session setting. No current vault is a failure.
QCoro::Task<void> storySetShouldAutolockWithSession(bool value);

} // namespace vornalis
