// Finding one element by identifier: the first match, and a report (never a throw) when the
// identifier is missing or repeated.
#include "business_to_ui_model/credential_lookup.h"
#include "support/recording_reporter.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

using namespace vornalis;
using namespace vornalis::test;

namespace {

TEST(CredentialLookup, AnswersTheFirstMatchAndReportsMissingOrRepeatedIdentifiers)
{
    // Has to be in place before the first lookup, because the reports go to whatever reporter the
    // service locator holds. It is unregistered at the end of the test.
    ScopedRecordingReporter reporter;
    // The first two texts are prefixes to which the identifier is appended, as in "No internet
    // account with id 9_9". The third becomes the context of both kinds of report.
    const LookupTexts texts{"No internet account with id ", "Several accounts with same ID ", "useInternetAccount"};
    const InternetAccountStateList accounts{accountVm("1_1", "first"), accountVm("1_2", "twin"),
                                            accountVm("1_2", "twin again")};

    EXPECT_EQ(firstWithId(accounts, "1_1", texts)->name, "first");
    EXPECT_TRUE(reporter->reports.empty());

    // A repeated identifier still gets an answer, the earlier "twin" and not "twin again", whereas
    // an unknown one gives a null pointer that the caller must check.
    EXPECT_EQ(firstWithId(accounts, "1_2", texts)->name, "twin");
    EXPECT_EQ(firstWithId(accounts, "9_9", texts), nullptr);
    // Two reports for three lookups, in the order they were made: the clean match on 1_1 added
    // none.
    EXPECT_EQ(reporter->messages(),
              (QStringList{"Several accounts with same ID 1_2", "No internet account with id 9_9"}));
    EXPECT_EQ(reporter->contexts(), (QStringList{"useInternetAccount", "useInternetAccount"}));
}

TEST(CredentialLookup, CountsOnlyAccountsWithAPasswordOfThatRating)
{
    const InternetAccountStateList accounts{
        accountVm({.id = "1_1", .name = "a", .strength = Strength::medium}),
        accountVm({.id = "1_2", .name = "b", .strength = Strength::medium}),
        accountVm({.id = "1_3", .name = "c", .strength = Strength::weak}),
        // A stale rating on an empty password never counts.
        accountVm({.id = "1_4", .name = "d", .password = "", .strength = Strength::medium}),
    };
    // Three accounts are rated medium, but 1_4 has no password, which leaves 1_1 and 1_2.
    EXPECT_EQ(accountCountWithStrength(accounts, Strength::medium), 2);
    EXPECT_EQ(accountCountWithStrength(accounts, Strength::strong), 0);
}

} // namespace
