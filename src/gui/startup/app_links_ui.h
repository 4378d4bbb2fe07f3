#pragma once
// What the stories of app links show: the vault choosers, the screens they open, their questions
// and their toasts. Every text of a link (codes, names, addresses) is untrusted: it is only ever
// shown as plain text. Installed once by the start-up, before the first link is read.
#include <QCoroTask>

namespace vornalis {

void useAppLinks();

// The one-time-password link's questions (tests drive them).
QCoro::Task<bool> confirmAddingTotpKeyToAccount(QString accountName, QString login);
QCoro::Task<bool> confirmCreatingAccountForTotpKey();

} // namespace vornalis
