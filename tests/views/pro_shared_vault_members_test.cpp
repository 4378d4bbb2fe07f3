// Who may do what on the member screens of an organisation shared vault: my entry, the manager
// rights, each row's menu with its dividers and disabled entries, who may invite, and which found
// addresses may be invited.
#include "business_to_ui_model/pro_shared_vault_members.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vornalis {

// GoogleTest finds this overload through the type's own namespace, so it has to stand in vornalis
// and not in the anonymous namespace below. A disabled leave after a divider prints as "| leave
// (disabled)".
void PrintTo(const ProContactMenuEntry& entry, std::ostream* os)
{
    // Indexed by the number behind ProContactAction, so the order here must follow the enum. A new
    // action needs its name added here too, or the lookup reads past the end of the array.
    static const char* const names[] = {"exclude", "leave", "makeOwner", "makeNotOwner"};
    *os << (entry.dividerBefore ? "| " : "") << names[int(entry.action)] << (entry.enabled ? "" : " (disabled)");
}

void PrintTo(const ProSharedVaultMemberRow& row, std::ostream* os)
{
    *os << row.member.email.toStdString() << (row.isMe ? " (me)" : "") << " [";
    for (const ProContactMenuEntry& entry : row.menu) {
        PrintTo(entry, os);
        *os << "; ";
    }
    *os << "]";
}

} // namespace vornalis

using namespace vornalis;

namespace {

using A = ProContactAction;

// The braces fill the recipient by position: id, address, manager flag.
ProSharedVaultRecipientWithEmail member(int id, const char* email, bool manager)
{
    return {id, QString::fromUtf8(email), manager};
}

// A menu entry: enabled, no divider before it.
ProContactMenuEntry on(A action) { return {action, true, false}; }
// A disabled entry is still part of the menu, which is not the same as a row whose menu lacks it:
// the expected lists below tell the two apart.
ProContactMenuEntry off(A action) { return {action, false, false}; }
// The same after the divider that separates a manager's removals from the right changes.
ProContactMenuEntry divided(ProContactMenuEntry entry)
{
    // The entry came by value, so the divider is set on a copy and divided() can wrap on() or
    // off() directly.
    entry.dividerBefore = true;
    return entry;
}

// Two managers and one plain member: alice with bob gives a last manager, and adding carol gives a
// manager among others.
const auto alice = member(1, "alice@org.example", true);
const auto bob = member(2, "bob@org.example", false);
const auto carol = member(3, "carol@org.example", true);

TEST(ProSharedVaultMembers, EachRoleSeesTheRightsAndMenusItMayUse)
{
    // Each case states the answers of both functions under test. The rows column must hold one
    // pair per member, in the same order, because the loop reads both lists with one index.
    const struct {
        const char* why;
        const char* me;
        QList<ProSharedVaultRecipientWithEmail> members;
        bool manager;
        bool lastManager;
        // Per member, in order: whether the row is mine, and its menu.
        QList<std::pair<bool, QList<ProContactMenuEntry>>> rows;
    } cases[] = {
        {"the only manager can give up neither the right nor the vault; others can be promoted or excluded",
         "alice@org.example",
         {alice, bob},
         true,
         true,
         {{true, {off(A::makeNotOwner), divided(off(A::leave))}},
          {false, {on(A::makeOwner), divided(on(A::exclude))}}}},
        {"one manager among others may give up the right and leave, and withdraw another's right",
         "alice@org.example",
         {alice, bob, carol},
         true,
         false,
         {{true, {on(A::makeNotOwner), divided(on(A::leave))}},
          {false, {on(A::makeOwner), divided(on(A::exclude))}},
          {false, {on(A::makeNotOwner), divided(on(A::exclude))}}}},
        {"a member who manages nothing may only leave, from their own row",
         "bob@org.example",
         {alice, bob, carol},
         false,
         false,
         {{false, {}}, {true, {on(A::leave)}}, {false, {}}}},
        {"the server answers my address with capitals: still me, still a manager",
         "alice@org.example",
         {member(1, "Alice@Org.Example", true), carol},
         true,
         false,
         {{true, {on(A::makeNotOwner), divided(on(A::leave))}},
          {false, {on(A::makeNotOwner), divided(on(A::exclude))}}}},
        {"my description holds capitals, the server does not",
         "BOB@org.example",
         {alice, bob},
         false,
         false,
         {{false, {}}, {true, {on(A::leave)}}}},
        {"not a member at all: no menu anywhere",
         "zoe@org.example",
         {alice, bob},
         false,
         false,
         {{false, {}}, {false, {}}}},
        {"no address of my own: nobody is me", "", {alice, bob}, false, false, {{false, {}}, {false, {}}}},
        {"an empty list", "alice@org.example", {}, false, false, {}},
    };
    for (const auto& c : cases) {
        // Adds the sentence of the case to each failure below, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.why);
        const QString me = QString::fromUtf8(c.me);
        const ProSharedVaultRights rights = proSharedVaultRights(c.members, me);
        EXPECT_EQ(rights.iAmManager, c.manager);
        EXPECT_EQ(rights.iAmLastManager, c.lastManager);
        const bool listed = std::any_of(c.rows.begin(), c.rows.end(), [](const auto& row) { return row.first; });
        EXPECT_EQ(rights.me.has_value(), listed);

        const ProSharedVaultMembersView view = proSharedVaultMembersView(c.members, me);
        EXPECT_EQ(view.canAddMembers, c.manager);
        // Stops the test on a wrong row count, because the loop indexes view.rows by the member's
        // position.
        ASSERT_EQ(view.rows.size(), c.members.size());
        for (int i = 0; i < c.members.size(); ++i) {
            const ProSharedVaultMemberRow expected{c.members[i], c.rows[i].first, c.rows[i].second};
            EXPECT_EQ(view.rows[i], expected);
        }
    }
}

TEST(ProSharedVaultMembers, OnlyMyFirstEntryIsNamedAsMine)
{
    // The same address listed twice: the menus follow the address, the "(me)" only my own entry.
    const auto again = member(9, "alice@org.example", false);
    const ProSharedVaultMembersView view =
        proSharedVaultMembersView({alice, again}, QStringLiteral("alice@org.example"));
    ASSERT_EQ(view.rows.size(), 2);
    EXPECT_TRUE(view.rows[0].isMe);
    EXPECT_FALSE(view.rows[1].isMe);
    // The second entry has no manager right, hence makeOwner. Its address is mine, hence leave
    // instead of exclude, and it is disabled because entry 1 is the only manager.
    EXPECT_EQ(view.rows[1].menu, (QList<ProContactMenuEntry>{on(A::makeOwner), divided(off(A::leave))}));
}

TEST(ProSharedVaultMembers, FoundAddressesLeaveOutTheChosenOnesAndCannotChooseMembers)
{
    // Four addresses give three rows: Erin is dropped because she is already chosen, and bob stays
    // but cannot be picked because he is a member. Both matches hold across a difference in
    // capitals.
    const QStringList found = {"bob@org.example", "dan@org.example", "Erin@org.example", "fay@org.example"};
    const QStringList members = {"alice@org.example", "BOB@org.example"};
    const QStringList chosen = {"erin@org.example"};
    EXPECT_EQ(proRecipientCandidateRows(found, members, chosen),
              (QList<ProRecipientCandidateRow>{
                  {"bob@org.example", false}, {"dan@org.example", true}, {"fay@org.example", true}}));
    // Members and chosen addresses only narrow what was found; they add no row of their own.
    EXPECT_TRUE(proRecipientCandidateRows({}, members, chosen).isEmpty());
}

} // namespace
