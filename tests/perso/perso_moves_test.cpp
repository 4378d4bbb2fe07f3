// Moves within and across spaces, deleting a folder with its content, and sharing a folder: the
// events written to each log, in order, and what the partner of a connector account is asked.
#include "business_logic/services/exceptions/exceptions.h"
#include "perso/perso_element_ops_fixture.h"

namespace vornalis::test {
namespace {

// Runs moves, deletions and sharing on a personal vault with a shared vault beside it, and
// compares what each operation appended to the two logs. A test notes the size of a log, performs
// one operation and matches the events added since, dates removed, against events written out by
// hand. Identifiers are predicted from creation order: pid counts in the personal vault,
// sharedInner counts inside a shared vault, and sid joins a shared vault's identifier to an inner
// one. An extra creation in a test's preparation therefore shifts the numbers expected after it.
// The fixture's partner, server and shared-vault service record their calls and can be told to
// refuse.
const QString& movesRoot() { return kRootFolderId; }

} // namespace

class MovesTest : public ElementOpsTest {
protected:
    void SetUp() override
    {
        ElementOpsTest::SetUp();
        // The last argument makes this user the owner, which decides later whether deleting a
        // folder empties the shared vault or spares it.
        team = shared->add(*vault, "Team", true);
        // Uses up the first personal identifier, so the folders and elements the tests create
        // start at pid(1), or later where another shared vault is added first.
        sv = shared->idOf(team); // pid(0)
        sync(vault);
    }
    // The top of the shared vault as the personal vault addresses it. Inside its own log the same
    // folder is plain movesRoot(), so the two forms must not be exchanged in expected events.
    QString root() const { return sid(sv, movesRoot()); }
    // The parent of a folder of the state, or nothing when the state has no such folder.
    std::optional<QString> opsFindFolderParent(const QString& id) const
    {
        for (const FolderState& folder : state()->folders) {
            if (folder.id == id) {
                return folder.parentID;
            }
        }
        return std::nullopt;
    }
    // The id of the last element of a list of the state.
    template <typename List>
    static QString lastId(const List& list)
    {
        return list.isEmpty() ? QString() : list.last().id;
    }

