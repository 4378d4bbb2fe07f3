// The count of accounts per password, carried from one account list to the next: whatever changed
// between the lists, the counts must be those of the new list, with no password left at zero.
#include "business_to_ui_model/credential_tree_queries.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// One account per password, in list order ("" for an account without one).
QList<InternetAccountState> accountsWithPasswords(const QStringList& passwords)
{
    QList<InternetAccountState> accounts;
    for (const QString& password : passwords) {
        InternetAccountState account;
        // Ids and names come from the position in the list. When an account is inserted or removed
        // in the middle, those after it get another id than before: in {"a", "c"} "c" is 1_1, in
        // {"a", "b", "c"} it is 1_2. The counts must come out right all the same.
        account.id = QStringLiteral("1_%1").arg(accounts.size());
        account.name = QStringLiteral("Account %1").arg(accounts.size());
        account.password = password;
        accounts.append(account);
    }
    return accounts;
}

// One change between two lists: the passwords before and after, and the counts the new list must
// give. The change text is only printed on failure.
struct OccurrencesRow {
    const char* change;
    QStringList before;
    QStringList after;
    QMap<QString, int> expected;
};

TEST(PasswordOccurrencesTest, CountsCarriedOverAChangeAreThoseOfTheNewList)
{
    // The rows vary where the lists differ: at the start, at the end, in the middle, in two
    // distant places or throughout. An empty password is never in the expected counts. In "all but
    // the ends changed", "b" disappears and "c" moves to another account, so its count has to end
    // at 1 again.
    const std::vector<OccurrencesRow> rows{
        {"nothing changed", {"a", "b", "a"}, {"a", "b", "a"}, {{"a", 2}, {"b", 1}}},
        {"one password edited", {"a", "b", "c", "a"}, {"a", "x", "c", "a"}, {{"a", 2}, {"c", 1}, {"x", 1}}},
        {"edited to another account's password",
         {"a", "b", "c", "d"},
         {"a", "c", "c", "d"},
         {{"a", 1}, {"c", 2}, {"d", 1}}},
        {"edited back", {"a", "x", "c", "d"}, {"a", "b", "c", "d"}, {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}},
        {"emptied", {"a", "b", "c", "d"}, {"a", "", "c", "d"}, {{"a", 1}, {"c", 1}, {"d", 1}}},
        {"an empty one filled", {"a", "", "c", "d"}, {"a", "a", "c", "d"}, {{"a", 2}, {"c", 1}, {"d", 1}}},
        {"created before the shared accounts",
         {"a", "b", "c", "d"},
         {"a", "b", "x", "c", "d"},
         {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"x", 1}}},
        {"created at the end", {"a", "b", "c"}, {"a", "b", "c", "a"}, {{"a", 2}, {"b", 1}, {"c", 1}}},
        {"the first deleted", {"a", "b", "c", "d"}, {"b", "c", "d"}, {{"b", 1}, {"c", 1}, {"d", 1}}},
        {"the last of its password deleted",
         {"a", "b", "c", "d", "b"},
         {"a", "c", "d", "b"},
         {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}},
        {"moved into a shared vault: gone here, created at the end",
         {"a", "b", "c", "d", "e"},
         {"a", "c", "d", "e", "b"},
         {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}}},
        {"one of a run of equal passwords deleted",
         {"a", "a", "a", "b", "c"},
         {"a", "a", "b", "c"},
         {{"a", 2}, {"b", 1}, {"c", 1}}},
        {"two far apart edited",
         {"a", "b", "c", "d", "e", "f", "g"},
         {"a", "x", "c", "d", "e", "x", "g"},
         {{"a", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"g", 1}, {"x", 2}}},
        {"all but the ends changed", {"a", "b", "c", "a"}, {"a", "c", "", "a"}, {{"a", 2}, {"c", 1}}},
        {"everything changed", {"a", "b", "c"}, {"x", "y", "x"}, {{"x", 2}, {"y", 1}}},
        {"from no account", {}, {"a", "", "a"}, {{"a", 2}}},
        {"to no account", {"a", "b"}, {}, {}},
    };
    for (const OccurrencesRow& row : rows) {
        const QList<InternetAccountState> before = accountsWithPasswords(row.before);
        const QList<InternetAccountState> after = accountsWithPasswords(row.after);
        QMap<QString, int> occurrences = passwordOccurrencesOf(before);
        // The map is updated in place and must hold the counts of the old list on entry. Both
        // lists are passed because passwords that left have to be taken off and new ones added.
        updatePasswordOccurrences(occurrences, before, after);
        // Map equality also compares the keys, so a leftover entry such as "b" with 0 fails here.
        EXPECT_EQ(occurrences, row.expected) << row.change;
        // Counting the new list from scratch must agree too, which ties the carried counts to the
        // plain count and not just to the table.
        EXPECT_EQ(occurrences, passwordOccurrencesOf(after)) << row.change;
    }
}

TEST(PasswordOccurrencesTest, CountsThatAreNotThoseOfTheOldListAreMadeAgain)
{
    const QList<InternetAccountState> before = accountsWithPasswords({"a", "b", "c", "d"});
    const QList<InternetAccountState> after = accountsWithPasswords({"a", "x", "c", "d"});
    // Starting from an empty map, taking "b" off finds nothing to take. Adding only "x" would
    // leave "a", "c" and "d" out, so the expected result can only come from counting the whole new
    // list again.
    QMap<QString, int> occurrences; // "b" was never counted
    updatePasswordOccurrences(occurrences, before, after);
    EXPECT_EQ(occurrences, (QMap<QString, int>{{"a", 1}, {"c", 1}, {"d", 1}, {"x", 1}}));
}

} // namespace
} // namespace vornalis::test
