// A change inside a personal shared vault whose write to the shared vault's copy the system refuses
// (a full disk, a folder that cannot be written to) fails with that reason, leaves nothing of itself
// in memory, on the server or in a later write, and once the disk has room one save makes it exactly
// once. The refusal is injected into the file layer (tests run as root: permissions would not stop
// them).
#include "shared/perso_shared_vault_fixture.h"

#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "support/refused_writes.h"

#include <cerrno>
#include <functional>

using namespace vornalis;
using vornalis::test::SharedVaultTest;

namespace {

class SharedRefusedSaveTest : public SharedVaultTest {
protected:
    // Alice's vault holding one shared vault, synchronised.
    void setUpUser(std::int64_t index)
    {
        alice = newUser(deviceA, index, QStringLiteral("Alice"));
        svElId = createSharedVault(alice, QStringLiteral("Family"));
    }
    QString sharedRoot() const { return ElementIDX::persoSharedElementInParent(svElId, kRootFolderId); }
    void refuseCopyWrites(int error)
    {
        refused.refuse(PersoSharedVaultPersistor::fileName(alice.vault->vaultIndex(), svElId), error);
    }
    std::shared_ptr<const PersoVaultStateUnlocked> state() const { return alice.vault->unlockedState(); }
    // What the files hold, read as the next start would.
    std::shared_ptr<const PersoVaultStateUnlocked> reopened()
    {
        alice.vault->lock();
        test::await(alice.vault->authWithoutPassword());
        return alice.vault->unlockedState();
    }
    std::size_t sharedEvents() const { return sharedVaultOf(alice, svElId)->allSharedVaultEvents().size(); }
    int eventsOnServer() const
    {
        return int(server->sharedVaultEvents(sharedVaultOf(alice, svElId)->serverId()).size());
    }

    User alice;
    QString svElId;
    test::RefusedWrites refused;
};

// The secure codes named `name` that the state shows, with their parents.
QStringList codesNamed(const PersoVaultStateUnlocked& s, const QString& name)
{
    QStringList found;
    for (const SecureCodeState& code : s.secureCodes) {
        if (code.name == name) {
            found.append(code.parentID);
        }
    }
    return found;
}

QString codeId(const PersoVaultOrchestrator& vault, const QString& name)
{
    for (const SecureCodeState& code : vault.unlockedState()->secureCodes) {
        if (code.name == name) {
            return code.id;
        }
    }
    return {};
}

QString folderId(const PersoVaultStateUnlocked& s, const QString& name)
{
    for (const FolderState& folder : s.folders) {
        if (folder.name == name) {
            return folder.id;
        }
    }
    return {};
}

// One refused change of each kind inside the shared vault: what it needs made first, the change, and
// the state it leads to. `root` is the shared vault's root folder.
struct RefusedChange {
    const char* name;
    std::function<void(PersoVaultOrchestrator&, const QString& root)> before;
    std::function<QCoro::Task<ChangeFate>(PersoVaultOrchestrator&, QString root)> change;
    std::function<bool(const PersoVaultStateUnlocked&)> made;
    std::size_t sharedEventsMade; // events the change adds to the shared vault's log
};

std::vector<RefusedChange> refusedChanges()
{
    const auto codeIn = [](const QString& parent) {
        return [parent](PersoVaultOrchestrator& vault, const QString& root) {
            test::await(vault.createSecureCode({.name = QStringLiteral("Door"),
                                                .code = QStringLiteral("1"),
                                                .parentID = parent.isEmpty() ? root : parent}));
        };
    };
    return {
        {"create",
         {},
         [](PersoVaultOrchestrator& vault, QString root) {
             return vault.createSecureCode(
                 {.name = QStringLiteral("Door"), .code = QStringLiteral("1"), .parentID = root});
         },
         [](const PersoVaultStateUnlocked& s) { return codesNamed(s, QStringLiteral("Door")).size() == 1; },
         1},
        // A form's field edits, then its save.
        {"edit", codeIn({}),
         [](PersoVaultOrchestrator& vault, QString) -> QCoro::Task<ChangeFate> {
             const QString id = codeId(vault, QStringLiteral("Door"));
             co_await vault.editSecureCodeName(id, QStringLiteral("Gate"));
             co_await vault.editSecureCodeCode(id, QStringLiteral("2"));
             co_return co_await vault.synchroniseChanges(true);
         },
         [](const PersoVaultStateUnlocked& s) {
             return codesNamed(s, QStringLiteral("Door")).isEmpty()
                 && codesNamed(s, QStringLiteral("Gate")).size() == 1;
         },
         2},
        {"delete", codeIn({}),
         [](PersoVaultOrchestrator& vault, QString) {
             return vault.deleteSecureCode(codeId(vault, QStringLiteral("Door")));
         },
         [](const PersoVaultStateUnlocked& s) { return s.secureCodes.isEmpty(); }, 1},
        {"move within",
         [codeIn](PersoVaultOrchestrator& vault, const QString& root) {
             codeIn({})(vault, root);
             test::await(vault.createFolder(QStringLiteral("Home"), root));
         },
         [](PersoVaultOrchestrator& vault, QString) {
             return vault.moveSecureCode(codeId(vault, QStringLiteral("Door")),
                                         folderId(*vault.unlockedState(), QStringLiteral("Home")));
         },
         [](const PersoVaultStateUnlocked& s) {
             const QStringList parents = codesNamed(s, QStringLiteral("Door"));
             return parents.size() == 1 && parents.at(0) == folderId(s, QStringLiteral("Home"));
         },
         1},
        // Into the shared vault from the personal folders: refused, it stays where it was only.
        {"move in", codeIn(kRootFolderId),
         [](PersoVaultOrchestrator& vault, QString root) {
             return vault.moveSecureCode(codeId(vault, QStringLiteral("Door")), root);
         },
         [](const PersoVaultStateUnlocked& s) {
             const QStringList parents = codesNamed(s, QStringLiteral("Door"));
             return parents.size() == 1 && parents.at(0) != kRootFolderId;
         },
         1},
    };
}

} // namespace

