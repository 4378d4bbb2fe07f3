// An organisation vault, opened from the fake organisation server, seen through the app-wide lists
// the screens read, and changed by the credential, folder, selection and one-time-code stories
// through the operations installed at start-up.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/credential_views/website_list.h"
#include "business_logic/business_state/perso_vault/perso_vault_element_operations.h"
#include "business_logic/business_state/pro_vault/pro_vault_element_operations.h"
#include "business_logic/external_models/perso_websites.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/credentials/multiple_selection_stories.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "pro/pro_engine_fixture.h"
#include "story_fixture.h"
#include "view_fixtures.h"

namespace vornalis::test {
namespace {

// Each test starts with a freshly enrolled and unlocked organisation vault that is also the
// current one. The app-wide lists then follow it, and the stories, which are given no vault, act
// on it.
class ProVaultViewsTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        // Installed before any story runs: the stories reach the vault's operations through this
        // finder, and the inner finder adds those of organisation vaults.
        installVaultElementOperationsFinder(
            std::make_shared<AppVaultElementOperationsFinder>(std::make_shared<ProVaultElementOperationsFinder>()));
        index = enrol(kEmail);
        // A failed assertion here leaves SetUp, and GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        opened = vault(index);
        // The flag says that the index is that of an organisation vault; personal vaults are
        // selected with false.
        setCurrentVault(index, true);
    }
    // The search, filter, selection, link callbacks and website list belong to the whole program,
    // not to the fixture, so what one test leaves in them would change the next.
    void TearDown() override
    {
        setSearch(QString());
        resetFilter();
        SelectedCredentials::reset();
        // The callbacks set in a test capture the fixture and local variables, which are gone once
        // the test ends.
        TotpLinkStory::requestChooseVault = nullptr;
        TotpLinkStory::requestConfirmationToEditAccount = nullptr;
        TotpLinkStory::onAccountEdited = nullptr;
        websiteListState().setValue({});
        ProEngineTest::TearDown();
    }

    // Looks among the credentials first and then among the folders, and returns the first match,
    // so names should be unique within a test. An unknown name gives an empty id.
    QString idOf(const QString& name) const
    {
        for (const CredentialPtr& credential : rootFolderTreeState().value()->allElementsWhere(
                 [&](const CredentialElementState& element) { return element.name == name; })) {
            return credential->id;
        }
        for (const auto& folder : folderListState().value()) {
            if (folder->name == name) {
                return folder->id;
            }
        }
        return {};
    }
    FolderForDisplay folderForDisplay(const QString& name) const
    {
        const FolderTree* folder = rootFolderTreeState().value()->getFolder(idOf(name));
        // An unknown folder gives an empty value instead of a null dereference, and the test then
        // fails on its own expectations.
        return folder ? folder->forDisplay() : FolderForDisplay{};
    }

    std::int64_t index = 0;
    // Lets a test act on the vault directly, without a story, and look at the events it still has
    // to send.
    std::shared_ptr<ProVaultOrchestrator> opened;
};

