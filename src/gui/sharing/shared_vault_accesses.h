#pragma once
// Who has access to a shared folder or a shared account or code, as the credential list shows it on
// the row of a shared-vault root and on the header of a credential shared on its own: a "group"
// icon that opens the screen of who has access ("Manage access" for an owner, "See accesses"
// otherwise). For an owner whose shared vault's member count is known, an orange " ! " warns while
// nobody else has access, and "+<others>" follows the icon once others have.
#include <QString>

#include <optional>

namespace vornalis {

struct AccessesLook {
    QString name;    // tooltip and accessible name
    bool badge = false; // the orange " ! "
    QString others;  // "+<count - 1>", or empty
};
AccessesLook accessesLook(const QString& elementId, bool isOwner);

// Pushes the members screen of the shared vault holding the element, for the current vault's kind.
void openSharedVaultAccesses(const QString& elementId, const std::optional<QString>& name);

} // namespace vornalis
