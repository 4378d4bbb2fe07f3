#pragma once
// What the rest of the window may open of organisation vaults: enrolling this device (from the
// vault-kind step or from a set-up link), the wait for the e-mail's confirmation, and resetting a
// forgotten master password. Other features and the start-up include this header only; the rest of
// organisation/ is its own.
#include <QCoroTask>
#include <QString>

#include <cstdint>

namespace vornalis {

// "Continue" on the vault-kind screen with the organisation vault chosen: the administrator's
// pre-configured address when there is one, else the address screen.
QCoro::Task<void> startProVaultSetup();

// The address screen of an organisation's set-up, filled with a link's address and checked as if
// the user had typed it.
void openProVaultCreation(QString url);

// The wait for the confirmation of the e-mail an organisation vault was enrolled with.
void openEmailConfirmation(std::int64_t vaultIndex);

// An organisation vault's forgotten master password, reset through its organisation.
void openProVaultPasswordReset(std::int64_t vaultIndex);

} // namespace vornalis
