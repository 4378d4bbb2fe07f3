#pragma once
// Tells the user, once, at the start that found them, what was damaged or missing in the data
// folder and what that cost: vaults listed again from their files, settings back to their
// defaults, browsers to pair again.
#include "business_logic/stories/startup/app_initializer.h"

#include <QCoroTask>
#include <QString>

namespace vornalis {

// The texts shown, in the interface's language; empty when there is nothing to tell.
QString recoveredVaultsMessage(const StartupRepairs& repairs);
QString settingsRepairMessage(const StartupRepairs& repairs);

// Shows each message that applies, one after the other, in the window's information dialog.
QCoro::Task<void> tellRepairsAtStart(StartupRepairs repairs);

} // namespace vornalis