    std::shared_ptr<MemorySharedVault> team;
    QString sv;
};

TEST_F(MovesTest, CredentialsMoveByOneEventWithinASpaceAndAreRecreatedAcrossSpaces)
{
    await(vault->createFolder("A", movesRoot())); // pid(1)
    await(vault->createFolder("B", movesRoot())); // pid(2)
    await(vault->createSecureCode({.name = "Door", .code = "1111", .note = "n", .parentID = pid(1)})); // pid(3)
    await(vault->createFolder("Docs", root())); // shared 0
    const QString docs = sid(sv, sharedInner(0));

    // Personal to personal: one move.
    std::size_t personal = vault->allVaultEvents().size();
    await(vault->moveSecureCode(pid(3), pid(2)));
    EXPECT_EQ(undatedPersonalSince(personal),
              QStringList{undated(SecureCodeMoveEvent{.elId = pid(3), .parentID = pid(2)})});

    // Personal into the shared vault: created there under its identifier, then deleted here.
    personal = vault->allVaultEvents().size();
    std::size_t inShared = team->events.size();
    await(vault->moveSecureCode(pid(3), root()));
    // The new identifier is sharedInner(1) because the folder Docs took 0. The parent is
    // movesRoot() and not root(), since a shared log holds inner identifiers without the vault's
    // own.
    EXPECT_EQ(undated(team->events, inShared),
              QStringList{undated(SecureCodeCreationEvent{
                  .elId = sharedInner(1), .name = "Door", .code = "1111", .parentID = movesRoot(), .note = "n"})});
    EXPECT_EQ(undatedPersonalSince(personal), QStringList{undated(SecureCodeDeletionEvent{.elId = pid(3)})});
    ASSERT_EQ(state()->secureCodes.size(), 1);
    // The state shows the same element under the joined identifier, the form that callers pass to
    // the next move.
    EXPECT_EQ(state()->secureCodes.at(0).id, sid(sv, sharedInner(1)));

    // Within the shared vault: one move with the inner identifiers.
    inShared = team->events.size();
    // Both arguments are in the joined form and name the same shared vault. The event expected
    // below carries only their inner parts.
    await(vault->moveSecureCode(sid(sv, sharedInner(1)), docs));
    EXPECT_EQ(undated(team->events, inShared),
              QStringList{undated(SecureCodeMoveEvent{.elId = sharedInner(1), .parentID = sharedInner(0)})});

    // An account out of the shared vault into a personal folder: a new personal identifier.
    await(vault->createInternetAccount(
        {.name = "Mail", .login = "me", .password = "pw", .urls = {"https://m.example"}, .parentID = root()}));
    // Looked up instead of predicted; the inner part is taken out of it again below to name the
    // deleted element.
    const QString account = lastId(state()->internetAccounts);
    personal = vault->allVaultEvents().size();
    inShared = team->events.size();
    await(vault->moveInternetAccount(account, pid(1)));
    // The number 4 follows the folders and the code, which used 1 to 3. Although the code pid(3)
    // has left the personal vault, its number is not given out again.
    EXPECT_EQ(undatedPersonalSince(personal),
              QStringList{undated(InternetAccountCreationEvent{.elId = pid(4),
                                                               .name = "Mail",
                                                               .urls = {"https://m.example"},
                                                               .login = "me",
                                                               .pwd = "pw",
                                                               .parentID = pid(1)})});
    EXPECT_EQ(undated(team->events, inShared),
              QStringList{undated(InternetAccountDeletionEvent{.elId = ElementIDX::elementIDInSharedVault(account)})});
    EXPECT_EQ(lastId(state()->internetAccounts), pid(4));
    EXPECT_TRUE(partnerRequests.isEmpty());
}

TEST_F(MovesTest, AConnectorAccountMovesWithoutThePartnerAndIsDeletedWithIt)
{
    // Carried along so that the creation in the shared vault can be checked for it: a move that
    // rebuilt the account without its data would break the comparison.
    JsonObjectList data{JsonObject(json::parse(QByteArray(R"({"key":"mail"})")))};
    await(vault->createConnectorAccount(
        {.name = "Shop", .login = "u", .password = "p", .url = partnerUrl(), .accountData = data})); // pid(1)
    std::size_t personal = vault->allVaultEvents().size();
    await(vault->moveConnectorAccount(pid(1), root()));
    // The shared log already holds one event from its creation, so the comparison starts at index
    // 1; the return trip below starts at 2, behind this creation.
    EXPECT_EQ(undated(team->events, 1),
              QStringList{undated(ConnectorAccountCreationEvent{.elId = sharedInner(0),
                                                                .name = "Shop",
                                                                .url = partnerUrl(),
                                                                .login = "u",
                                                                .pwd = "p",
                                                                .parentID = movesRoot(),
                                                                .accountData = data})});
    EXPECT_EQ(undatedPersonalSince(personal), QStringList{undated(ConnectorAccountDeletionEvent{.elId = pid(1)})});

    personal = vault->allVaultEvents().size();
    await(vault->moveConnectorAccount(sid(sv, sharedInner(0)), movesRoot()));
    EXPECT_EQ(undated(team->events, 2), QStringList{undated(ConnectorAccountDeletionEvent{.elId = sharedInner(0)})});
    // One event for the return trip: the account is created again in the personal vault, with no
    // deletion there.
    EXPECT_EQ(vault->allVaultEvents().size(), personal + 1);
    // Both trips wrote a deletion of a connector account, yet no request went out. Asking the
    // partner belongs to a real deletion, such as the one below, and a move that did so would
    // close an account that is still in use.
    EXPECT_TRUE(partnerRequests.isEmpty());

    await(vault->deleteConnectorAccount(state()->connectorAccounts.at(0)));
    EXPECT_EQ(partnerRequests.size(), 1);
    EXPECT_TRUE(state()->connectorAccounts.isEmpty());
}

TEST_F(MovesTest, DeletingAFolderDeletesItsContentFirstAndSynchronisesOnce)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createInternetAccount({.name = "a1", .login = "l", .password = "p", .parentID = pid(1)})); // 2
    await(vault->createInternetAccount({.name = "a2", .login = "l", .password = "p", .parentID = pid(1)})); // 3
    await(vault->createFolder("S", pid(1))); // 4
    await(vault->createSecureCode({.name = "c", .code = "1", .parentID = pid(4)})); // 5
    const std::size_t personal = vault->allVaultEvents().size();
    // Forgets the calls made by the preparation, so the count below belongs to the deletion alone.
    server->clearCalls();
    await(vault->deleteFolder(pid(1)));
    // The walk goes depth first: the accounts 2 and 3 of the folder, then the subfolder 4 preceded
    // by its code 5, and the folder 1 last. No event thus deletes a folder that still holds
    // something.
    EXPECT_EQ(
        undatedPersonalSince(personal),
        QStringList({undated(InternetAccountDeletionEvent{.elId = pid(2)}),
                     undated(InternetAccountDeletionEvent{.elId = pid(3)}),
                     undated(SecureCodeDeletionEvent{.elId = pid(5)}), undated(FolderDeletionEvent{.elId = pid(4)}),
                     undated(FolderDeletionEvent{.elId = pid(1)})}));
    // Five deletions lead to a single fetch; synchronising after each would make five.
    EXPECT_EQ(server->callCount(QStringLiteral("get-perso-vault-events")), 1);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    EXPECT_TRUE(state()->internetAccounts.isEmpty());
    EXPECT_TRUE(state()->secureCodes.isEmpty());
    EXPECT_EQ(state()->folders.size(), 1); // the shared vault's root alone
}