TEST_F(ProVaultViewsTest, TheOpenVaultsElementsFillTheListsTheTreeAndTheSearch)
{
    await(opened->createFolder(QStringLiteral("Work"), kRootFolderId));
    // The vault chooses the id, so it is read back by name before it can serve as the parent of
    // Mail.
    const QString work = idOf(QStringLiteral("Work"));
    await(opened->createInternetAccount({.name = QStringLiteral("Mail"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("same-pw"),
                                         .urls = {QStringLiteral("https://mail.example")},
                                         .parentID = work}));
    await(opened->createInternetAccount({.name = QStringLiteral("Chat"),
                                         .login = QStringLiteral("me"),
                                         .password = QStringLiteral("same-pw"),
                                         .parentID = kRootFolderId}));
    await(opened->createSecureCode(
        {.name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .parentID = kRootFolderId}));
    await(opened->createIban({.ibanTitle = QStringLiteral("Savings"),
                              .ibanNumber = QStringLiteral("FR7630006000011234567890189"),
                              .bic = QStringLiteral("AGRIFRPP"),
                              .holderName = QStringLiteral("Alice")}));

    // The IBAN has a list of its own and does not appear in the tree.
    EXPECT_EQ(shape(*rootFolderTreeState().value()), QStringLiteral("Chat, Door, Work{Mail}"));
    EXPECT_EQ(folderListState().value().size(), 1);
    EXPECT_EQ(secureCodeListState().value().size(), 1);
    EXPECT_EQ(ibanListState().value().size(), 1);
    EXPECT_EQ(flatFolderListState().value().size(), 2) << "the root and Work";
    // The two accounts share a password: each is rated with the other as a duplicate.
    const auto mail = useInternetAccount(idOf(QStringLiteral("Mail")));
    ASSERT_TRUE(mail);
    ASSERT_TRUE(mail->strength.has_value());
    // The exact rating is left open: a shared password must only keep it from being strong, and
    // both accounts must land in the same class, which makes the count 2.
    EXPECT_NE(*mail->strength, Strength::strong);
    EXPECT_EQ(useAccountCount(*mail->strength), 2);

    setSearch(QStringLiteral("mail"));
    // Mail matches by its name, and Work is kept only as the path to it; Chat and Door drop out.
    EXPECT_EQ(shape(*filteredCredentials().value()), QStringLiteral("Work{Mail}"));
    // The slash makes this a path: Work by name, then whatever is inside it.
    setSearch(QStringLiteral("work/"));
    EXPECT_EQ(shape(*filteredCredentials().value()), QStringLiteral("Work{Mail}"));
    // The search and the filter narrow the same tree, so the search is cleared first; with "work/"
    // still set, Door at the root would stay hidden.
    setSearch(QString());
    setFilter({.showSecureCodes = true});
    // Filtering by kind hides both accounts but keeps the folder that it empties, hence "Work{}".
    EXPECT_EQ(shape(*filteredCredentials().value()), QStringLiteral("Door, Work{}"));

    // Locked, the vault shows nothing.
    await(opened->lock());
    EXPECT_TRUE(folderListState().value().isEmpty());
    EXPECT_TRUE(internetAccountListState().value().isEmpty());
    EXPECT_TRUE(ibanListState().value().isEmpty());
    EXPECT_EQ(rootFolderTreeState().value()->listItemCount(), 0);
}

TEST_F(ProVaultViewsTest, StoriesChangeTheOrganisationVaultAndReachItsServer)
{
    // Gathers the callbacks of several stories, so the counts add up over the test: three
    // creations make three successes.
    StoryOutcome outcome;
    await(storyCreateFolder(QStringLiteral("Work"), kRootFolderId, outcome.onError(), outcome.onSuccess()));
    await(storyAddInternetAccount({.name = QStringLiteral("Mail"),
                                   .login = QStringLiteral("me"),
                                   .password = QStringLiteral("pw-1"),
                                   .urls = {QStringLiteral("https://mail.example")},
                                   .parentID = kRootFolderId},
                                  outcome.onError(), outcome.onSuccess()));
    await(
        storyAddSecureCode({.name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .parentID = kRootFolderId},
                           outcome.onError(), outcome.onSuccess()));
    EXPECT_EQ(outcome.successes, 3);
    EXPECT_EQ(shape(*rootFolderTreeState().value()), QStringLiteral("Door, Mail, Work{}"));

    // An edit, then both credentials moved into Work at once.
    bool changed = false;
    // The id is looked up before the rename, while the account is still called Mail. Success goes
    // to a lambda of its own, because the test needs the changed flag of the outcome.
    await(storyEditInternetAccount(
        idOf(QStringLiteral("Mail")),
        {.name = QStringLiteral("Mailbox"),
         .login = QStringLiteral("me"),
         .password = QStringLiteral("pw-1"),
         .urls = {QStringLiteral("https://mail.example")}},
        outcome.onError(), [] {}, [&](const SaveOutcome& o) { changed = o.changed; }));
    EXPECT_TRUE(changed);
    // Takes the credentials directly under the root, which at this point are Door and Mailbox.
    SelectedCredentials::selectAll(rootFolderTreeState().value()->credentials);
    const FolderForDisplay workFolder = folderForDisplay(QStringLiteral("Work"));
    // The story asks for the destination through the last callback, which answers with Work as a
    // user would by picking it.
    await(storyMoveSelected(
        outcome.onError(), [](SelectionFailures) { ADD_FAILURE() << "no element may fail"; }, outcome.onSuccess(),
        [workFolder](bool) -> QCoro::Task<std::optional<FolderForDisplay>> { co_return workFolder; }));
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_EQ(shape(*rootFolderTreeState().value()), QStringLiteral("Work{Door, Mailbox}"));

    // A one-time-code link for the account, chosen in this vault.
    TotpLinkStory::requestChooseVault = [this]() -> QCoro::Task<std::pair<std::optional<std::int64_t>, bool>> {
        // The same pair that setCurrentVault() took: the vault's index, and true for an
        // organisation vault.
        co_return std::make_pair(std::optional<std::int64_t>(index), true);
    };
    TotpLinkStory::requestConfirmationToEditAccount = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    QStringList edited;
    TotpLinkStory::onAccountEdited = [&](QString name, SaveOutcome) { edited.append(name); };
    // The issuer is the host of the account's URL and the label carries its login. The account is
    // found although its name is now Mailbox, so the name is not what links them.
    await(TotpLinkStory::handleTotpLink(
        QUrl(QStringLiteral("otpauth://totp/mail.example:me?secret=JBFHX9CSUMMI2IFV&issuer=mail.example"))));
    EXPECT_EQ(edited, QStringList{QStringLiteral("Mailbox")});
    const auto mailbox = useInternetAccount(idOf(QStringLiteral("Mailbox")));
    ASSERT_TRUE(mailbox);
    EXPECT_TRUE(mailbox->totp.has_value());

    // Everything reached the organisation server; nothing waits in the queue.
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
    // Reads what the server holds instead of the app's lists, which would show the change even if
    // it had not been sent.
    const Json content = serverContent(kEmail, kPassword);
    EXPECT_EQ(namesOf(content), QStringList{QStringLiteral("Mailbox")});
    // The parent on the server is Work, so the move was uploaded as well as the rename.
    EXPECT_EQ(QString::fromStdString(content.at("internetAccountList").at(0).at("parentID").get<std::string>()),
              idOf(QStringLiteral("Work")));

    // Deleting the selection empties the folder, on the server too.
    SelectedCredentials::selectAll(rootFolderTreeState().value()->allElementsWhere(
        [](const CredentialElementState& element) { return element.kind() == CredentialKind::secureCode; }));
    await(storyDeleteSelected(
        outcome.onError(), [](SelectionFailures) { ADD_FAILURE() << "no element may fail"; }, answer(true),
        outcome.notice("totp"), outcome.notice("shared")));
    // Only the secure code was selected, so Mailbox stays in the folder.
    EXPECT_EQ(shape(*rootFolderTreeState().value()), QStringLiteral("Work{Mailbox}"));
    // The count has run since the first story, so this covers all those that were given
    // outcome.onError().
    EXPECT_EQ(outcome.errors, 0);
    EXPECT_TRUE(outcome.notices.isEmpty());
    EXPECT_TRUE(opened->pendingEvents().isEmpty());
}

// The account form's website suggestions come from the open vault: the organisation's list, or the
// built-in one of personal vaults; a late or damaged answer leaves the last good list.
TEST_F(ProVaultViewsTest, TheWebsiteListIsTheOpenVaultsAndKeepsItsLastGoodValue)
{
    await(initWebsiteList());
    EXPECT_EQ(websiteListState().value(),
              (QList<WebsiteConfig>{{QStringLiteral("Intranet"), QStringLiteral("https://intranet.example.org")}}));

    server.setUrlList(R"([{"name":"Wiki","url":"https://wiki.example.org"}])");
    // A QCoro task starts running when it is called, so the request goes out for the organisation
    // vault before the next line changes the current one.
    auto asking = initWebsiteList();
    // An index that this test has opened no vault under, selected as a personal one.
    setCurrentVault(index + 100, false);
    // The task can only be moved. Its answer, the Wiki list, comes for a vault that is no longer
    // current and must be dropped.
    await(std::move(asking));
    ASSERT_EQ(websiteListState().value().size(), 1);
    EXPECT_EQ(websiteListState().value().first().name, QStringLiteral("Intranet"))
        << "the answer came once another vault was open";

    // Asked again with a personal vault current, the same function gives the built-in list.
    await(initWebsiteList());
    EXPECT_EQ(websiteListState().value(), persoWebsites());

    setCurrentVault(index, true);
    // Valid JSON of the wrong type: the name is a number where a text is expected.
    server.setUrlList(R"([{"name":3}])");
    await(initWebsiteList());
    // The organisation vault is current again, but its answer was unusable, so the list loaded for
    // the personal vault stays.
    EXPECT_EQ(websiteListState().value(), persoWebsites());
    // The damaged answer does not pass silently: the list is kept and the error is reported.
    EXPECT_TRUE(reporter->reported(QStringLiteral("initWebsiteList")));
}

} // namespace
} // namespace vornalis::test
