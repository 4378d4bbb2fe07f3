// The search text narrowing the folder tree (normalisation, searched fields, folder paths) and the
// rules that keep the filter's flags consistent.
#include "business_logic/services/helpers/search.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

using namespace vornalis;
using namespace vornalis::test;

namespace {

QStringList matchingNames(const VaultLists& vault, const QString& search, const CredentialFilter& filter = {})
{
    QStringList names;
    for (const auto& element : vault.search(search, filter)->allElementsWhere([](const auto&) { return true; })) {
        names.append(element->name);
    }
    return names;
}

TEST(SearchNormalisation, FoldsCaseAccentsAndSeparators)
{
    EXPECT_EQ(prepareForSearchMatch(QStringLiteral("Gmail perso")), "gmailperso");
    EXPECT_EQ(prepareForSearchMatch(QString::fromUtf8("Été — Ça_va@x.fr")), "etecava@xfr");
    EXPECT_EQ(prepareForSearchMatch(QStringLiteral(" .-/ ")), "");
}

TEST(Search, MatchesNamesWhateverTheCaseSeparatorsAndAccents)
{
    VaultLists vault;
    vault.accounts = {accountVm("1_1", "gmailperso"), accountVm("1_2", "GMAIL-Perso"), accountVm("1_3", "Gmail_perso"),
                      accountVm("1_4", "Gmail pro"),
                      accountVm({.id = "1_5", .name = "Holidays", .note = QStringLiteral("booked for ete")})};
    EXPECT_EQ(matchingNames(vault, "Gmail perso"), (QStringList{"GMAIL-Perso", "Gmail_perso", "gmailperso"}));

    const CredentialFilter notes = CredentialFilter{}.withChanges({.searchInNotes = true});
    EXPECT_EQ(matchingNames(vault, QString::fromUtf8("été"), notes), QStringList{"Holidays"});
    EXPECT_TRUE(matchingNames(vault, QString::fromUtf8("été")).isEmpty()) << "notes are not searched by default";
}

// Each field is searched only under its flag; secrets never are.
TEST(Search, LooksOnlyIntoTheFieldsTheFilterNames)
{
    VaultLists vault;
    vault.accounts = {accountVm({.id = "1_1",
                                 .name = "Mail",
                                 .urls = {"https://mailbox/login?x=1"},
                                 .login = "jdoe",
                                 .password = "hunter",
                                 .note = QStringLiteral("memo")})};
    vault.connectors = {connectorVm("1_2", "Partner", kRootFolderId, "https://partner.example/login/path")};
    vault.codes = {codeVm("1_3", "Door", kRootFolderId, QStringLiteral("memo too"))};

    struct Case {
        const char* search;
        CredentialFilterChange change;
        QStringList expected;
    };
    const Case cases[] = {
        {"mailbox", {.searchInCredentialNames = false}, {"Mail"}}, // by the URL's origin
        {"login", {}, {"Partner"}}, // an account's path is not searched, a connector's whole URL is
        {"jdoe", {}, {}},
        {"jdoe", {.searchInLogins = true}, {"Mail"}},
        {"memo", {}, {}},
        {"memo", {.searchInNotes = true}, {"Door", "Mail"}},
        {"hunter", {.searchInLogins = true, .searchInNotes = true}, {}},
        {"1234", {.searchInLogins = true, .searchInNotes = true}, {}}, // the code's value
        {"user", {.searchInLogins = true}, {}}, // a connector's login
        {"mail", {.searchInCredentialNames = false, .searchInUrlOrigins = false}, {}},
    };
    for (const Case& c : cases) {
        const CredentialFilter filter = CredentialFilter{}.withChanges(c.change);
        EXPECT_EQ(matchingNames(vault, QString::fromUtf8(c.search), filter), c.expected) << c.search;
    }
}

// One vault for the path queries:
//   root: "work notes" (code), "home" (code)
//   Work{mail a, Mail{inner}, Other{mail b}}
//   Perso{Work stuff{mail c, Mailbox{deep}}, nothing}
//   Mail{x}
VaultLists pathVault()
{
    VaultLists vault;
    vault.folders = {folderVm("1_1", "Work"),  folderVm("1_2", "Mail", "1_1"),       folderVm("1_3", "Other", "1_1"),
                     folderVm("1_4", "Perso"), folderVm("1_5", "Work stuff", "1_4"), folderVm("1_6", "Mailbox", "1_5"),
                     folderVm("1_7", "Mail")};
    vault.codes = {codeVm("1_8", "work notes"),     codeVm("1_9", "home"),
                   codeVm("1_10", "mail a", "1_1"), codeVm("1_11", "inner", "1_2"),
                   codeVm("1_12", "mail b", "1_3"), codeVm("1_13", "mail c", "1_5"),
                   codeVm("1_14", "deep", "1_6"),   codeVm("1_15", "nothing", "1_4"),
                   codeVm("1_16", "x", "1_7")};
    return vault;
}

TEST(Search, PathQueries)
{
    const VaultLists vault = pathVault();
    const QString everything = shape(*vault.build());
    struct Case {
        const char* search;
        QString expected;
    };
    const Case cases[] = {
        {"", everything},
        {" - ", everything},
        {"/", everything},
        // Anchored with an empty folder name: every top folder, untouched; the root's own credentials go.
        {"//", "Mail{x}, Perso{nothing, Work stuff{mail c, Mailbox{deep}}}, Work{mail a, Mail{inner}, Other{mail b}}"},
        // Anchored at the root: its matching credentials and the top folders named so, untouched.
        {"/work", "work notes, Work{mail a, Mail{inner}, Other{mail b}}"},
        // Work's direct matches and matching sub-folders; elsewhere the path starts again below.
        {"work/mail", "Perso{Work stuff{mail c, Mailbox{deep}}}, Work{mail a, Mail{inner}}"},
        {"/work/mail", "Work{mail a, Mail{inner}}"},
        // A folder named so is kept whole; another one only for what matches inside it.
        {"mail", "Mail{x}, Perso{Work stuff{mail c, Mailbox{deep}}}, Work{mail a, Mail{inner}, Other{mail b}}"},
        {"nothing", "Perso{nothing}"},
        {"zzz", ""},
        {"zzz/mail", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape(*vault.search(QString::fromUtf8(c.search))), c.expected) << c.search;
    }
}

TEST(Search, FolderNamesOffSearchesInsideFoldersNamedLikeTheText)
{
    const VaultLists vault = pathVault();
    const CredentialFilter noFolderNames = CredentialFilter{}.withChanges({.searchInFolderNames = false});
    EXPECT_EQ(shape(*vault.search("mail", noFolderNames)), "Perso{Work stuff{mail c}}, Work{mail a, Other{mail b}}");
    // Paths still follow folder names.
    EXPECT_EQ(shape(*vault.search("/work/mail", noFolderNames)), "Work{mail a, Mail{inner}}");
}

TEST(CredentialFilterRules, KindsRatingsAndSharingStayConsistent)
{
    const CredentialFilter none;
    EXPECT_FALSE(none.hasFilters());
    EXPECT_TRUE(none.withChanges({.searchInLogins = true}).hasFilters());
    EXPECT_FALSE(CredentialFilter::none()->hasFilters());

    const CredentialFilter codes = none.withChanges({.showSecureCodes = true});
    const CredentialFilter veryWeak = codes.withChanges({.showVeryWeakPasswords = true});
    EXPECT_TRUE(veryWeak.showInternetAccounts);
    EXPECT_TRUE(veryWeak.showVeryWeakPasswords);
    EXPECT_FALSE(veryWeak.showSecureCodes);

    const CredentialFilter both = veryWeak.withChanges({.showWeakPasswords = true});
    EXPECT_TRUE(both.showWeakPasswords && both.showVeryWeakPasswords);
    const CredentialFilter noAccounts = both.withChanges({.showInternetAccounts = false});
    EXPECT_FALSE(noAccounts.showInternetAccounts || noAccounts.showWeakPasswords || noAccounts.showVeryWeakPasswords);
    const CredentialFilter backToCodes = both.withChanges({.showSecureCodes = true});
    EXPECT_FALSE(backToCodes.showInternetAccounts || backToCodes.showWeakPasswords
                 || backToCodes.showVeryWeakPasswords);

    const CredentialFilter shared =
        none.withChanges({.showUnsharedItems = true}).withChanges({.showSharedItems = true});
    EXPECT_TRUE(shared.showSharedItems);
    EXPECT_FALSE(shared.showUnsharedItems);
    const CredentialFilter unshared = shared.withChanges({.showUnsharedItems = true});
    EXPECT_TRUE(unshared.showUnsharedItems);
    EXPECT_FALSE(unshared.showSharedItems);

    // The other flags take what is passed and keep their value otherwise.
    const CredentialFilter hidden = unshared.withChanges({.hideRootElements = true, .searchInNotes = true});
    EXPECT_TRUE(hidden.hideRootElements && hidden.searchInNotes && hidden.showUnsharedItems);
}

} // namespace
