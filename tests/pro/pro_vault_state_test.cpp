// The published state of an organisation vault built from its content and its shared vaults, and
// the statistics sent with uploads.
#include "business_logic/business_state/pro_vault/pro_vault_state.h"
#include "business_logic/business_state/pro_vault/vault_stats.h"
#include "model/model_test_util.h"

#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// These tests feed hand-built vault contents to ProVaultStateUnlocked::rebuild and hand-built
// accounts to computeVaultStats, then compare the results with exact values. The helpers below
// make the inputs: own folders and accounts as DTOs, shared vaults as states whose ids already
// carry the vault's prefix. The tree tests check where rebuild hangs each shared vault and what
// hasSharedVaultChild then finds. The statistics test swaps the strength estimator for a lambda
// that records its calls, so both the totals and the order of ratings are checked.
FolderDTO folder(const char* id, const char* parent)
{
    return FolderDTO{id, QStringLiteral("F%1").arg(id), parent, false};
}

InternetAccountDTO account(const char* id, const char* parent, const char* password = "pw")
{
    // The fields are filled by position, and here the parent comes before the name, the reverse of
    // FolderDTO above.
    return InternetAccountDTO{id, parent, QStringLiteral("A%1").arg(id), {}, QStringLiteral("me"), password, {}, {}};
}

// Shared vault `id`: its root, one folder "1" under its root, one account "2" in that folder.
ProSharedVaultState sharedVault(std::int64_t id, bool oneElement = false)
{
    ProSharedVaultState state;
    state.rootFolder.id = stateID(id, kRootFolderId);
    state.rootFolder.name = QStringLiteral("Shared %1").arg(id);
    // Each shared root starts out under the organisation's root. rebuild moves it only if
    // sharedVaultParentMap names the vault: sv7/0_0 ends under 12, while sv8/0_0 stays under 0_0.
    state.rootFolder.parentID = kRootFolderId;
    state.rootFolder.isSharedVault = true;
    state.isOneElementVault = oneElement;
    if (!oneElement) {
        FolderState sub;
        sub.id = stateID(id, QStringLiteral("1"));
        sub.parentID = state.rootFolder.id;
        state.folders.append(sub);
    }
    InternetAccountState shared;
    shared.id = stateID(id, QStringLiteral("2"));
    // A one-element vault has no folder "1", so its account hangs directly from the shared root.
    shared.parentID = oneElement ? state.rootFolder.id : stateID(id, QStringLiteral("1"));
    shared.password = QStringLiteral("pw");
    state.internetAccounts.append(shared);
    return state;
}

QStringList idsAndParents(const QList<FolderState>& folders)
{
    QStringList out;
    for (const FolderState& f : folders) {
        // Joining id and parent, as in "sv7/0_0<12", lets one list comparison check placement and
        // order together.
        out.append(f.id + QLatin1Char('<') + f.parentID);
    }
    return out;
}

TEST(ProVaultState, SharedVaultsArePlacedInTheTree)
{
    RawProVaultContent content;
    content.folderList = {folder("12", "0_0")};
    content.internetAccountList = {account("3", "12")};
    // Vault 8 is left out of the map on purpose, to cover a shared vault with no chosen place.
    content.sharedVaultParentMap = std::map<QString, QString>{{QStringLiteral("7"), QStringLiteral("12")},
                                                              {QStringLiteral("9"), QStringLiteral("12")}};
    const auto state = ProVaultStateUnlocked::rebuild(content, {sharedVault(7), sharedVault(8), sharedVault(9, true)});

    // Own folders, then every placed root (7 in folder 12, 8 at the root, none for the one-element
    // vault 9), then the shared vaults' sub-folders.
    EXPECT_EQ(idsAndParents(state->folders),
              (QStringList{"12<0_0", "sv7/0_0<12", "sv8/0_0<0_0", "sv7/1<sv7/0_0", "sv8/1<sv8/0_0"}));
    // One own account plus one from each of the three shared vaults. The check is fatal because
    // the lines below index up to 3.
    ASSERT_EQ(state->internetAccounts.size(), 4);
    EXPECT_EQ(state->internetAccounts[0].id, QStringLiteral("3"));
    // The single element of vault 9 sits where the vault was placed.
    EXPECT_EQ(state->internetAccounts[3].id, QStringLiteral("sv9/2"));
    EXPECT_EQ(state->internetAccounts[3].parentID, QStringLiteral("12"));
    EXPECT_TRUE(state->internetAccounts[3].isOneElementSharedVault);
    EXPECT_FALSE(state->internetAccounts[1].isOneElementSharedVault);

    // Own account 3 and sv9/2, which took folder 12 as its parent.
    EXPECT_EQ(state->listInternetAccountsWithParentID(QStringLiteral("12")).size(), 2);
    EXPECT_TRUE(state->hasSharedVaultChild(kRootFolderId)); // vault 7 below folder 12
    EXPECT_TRUE(state->hasSharedVaultChild(QStringLiteral("12")));
    content.sharedVaultParentMap->erase(QStringLiteral("7"));
    // A one-element vault adds an account but no shared root folder, so folder 12 has no shared
    // vault child even though vault 9 is placed there.
    const auto onlyOneElement = ProVaultStateUnlocked::rebuild(content, {sharedVault(9, true)});
    EXPECT_FALSE(onlyOneElement->hasSharedVaultChild(QStringLiteral("12")));
}

