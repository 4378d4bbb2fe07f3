// An organisation vault publishes a saved change once too, and tells every browser once: its
// changes are sent before they show, so the one publication follows the upload.
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "pro_engine_fixture.h"

#include <functional>

namespace vornalis::test {
namespace {

// Two counters are compared around an operation: `published`, raised by the listener on this
// vault, and the count kept by `broadcast` for the browsers. Tests reset the first and take the
// difference of the second.
class ProOnePublicationTest : public ProEngineTest {
protected:
    void SetUp() override
    {
        ProEngineTest::SetUp();
        // The connection state is shared through connectivity(), so the fixture sets it rather
        // than rely on what an earlier test left.
        connectivity().setValue(true);
        const std::int64_t index = enrol(kEmail);
        ASSERT_TRUE(unlock(index, {}, kPassword).opened);
        opened = vault(index);
        // Added after the unlock, so that publications made while opening the vault are not
        // counted.
        listening = opened->addListener([this] { ++published; });
    }
    void TearDown() override
    {
        // The listener holds a raw pointer to this fixture while the vault is held by shared
        // pointer, so it is taken off before the fixture goes.
        opened->removeListener(listening);
        ProEngineTest::TearDown();
    }

    // Needs an unlocked vault; gives an empty string when no folder has the name, which is what
    // the `shown` checks test for.
    QString folderNamed(const QString& name) const
    {
        for (const FolderState& folder : opened->unlockedState()->folders) {
            if (folder.name == name) {
                return folder.id;
            }
        }
        return {};
    }

    std::shared_ptr<ProVaultOrchestrator> opened;
    int published = 0;
    Listenable::ListenerId listening = 0;
};

// The rows run in order on one vault and build on each other: the second renames the folder made
// by the first, and the fourth edits the IBAN made by the third.
TEST_F(ProOnePublicationTest, EachSaveIsPublishedOnceAndToldToTheBrowsersOnce)
{
    const struct {
        const char* name;
        AnyOperation save;
        std::function<bool()> shown;
    } saves[] = {
        {"a new folder", [this] { return opened->createFolder(QStringLiteral("Work"), kRootFolderId); },
         [this] { return !folderNamed(QStringLiteral("Work")).isEmpty(); }},
        {"a folder renamed",
         [this] { return opened->editFolderName(folderNamed(QStringLiteral("Work")), QStringLiteral("Office")); },
         [this] { return !folderNamed(QStringLiteral("Office")).isEmpty(); }},
        {"a new IBAN",
         [this] {
             return opened->createIban({.ibanTitle = QStringLiteral("Bank"),
                                        .ibanNumber = QStringLiteral("FR76"),
                                        .bic = QStringLiteral("BIC"),
                                        .holderName = QStringLiteral("Ann")});
         },
         [this] { return opened->unlockedState()->ibans.size() == 1; }},
        // As its form saves it: the field edits, then the vault's synchronisation.
        {"an IBAN's form with two fields changed",
         [this]() -> QCoro::Task<void> {
             // A lambda that awaits is a coroutine and cannot have its return type deduced, hence
             // the explicit one. The identifier is copied before the edits so that both name the
             // same IBAN.
             const QString id = opened->unlockedState()->ibans.at(0).id;
             opened->editIbanTitle(id, QStringLiteral("Main bank"));
             opened->editIbanHolderName(id, QStringLiteral("Bea"));
             // The two edits before this are not awaited. One synchronisation carries both, which
             // is why two changed fields still count as one publication.
             co_await opened->launchProVaultSynchroThenRefreshState();
         },
         [this] { return opened->unlockedState()->ibans.at(0).ibanTitle == QStringLiteral("Main bank"); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        published = 0;
        const int refreshesBefore = broadcast->count();
        await(save.save());
        EXPECT_EQ(published, 1);
        EXPECT_EQ(broadcast->count() - refreshesBefore, 1);
        EXPECT_TRUE(save.shown());
    }
}

// As a personal vault's: a synchronisation that brings nothing publishes nothing and tells no
// browser, the accounts the screens have rated included (their ratings are kept beside the
// published state, never in it); one that brings another device's change publishes it once.
TEST_F(ProOnePublicationTest, ASynchronisationThatBringsNothingPublishesNothingAndTellsNoBrowser)
{
    appState->setCurrentVault(opened->vaultIndex(), true);
    // The accounts share name and login, and the first two share a password while the third has
    // its own, so the ratings cover both a reused and a unique password.
    for (const QString& password : {QStringLiteral("pw"), QStringLiteral("pw"), QStringLiteral("Kept-Secret-7!")}) {
        await(opened->createInternetAccount({.name = QStringLiteral("Mail"),
                                             .login = QStringLiteral("me"),
                                             .password = password,
                                             .parentID = kRootFolderId}));
    }
    const InternetAccountStateList shown = internetAccountListState().value();
    ASSERT_EQ(shown.size(), 3);
    // Fatal on purpose: without a rating here, the silent synchronisations below would not prove
    // that ratings leave the published state alone.
    ASSERT_TRUE(shown.at(0)->strength.has_value()) << "the screens rated the accounts";
    EXPECT_FALSE(opened->unlockedState()->internetAccounts.at(0).strength.has_value());

    const struct {
        const char* name;
        AnyOperation synchronise;
    } nothingNew[] = {
        {"the synchronisation button's", [this] { return opened->launchFullSynchro(); }},
        {"the vault's own", [this] { return opened->launchProVaultSynchroThenRefreshState(); }},
        {"the one after changes that were all sent", [this] { return opened->synchroniseChanges(true); }},
        {"the return of the network", [this] { return opened->launchFullSynchro(true); }},
    };
    for (const auto& synchronisation : nothingNew) {
        SCOPED_TRACE(synchronisation.name);
        published = 0;
        const int refreshesBefore = broadcast->count();
        await(synchronisation.synchronise());
        EXPECT_EQ(published, 0);
        EXPECT_EQ(broadcast->count() - refreshesBefore, 0);
    }

    // Another device's change: published once.
    Json content = serverContent(kEmail, kPassword);
    // Copying an existing account keeps the remaining fields well formed; the copy then needs an
    // identifier of its own to count as a separate element.
    content["internetAccountList"].push_back(content["internetAccountList"].at(0));
    content["internetAccountList"].back()["id"] = "99";
    content["internetAccountList"].back()["name"] = "From elsewhere";
    // Written straight to the fake server, encrypted with the same password, so this vault learns
    // of the account through its next synchronisation.
    server.setVaultData(kEmail, FakeOrgServer::makeVaultData(kPassword, QString::fromStdString(content.dump())));
    published = 0;
    const int refreshesBefore = broadcast->count();
    await(opened->launchFullSynchro());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(broadcast->count() - refreshesBefore, 1);
    // The three accounts made above plus the one from elsewhere.
    EXPECT_EQ(opened->unlockedState()->internetAccounts.size(), 4);
}

} // namespace
} // namespace vornalis::test