TEST_F(MovesTest, APartnerRefusingADeletionStopsTheFolderDeletion)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createInternetAccount({.name = "a", .login = "l", .password = "p", .parentID = pid(1)}));
    await(vault->createConnectorAccount(
        {.name = "Shop", .login = "u", .password = "p", .url = partnerUrl()})); // 3, at the top
    // Moved into the folder so that the deletion meets it after the plain account, which is what
    // leaves one deletion written when the partner refuses.
    await(vault->moveConnectorAccount(pid(3), pid(1)));
    partnerAnswer = "DENIED";
    const std::size_t personal = vault->allVaultEvents().size();
    // The refusal ends the whole operation with an exception, so the caller must expect part of
    // the folder's content to be deleted already.
    EXPECT_THROW(await(vault->deleteFolder(pid(1))), CannotDeleteConnectorAccountException);
    // The account deletion before it stays queued; the folder and the connector account stay.
    EXPECT_EQ(undatedPersonalSince(personal), QStringList{undated(InternetAccountDeletionEvent{.elId = pid(2)})});
    // The exception comes before the synchronisation that would have sent the account's deletion.
    EXPECT_EQ(vault->content()->eventQueue.size(), 1);
    EXPECT_EQ(state()->connectorAccounts.size(), 1);
}

TEST_F(MovesTest, MovingAFolderIntoASharedVaultRecreatesItsContentThereWithoutThePartner)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createInternetAccount({.name = "a", .login = "l", .password = "p", .parentID = pid(1)})); // 2
    await(vault->createConnectorAccount({.name = "Shop", .login = "u", .password = "p", .url = partnerUrl()})); // 3
    await(vault->moveConnectorAccount(pid(3), pid(1)));
    const std::size_t personal = vault->allVaultEvents().size();
    const std::size_t inShared = team->events.size();
    server->clearCalls();
    await(vault->moveFolder(pid(1), root()));
    // Here the folder comes first, because its content names sharedInner(0) as parent. The
    // personal side runs the other way round, content before folder.
    EXPECT_EQ(
        undated(team->events, inShared),
        QStringList({undated(FolderCreationEvent{.elId = sharedInner(0), .name = "F", .parentID = movesRoot()}),
                     undated(InternetAccountCreationEvent{
                         .elId = sharedInner(1), .name = "a", .login = "l", .pwd = "p", .parentID = sharedInner(0)}),
                     undated(ConnectorAccountCreationEvent{.elId = sharedInner(2),
                                                           .name = "Shop",
                                                           .url = partnerUrl(),
                                                           .login = "u",
                                                           .pwd = "p",
                                                           .parentID = sharedInner(0)})}));
    EXPECT_EQ(undatedPersonalSince(personal),
              QStringList({undated(InternetAccountDeletionEvent{.elId = pid(2)}),
                           undated(ConnectorAccountDeletionEvent{.elId = pid(3)}),
                           undated(FolderDeletionEvent{.elId = pid(1)})}));
    // The connector account is deleted from the personal log as part of a move, so the partner
    // must not hear of it even inside a folder.
    EXPECT_TRUE(partnerRequests.isEmpty());
    EXPECT_EQ(shared->synchronised.count(sv), 1);
    EXPECT_EQ(server->callCount(QStringLiteral("get-perso-vault-events")), 1);
    EXPECT_EQ(state()->listInternetAccountsWithParentID(sid(sv, sharedInner(0))).size(), 1);
}

