// One save, one publication: a change saved by its story is published once, when it is saved on
// this device (before its write and its synchronisation), and every browser is told once to read
// the vault again. The synchronisation that follows publishes again only when it brings
// something: another device's change is a second publication, a server with nothing new or out of
// reach none. The change stays shown however long the server takes.
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "perso/perso_element_ops_fixture.h"

#include <functional>

namespace vornalis::test {
namespace {

class OnePublicationTest : public ElementOpsTest {
protected:
    void SetUp() override
    {
        ElementOpsTest::SetUp();
        makeCurrent(vault);
        sync(vault);
        listening = vault->addListener([this] { ++published; });
    }
    void TearDown() override
    {
        vault->removeListener(listening);
        ElementOpsTest::TearDown();
    }

    // Publications and browser refreshes are counted from here.
    void count()
    {
        published = 0;
        refreshesBefore = broadcast->count();
    }
    int refreshes() const { return broadcast->count() - refreshesBefore; }

    // Another device of the vault makes a folder and sends it: the next device synchronisation here
    // brings it.
    void folderFromAnotherDevice(const QString& name)
    {
        onDevice(deviceB);
        if (!other) {
            other = pairedCopy(*vault, 1);
        }
        sync(other);
        await(other->createFolder(name, kRootFolderId));
        onDevice(deviceA);
    }

    static bool hasFolder(const PersoVaultStateUnlocked& state, const QString& name)
    {
        return std::any_of(state.folders.begin(), state.folders.end(),
                           [&](const FolderState& folder) { return folder.name == name; });
    }

