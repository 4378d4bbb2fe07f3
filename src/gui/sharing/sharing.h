#pragma once
// What the rest of the window may use of sharing: how the accesses to a shared folder or a shared
// account or code look in the credential list and the screen of who has access, and the form that
// names a new shared folder. Other features and the start-up include this header only; the rest of
// sharing/ is its own.
#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

namespace vornalis {

// The access mark the credential list shows on the row of a shared-vault root and on the header of
// a credential shared on its own: a "group" icon that opens the screen of who has access ("Manage
// access" for an owner, "See accesses" otherwise). For an owner whose shared vault's member count
// is known, an orange " ! " warns while nobody else has access, and "+<others>" follows the icon
// once others have.
struct AccessesLook {
    QString name; // tooltip and accessible name
    bool badge = false; // the orange " ! "
    QString others; // "+<count - 1>", or empty
};
AccessesLook accessesLook(const QString& elementId, bool isOwner);

// Pushes the members screen of the shared vault holding the element, for the current vault's kind.
void openSharedVaultAccesses(const QString& elementId, const std::optional<QString>& name);

// Asks the name of a new shared folder and the name its members see of the user: (shared folder
// name, display name), or nothing.
QCoro::Task<std::optional<std::pair<QString, QString>>> showPersoSharedVaultCreationForm(QString proposedDisplayName);

} // namespace vornalis
