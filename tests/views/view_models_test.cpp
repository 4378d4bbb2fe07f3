// View models made from records: kept URLs, searchable forms kept per object, and text forms that
// never show secrets.
#include "business_logic/external_models/credential_records.h"
#include "business_to_ui_model/credential_element_state.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace vornalis;

namespace {

// One record serves several tests: its name, login and URLs have capitals, an accent and
// punctuation for the search forms to remove, and its password, note and key are the texts that
// must not appear in toString().
InternetAccountDTO accountRecord()
{
    InternetAccountDTO record;
    record.id = QStringLiteral("sv12/5");
    record.parentID = QStringLiteral("sv12/3");
    record.name = QString::fromUtf8("Crédit Agricole");
    record.urls = {QStringLiteral("https://"), QString(), QStringLiteral("https://Bank.example:8443/path?q=1")};
    record.login = QStringLiteral("Jean.Dupont");
    record.password = QStringLiteral("s3cr3t-pass");
    record.note = QStringLiteral("PIN is 9876");
    record.totpV2 = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    return record;
}

TEST(ViewModels, InternetAccountFromRecord)
{
    const InternetAccountState account = InternetAccountState::fromDTO(accountRecord(), true);
    // Three URLs go in and two come out: the bare scheme and the null string leave a single empty
    // entry, while the real address keeps its capitals, path and query. Only the search form is
    // simplified.
    EXPECT_EQ(account.urls, (QStringList{QString(), "https://Bank.example:8443/path?q=1"}));
    EXPECT_TRUE(account.isShared());
    EXPECT_TRUE(account.isOneElementSharedVault);
    EXPECT_FALSE(account.strength.has_value());
    // Case, accents, spaces and punctuation are dropped, so "credit agricole" typed without its
    // accent can still be found.
    EXPECT_EQ(account.searchableName(), "creditagricole");
    EXPECT_EQ(account.searchableLogin(), "jeandupont");
    // The note form is a pointer, null when there is no note, so the test must stop here before it
    // is dereferenced.
    ASSERT_NE(account.searchableNote(), nullptr);
    EXPECT_EQ(*account.searchableNote(), "pinis9876");
    // Origins only: scheme, host, explicit port; the empty URL gives the placeholder's origin.
    ASSERT_EQ(account.searchableUrls().size(), 2);
    EXPECT_EQ(account.searchableUrls()[1], "httpsbankexample8443");
}

TEST(ViewModels, CopiesStartWithEmptySearchForms)
{
    InternetAccountState account = InternetAccountState::fromDTO(accountRecord());
    // This read comes before the copy on purpose: the form now exists in the original, and a copy
    // that kept it blindly would still answer "creditagricole" after its name changes.
    EXPECT_EQ(account.searchableName(), "creditagricole");
    InternetAccountState copy = account;
    copy.name = QStringLiteral("Other");
    copy.note.reset();
    EXPECT_EQ(copy.searchableName(), "other");
    EXPECT_EQ(copy.searchableNote(), nullptr);
    EXPECT_EQ(account.searchableName(), "creditagricole");
}

// Copies keep the forms made from the name, and a name changed after a read is read anew: a list
// never sorts or searches by a former name.
TEST(ViewModels, NameFormsFollowTheNameThroughCopiesAndChanges)
{
    SecureCodeState code;
    code.name = QStringLiteral("Folder 10");
    // Reading the key before the copy is made lets the checks below show that a stored key is not
    // used for a new name.
    const QString tenKey = code.sortKey();
    EXPECT_EQ(code.searchableName(), "folder10");

    SecureCodeState copy = code;
    EXPECT_EQ(copy.sortKey(), tenKey);
    copy.name = QStringLiteral("folder 9");
    // Compared character by character, "folder 10" would come first because 1 is below 9, so the
    // key has to order the digits as a number. The capital F of the first name must not decide the
    // order either.
    EXPECT_LT(copy.sortKey(), tenKey) << "natural order: 9 before 10";
    EXPECT_EQ(copy.searchableName(), "folder9");
    // A second change after the forms have been read again: the copy must notice every new name,
    // not just the first.
    copy.name = QStringLiteral("Apple");
    EXPECT_EQ(copy.searchableName(), "apple");
    EXPECT_LT(copy.sortKey(), tenKey);
    EXPECT_EQ(code.sortKey(), tenKey);
    EXPECT_EQ(code.searchableName(), "folder10");
}

TEST(ViewModels, OtherKindsFromRecords)
{
    ConnectorAccountDTO connectorRecord;
    connectorRecord.id = QStringLiteral("1_2");
    connectorRecord.parentID = kRootFolderId;
    connectorRecord.name = QStringLiteral("Partner");
    connectorRecord.url = QStringLiteral("https://partner.example/Login");
    connectorRecord.login = QStringLiteral("user-42");
    connectorRecord.password = QStringLiteral("pw");
    const ConnectorAccountState connector = ConnectorAccountState::fromDTO(connectorRecord);
    // The record calls this value login, the view model userId.
    EXPECT_EQ(connector.userId, "user-42");
    // Unlike the URLs of an internet account, the connector's keeps its path in the search form,
    // here "login".
    EXPECT_EQ(connector.searchableUrl(), "httpspartnerexamplelogin");
    EXPECT_EQ(connector.searchableNote(), nullptr);

    FolderDTO folderRecord{
        .id = QStringLiteral("1_3"), .name = QStringLiteral("Work"), .parentID = kRootFolderId, .isSharedVault = true};
    const FolderState folder = FolderState::fromDTO(folderRecord);
    EXPECT_TRUE(folder.isSharedVault);
    // The two flags are independent: a folder that is a shared vault is not thereby a single
    // shared element.
    EXPECT_FALSE(folder.isOneElementSharedVault);

    FolderForDisplay display;
    display.name = QStringLiteral("Work");
    // Until a count is set, the name stands alone, with neither a bullet nor a zero.
    EXPECT_EQ(display.nameWithChildrenCount(), "Work");
    display.childrenCount = 3;
    EXPECT_EQ(display.nameWithChildrenCount(), QString::fromUtf8("Work \u2022 3"));
}

TEST(ViewModels, TextFormsNeverShowSecrets)
{
    const InternetAccountState account = InternetAccountState::fromDTO(accountRecord());
    SecureCodeDTO codeRecord{.id = QStringLiteral("1_4"),
                             .parentID = kRootFolderId,
                             .name = QStringLiteral("Door"),
                             .code = QStringLiteral("4455"),
                             .note = QStringLiteral("back door")};
    const SecureCodeState code = SecureCodeState::fromDTO(codeRecord);
    ConnectorAccountDTO connectorRecord;
    connectorRecord.password = QStringLiteral("partner-pw");
    connectorRecord.note = QStringLiteral("partner note");
    const ConnectorAccountState connector = ConnectorAccountState::fromDTO(connectorRecord);

    // Joined into one text, so each secret is looked for in all three forms, including those of
    // the kinds it does not belong to.
    const QString texts = account.toString() + code.toString() + connector.toString();
    // Fragments are enough: "9876" is only part of the note "PIN is 9876", so a shortened note
    // that still showed the number would be caught.
    for (const char* secret :
         {"s3cr3t-pass", "9876", "JBFHX9CSUMMI2IFV", "4455", "back door", "partner-pw", "partner note"}) {
        EXPECT_FALSE(texts.contains(QString::fromUtf8(secret))) << secret;
    }
    // The login is meant to stay visible; this also keeps the test from passing on a text form
    // that is simply empty.
    EXPECT_TRUE(account.toString().contains("Jean.Dupont"));
    EXPECT_TRUE(account.toString().startsWith("InternetAccountState("));
}

} // namespace