    int published = 0;
    int refreshesBefore = 0;
    Listenable::ListenerId listening = 0;
    std::shared_ptr<PersoVaultOrchestrator> other;
};

// A save as the user makes it: what it needs beforehand, the save, and what the state then shows.
struct Save {
    const char* name;
    std::function<void(int round)> prepare;
    std::function<QCoro::Task<void>(int round)> save;
    std::function<bool(const PersoVaultStateUnlocked&, int round)> shown;
};

QString numbered(const char* text, int round) { return QString::fromLatin1(text) + QString::number(round); }

TEST_F(OnePublicationTest, ASaveIsPublishedOnceAndItsSynchronisationOnlyWhenItBringsSomething)
{
    const StoryCallback failed = [] { ADD_FAILURE() << "the save failed"; };
    const auto idOfIban = [this](const QString& title) {
        for (const IbanDTO& iban : state()->ibans) {
            if (iban.ibanTitle == title) {
                return iban.id;
            }
        }
        return QString();
    };
    const auto idOfFolder = [this](const QString& name) {
        for (const FolderState& folder : state()->folders) {
            if (folder.name == name) {
                return folder.id;
            }
        }
        return QString();
    };
    const auto idOfCode = [this](const QString& name) {
        for (const SecureCodeState& code : state()->secureCodes) {
            if (code.name == name) {
                return code.id;
            }
        }
        return QString();
    };
    const std::vector<Save> saves = {
        {"a new IBAN (a device synchronisation)",
         {},
         [=, this](int round) {
             return storyAddIban({.ibanTitle = numbered("Savings ", round),
                                  .ibanNumber = QStringLiteral("FR76"),
                                  .bic = QStringLiteral("BIC"),
                                  .holderName = QStringLiteral("Ann")},
                                 failed, [] {});
         },
         [=, this](const PersoVaultStateUnlocked&, int round) {
             return !idOfIban(numbered("Savings ", round)).isEmpty();
         }},
        {"an IBAN's form with two fields changed",
         [=, this](int round) {
             await(vault->createIban({.ibanTitle = numbered("Bank ", round),
                                      .ibanNumber = QStringLiteral("FR76"),
                                      .bic = QStringLiteral("BIC"),
                                      .holderName = QStringLiteral("Ann")}));
         },
         [=, this](int round) {
             return storyEditIban(idOfIban(numbered("Bank ", round)),
                                  {.ibanTitle = numbered("Main bank ", round),
                                   .ibanNumber = QStringLiteral("FR76"),
                                   .bic = QStringLiteral("BIC"),
                                   .holderName = QStringLiteral("Bea")},
                                  failed, [](const SaveOutcome&) {});
         },
         [=, this](const PersoVaultStateUnlocked&, int round) {
             return !idOfIban(numbered("Main bank ", round)).isEmpty();
         }},
        {"a new folder",
         {},
         [=, this](int round) { return storyCreateFolder(numbered("Home ", round), kRootFolderId, failed, [] {}); },
         [=, this](const PersoVaultStateUnlocked& s, int round) { return hasFolder(s, numbered("Home ", round)); }},
        {"a folder renamed",
         [=, this](int round) { await(vault->createFolder(numbered("Work ", round), kRootFolderId)); },
         [=, this](int round) {
             return storyRenameFolder(idOfFolder(numbered("Work ", round)), numbered("Office ", round), failed, [] {});
         },
         [=, this](const PersoVaultStateUnlocked& s, int round) { return hasFolder(s, numbered("Office ", round)); }},
        // As its form saves it: the field edits, their write, then the full synchronisation.
        {"a secure code's form with two fields changed (a full synchronisation)",
         [=, this](int round) {
             await(vault->createSecureCode(
                 {.name = numbered("Door ", round), .code = QStringLiteral("1"), .parentID = kRootFolderId}));
         },
         [=, this](int round) -> QCoro::Task<void> {
             const QString id = idOfCode(numbered("Door ", round));
             co_await vault->editSecureCodeName(id, numbered("Gate ", round));
             co_await vault->editSecureCodeCode(id, QStringLiteral("2"));
             co_await vault->saveChanges();
             co_await vault->synchroniseChanges(true);
         },
         [=, this](const PersoVaultStateUnlocked&, int round) {
             return !idOfCode(numbered("Gate ", round)).isEmpty();
         }},
    };
    enum class Server { outOfReach, nothingNew, anotherDevicesChange };
    const struct {
        const char* name;
        Server server;
        int publications;
    } conditions[] = {
        {"no server", Server::outOfReach, 1},
        {"a server with nothing new", Server::nothingNew, 1},
        // The second publication shows what the synchronisation brought: not the same save.
        {"a server with another device's change", Server::anotherDevicesChange, 2},
    };
    int round = 0;
    for (const auto& condition : conditions) {
        for (const Save& save : saves) {
            ++round;
            SCOPED_TRACE(std::string(condition.name) + ": " + save.name);
            if (save.prepare) {
                save.prepare(round);
            }
            const QString fromElsewhere = numbered("From the other device ", round);
            if (condition.server == Server::anotherDevicesChange) {
                folderFromAnotherDevice(fromElsewhere);
            }
            if (condition.server == Server::outOfReach) {
                serverDown();
            }
            count();
            await(save.save(round));
            EXPECT_EQ(published, condition.publications);
            EXPECT_EQ(refreshes(), condition.publications);
            EXPECT_TRUE(save.shown(*state(), round));
            EXPECT_EQ(hasFolder(*state(), fromElsewhere), condition.server == Server::anotherDevicesChange);
            serverUp();
        }
    }
}

// The change shows before the server answers: a slow server delays nothing of it, and its answer
// (nothing new) publishes nothing more.
TEST_F(OnePublicationTest, ASavedChangeStaysShownWhileTheServerIsSlow)
{
    count();
    server->delayOnce(QStringLiteral("get-perso-vault-events"), 1500);
    bool done = false;
    auto saving = storyAddIban(
        {.ibanTitle = QStringLiteral("Savings"),
         .ibanNumber = QStringLiteral("FR76"),
         .bic = QStringLiteral("BIC"),
         .holderName = QStringLiteral("Ann")},
        [] { ADD_FAILURE() << "the save failed"; }, [&] { done = true; });
    for (int waited = 0; waited < 1000 && state()->ibans.isEmpty(); waited += 10) {
        waitMilliseconds(10);
    }
    EXPECT_FALSE(done) << "the synchronisation still waits for the server";
    EXPECT_EQ(state()->ibans.size(), 1);
    EXPECT_EQ(published, 1);
    await(std::move(saving));
    EXPECT_TRUE(done);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(refreshes(), 1);
}

// A vault holding a shared vault: a change inside it is published once, and a full
// synchronisation that brings nothing, from the shared vault or the personal log, publishes nothing.
TEST_F(OnePublicationTest, AVaultWithASharedVaultPublishesOncePerSaveAndNothingForNothingNew)
{
    auto team = shared->add(*vault, QStringLiteral("Team"), true);
    const QString teamRoot = sid(shared->idOf(team), kRootFolderId);
    sync(vault);

    count();
    await(vault->createSecureCode({.name = QStringLiteral("Wifi"), .code = QStringLiteral("1"), .parentID = teamRoot}));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(refreshes(), 1);
    ASSERT_EQ(state()->secureCodes.size(), 1);
    EXPECT_EQ(state()->secureCodes.at(0).parentID, teamRoot);

    count();
    test::await(vault->launchFullSynchro());
    sync(vault);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(refreshes(), 0);

    // Something new in the shared vault is shown.
    team->events.push_back(SecureCodeCreationEvent{.elId = sharedInner(40),
                                                   .name = QStringLiteral("Alarm"),
                                                   .code = QStringLiteral("9"),
                                                   .parentID = kRootFolderId});
    test::await(vault->launchFullSynchro());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(state()->secureCodes.size(), 2);
}

// The screens rate the accounts of each published state as they show them: accounts in a shared
// vault, folded again with every change, are the same accounts all the same, and a synchronisation
// that brings nothing publishes nothing.
TEST_F(OnePublicationTest, AccountsRatedByTheScreensAreNotTakenForAChange)
{
    auto team = shared->add(*vault, QStringLiteral("Team"), true);
    const QString teamRoot = sid(shared->idOf(team), kRootFolderId);
    sync(vault);
    const auto showing = vault->addListener([] { internetAccountListState().value(); });
    for (const QString& parent : {kRootFolderId, teamRoot}) {
        await(vault->createInternetAccount({.name = QStringLiteral("Mail"),
                                            .login = QStringLiteral("me"),
                                            .password = QStringLiteral("pw"),
                                            .parentID = parent}));
    }
    ASSERT_EQ(state()->internetAccounts.size(), 2);
    ASSERT_EQ(internetAccountListState().value().size(), 2);
    ASSERT_TRUE(internetAccountListState().value().at(1)->strength.has_value())
        << "the screens rated the shared account";
    EXPECT_FALSE(state()->internetAccounts.at(1).strength.has_value()) << "beside the published state, not in it";

    count();
    test::await(vault->launchFullSynchro());
    sync(vault);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(refreshes(), 0);

    count();
    await(vault->createSecureCode({.name = QStringLiteral("Wifi"), .code = QStringLiteral("1"), .parentID = teamRoot}));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(refreshes(), 1);
    vault->removeListener(showing);
}

// A form's field edits show when the form saves them; until then an operation that reads the vault
// still builds on them: an address added to the account's addresses edited a moment before, a copy
// of an account renamed a moment before.
TEST_F(OnePublicationTest, OperationsBuildOnChangesNotShownYet)
{
    auto team = shared->add(*vault, QStringLiteral("Team"), true);
    sync(vault);
    await(vault->createInternetAccount({.name = QStringLiteral("Mail"),
                                        .login = QStringLiteral("me"),
                                        .password = QStringLiteral("pw"),
                                        .urls = {QStringLiteral("https://a.example")},
                                        .parentID = kRootFolderId}));
    const QString mail = state()->internetAccounts.at(0).id;

    await(vault->editInternetAccountUrls(mail, {QStringLiteral("https://b.example")}));
    EXPECT_EQ(state()->internetAccounts.at(0).urls, QStringList{QStringLiteral("https://a.example")})
        << "not saved yet";
    await(vault->addInternetAccountUrl(mail, QStringLiteral("https://c.example")));
    EXPECT_EQ(state()->internetAccounts.at(0).urls,
              (QStringList{QStringLiteral("https://b.example"), QStringLiteral("https://c.example")}));

    await(vault->editInternetAccountName(mail, QStringLiteral("Mailbox")));
    await(vault->moveInternetAccount(mail, sid(shared->idOf(team), kRootFolderId)));
    ASSERT_EQ(state()->internetAccounts.size(), 1);
    EXPECT_EQ(state()->internetAccounts.at(0).name, QStringLiteral("Mailbox"));
}

} // namespace
} // namespace vornalis::test
