#pragma once
// The access button of a shared folder or a shared account or code, which the credential list
// paints on the row of a shared-vault root and on the header of a credential shared on its own: a
// "group" icon that opens the screen of who has access ("Manage access" for an owner, "See
// accesses" otherwise). For an owner whose shared vault's member count is known, an orange " ! "
// warns while nobody else has access, and "+<others>" follows the icon once others have.
#include <QString>

#include <memory>
#include <optional>

namespace vornalis {

class Screen;

// The organisation vault's members screen (pro_shared_vault_entry.cpp), kept apart so that the
// button does not pull in the organisation screens.
using SharedVaultInfosScreenFactory
    = std::unique_ptr<Screen> (*)(const QString& elementId, const std::optional<QString>& name);
SharedVaultInfosScreenFactory proSharedVaultInfosScreen();

struct AccessesLook {
    QString name;    // tooltip and accessible name
    bool badge = false; // the orange " ! "
    QString others;  // "+<count - 1>", or empty
};
AccessesLook accessesLook(const QString& elementId, bool isOwner);

// Pushes the members screen of the shared vault holding the element, for the current vault's kind.
void openSharedVaultAccesses(const QString& elementId, const std::optional<QString>& name);

} // namespace vornalis