TEST_F(SharedRefusedSaveTest, ARefusedChangeIsUndoneEverywhereAndMadeOnceWhenSpaceIsBack)
{
    std::int64_t index = 0;
    for (const int error : {ENOSPC, EROFS}) {
        for (const RefusedChange& c : refusedChanges()) {
            SCOPED_TRACE(QStringLiteral("%1, errno %2").arg(QString::fromLatin1(c.name)).arg(error).toStdString());
            setUpUser(++index);
            if (c.before) {
                c.before(*alice.vault, sharedRoot());
            }
            const std::size_t eventsBefore = sharedEvents();
            const int sentBefore = eventsOnServer();

            refuseCopyWrites(error);
            std::exception_ptr failure;
            try {
                test::await(c.change(*alice.vault, sharedRoot()));
            } catch (...) {
                failure = std::current_exception();
            }
            EXPECT_TRUE(test::RefusedWrites::isRefusal(failure, error));
            // Nothing of it shown, queued or sent.
            EXPECT_FALSE(c.made(*state()));
            EXPECT_EQ(sharedEvents(), eventsBefore);
            EXPECT_FALSE(sharedVaultOf(alice, svElId)->hasQueuedEvents());
            EXPECT_EQ(eventsOnServer(), sentBefore);

            // Space is back: the next synchronisation and write do not bring the refused change back.
            refused.allow();
            fullSync(alice);
            EXPECT_FALSE(c.made(*state()));
            EXPECT_EQ(eventsOnServer(), sentBefore);
            EXPECT_FALSE(c.made(*reopened()));

            // One save: the change once, in memory, in the files and on the server.
            test::await(c.change(*alice.vault, sharedRoot()));
            EXPECT_TRUE(c.made(*state()));
            EXPECT_TRUE(c.made(*reopened()));
            fullSync(alice);
            EXPECT_EQ(sharedEvents(), eventsBefore + c.sharedEventsMade);
            EXPECT_EQ(eventsOnServer(), sentBefore + int(c.sharedEventsMade));
            EXPECT_FALSE(sharedVaultOf(alice, svElId)->hasQueuedEvents());
        }
    }
}

// A change made while another one's write to the same copy is refused is undone with it, or refused
// on its own write, depending on when its turn comes: either way it must not report success, and
// neither shows afterwards, even once the disk takes writes again.
TEST_F(SharedRefusedSaveTest, AChangeUndoneByAnotherRefusedWriteFailsToo)
{
    setUpUser(1);
    refuseCopyWrites(ENOSPC);
    auto first = alice.vault->createSecureCode(
        {.name = QStringLiteral("A"), .code = QStringLiteral("1"), .parentID = sharedRoot()});
    auto second = alice.vault->createSecureCode(
        {.name = QStringLiteral("B"), .code = QStringLiteral("2"), .parentID = sharedRoot()});
    EXPECT_THROW(test::await(std::move(first)), DiskFullException);
    EXPECT_THROW(test::await(std::move(second)), DiskFullException);
    refused.allow();
    EXPECT_TRUE(state()->secureCodes.isEmpty());
    EXPECT_TRUE(reopened()->secureCodes.isEmpty());
}
