// Building the folder tree of a vault: placement, the show flags, pruning, order, counts and the
// display rows.
#include "business_logic/services/helpers/natural_order.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

using namespace vornalis;
using namespace vornalis::test;

namespace {

// Reduces a comparison result to -1, 0 or 1, because QString::compare promises only the sign of
// its result, not its size. A result of 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1, so both can be
// checked against the same expected column.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(NaturalOrder, ComparesDigitRunsByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Each row gives the order of a against b. Digit runs compare as numbers first and by length
    // only when the values are equal: "x000000000001" and "x1" both hold 1, so the longer run
    // sorts after and the row expects 1. In "x12345678901y" against "x123456789012" the runs have
    // 11 and 12 digits, so the number decides before the "y" is looked at.
    const Case cases[] = {
        {"folder 9", "folder 10", -1},
        {"apple", "folder 9", -1},
        {"a1", "a01", -1}, // same value: the shorter run first
        {"a01b", "a1c", 1}, // ... decided at the run, whatever follows
        {"a2", "a10", -1},
        {"abc", "abcd", -1}, // a prefix first
        {"1", "a", -1}, // digits against letters: code units
        {"x99999999999999999999999", "x100000000000000000000000", -1}, // beyond any integer
        {"same 12", "same 12", 0},
        {"v1.10", "v1.9", 1},
        {"0", "00", -1},
        {"a 0b", "a 00", -1}, // the shorter run first, whatever follows
        {"a/1", "a1", -1}, // a run against a character just below the digits
        {"a:1", "a1", 1}, // ... and just above them
        {"x12345678901y", "x123456789012", -1},
        {"x000000000001", "x1", 1},
    };
    // Sorting compares keys made once; they must order exactly as the comparison does.
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(compareNatural(a, b)), c.expected) << c.a << " / " << c.b;
        // The swapped call must give the opposite sign. A sort needs this symmetry, and a rule
        // that looked at only one side's digits could pass the first check and fail here.
        EXPECT_EQ(sign(compareNatural(b, a)), -c.expected) << c.b << " / " << c.a;
        EXPECT_EQ(sign(QString::compare(naturalSortKey(a), naturalSortKey(b))), c.expected) << c.a << " / " << c.b;
    }
}

// The expected string shows the rule for a level: credentials come first, then sub-folders, and
// each group is sorted on its own. That is why "Gamma" stands before the folder "apple". The ids
// run in a different order from the names, so an order taken from ids or from the input would
// fail.
TEST(FolderTreeBuild, SortsEveryLevelNaturallyWithoutCase)
{
    VaultLists vault;
    vault.folders = {folderVm("1_1", "Folder 10"), folderVm("1_2", "apple"), folderVm("1_3", "folder 9"),
                     folderVm("1_4", "Zeta", "1_2"), folderVm("1_5", "alpha", "1_2")};
    // Kinds are mixed in one sorted list.
    vault.accounts = {accountVm("1_6", "beta"), accountVm("1_7", "Item 2")};
    // "item 10" is a code and "Item 2" an account. They come out as 2 then 10 only if the kinds
    // are merged before sorting, case is ignored and the digits are read as numbers.
    vault.codes = {codeVm("1_8", "Alpha"), codeVm("1_9", "item 10")};
    vault.connectors = {connectorVm("1_10", "Gamma")};
    const auto tree = vault.build();
    EXPECT_EQ(shape(*tree), "Alpha, beta, Gamma, Item 2, item 10, apple{alpha{}, Zeta{}}, folder 9{}, Folder 10{}");
}

TEST(FolderTreeBuild, PlacesOrphansAtTheRootKeepsTheLastDuplicateAndDropsLoops)
{
    VaultLists vault;
    // Loop A and Loop B name each other as parent and Self names itself, so no path from the root
    // reaches them and they vanish. 1_1 appears twice, and the later "New name" wins while still
    // receiving the code placed in 1_1.
    vault.folders = {
        folderVm("1_1", "Old name"),      folderVm("1_2", "Loop A", "1_3"),
        folderVm("1_3", "Loop B", "1_2"), folderVm("1_4", "Self", "1_4"),
        folderVm("1_1", "New name"),      folderVm("0_0", "Impostor root"), // must not take the root's place
    };
    // Two codes with an unusable parent meet different ends: "orphan" names a folder that doesn't
    // exist and moves to the root, while "in loop" names a folder that exists but is dropped, and
    // goes with it.
    vault.codes = {codeVm("1_5", "orphan", "9_9"), codeVm("1_6", "in loop", "1_2"), codeVm("1_7", "in kept", "1_1"),
                   codeVm("1_8", "at root")};
    const auto tree = vault.build();
    EXPECT_EQ(shape(*tree), "at root, orphan, New name{in kept}");
    EXPECT_EQ(tree->id, "0_0");
    // The root is its own parent, so code that climbs by parentID has to stop at the root's id
    // rather than wait for an empty parent.
    EXPECT_EQ(tree->parentID, "0_0");
}

