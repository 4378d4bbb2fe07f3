// The vault tree that browser extensions read: nesting, order, and what an account shows of its
// password.
#include "business_logic/stories/browser_extension/vault_tree_for_be.h"
#include "business_to_ui_model/credential_element_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vornalis::test {
namespace {

// Only parentID places the folder: "0_0" puts it at the top level, and an id that no folder
// carries leaves it out of the tree. The name is read as UTF-8 so that tests can spell accents as
// bytes.
FolderState treeFolder(const char* id, const char* name, const char* parent)
{
    FolderState folder;
    folder.id = QString::fromLatin1(id);
    folder.name = QString::fromUtf8(name);
    folder.parentID = QString::fromLatin1(parent);
    return folder;
}

// Login and address are the same for each account, so expected texts can spell them out. Without a
// password argument the account has an empty one, which the tree reports as hasPassword false and
// pwdLength 0.
InternetAccountState treeAccount(const char* id, const char* name, const char* parent, const char* password = "")
{
    InternetAccountState account;
    account.id = QString::fromLatin1(id);
    account.name = QString::fromUtf8(name);
    account.parentID = QString::fromLatin1(parent);
    account.login = QStringLiteral("me@example.com");
    account.urls = QStringList{QStringLiteral("https://example.com")};
    account.password = QString::fromUtf8(password);
    return account;
}

// The names of a children list, in the order given.
std::vector<std::string> names(const Json& children)
{
    std::vector<std::string> out;
    for (const Json& child : children) {
        // get throws if a name is not a string, so a malformed child fails the test instead of
        // being skipped.
        out.push_back(child["name"].get<std::string>());
    }
    return out;
}

TEST(VaultTreeForBrowsers, AccountsComeFirstThenFoldersEachInNaturalOrderIgnoringCase)
{
    // Digits compare as numbers: 9 comes before 10, although as plain text "1" sorts before "9".
    // The two names also differ in the case of their first letter, which must not matter.
    const QList<FolderState> folders{treeFolder("1_1", "Z", "0_0"), treeFolder("1_2", "folder 10", "0_0"),
                                     treeFolder("1_3", "Folder 9", "0_0")};
    // A case-sensitive sort would put "A10" first; the expected order is a9, A10, b.
    const QList<InternetAccountState> accounts{treeAccount("1_4", "b", "0_0"), treeAccount("1_5", "A10", "0_0"),
                                               treeAccount("1_6", "a9", "0_0")};
    PersoVaultForBE vault;
    vault.id = 3;
    vault.name = QStringLiteral("Mine");
    vault.isLocked = false;
    vault.children = computeFoldersAndAccountsForBE(accounts, folders);
    const Json map = vault.toMap();
    EXPECT_EQ(names(map["children"]), (std::vector<std::string>{"a9", "A10", "b", "Folder 9", "folder 10", "Z"}));
}

TEST(VaultTreeForBrowsers, ItemsNestUnderTheirInnermostFolderAndOrphansAreLeftOut)
{
    // "Twin" has its own id as its parent, so looking up children by id alone would find it below
    // itself without end.
    const QList<FolderState> folders{treeFolder("1_1", "Outer", "0_0"), treeFolder("1_2", "Inner", "1_1"),
                                     treeFolder("1_3", "Empty", "0_0"), treeFolder("1_9", "Lost folder", "9_9"),
                                     // A damaged vault: an identifier given twice, one below the other.
                                     treeFolder("1_3", "Twin", "1_3")};
    // "deep" sits two levels down, and no folder has the id that "orphan" names as its parent.
    const QList<InternetAccountState> accounts{treeAccount("1_4", "deep", "1_2"), treeAccount("1_5", "orphan", "7_7")};
    const ItemForBeList items = computeFoldersAndAccountsForBE(accounts, folders);
    // Only Outer and Empty are left: an item whose parent is missing is dropped, not moved up to
    // the top level.
    ASSERT_EQ(items.size(), 2u);
    const Json outer = items[0]->toMap();
    // Comparing the text, not the map, also pins the order of the keys. Outer comes before Empty
    // here, as in the input; the sorted order of the first test is read from the vault's own map.
    EXPECT_EQ(json::dumpString(outer),
              R"({"type":"folder","id":"1_1","name":"Outer","isShared":false,"children":[)"
              R"({"type":"folder","id":"1_2","name":"Inner","isShared":false,"children":[)"
              R"({"type":"account","id":"1_4","name":"deep","login":"me@example.com",)"
              R"("redirectUrls":["https://example.com"],"hasPassword":false,"pwdLength":0,)"
              R"("passwordShield":"weak","hasTotp":false}]}]})");
    // Twin is listed once and its own children are empty, which shows that the descent stops at
    // the repeated id.
    EXPECT_EQ(json::dumpString(items[1]->toMap()),
              R"({"type":"folder","id":"1_3","name":"Empty","isShared":false,"children":[)"
              R"({"type":"folder","id":"1_3","name":"Twin","isShared":false,"children":[]}]})");
}

TEST(VaultTreeForBrowsers, AnAccountShowsItsPasswordsLengthAndStrengthButNeverThePassword)
{
    InternetAccountState account = treeAccount("1_1", "Bank", "0_0", "correct horse battery staple \xF0\x9F\x90\xB4");
    account.totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    const ItemForBeList items = computeFoldersAndAccountsForBE({account}, {});
    ASSERT_EQ(items.size(), 1u);
    const Json map = items[0]->toMap();
    const std::string text = json::dumpString(map).toStdString();
    // The whole text is searched rather than one key, so a password that slipped in under another
    // key would be found too.
    EXPECT_EQ(text.find("correct horse"), std::string::npos);
    EXPECT_EQ(map["hasPassword"], true);
    // The words and spaces make 29 units and the emoji adds a surrogate pair: 29 + 2 = 31.
    EXPECT_EQ(map["pwdLength"], 31); // UTF-16 code units: the emoji counts two
    EXPECT_EQ(map["hasTotp"], true);
    // Either grade passes, so the strength scale may shift a little, but "weak" fails.
    EXPECT_TRUE(map["passwordShield"] == "strong" || map["passwordShield"] == "medium");
}

// A vault can be written in two ways, straight into a string or through a map that is then dumped.
// Both must give the same bytes, so a key or an escape changed in one has to change in the other.
TEST(VaultTreeForBrowsers, TheTextWrittenStraightIsTheMapsText)
{
    // The name mixes what JSON must escape (quote, backslash, tab, a control character) with
    // two-byte letters and a character beyond the 16-bit range.
    InternetAccountState tricky =
        treeAccount("1_3", "Quote \" back\\slash\ttab \x01 \xC3\xA9t\xC3\xA9 \xF0\x9F\x94\x90", "1_1", "pw");
    tricky.urls = {QStringLiteral("https://a.example/?q=\"x\""), QStringLiteral("line\nbreak")};
    tricky.totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    const QList<FolderState> folders{treeFolder("1_1", "Dossier \xC3\xA0 moi", "0_0"), treeFolder("1_2", "b", "1_1")};
    const QList<InternetAccountState> accounts{tricky, treeAccount("1_4", "z", "0_0"), treeAccount("1_5", "A", "1_2")};
    PersoVaultForBE perso;
    perso.id = 1;
    perso.name = QStringLiteral("Mine \"1\"");
    perso.isLocked = false;
    perso.children = computeFoldersAndAccountsForBE(accounts, folders);
    perso.ownedSharedVaultIds = QStringList{QStringLiteral("sv1"), QStringLiteral("sv2")};
    // appendJson adds to the string it is given, so it starts empty here to hold the vault alone.
    std::string text;
    perso.appendJson(text);
    EXPECT_EQ(text, json::dumpString(perso.toMap()).toStdString());

    ProVaultForBE pro;
    pro.id = 2;
    pro.bankName = QStringLiteral("Acme\r\n");
    pro.userEmail = QStringLiteral("me@acme.example");
    std::string proText;
    pro.appendJson(proText);
    EXPECT_EQ(proText, json::dumpString(pro.toMap()).toStdString());
}

TEST(VaultTreeForBrowsers, AVaultsMapsFollowTheirKeyOrder)
{
    PersoVaultForBE perso;
    perso.id = 2;
    perso.name = QStringLiteral("Home");
    // Only id and name were set, so this also pins the defaults: a new vault is locked and both
    // its lists are empty.
    EXPECT_EQ(json::dumpString(perso.toMap()),
              R"({"id":2,"name":"Home","isLocked":true,"children":[],"ownedSharedVaultIds":[]})");
    ProVaultForBE pro;
    pro.id = 5;
    pro.bankName = QStringLiteral("Acme");
    pro.userEmail = QStringLiteral("me@acme.example");
    pro.isLocked = false;
    pro.ownedSharedVaultIds = QStringList{QStringLiteral("12")};
    // The vault's id is a number, while shared vault ids stay strings, hence "12" in quotes.
    EXPECT_EQ(json::dumpString(pro.toMap()),
              R"({"id":5,"bankName":"Acme","userEmail":"me@acme.example",)"
              R"("isLocked":false,"children":[],"ownedSharedVaultIds":["12"]})");
}

} // namespace
} // namespace vornalis::test
