// The multiple selection (by object identity) and the login suggestions.
#include "business_to_ui_model/login_suggestions.h"
#include "business_to_ui_model/selected_credentials.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

using namespace vornalis;
using namespace vornalis::test;

namespace {

// SelectedCredentials is reached through static functions, so the tests here share one selection
// and each must start with the mode off.
class SelectionTest : public ::testing::Test {
protected:
    // Without this, the mode left on by one test would break the first check of
    // ModeAndMembershipFollowObjects, which expects no value at all.
    void TearDown() override { SelectedCredentials::reset(); }
};

TEST_F(SelectionTest, ModeAndMembershipFollowObjects)
{
    const CredentialPtr a = codeVm("1_1", "a");
    // A second codeVm call allocates a new object, as happens when a list is rebuilt: id and name
    // are equal, the address is not.
    const CredentialPtr aRecomputed = codeVm("1_1", "a");
    const auto& selection = SelectedCredentials::valueNotifier();

    EXPECT_FALSE(selection.value().has_value());
    SelectedCredentials::select(a);
    EXPECT_EQ(nbSelected(selection.value()), 1);
    EXPECT_TRUE(isCredentialSelected(a.get(), selection.value()));
    EXPECT_FALSE(isCredentialSelected(aRecomputed.get(), selection.value())) << "same values, another object";

    SelectedCredentials::unselect(aRecomputed);
    EXPECT_EQ(nbSelected(selection.value()), 1);
    SelectedCredentials::unselect(a);
    ASSERT_TRUE(selection.value().has_value()) << "the mode stays on with nothing selected";
    EXPECT_EQ(nbSelected(selection.value()), 0);

    SelectedCredentials::reset();
    EXPECT_FALSE(selection.value().has_value());
    // Unselecting while the mode is off must not switch it on; an empty selection and no selection
    // are different states.
    SelectedCredentials::unselect(a);
    EXPECT_FALSE(selection.value().has_value());

    // Two objects with the same id count as two, because nothing merges them by value.
    SelectedCredentials::selectAll({a, aRecomputed});
    EXPECT_EQ(nbSelected(selection.value()), 2);
    EXPECT_TRUE(SelectedCredentials::unselectAll().isEmpty());
    EXPECT_EQ(nbSelected(selection.value()), 0);
    EXPECT_TRUE(selection.value().has_value());
}

TEST_F(SelectionTest, SharedCredentialSelected)
{
    auto shared = std::make_shared<SecureCodeState>(*codeVm("1_1/1_1_1", "shared"));
    shared->isOneElementSharedVault = true;
    // The id has the same path form as the shared one above, but the flag stays unset, so the form
    // of an id alone must not count as shared.
    const CredentialPtr sharedFolderContent = codeVm("1_2/1_1_1", "in a shared folder");
    EXPECT_FALSE(hasASharedCredentialSelected({sharedFolderContent, codeVm("1_3", "plain")}));
    EXPECT_TRUE(hasASharedCredentialSelected({sharedFolderContent, shared}));
}

TEST(LoginSuggestions, OffersEachAddressOnceAndOnlyPartialMatches)
{
    const InternetAccountStateList accounts{
        accountVm({.id = "1_1", .name = "a", .login = "jane.doe@example.com"}),
        accountVm({.id = "1_2", .name = "b", .login = "jane.doe@example.com"}),
        accountVm({.id = "1_3", .name = "c", .login = "janedoe"}),
        accountVm({.id = "1_4", .name = "d", .login = "Boss@EXAMPLE.COM"}),
        accountVm({.id = "1_5", .name = "e", .login = ""}),
    };
    const QStringList suggestions = loginSuggestions(accounts, {"partner@shop.fr", "jane.doe@example.com"});
    EXPECT_EQ(suggestions, (QStringList{"jane.doe@example.com", "partner@shop.fr"}));

    EXPECT_EQ(suggestionsFor(suggestions, "JANE"), QStringList{"jane.doe@example.com"});
    // Once the whole address is typed there is nothing left to complete, so it is no longer
    // offered.
    EXPECT_TRUE(suggestionsFor(suggestions, "jane.doe@example.com").isEmpty());
    EXPECT_EQ(suggestionsFor(suggestions, "").size(), 2);
}

} // namespace