TEST(FolderTreeBuild, RootTakesTheDisplayNameCurrentWhenBuilt)
{
    // The display name is a setting shared by the whole process, not part of the vault, and a tree
    // copies it when built.
    setRootFolderDisplayName(QStringLiteral("Dossier racine"));
    const auto french = VaultLists{}.build();
    // Set back before the checks for two reasons: the first tree must keep the name it was built
    // with, and other tests in this program, such as the picker rows, expect "Root folder".
    setRootFolderDisplayName(QStringLiteral("Root folder"));
    EXPECT_EQ(french->name, "Dossier racine");
    EXPECT_EQ(VaultLists{}.build()->name, "Root folder");
}

// The kind, rating and root flags, with one vault of every kind and rating.
TEST(FolderTreeBuild, ShowFlagsSelectKindsRatingsAndRootElements)
{
    // The names of the accounts state their rating, so the expected strings can be read directly.
    // The account without a password has no rating at all, which makes it visible under the
    // account flag but under neither password flag.
    VaultLists vault;
    vault.folders = {folderVm("1_1", "F")};
    vault.accounts = {
        accountVm({.id = "1_2", .name = "medium", .strength = Strength::medium}),
        accountVm({.id = "1_3", .name = "weak", .strength = Strength::weak}),
        accountVm({.id = "1_4", .name = "strong", .strength = Strength::strong}),
        accountVm({.id = "1_5", .name = "no password", .password = "", .strength = std::nullopt}),
        accountVm({.id = "1_6", .name = "nested medium", .parent = "1_1", .strength = Strength::medium}),
    };
    vault.codes = {codeVm("1_7", "code at root"), codeVm("1_8", "code deleted parent", "1_99")};
    vault.connectors = {connectorVm("1_9", "connector")};

    struct Case {
        CredentialFilterChange change;
        const char* expected;
    };
    // No flag set means everything is shown, and flags add up when several are set. The flag names
    // sit one step off the ratings: showWeakPasswords selects Strength::medium and
    // showVeryWeakPasswords selects Strength::weak. Connectors follow the account flags, even the
    // rating ones. Folder F stays as "F{}" when the filter empties it.
    const Case cases[] = {
        {{}, "code at root, code deleted parent, connector, medium, no password, strong, weak, F{nested medium}"},
        {{.showSecureCodes = true}, "code at root, code deleted parent, F{}"},
        {{.showInternetAccounts = true}, "connector, medium, no password, strong, weak, F{nested medium}"},
        {{.showWeakPasswords = true}, "connector, medium, F{nested medium}"},
        {{.showVeryWeakPasswords = true}, "connector, weak, F{}"},
        {{.showVeryWeakPasswords = true, .showWeakPasswords = true}, "connector, medium, weak, F{nested medium}"},
        // A code whose folder was deleted sits at the root but is not a root element.
        {{.hideRootElements = true}, "code deleted parent, F{nested medium}"},
    };
    for (const Case& c : cases) {
        // Each case starts again from a default filter, so no flag carries over from the row
        // before.
        const CredentialFilter filter = CredentialFilter{}.withChanges(c.change);
        EXPECT_EQ(shape(*vault.build(filter)), c.expected) << filter.toString().toStdString();
    }
}

TEST(FolderTreeBuild, SharedItemsKeepFoldersLeadingToSharedContent)
{
    VaultLists vault;
    // The folders cover each way of leading, or not leading, to shared content: directly, through
    // an empty shared folder, and not at all. 1_7 and 1_8 add a chain of two plain folders, to
    // show that pruning looks deeper than one level.
    vault.folders = {
        folderVm("1_1", "Plain with shared"),
        folderVm("1_2/0_0", "Shared inside", "1_1", true),
        folderVm("1_3/0_0", "Empty shared vault", kRootFolderId, true),
        folderVm("1_4", "Plain with empty shared"),
        folderVm("1_5/0_0", "Empty shared inside", "1_4", true),
        folderVm("1_6", "Plain only"),
        folderVm("1_7", "Plain deep"),
        folderVm("1_8", "Middle", "1_7"),
    };
    vault.codes = {codeVm("1_2/1_1_1", "shared code", "1_2/0_0"), codeVm("1_9", "plain code", "1_6"),
                   codeVm("1_10", "deep plain code", "1_8"), codeVm("1_11", "root plain")};

    const auto shared = vault.build(CredentialFilter{}.withChanges({.showSharedItems = true}));
    // "Plain with shared" stays only because shared content lies below it. An empty shared folder
    // is kept at the root but doesn't keep a plain parent alive, so "Plain with empty shared" goes
    // together with its child.
    EXPECT_EQ(shape(*shared), "Empty shared vault{}, Plain with shared{Shared inside{shared code}}");

    const auto unshared = vault.build(CredentialFilter{}.withChanges({.showUnsharedItems = true}));
    // The same rule from the other side: "Plain deep" holds nothing itself but leads to a plain
    // code two levels down, so the whole chain stays.
    EXPECT_EQ(shape(*unshared), "root plain, Plain deep{Middle{deep plain code}}, Plain only{plain code}");
}

