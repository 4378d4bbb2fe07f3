#pragma once
// What the rest of the window may open or use of trusted contacts: the contacts tab of the vault
// screen, naming a contact whose invitation was accepted, choosing one, and recovering a vault or
// its forgotten password with a contact's help. Other features and the start-up include this
// header only; the rest of contacts/ is its own.
#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace vornalis {

class Screen;
struct TrustedContactData;

// The trusted contacts of the open personal vault, the page of its tab (an organisation vault has
// none).
QWidget* makeContactsPage(QWidget* parent);

// The step of a vault's creation that recovers a personal vault with a trusted contact's code.
std::unique_ptr<Screen> makeVaultRecoveryScreen();

// A personal vault's forgotten master password, reset with a trusted contact's code.
void openForgottenPassword(std::int64_t vaultIndex);

// The name the new contact of an accepted invitation gets, before it joins the list.
void openNewContactNaming(TrustedContactData data);

// Chooses one of the trusted contacts `idsAndNames` (identifier, name) in a dialog: the chosen
// contact's identifier; nothing when the user cancels or dismisses the dialog.
QCoro::Task<std::optional<QString>> showTrustedContactPicker(QList<std::pair<QString, QString>> idsAndNames);

} // namespace vornalis