TEST_F(MovesTest, AFolderCannotMoveBelowItself)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createFolder("S", pid(1))); // 2
    await(vault->createFolder("T", pid(2))); // 3
    // Hangs the shared vault at the end of the chain F, S, T, so that the shared vault's own
    // folders lie below F too.
    await(vault->moveSharedVaultIntoFolder(sv, pid(3)));
    await(vault->createFolder("Docs", root())); // shared 0
    const std::size_t personal = vault->allVaultEvents().size();
    // The targets go from the folder itself down to Docs inside the shared vault. The last two are
    // in another space, so the search for the moved folder among a target's ancestors has to cross
    // from the shared vault back into the personal one.
    for (const QString& target : {pid(1), pid(2), pid(3), root(), sid(sv, sharedInner(0))}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_THROW(await(vault->moveFolder(pid(1), target)), MoveFolderIntoItselfException);
    }
    // A refused move must write nothing, neither half of it. The shared log holds its first event
    // and the creation of Docs.
    EXPECT_EQ(vault->allVaultEvents().size(), personal);
    EXPECT_EQ(team->events.size(), 2u);

    // Elsewhere, a folder holding a shared vault cannot go into another shared vault either.
    auto other = shared->add(*vault, "Other", true);
    sync(vault);
    // This target is not below F, so the check against moving into itself does not apply. F still
    // holds the first shared vault two folders down, in T, and that is what forbids the move.
    EXPECT_THROW(await(vault->moveFolder(pid(1), sid(shared->idOf(other), movesRoot()))),
                 MoveSharedVaultInsideSharedVaultException);
    // A move that stays clear of itself goes through.
    await(vault->createFolder("G", movesRoot())); // pid(5), after the other shared vault
    // T takes the shared vault with it, which is allowed because source and target are both
    // personal.
    await(vault->moveFolder(pid(3), pid(5)));
    EXPECT_EQ(opsFindFolderParent(pid(3)), pid(5));
}

TEST_F(MovesTest, DeletingAFolderEmptiesOnlyTheSharedVaultsThisUserOwns)
{
    auto foreign = shared->add(*vault, "Theirs", false);
    const QString theirs = shared->idOf(foreign);
    await(vault->createFolder("F", movesRoot()));
    // The second shared vault took pid(1), so the folder is number 2.
    const QString folder = pid(2);
    await(vault->moveSharedVaultIntoFolder(sv, folder));
    await(vault->moveSharedVaultIntoFolder(theirs, folder));
    // One code in each shared vault, so that the later checks show which of them was emptied.
    await(vault->createSecureCode({.name = "ours", .code = "1", .parentID = root()}));
    await(vault->createSecureCode({.name = "theirs", .code = "2", .parentID = sid(theirs, movesRoot())}));
    const std::size_t ownEvents = team->events.size();
    const std::size_t foreignEvents = foreign->events.size();
    const std::size_t personal = vault->allVaultEvents().size();

    await(vault->deleteFolder(folder));
    // Ours is emptied as the folder's content; theirs is left whole and put back at the top level.
    EXPECT_EQ(undated(team->events, ownEvents),
              QStringList({undated(SecureCodeDeletionEvent{.elId = sharedInner(0)}),
                           undated(FolderDeletionEvent{.elId = movesRoot()})}));
    EXPECT_EQ(foreign->events.size(), foreignEvents);
    // The foreign vault is moved out before the folder is deleted; in the other order it would
    // hang in a folder that no longer exists. No personal event names the vault this user owns.
    EXPECT_EQ(undatedPersonalSince(personal),
              QStringList({undated(SharedVaultMoveToFolder{.sharedVaultId = theirs, .elId = movesRoot()}),
                           undated(FolderDeletionEvent{.elId = folder})}));
    ASSERT_EQ(state()->secureCodes.size(), 1);
    EXPECT_EQ(state()->secureCodes.at(0).name, "theirs");
    // The one folder left at the top is the root of the foreign vault; the owned vault no longer
    // appears in the state.
    EXPECT_EQ(state()->listFoldersWithParentID(movesRoot()).size(), 1);
}