TEST(FolderTreeQueries, CountsLookupsAndTests)
{
    VaultLists vault;
    vault.folders = {folderVm("1_1", "A"),
                     folderVm("1_2", "B", "1_1"),
                     folderVm("1_3", "C", "1_2"),
                     folderVm("1_4", "Empty holder"),
                     folderVm("1_5", "Empty", "1_4"),
                     folderVm("1_6", "A2", "1_1")};
    vault.accounts = {accountVm({.id = "1_7", .name = "with totp", .parent = "1_3", .withTotp = true}),
                      accountVm({.id = "1_8", .name = "no password", .parent = "1_6", .password = ""})};
    vault.codes = {codeVm("1_9/1_1_1", "shared", "1_2")};
    const auto tree = vault.build();

    // The lookup covers the folders below the tree it is called on, not that tree itself, so
    // asking the root for its own id gives null just as an unknown id does.
    EXPECT_EQ(tree->getFolder("0_0"), nullptr);
    EXPECT_EQ(tree->getFolder("9_9"), nullptr);
    const FolderTree* deep = tree->getFolder("1_3");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->name, "C");

    const FolderTree* holder = tree->getFolder("1_4");
    ASSERT_NE(holder, nullptr);
    // listItemCount counts folders as well as credentials, elementCount only credentials. This
    // folder holds one empty folder, hence 1 and 0.
    EXPECT_EQ(holder->listItemCount(), 1);
    EXPECT_EQ(holder->elementCount(), 0);

    EXPECT_EQ(tree->elementCount(), 3);
    // Six folders and three credentials at all depths, without the root itself.
    EXPECT_EQ(tree->listItemCount(), 9);
    // Pre-order, with siblings sorted by name: A2 (1_6) comes before B (1_2), and B is followed at
    // once by its child C (1_3).
    EXPECT_EQ(tree->allSubFolderIds(), (QStringList{"1_1", "1_6", "1_2", "1_3", "1_4", "1_5"}));

    const FolderTree* a = tree->getFolder("1_1");
    // These tests search the whole subtree. A holds no credential directly: the one with a TOTP
    // sits in C, two levels down, and the shared code in B.
    EXPECT_TRUE(a->hasAtLeastOneTotp());
    EXPECT_TRUE(a->hasAtLeastOnePassword());
    EXPECT_TRUE(a->hasAtLeastOneSharedElement());
    EXPECT_TRUE(a->hasAtLeastOneNonSharedElement());
    const FolderTree* a2 = tree->getFolder("1_6");
    // An empty password counts as none, so A2's single account doesn't make this true.
    EXPECT_FALSE(a2->hasAtLeastOnePassword());
    EXPECT_FALSE(a2->hasAtLeastOneTotp());
    EXPECT_FALSE(a2->hasAtLeastOneSharedElement());

    const CredentialList all = tree->allElementsWhere([](const CredentialElementState&) { return true; });
    QStringList names;
    for (const auto& element : all) {
        names.append(element->name);
    }
    // Elements follow the same walk as the folders, and a folder's own credentials come before
    // those of its sub-folders: A2's account, then B's code, then the account in C.
    EXPECT_EQ(names, (QStringList{"no password", "shared", "with totp"}));
}

// Draws each row as one line, indented by two blanks per depth and followed by its flags, so a
// whole list can be compared at once. A folded B at depth 1 becomes "  B folded".
QStringList rowTexts(const DisplayRows& rows)
{
    QStringList out;
    for (const auto& row : rows) {
        out.append(QStringLiteral("%1%2%3%4")
                       .arg(QString(row.depth * 2, QLatin1Char(' ')), row.element->name,
                            row.isFolded ? QStringLiteral(" folded") : QString(),
                            row.isForcedUnfolded ? QStringLiteral(" forced") : QString()));
    }
    return out;
}

