#pragma once
// Who may do what with the members of an organisation shared vault: which entry is mine, whether I
// manage the vault (and am its last manager), the menu each member's row offers, whether I may
// invite colleagues, and which found addresses may be invited. Computed from the members the server
// lists and the address of the vault's own description; the member screens only show the result.
//
// Addresses are compared without regard to case: the server may answer an address with capitals
// the vault's own description does not have.
#include "business_logic/external_models/pro_server_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vornalis {

// The member actions of a row, in menu order.
enum class ProContactAction { exclude, leave, makeOwner, makeNotOwner };

struct ProSharedVaultRights {
    std::optional<ProSharedVaultRecipientWithEmail> me;
    bool iAmManager = false;
    bool iAmLastManager = false;
};
ProSharedVaultRights proSharedVaultRights(const QList<ProSharedVaultRecipientWithEmail>& members,
                                          const QString& myEmail);
// The menu of a member's row, in order, each with whether it can be chosen; empty when the row
// has no menu.
QList<std::pair<ProContactAction, bool>> proContactActions(const ProSharedVaultRights& rights,
                                                           const ProSharedVaultRecipientWithEmail& member,
                                                           const QString& myEmail);

struct ProContactMenuEntry {
    ProContactAction action = ProContactAction::leave;
    bool enabled = true;
    // A manager's menu: the right changes, a divider, then exclusion or leaving.
    bool dividerBefore = false;
    bool operator==(const ProContactMenuEntry&) const = default;
};

struct ProSharedVaultMemberRow {
    ProSharedVaultRecipientWithEmail member;
    bool isMe = false; // the row of my own entry, named as mine
    QList<ProContactMenuEntry> menu; // empty: the row has no menu
    bool operator==(const ProSharedVaultMemberRow&) const = default;
};

struct ProSharedVaultMembersView {
    QList<ProSharedVaultMemberRow> rows; // in the server's order
    bool canAddMembers = false; // only managers invite
    bool operator==(const ProSharedVaultMembersView&) const = default;
};
ProSharedVaultMembersView proSharedVaultMembersView(const QList<ProSharedVaultRecipientWithEmail>& members,
                                                    const QString& myEmail);

// One address found by the search of the add-member screen.
struct ProRecipientCandidateRow {
    QString address;
    bool canBeChosen = true; // an address that is already a member cannot be chosen again
    bool operator==(const ProRecipientCandidateRow&) const = default;
};
// The found addresses not chosen yet, in the server's order.
QList<ProRecipientCandidateRow> proRecipientCandidateRows(const QStringList& candidates,
                                                          const QStringList& memberEmails, const QStringList& chosen);
bool sameProAddress(const QString& a, const QString& b);
bool containsProAddress(const QStringList& addresses, const QString& address);

} // namespace vornalis