TEST_F(MovesTest, SharingAFolderCopiesItIntoANewSharedVaultInItsPlace)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createInternetAccount({.name = "a", .login = "l", .password = "p", .parentID = pid(1)})); // 2
    await(vault->createConnectorAccount({.name = "Shop", .login = "u", .password = "p", .url = partnerUrl()})); // 3
    await(vault->moveConnectorAccount(pid(3), pid(1)));
    await(vault->createFolder("S", pid(1))); // 4
    await(vault->createSecureCode({.name = "c", .code = "1", .parentID = pid(4)})); // 5
    const std::size_t personal = vault->allVaultEvents().size();

    await(vault->makeFolderShared(pid(1), "Shared F", "me", movesRoot()));
    // Stops the test if nothing was created, because the next line reads the first entry.
    ASSERT_EQ(shared->created.size(), 1);
    const QString created = shared->created.at(0); // pid(6)
    auto copy = shared->byId(created);
    // The folder itself is not recreated: the new vault's root takes its place. Its direct content
    // therefore has movesRoot() as parent, while the code c names the copied subfolder,
    // sharedInner(2). Moving a folder into an existing shared vault differs, as there the folder
    // gets an event of its own.
    EXPECT_EQ(undated(copy->events, 1),
              QStringList({undated(InternetAccountCreationEvent{
                               .elId = sharedInner(0), .name = "a", .login = "l", .pwd = "p", .parentID = movesRoot()}),
                           undated(ConnectorAccountCreationEvent{.elId = sharedInner(1),
                                                                 .name = "Shop",
                                                                 .url = partnerUrl(),
                                                                 .login = "u",
                                                                 .pwd = "p",
                                                                 .parentID = movesRoot()}),
                           undated(FolderCreationEvent{.elId = sharedInner(2), .name = "S", .parentID = movesRoot()}),
                           undated(SecureCodeCreationEvent{
                               .elId = sharedInner(3), .name = "c", .code = "1", .parentID = sharedInner(2)})}));
    const QStringList personalEvents = undatedPersonalSince(personal);
    // The first personal event is left out of the comparison. Those after it show the order: the
    // new vault is put in its place, then the old content is deleted from the inside out, and the
    // old folder goes last.
    EXPECT_EQ(
        personalEvents.mid(1),
        QStringList({undated(SharedVaultMoveToFolder{.sharedVaultId = created, .elId = movesRoot()}),
                     undated(InternetAccountDeletionEvent{.elId = pid(2)}),
                     undated(ConnectorAccountDeletionEvent{.elId = pid(3)}),
                     undated(SecureCodeDeletionEvent{.elId = pid(5)}), undated(FolderDeletionEvent{.elId = pid(4)}),
                     undated(FolderDeletionEvent{.elId = pid(1)})}));
    EXPECT_TRUE(partnerRequests.isEmpty());
    // The copy is sent once as a whole, not once per copied element.
    EXPECT_EQ(shared->synchronised.count(created), 1);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    // The new shared vault stands where the folder stood, with the folder's content.
    EXPECT_EQ(opsFindFolderParent(sid(created, movesRoot())), movesRoot());
    EXPECT_EQ(state()->listCodesWithParentID(sid(created, sharedInner(2))).size(), 1);
    EXPECT_EQ(state()->internetAccounts.size(), 1);
}