TEST(FolderTreeRows, EmptyVaultHasNoRowsAndOnePickerRow)
{
    const auto tree = VaultLists{}.build();
    // The item list leaves out the root, while the folder picker includes it, so an empty vault
    // gives no row here and one row below.
    EXPECT_TRUE(tree->getFlatListOfFoldersAndItems({}).isEmpty());
    DisplayRows pickerRows;
    // The rows are appended to the caller's list, and the second argument is the depth given to
    // the root.
    tree->reduceToFlatFoldersList(pickerRows, 0);
    ASSERT_EQ(pickerRows.size(), 1);
    const auto* root = dynamic_cast<const FolderForDisplay*>(pickerRows[0].element.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id, "0_0");
    EXPECT_EQ(root->childrenCount, 0);
    EXPECT_EQ(pickerRows[0].depth, 0);
    EXPECT_FALSE(pickerRows[0].isFolded);
    EXPECT_TRUE(pickerRows[0].isForcedUnfolded);
}

TEST(FolderTreeRows, TheOnlyCredentialIsShownOpenThroughFoldedFolders)
{
    VaultLists vault;
    vault.folders = {folderVm("1_1", "A"), folderVm("1_2", "B", "1_1")};
    vault.codes = {codeVm("1_3", "only", "1_2")};
    // Both folders are passed as folded, yet all three rows come out open. With a single
    // credential in the vault, the path to it is forced open and overrides the fold state.
    const DisplayRows rows = vault.build()->getFlatListOfFoldersAndItems({"1_1", "1_2"});
    EXPECT_EQ(rowTexts(rows), (QStringList{"A forced", "  B forced", "    only forced"}));
}

TEST(FolderTreeRows, FoldedFoldersHideTheirContent)
{
    VaultLists vault;
    vault.folders = {folderVm("1_1", "A"), folderVm("1_2", "B", "1_1"), folderVm("1_3", "C")};
    vault.codes = {codeVm("1_4", "in B", "1_2"), codeVm("1_5", "in C", "1_3"), codeVm("1_6", "at root")};
    const DisplayRows rows = vault.build()->getFlatListOfFoldersAndItems({"1_2", "1_3"});
    // The credential at the root is marked folded although its id was not passed, while folder A,
    // also not passed, is open. B and C show their own row but none of their content.
    EXPECT_EQ(rowTexts(rows), (QStringList{"at root folded", "A", "  B folded", "C folded"}));

    const auto* b = dynamic_cast<const FolderForDisplay*>(rows[2].element.get());
    ASSERT_NE(b, nullptr);
    // The count still includes the code that the fold hides, so a closed folder can show how much
    // it holds.
    EXPECT_EQ(b->childrenCount, 1);
    const auto* a = dynamic_cast<const FolderForDisplay*>(rows[1].element.get());
    EXPECT_EQ(a->subFolderIds, QStringList{"1_2"});
    EXPECT_EQ(a->nameWithChildrenCount(), QString::fromUtf8("A \u2022 1"));
}

TEST(FolderTreeRows, PickerRowsListEveryFolderInPreOrderWithDepth)
{
    VaultLists vault;
    vault.folders = {folderVm("1_1", "B"), folderVm("1_2", "A"), folderVm("1_3", "A1", "1_2")};
    vault.codes = {codeVm("1_4", "code", "1_3")};
    DisplayRows rows;
    vault.build()->reduceToFlatFoldersList(rows, 0);
    // Credentials are left out, and each row is forced open because the picker has no folding. A1
    // follows its parent A before the sibling B.
    EXPECT_EQ(rowTexts(rows), (QStringList{"Root folder forced", "  A forced", "    A1 forced", "  B forced"}));
}

TEST(FolderTreeRows, RowsCompareByElementIdentity)
{
    const auto code = codeVm("1_1", "x");
    const auto sameValues = codeVm("1_1", "x");
    const CredentialElementWithDepthAndFoldState row{code, 1, true, false};
    EXPECT_EQ(row, (CredentialElementWithDepthAndFoldState{code, 1, true, false}));
    // Equal rows must hash alike, or a hashed container would fail to find a row that is already
    // in it.
    EXPECT_EQ(qHash(row), qHash(CredentialElementWithDepthAndFoldState{code, 1, true, false}));
    // Two codes with the same values are still different elements here: the row compares which
    // object it points to, not what the object holds. A rebuilt element therefore counts as a
    // changed row.
    EXPECT_NE(row, (CredentialElementWithDepthAndFoldState{sameValues, 1, true, false}));
    EXPECT_NE(row, (CredentialElementWithDepthAndFoldState{code, 1, false, false}));
}

} // namespace
