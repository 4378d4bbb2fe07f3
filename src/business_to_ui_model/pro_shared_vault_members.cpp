/*
 * Works out what a user may do in a shared vault from the member list and the user's own address.
 * The rights come first, then each row's menu is derived from them, and the view gathers both in
 * the order of the list. Nothing is kept between calls, so a changed member list needs a new
 * computation.
 */
#include "business_to_ui_model/pro_shared_vault_members.h"

#include <algorithm>

namespace vornalis {

namespace {

// An empty address of mine matches nobody, not even a member listed without an address.
bool isMine(const ProSharedVaultRecipientWithEmail& member, const QString& myEmail)
{
    return !myEmail.isEmpty() && sameProAddress(member.email, myEmail);
}

} // namespace

bool sameProAddress(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool containsProAddress(const QStringList& addresses, const QString& address)
{
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const QString& x) { return sameProAddress(x, address); });
}

ProSharedVaultRights proSharedVaultRights(const QList<ProSharedVaultRecipientWithEmail>& members,
                                          const QString& myEmail)
{
    ProSharedVaultRights rights;
    const auto mine =
        std::find_if(members.begin(), members.end(), [&](const auto& member) { return isMine(member, myEmail); });
    if (mine != members.end()) {
        rights.me = *mine;
    }
    rights.iAmManager = rights.me && rights.me->isManager;
    if (rights.iAmManager) {
        // Computed for a manager only, so iAmLastManager stays false for others. Entries with my
        // own address do not count as another manager.
        rights.iAmLastManager = std::none_of(members.begin(), members.end(), [&](const auto& member) {
            return member.isManager && !sameProAddress(member.email, myEmail);
        });
    }
    return rights;
}

QList<std::pair<ProContactAction, bool>> proContactActions(const ProSharedVaultRights& rights,
                                                           const ProSharedVaultRecipientWithEmail& member,
                                                           const QString& myEmail)
{
    const bool mine = isMine(member, myEmail);
    QList<std::pair<ProContactAction, bool>> actions;
    if (rights.iAmManager && member.isManager) {
        actions.append({ProContactAction::makeNotOwner, !rights.iAmLastManager});
    }
    if (rights.iAmManager && !member.isManager) {
        actions.append({ProContactAction::makeOwner, true});
    }
    if (rights.iAmManager && !mine) {
        actions.append({ProContactAction::exclude, true});
    }
    if (mine) {
        actions.append({ProContactAction::leave, !rights.iAmLastManager});
    }
    return actions;
}

ProSharedVaultMembersView proSharedVaultMembersView(const QList<ProSharedVaultRecipientWithEmail>& members,
                                                    const QString& myEmail)
{
    const ProSharedVaultRights rights = proSharedVaultRights(members, myEmail);
    ProSharedVaultMembersView view;
    view.canAddMembers = rights.iAmManager;
    for (const ProSharedVaultRecipientWithEmail& member : members) {
        // Should two entries carry my address, the identifier tells which one was taken as
        // rights.me.
        ProSharedVaultMemberRow row{member, rights.me && rights.me->id == member.id && isMine(member, myEmail), {}};
        for (const auto& [action, enabled] : proContactActions(rights, member, myEmail)) {
            const bool removal = action == ProContactAction::exclude || action == ProContactAction::leave;
            // In a manager's view each row has a right change before its removal entry, so the
            // divider never opens the menu. Others have leaving alone, without a divider.
            row.menu.append({action, enabled, removal && rights.iAmManager});
        }
        view.rows.append(std::move(row));
    }
    return view;
}

QList<ProRecipientCandidateRow> proRecipientCandidateRows(const QStringList& candidates,
                                                          const QStringList& memberEmails, const QStringList& chosen)
{
    QList<ProRecipientCandidateRow> rows;
    for (const QString& address : candidates) {
        if (!containsProAddress(chosen, address)) {
            // Existing members stay listed but cannot be chosen, whereas addresses already chosen
            // are left out.
            rows.append({address, !containsProAddress(memberEmails, address)});
        }
    }
    return rows;
}

} // namespace vornalis