TEST_F(MovesTest, AFolderIsSharedOnlyWhenItCanBe)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createFolder("S", pid(1))); // 2
    await(vault->createFolder("Docs", root())); // shared 0
    // Caught by hand because the exception type is general; the text is what tells this refusal
    // from another runtime error.
    try {
        await(vault->makeFolderShared(sid(sv, sharedInner(0)), "X", "me", root()));
        ADD_FAILURE() << "a shared folder was shared again";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot share a folder that is already in a shared vault");
    }
    // Two levels below F, so a check that looked at the direct content of F alone would miss it.
    await(vault->moveSharedVaultIntoFolder(sv, pid(2)));
    EXPECT_THROW(await(vault->makeFolderShared(pid(1), "X", "me", movesRoot())),
                 CannotShareAFolderAlreadyContainingASharedFolder);
    // Both refusals came before a shared vault was created, so there is none to clean up.
    EXPECT_TRUE(shared->created.isEmpty());

    // The shared vault cannot be created: the state is folded again and the folder is untouched.
    await(vault->createFolder("G", movesRoot())); // 3
    await(vault->createSecureCode({.name = "c", .code = "1", .parentID = pid(3)}));
    shared->failCreation = true;
    const std::size_t personal = vault->allVaultEvents().size();
    EXPECT_THROW(await(vault->makeFolderShared(pid(3), "X", "me", movesRoot())), SharedVaultMissingException);
    // Creating the shared vault comes before the deletions, so its failure leaves the personal log
    // as long as it was.
    EXPECT_EQ(vault->allVaultEvents().size(), personal);
    EXPECT_EQ(state()->listCodesWithParentID(pid(3)).size(), 1);
}

TEST_F(MovesTest, TheFolderStaysUntilItsSharedCopyIsSafe)
{
    await(vault->createFolder("F", movesRoot())); // 1
    await(vault->createSecureCode({.name = "c", .code = "1", .parentID = pid(1)})); // 2
    // Stays on for both attempts below. What separates them is whether the copy can at least be
    // written on this device.
    shared->failCreatedVaultSync = true;

    // Neither sent nor written: the personal folder and its content stay, the failure is reported.
    shared->createdVaultPersistWorks = false;
    // With neither a sent nor a stored copy, deleting the folder would lose its content, so the
    // sharing has to fail before the first deletion.
    EXPECT_THROW(await(vault->makeFolderShared(pid(1), "S1", "me", movesRoot())), SharedVaultMissingException);
    EXPECT_TRUE(opsFindFolderParent(pid(1)).has_value());
    EXPECT_EQ(state()->listCodesWithParentID(pid(1)).size(), 1);

    // Not sent but written here: the later synchronisation sends it, the folder goes.
    shared->createdVaultPersistWorks = true;
    await(vault->makeFolderShared(pid(1), "S2", "me", movesRoot()));
    // The vault of the failed attempt is still counted, so the second attempt's vault is at index
    // 1.
    ASSERT_EQ(shared->created.size(), 2);
    // The copy was written to this device once, which is the condition for letting the personal
    // folder go.
    EXPECT_EQ(shared->byId(shared->created.at(1))->persisted, 1);
    EXPECT_FALSE(opsFindFolderParent(pid(1)).has_value());
    EXPECT_TRUE(state()->listCodesWithParentID(pid(1)).isEmpty());
}

// A move whose first half the server refuses once written (the app too old) goes on with its
// second: the element is moved whole on this device, never shown in both places, and the move's
// fate says it is kept here with the refusal as its reason.
TEST_F(MovesTest, AMoveTheServerRefusesHalfwayIsWholeOnThisDevice)
{
    await(vault->createInternetAccount({.name = "Mail", .login = "me", .password = "pw", .parentID = root()}));
    sync(vault);
    ASSERT_EQ(state()->internetAccounts.size(), 1);
    const std::size_t inShared = team->events.size();

    // Raised after the account has been sent, so the refusal first meets the events of the move.
    server->setMinimumAppVersion(QStringLiteral("99.0.0"));
    const ChangeFate fate = await(vault->moveInternetAccount(state()->internetAccounts.at(0).id, movesRoot()));
    // The refusal comes back in the returned fate and not as an exception, so a caller that
    // ignores the result would not learn that the server lacks the move.
    EXPECT_TRUE(isA<DeprecatedAppException>(fate.failure()));
    EXPECT_TRUE(fate.refusedByServer());
    ASSERT_EQ(state()->internetAccounts.size(), 1) << "moved, not copied";
    // The surviving account is the personal one. With the shared deletion checked below, this
    // shows that both halves were carried out.
    EXPECT_EQ(state()->internetAccounts.at(0).parentID, movesRoot());
    EXPECT_EQ(undated(team->events, inShared),
              QStringList{undated(InternetAccountDeletionEvent{.elId = sharedInner(0)})});
    server->setMinimumAppVersion(QString());
    reporter->reports.clear();
}

} // namespace vornalis::test
