#pragma once
// What a trusted contact's menu offers and what each entry does: the entries are decided from the
// contact's flags each time the menu opens; each action asks its confirmation, runs its story on
// the current personal vault and says how it went in a toast, or opens the screen of a code.
#include "business_to_ui_model/trusted_contact_state.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class QMenu;
class QPoint;
class QWidget;

namespace vornalis {
class DateTime;
}

namespace vornalis {

enum class ContactTileAction {
    initDataBackup,
    cancelDataBackup,
    cancelMasterPasswordBackup,
    generateDataBackupCode,
    generateMasterPasswordBackupCode,
    reinvite,
    edit,
    deleteContact,
    giveBackupOfMyMasterPassword,
};

// One line of the menu: an entry, a disabled heading, or a divider.
struct ContactMenuLine {
    enum class Kind { entry, heading, divider };
    Kind kind = Kind::entry;
    ContactTileAction action = ContactTileAction::edit;
    QString text;
    bool red = false;
    bool operator==(const ContactMenuLine&) const = default;
};

QList<ContactMenuLine> contactMenuLines(const TrustedContactState& contact);

// The menu of the contact, its entries wired to their actions; it deletes itself once closed.
QMenu* buildContactMenu(const TrustedContactState& contact, QWidget* owner);

// Runs one entry. Screens are pushed only while `owner` (the list) is still shown and still lists
// the contact.
QCoro::Task<void> runContactAction(ContactTileAction action, TrustedContactState contact, QPointer<QWidget> owner);

// The time of a one-time code's expiry as the code screens write it, on 24 hours (its day is the
// language's short date).
QString codeExpiryTime(const DateTime& expiry);

} // namespace vornalis
