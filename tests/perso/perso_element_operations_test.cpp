// The credential stories reach a personal vault through the element operations its engine gives
// them, as installed at start-up: the stories' arguments land in the right fields of the vault.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/story_frame.h"
#include "perso/perso_element_ops_fixture.h"

using namespace vornalis;
using vornalis::test::ElementOpsTest;

namespace {

// Makes the fixture's vault the current one, so that a story finds it through the installed finder
// and the test does not hand it over.
class PersoStoriesTest : public ElementOpsTest {
protected:
    void SetUp() override
    {
        // The base set-up creates `vault`, which the registration below needs.
        ElementOpsTest::SetUp();
        installVaultElementOperationsFinder(std::make_shared<AppVaultElementOperationsFinder>());
        vaultList->registerPersoVault(vault);
        // 1 is the identifier the fixture created the vault with; false asks for the personal
        // vault, not an organisation's.
        setCurrentVault(1, false);
    }

    // The reference points into the state of the moment: read it again after a change instead of
    // keeping it, and copy what must outlive the change, as the test below does with the
    // identifier.
    const InternetAccountState& onlyAccount() const
    {
        EXPECT_EQ(state()->internetAccounts.size(), 1);
        return state()->internetAccounts.first();
    }

    int errors = 0;
    int successes = 0;
};

TEST_F(PersoStoriesTest, AddedAndEditedAccountsAreStoredAndSynchronised)
{
    test::await(storyAddInternetAccount(
        {.name = QStringLiteral("Bank"),
         .login = QStringLiteral("me"),
         .password = QStringLiteral("pw1"),
         .urls = {QStringLiteral("https://bank.example")},
         .note = QStringLiteral("note"),
         .parentID = kRootFolderId},
        [this] { ++errors; }, [this] { ++successes; }));
    // Stops here on failure, as what follows reads the account that the story should have created.
    ASSERT_EQ(successes, 1);
    const QString id = onlyAccount().id;
    EXPECT_EQ(onlyAccount().login, "me");
    EXPECT_EQ(onlyAccount().password, "pw1");
    EXPECT_EQ(onlyAccount().note, QStringLiteral("note"));
    EXPECT_EQ(onlyAccount().urls, QStringList{"https://bank.example"});
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty()) << "the creation reached the server";

    bool changed = false;
    // The edit gives no note, and the stored note is gone afterwards: a field left out is cleared,
    // not kept.
    test::await(storyEditInternetAccount(
        id,
        {.name = QStringLiteral("Bank 2"),
         .login = QStringLiteral("me2"),
         .password = QStringLiteral("pw2"),
         .urls = {QStringLiteral("https://other.example")}},
        [this] { ++errors; }, [] {}, [&](const SaveOutcome& o) { changed = o.changed; }));
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(onlyAccount().name, "Bank 2");
    EXPECT_EQ(onlyAccount().login, "me2");
    EXPECT_EQ(onlyAccount().password, "pw2");
    EXPECT_EQ(onlyAccount().note, std::nullopt);
    EXPECT_EQ(onlyAccount().urls, QStringList{"https://other.example"});
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty()) << "the edits were synchronised once done";
    QStringList passwords;
    for (const PasswordHistoryEntry& entry : storyGetPasswordHistory(id)) {
        passwords.append(entry.password);
    }
    // The history starts with the password of the creation and ends with the current one.
    EXPECT_EQ(passwords, (QStringList{"pw1", "pw2"}));
}

TEST_F(PersoStoriesTest, OwnershipFollowsTheSharedVaultThatHoldsTheElement)
{
    const auto owned = shared->add(*vault, QStringLiteral("Mine"), true);
    const auto received = shared->add(*vault, QStringLiteral("Theirs"), false);
    vault->initWithEvents();
    const auto operations = requireCurrentVaultOperations();
    // No element has the identifiers used here: ownership is told from their form and from the
    // shared vault they name. pid(40) names none, so it is owned.
    const struct {
        QString id;
        bool owner;
    } cases[] = {
        {pid(40), true},
        {sid(shared->idOf(owned), sharedInner(1)), true},
        {sid(shared->idOf(received), sharedInner(1)), false},
        {sid(pid(99), sharedInner(1)), false}, // no such shared vault
    };
    for (const auto& c : cases) {
        EXPECT_EQ(operations->amIOwner(c.id), c.owner) << c.id.toStdString();
    }
}

TEST_F(PersoStoriesTest, OnlyRegisteredPersonalVaultsHaveOperations)
{
    // Made here, apart from the installed one, it still finds the vault registered in the set-up:
    // registrations are not kept in the finder.
    const AppVaultElementOperationsFinder finder;
    EXPECT_NE(finder.operationsOf(1, false), nullptr);
    EXPECT_EQ(finder.operationsOf(2, false), nullptr);
    EXPECT_EQ(finder.operationsOf(1, true), nullptr) << "no organisation engine given";
}

} // namespace