TEST(ProVaultState, SharedVaultSearchEndsOnACycleOfParents)
{
    RawProVaultContent content;
    // Each folder is the other's parent, so a search that followed children without remembering
    // visited folders would never return.
    content.folderList = {folder("1", "2"), folder("2", "1")};
    EXPECT_FALSE(ProVaultStateUnlocked::rebuild(content, {})->hasSharedVaultChild(QStringLiteral("1")));
}

TEST(VaultStats, CountsStrengthDuplicatesAndMissingPasswords)
{
    const QList<InternetAccountDTO> accounts = {account("1", "0_0", "same"), account("2", "0_0", "same"),
                                                account("3", "0_0", "same"), account("4", "0_0", ""),
                                                account("5", "0_0", "broken")};
    // Keyed by password, with the number of accounts using it. "broken" has no entry, which is why
    // its second rating receives 0.
    const QMap<QString, int> counts{{QStringLiteral("same"), 3}};
    std::vector<int> duplicateCounts;
    const AccountStrengthRating rate = [&](const InternetAccountDTO& a, std::optional<int> counted) {
        // -1 marks a call made without a count, so it can't be mistaken for a real count of 0.
        const int duplicates = counted.value_or(-1);
        duplicateCounts.push_back(duplicates);
        if (a.password == QLatin1String("broken")) {
            return Strength::unknown; // the estimator failed
        }
        return duplicates > 1 ? Strength::weak : Strength::strong;
    };
    const VaultStats stats = computeVaultStats(accounts, 2, counts, rate);
    EXPECT_EQ(stats.nbAccounts, 5);
    EXPECT_EQ(stats.nbCodes, 2);
    // Account 4 has an empty password and is never rated; account 5 is rated unknown and is
    // counted here too.
    EXPECT_EQ(stats.nbAccountsWithNoPassword, 2);
    EXPECT_EQ(stats.nbAccountsWithDuplicatedPassword, 3);
    // The plain rating fills the strong count, and the rating with duplicates fills the red one.
    // Each "same" account gets 3 - 1 = 2 duplicates, which the lambda calls weak, so the same
    // three accounts appear in both.
    EXPECT_EQ(stats.nbAccountsStrong, 3);
    EXPECT_EQ(stats.nbAccountsRed, 3);
    EXPECT_EQ(stats.nbAccountsGreen + stats.nbAccountsOrange + stats.nbAccountsWeak + stats.nbAccountsMedium, 0);
    // Each rated account is rated plain (-1 here), then with its duplicate count.
    EXPECT_EQ(duplicateCounts, (std::vector<int>{-1, 2, -1, 2, -1, 2, -1, 0}));
    // Comparing the dumped text fixes the key names and their order as well as the values.
    EXPECT_EQ(
        dumped(stats.toMap()),
        QStringLiteral(R"({"nbAccounts":5,"nbCodes":2,"nbAccountsStrong":3,"nbAccountsMedium":0,"nbAccountsWeak":0,)"
                       R"("nbAccountsWithDuplicatedPassword":3,"nbAccountsWithNoPassword":2,"nbAccountsRed":3,)"
                       R"("nbAccountsOrange":0,"nbAccountsGreen":0})"));
}

} // namespace
} // namespace vornalis::test
