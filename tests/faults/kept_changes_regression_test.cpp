// Short cases of the faults the fault schedules found (fault_schedule.h), each on one device and its
// servers as the schedules drive them: the changes through the stories the screens call, what the
// user was told checked against what the screen, this device and the server hold. The case of a
// fault that is not mended yet is disabled, and known_faults.h lets the schedules accept it; once
// it is mended, enable the case and turn its switch off.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/stories/failure_notice_text.h"
#include "business_logic/stories/session/session_stories.h"
#include "faults/fault_test.h"
#include "faults/fault_world.h"
#include "support/coro_test.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace vornalis::test::faults {
namespace {

class KeptChangesTest : public FaultTest {
protected:
    void open(VaultKind kind)
    {
        world = std::make_unique<FaultWorld>(kind);
        QString why;
        ASSERT_TRUE(world->setUp(why)) << why.toStdString();
    }

    // An account whose name and password follow its tag ("t1": "n-t1", "p-t1"), at the top level.
    Told create(const QString& tag, const QString& folder = QString())
    {
        return world->run(world->create(tag, QStringLiteral("n-") + tag, QStringLiteral("p-") + tag, folder));
    }
    // An account made (at the top level, or in `folder`), then shared on its own, both synchronised.
    void createShared(const QString& tag, const QString& folder = QString())
    {
        ASSERT_TRUE(create(tag, folder).synchronised);
        ASSERT_TRUE(world->run(world->share(one(tag))).synchronised);
    }
    // In a vault that keeps changes on this device: an account shared from a folder, the manager
    // right withdrawn by a colleague, then its un-share kept while the server is away.
    void unshareKeptWithoutTheManagerRight(const QString& tag)
    {
        open(VaultKind::organisationOffline);
        createShared(tag, QStringLiteral("Work"));
        world->setManagerRights(false);
        world->setServersAway(true);
        ASSERT_EQ(world->run(world->unshare(one(tag))).toString(), QStringLiteral("saved, not synchronised"));
    }
    // In a vault that keeps nothing on this device: an account shared from "Home", then un-shared
    // and shared again while nothing of the vault's own can be sent (the master password changed on
    // another device).
    void reshareWhileNothingIsSent(const QString& tag)
    {
        world.reset();
        open(VaultKind::organisationOnline);
        createShared(tag, QStringLiteral("Home"));
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        ASSERT_TRUE(world->run(world->unshare(one(tag))).inMemoryOnly);
        ASSERT_TRUE(world->run(world->share(one(tag))).inMemoryOnly);
    }
    Told edit(const QString& tag, const QString& name)
    {
        return world->run(world->edit(one(tag), name, QStringLiteral("p-") + name));
    }

    static QList<Account> withTag(const Picture& picture, const QString& tag)
    {
        QList<Account> found;
        for (const Account& account : picture) {
            if (account.tag == tag) {
                found.append(account);
            }
        }
        return found;
    }
    // The copies of the account the screen shows, and the server holds, by name (shared ones
    // marked).
    std::string shown(const QString& tag) const { return names(withTag(world->onDevice(), tag)); }
    std::string held(const QString& tag) const { return names(withTag(world->onServer(), tag)); }
    static std::string names(const QList<Account>& accounts)
    {
        QStringList out;
        for (const Account& account : accounts) {
            out.append(account.name + (account.shared ? QStringLiteral(" shared") : QString()));
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }
    // The account of that tag as the screen shows it (the test needs it shown).
    Account one(const QString& tag) const
    {
        const QList<Account> found = withTag(world->onDevice(), tag);
        EXPECT_FALSE(found.isEmpty()) << tag.toStdString() << " is not shown";
        return found.value(0);
    }

    // One copy of the account on this device and one on the server (there in `folder`, when
    // given): a change neither lost nor made twice.
    void expectOneCopy(const QString& tag, const QString& folder = QString()) const
    {
        EXPECT_EQ(withTag(world->onDevice(), tag).size(), 1) << shown(tag);
        EXPECT_EQ(withTag(world->onServer(), tag).size(), 1) << held(tag);
        for (const Account& account : withTag(world->onServer(), tag)) {
            EXPECT_TRUE(folder.isEmpty() || account.folder == folder)
                << held(tag) << " in " << account.folder.toStdString();
        }
    }

    // The disk refuses the file of unsent changes alone, with `error`.
    void refuseTheUnsentFile(int error)
    {
        const QString unsent = ProVaultUnsentChangesPersistor::fileName(world->vaultIndex());
        world->refuseDisk(error, [unsent](const QString& name) { return name == unsent; });
    }

    // At most one copy of the account on this device and on the server, there in `folder`: a share
    // that stands or is taken back, never outside where the user put it.
    void expectAtMostOneCopy(const QString& tag, const QString& folder) const
    {
        for (const Picture& side : {world->onDevice(), world->onServer()}) {
            for (const Account& account : withTag(side, tag)) {
                EXPECT_EQ(account.folder, folder) << account.toString().toStdString();
            }
            EXPECT_LE(withTag(side, tag).size(), 1);
        }
    }

    // The servers back and every fault over, the vault open and synchronised once, as the
    // schedules end.
    void serversBackAndSynchronise()
    {
        world->setServersAway(false);
        world->refuseDisk(0, {});
        world->setDeviceDeactivated(false);
        world->org().clearInjections();
        world->org().clearLostReplies();
        ASSERT_TRUE(world->unlocked() || world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        setCurrentVault(world->vaultIndex(), world->organisation());
        std::exception_ptr failure;
        await(storyForceSync([&failure](std::exception_ptr e) { failure = e ? e : std::make_exception_ptr(0); }));
        EXPECT_FALSE(failure) << "the synchronisation failed";
    }
    void lockAndUnlock()
    {
        bool asked = false;
        ASSERT_TRUE(world->lock(true, asked));
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    }

    // The vault's offline copy as it stands on disk.
    QByteArray offlineCopy() const
    {
        QFile file(VornalisFiles::getFile(ProVaultOfflineCachePersistor::fileName(world->vaultIndex())));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no offline copy";
        return file.readAll();
    }
    // After a kill: the offline copy `older`, which a read-only disk that refused to update it keeps,
    // as it lets nothing be removed either (the fault world refuses writes only).
    void keptByAReadOnlyDisk(const QByteArray& older) const
    {
        QFile file(VornalisFiles::getFile(ProVaultOfflineCachePersistor::fileName(world->vaultIndex())));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(older), older.size());
    }

    std::unique_ptr<FaultWorld> world;
};

// --- Faults the issue lists -------------------------------------------------------------------------

// Changes kept while the server was away, then the master password changed on another device: the
// next unlock, with the new password, drops them without a word. Kept, they reach the server once
// the former password is given, or stay aside on this device.
TEST_F(KeptChangesTest, ChangesKeptBeforeAMasterPasswordChangedElsewhereAreNotDropped)
{
    open(VaultKind::organisationOffline);
    world->setServersAway(true);
    ASSERT_EQ(create(QStringLiteral("t1")).toString(), QStringLiteral("saved, not synchronised"));
    lockAndUnlock();
    world->setServersAway(false);
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    serversBackAndSynchronise();
    const bool sent = held(QStringLiteral("t1")) == "n-t1";
    const bool keptAside = world->vaultFiles().filter(QStringLiteral("UNSENT")).size() == 1;
    EXPECT_TRUE(sent || keptAside) << "on the server: " << held(QStringLiteral("t1"))
                                   << "; files: " << world->vaultFiles().join(QLatin1Char(' ')).toStdString();
}

// An upload whose answer was lost (the server took it), then an edit while the server is away: the
// next synchronisation makes the account again, and it shows twice.
TEST_F(KeptChangesTest, AnEditAfterALostAnswerMakesNoSecondCopy)
{
    open(VaultKind::organisationOffline);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_FALSE(create(QStringLiteral("t1")).synchronised);
    world->setServersAway(true);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2");
    EXPECT_EQ(held(QStringLiteral("t1")), "n2");
}

// The same with a deletion: said saved and synchronised, and the account is back (found with seed
// 268 of the first schedules).
TEST_F(KeptChangesTest, ADeletionAfterALostAnswerLeavesNothing)
{
    open(VaultKind::organisationOffline);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_FALSE(create(QStringLiteral("t1")).synchronised);
    EXPECT_TRUE(world->run(world->remove(one(QStringLiteral("t1")))).synchronised);
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
}

// A share whose shared vault's first upload lost its answer, then an edit: one copy.
TEST_F(KeptChangesTest, AnEditAfterASharedVaultsLostAnswerMakesNoSecondCopy)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    serversBackAndSynchronise();
    lockAndUnlock();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2 shared");
    EXPECT_EQ(held(QStringLiteral("t1")), "n2 shared");
}

// A colleague withdrew the user's manager right: the server refuses to delete the shared vault of an
// un-share, which is said saved, and the next unlock shows the credential twice.
TEST_F(KeptChangesTest, AnUnshareTheServerRefusesLeavesOneCopy)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    world->setManagerRights(false);
    const Told told = world->run(world->unshare(one(QStringLiteral("t1"))));
    EXPECT_FALSE(told.synchronised) << "the server refused the deletion: " << told.toString().toStdString();
    lockAndUnlock();
    expectOneCopy(QStringLiteral("t1"));
}

// A disk that refuses the file of unsent changes while the server is away: the change lives in
// memory only, and the outcome says so.
TEST_F(KeptChangesTest, AChangeTheDiskRefusesToKeepIsSaidToLiveInMemory)
{
    open(VaultKind::organisationOffline);
    world->setServersAway(true);
    refuseTheUnsentFile(ENOSPC);
    const Told told = create(QStringLiteral("t1"));
    EXPECT_TRUE(told.kind == Told::Kind::failed || told.inMemoryOnly) << told.toString().toStdString();
}

// Changes kept while the server was away, then the administrator deactivates the device. A
// deactivated device keeps nothing of the organisation's vault, the changes it kept included: they
// may go, but never unseen. Found by a synchronisation of the open vault, only memory keeps them from
// then on, and the lock asks before it loses them; found at an unlock, the kept file goes and the
// user is told how many changes it held. Otherwise they are on the server once the device is
// authorised again.
TEST_F(KeptChangesTest, ChangesKeptBeforeADeactivationAreNotDroppedUnseen)
{
    for (const bool foundAtUnlock : {false, true}) {
        SCOPED_TRACE(foundAtUnlock ? "found at an unlock" : "found while the vault is open");
        world.reset();
        open(VaultKind::organisationOffline);
        world->setServersAway(true);
        ASSERT_EQ(create(QStringLiteral("t1")).toString(), QStringLiteral("saved, not synchronised"));
        bool asked = false;
        if (foundAtUnlock) {
            ASSERT_TRUE(world->lock(true, asked));
            EXPECT_FALSE(asked) << "kept on this device, nothing is lost at a lock";
        }
        world->setServersAway(false);
        world->setDeviceDeactivated(true);
        if (foundAtUnlock) {
            world->unlock();
        } else {
            const Told told = edit(QStringLiteral("t1"), QStringLiteral("n2"));
            EXPECT_TRUE(told.kind != Told::Kind::saved || told.inMemoryOnly) << told.toString().toStdString();
            world->lock(true, asked);
        }
        serversBackAndSynchronise();
        if (held(QStringLiteral("t1")).empty()) {
            EXPECT_FALSE(world->dropsSaid().isEmpty()) << "dropped without a word";
            if (foundAtUnlock) {
                EXPECT_EQ(world->dropsSaid(), (QList<std::optional<int>>{1}));
            }
        }
        EXPECT_EQ(shown(QStringLiteral("t1")), held(QStringLiteral("t1")));
    }
}

// --- Faults the schedules found besides ---------------------------------------------------------------

// Seed 157: a shared credential edited while the server is away is said saved, yet the screen goes
// on showing it as it was.
TEST_F(KeptChangesTest, ASharedCredentialEditedWhileTheServerIsAwayShowsTheEdit)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    world->setServersAway(true);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).toString(), QStringLiteral("saved, not synchronised"));
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2 shared");
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2 shared");
    EXPECT_EQ(held(QStringLiteral("t1")), "n2 shared");
}

// Seed 479: a shared credential edited while the server is away, then un-shared: it comes back
// into the vault without the edit said saved.
TEST_F(KeptChangesTest, AnUnshareKeepsTheEditNotSentYet)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    world->setServersAway(true);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2");
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2");
    EXPECT_EQ(held(QStringLiteral("t1")), "n2");
}

// Seed 1451: a shared credential's edit whose synchronisation meets a vault the server changed
// (its last upload's answer was lost) is dropped, even one said "saved and synchronised".
TEST_F(KeptChangesTest, ASharedEditSaidSynchronisedIsOnTheServer)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t1"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    const Told told = edit(QStringLiteral("t1"), QStringLiteral("n3"));
    ASSERT_EQ(told.kind, Told::Kind::saved);
    if (told.synchronised) {
        EXPECT_EQ(held(QStringLiteral("t1")), "n3 shared");
    }
    EXPECT_EQ(shown(QStringLiteral("t1")), "n3 shared");
    serversBackAndSynchronise();
    EXPECT_EQ(held(QStringLiteral("t1")), "n3 shared");
}

// Seed 493: the deletion of a shared credential whose answer is lost (the server deleted the shared
// vault) is said failed, and the credential is gone after a restart.
TEST_F(KeptChangesTest, ADeletionSaidFailedLeavesTheCredential)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    world->loseNextAnswer(QStringLiteral("delete-shared-vault"));
    const Told told = world->run(world->remove(one(QStringLiteral("t1"))));
    world->kill();
    ASSERT_TRUE(world->unlock());
    if (told.kind == Told::Kind::failed) {
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
    } else {
        EXPECT_EQ(shown(QStringLiteral("t1")), "");
    }
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), held(QStringLiteral("t1")));
}

// Seed 680: a share whose shared vault the server made but whose content it refused ("outdated") is
// said kept only in memory; the next upload of the vault takes the credential out of it, and a kill
// during that upload loses the credential, saved and synchronised before the share.
TEST_F(KeptChangesTest, ACutShareNeverLosesTheCredential)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(create(QStringLiteral("t2"), QStringLiteral("Home")).synchronised);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    const Told share = world->run(world->share(one(QStringLiteral("t2"))));
    ASSERT_TRUE(share.inMemoryOnly) << share.toString().toStdString();
    world->runThenKill(world->edit(one(QStringLiteral("t1")), QStringLiteral("n2"), QStringLiteral("p2")), 1);
    ASSERT_TRUE(world->unlock());
    expectOneCopy(QStringLiteral("t2"));
}

// Seed 1613: a share whose upload of the vault fails (the master password changed on another
// device while the vault is open) is said lost at a lock; after the lock the shared vault the server
// made stays beside the credential: it shows twice.
TEST_F(KeptChangesTest, AShareLostAtALockLeavesOneCopy)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    const Told told = world->run(world->share(one(QStringLiteral("t1"))));
    ASSERT_TRUE(told.kind == Told::Kind::failed || told.inMemoryOnly) << told.toString().toStdString();
    lockAndUnlock();
    expectOneCopy(QStringLiteral("t1"));
}

// Seed 9293: a share made while the vault cannot be uploaded (the master password changed on
// another device), of a credential not on the server yet: the copy reaches its shared vault, the
// vault's changes are lost at the lock, and the credential shows shared at the top level, out of
// its folder. Lost with the share, or kept in its folder (shared or not), it is as said.
TEST_F(KeptChangesTest, AShareLostAtALockLeavesNoCopyOutOfItsFolder)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).inMemoryOnly);
    const Told told = world->run(world->share(one(QStringLiteral("t1"))));
    ASSERT_TRUE(told.kind == Told::Kind::failed || told.inMemoryOnly) << told.toString().toStdString();
    lockAndUnlock();
    serversBackAndSynchronise();
    for (const Account& account : withTag(world->onServer(), QStringLiteral("t1"))) {
        EXPECT_EQ(account.folder.toStdString(), "Home") << held(QStringLiteral("t1"));
    }
    EXPECT_LE(withTag(world->onServer(), QStringLiteral("t1")).size(), 1) << held(QStringLiteral("t1"));
    EXPECT_EQ(shown(QStringLiteral("t1")), held(QStringLiteral("t1")));
}

// A share whose upload of the vault the server took while its answer was lost is not known to have
// failed: lost with the queue at a lock, it was made all the same, and its shared vault holds the
// only copy of the credential. It stays, once, shared, in its folder.
TEST_F(KeptChangesTest, AShareTheServerTookSurvivesTheLockThatLosesItsQueue)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    const Told told = world->run(world->share(one(QStringLiteral("t1"))));
    ASSERT_TRUE(told.inMemoryOnly) << told.toString().toStdString();
    // Away, the server cannot tell the lock's last send that it took the share.
    world->setServersAway(true);
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    ASSERT_TRUE(asked);
    serversBackAndSynchronise();
    EXPECT_EQ(held(QStringLiteral("t1")), "n-t1 shared");
    for (const Account& account : withTag(world->onServer(), QStringLiteral("t1"))) {
        EXPECT_EQ(account.folder.toStdString(), "Home");
    }
    EXPECT_EQ(shown(QStringLiteral("t1")), held(QStringLiteral("t1")));
}

// Seed 104749: a shared credential deleted while the disk refuses the offline copy: the server
// deleted its shared vault, yet the deletion was said failed, and the credential was then gone.
TEST_F(KeptChangesTest, ADeletionTheServerMadeIsNotSaidFailedForTheOfflineCopy)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    world->refuseDisk(EROFS, [](const QString& name) { return name.contains(QStringLiteral("OFFLINE_CACHE")); });
    const Told told = world->run(world->remove(one(QStringLiteral("t1"))));
    EXPECT_EQ(told.kind, Told::Kind::saved) << told.toString().toStdString();
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
}

// Seed 104959: an un-share whose shared vault deletion waits, then a kill and the master password
// changed on another device: the unlock took the credential back in the vault for a share cut in
// half and deleted it, then the changes set aside, once opened, deleted its shared vault.
TEST_F(KeptChangesTest, AnUnshareSetAsideForTheFormerPasswordKeepsTheCredential)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).synchronised);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->kill();
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1");
    EXPECT_EQ(held(QStringLiteral("t1")), "n-t1");
}

// Seed 103870: a colleague withdrew the user's manager right, then an un-share whose vault upload
// the server took (its answer lost) and an edit of the credential back in the vault: the refused
// deletion of its shared vault left the credential twice, edited in the vault and as it was,
// shared, and the synchronisation that met the refusal said nothing of it. The un-share is taken
// back with the edit, and said refused.
TEST_F(KeptChangesTest, AnEditAfterARefusedUnshareWhoseAnswerWasLostMakesNoSecondCopy)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"), QStringLiteral("Work"));
    world->setManagerRights(false);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    const Told told = edit(QStringLiteral("t1"), QStringLiteral("n5"));
    EXPECT_EQ(told.kind, Told::Kind::saved) << told.toString().toStdString();
    EXPECT_FALSE(told.refusal.isEmpty()) << "the un-share taken back without a word: " << told.toString().toStdString();
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n5 shared");
    EXPECT_EQ(held(QStringLiteral("t1")), "n5 shared");
}

// Seed 40360: an un-share kept while the server is away, whose shared vault the server refuses to
// delete once the vault is opened again (a colleague withdrew the manager right): it is taken back,
// one copy, shared, and the screen that opens the vault says why.
TEST_F(KeptChangesTest, AnUnshareKeptAcrossALockAndRefusedAtTheUnlockIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(unshareKeptWithoutTheManagerRight(QStringLiteral("t1")));
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    world->setServersAway(false);
    ASSERT_TRUE(world->unlock());
    EXPECT_FALSE(world->unlockNotes().isEmpty()) << "the un-share taken back without a word";
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
    EXPECT_EQ(held(QStringLiteral("t1")), "n-t1 shared");
}

// Seed 300397: an un-share kept while the server is away, then the credential deleted from the
// vault, and the server refusing to delete its shared vault (a colleague withdrew the manager
// right): taken back, the un-share brought the deleted credential back, shared.
TEST_F(KeptChangesTest, ACredentialDeletedAfterAnUnshareTheServerRefusesStaysDeleted)
{
    ASSERT_NO_FATAL_FAILURE(unshareKeptWithoutTheManagerRight(QStringLiteral("t1")));
    world->setServersAway(false);
    const Told told = world->run(world->remove(one(QStringLiteral("t1"))));
    EXPECT_EQ(told.kind, Told::Kind::saved) << told.toString().toStdString();
    EXPECT_FALSE(told.refusal.isEmpty()) << "the un-share taken back without a word: " << told.toString().toStdString();
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
}

// Seed 211036: the offline copy left older than the server (the disk refused it, an edit cut by a
// kill), the vault opened from it with the server away, and a creation kept there and cut by a
// kill: at the next unlock with the server, the new account holds the values of the account the
// server had given its identifier to.
TEST_F(KeptChangesTest, ACreationKeptOverAnOlderOfflineCopyKeepsItsValues)
{
    open(VaultKind::organisationOffline);
    const QByteArray older = offlineCopy();
    world->refuseDisk(EROFS, [](const QString& name) { return name.contains(QStringLiteral("OFFLINE_CACHE")); });
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    world->runThenKill(world->edit(one(QStringLiteral("t1")), QStringLiteral("n2"), QStringLiteral("p2")), 1);
    keptByAReadOnlyDisk(older);
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock());
    world->refuseDisk(0, {});
    world->runThenKill(
        world->create(QStringLiteral("t3"), QStringLiteral("n-t3"), QStringLiteral("p-t3"), QStringLiteral("Work")), 3);
    world->setServersAway(false);
    ASSERT_TRUE(world->unlock());
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t3")), "n-t3");
    EXPECT_EQ(held(QStringLiteral("t3")), "n-t3");
}

// Seed 221551: a creation kept in the unsent-changes file, a kill, then the disk refusing that file
// and the master password changed on another device: the file, set aside, is queued again with the
// former password, but the vault's file that would hold it cannot be written, so the set-aside file
// stays. An upload whose answer was lost carried the creation, and after an edit cut by a kill the
// set-aside file made it again: twice. Nothing leaves while such a file waits on disk.
TEST_F(KeptChangesTest, AKeptCreationTheDiskKeepsFromBeingSetAsideIsMadeOnce)
{
    open(VaultKind::organisationOffline);
    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
    ASSERT_EQ(create(QStringLiteral("t3")).toString(), QStringLiteral("saved, not synchronised"));
    world->kill();
    refuseTheUnsentFile(EROFS);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 3!")));
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->runThenKill(world->edit(one(QStringLiteral("t3")), QStringLiteral("n9"), QStringLiteral("p9")), 3);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t3"));
}

// Seed 301573: an un-share synchronised while the disk refused to update the offline copy, then a
// lock with the server away: the vault opened from that older copy, which still showed the
// credential shared, and un-sharing it there again left it twice in the vault. A copy this process
// knows to be older than what the server took opens no vault: only one that shows what was said
// synchronised does, and there the credential is not shared any more.
TEST_F(KeptChangesTest, AnUnshareMadeWhileTheDiskRefusedTheOfflineCopyIsNotMadeTwice)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t2"), QStringLiteral("Home")).synchronised);
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t2")))).synchronised);
    world->refuseDisk(EROFS, [](const QString& name) { return name.contains(QStringLiteral("OFFLINE_CACHE")); });
    ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t2")))).synchronised);
    world->setServersAway(true);
    ASSERT_EQ(create(QStringLiteral("t6"), QStringLiteral("Home")).toString(),
              QStringLiteral("saved, not synchronised"));
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    if (world->unlock()) {
        EXPECT_FALSE(one(QStringLiteral("t2")).shared);
        world->run(world->unshare(one(QStringLiteral("t2"))));
    }
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t2")), "n-t2");
    EXPECT_EQ(held(QStringLiteral("t2")), "n-t2");
    EXPECT_EQ(shown(QStringLiteral("t6")), "n-t6");
    EXPECT_EQ(held(QStringLiteral("t6")), "n-t6");
}

// Seed 229649: where offline use is forbidden, a shared credential edited while an upload's answer
// is lost, then un-shared, then a kill: the vault took the credential back, edited, its shared
// vault stays, and the unlock cannot tell the two apart as copies: it shows twice.
TEST_F(KeptChangesTest, AnUnshareAfterAnEditCutByAKillLeavesOneCopy)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t2"));
    world->setServersAway(true);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    edit(QStringLiteral("t2"), QStringLiteral("n9"));
    world->setServersAway(false);
    world->run(world->unshare(one(QStringLiteral("t2"))));
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t2"));
}

// Seed 303599: where offline use is forbidden, an un-share kept while the server is away, its copy
// moved out of the shared vault's folder, an upload that carries both (its answer lost), then a
// kill: the moved copy and the shared vault both stayed.
TEST_F(KeptChangesTest, AnUnshareCutByAKillAfterItsCopyMovedLeavesOneCopy)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t1"), QStringLiteral("Work"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->setServersAway(true);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QString())).kind, Told::Kind::saved);
    world->setServersAway(false);
    create(QStringLiteral("t2"));
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
    EXPECT_EQ(shown(QStringLiteral("t1")), held(QStringLiteral("t1")));
}

// Seed 104: a share whose shared vault took the copy (its answer lost) while the vault's upload
// waits, then a quit or a kill that loses the vault's changes: after the start the credential shows
// twice, in its folder and shared at the top level. A lock instead is taken back at the next unlock.
TEST_F(KeptChangesTest, AShareLostAtAQuitLeavesOneCopy)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "quit");
        world.reset();
        open(VaultKind::organisationOnline);
        ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
        world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
        const Told told = world->run(world->share(one(QStringLiteral("t1"))));
        ASSERT_TRUE(told.kind == Told::Kind::failed || told.inMemoryOnly) << told.toString().toStdString();
        world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
        if (killed) {
            // The next change's synchronisation sends the copy first, and the vault's upload waits.
            create(QStringLiteral("t2"));
            world->kill();
        } else {
            bool asked = false;
            ASSERT_TRUE(world->quit(true, asked));
        }
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"));
    }
}

// Seeds 70144 and 70783: a share said lost (only memory kept it: the vault could not be uploaded,
// or its shared vault's answer was lost) whose shared vault the server made, then the manager right
// withdrawn by a colleague and a kill: that shared vault cannot be deleted any more, and the next
// start left it beside the credential, which showed twice.
TEST_F(KeptChangesTest, ALostShareWithoutTheManagerRightLeavesOneCopy)
{
    for (const bool lostAnswer : {false, true}) {
        SCOPED_TRACE(lostAnswer ? "its shared vault's answer lost" : "the password changed elsewhere");
        world.reset();
        open(VaultKind::organisationOffline);
        refuseTheUnsentFile(ENOSPC);
        ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
        if (lostAnswer) {
            world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
        } else {
            ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        }
        const Told told = world->run(world->share(one(QStringLiteral("t1"))));
        ASSERT_TRUE(told.kind == Told::Kind::failed || told.inMemoryOnly) << told.toString().toStdString();
        world->setManagerRights(false);
        world->kill();
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    }
}

// Seed 70216: an un-share kept on this device while the server refused to delete its shared vault,
// a kill, then the device deactivated (its kept changes dropped, as said) and the manager right
// withdrawn: the vault held the un-share's copy and the shared vault stayed, the credential twice.
TEST_F(KeptChangesTest, AnUnshareADeactivationDropsLeavesOneCopyWithoutTheManagerRight)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"), QStringLiteral("Home"));
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).toString(),
              QStringLiteral("saved, not synchronised"));
    world->kill();
    world->setDeviceDeactivated(true);
    world->unlock();
    world->setManagerRights(false);
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
}

// Seed 60874: a share kept on this device while the vault could not be uploaded (the master password
// changed on another device), its copy in its shared vault, then the device deactivated: the kept
// changes it drops take the vault's side of the share, and once the device is authorised again the
// credential shows twice, in its folder and shared at the top level. (Taking the shared vault back
// must not delete the only copy of a credential whose kept creation the same drop took: seed 200113.)
TEST_F(KeptChangesTest, AShareADeactivationDropsLeavesOneCopy)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t4"), QStringLiteral("Home")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    const Told told = world->run(world->share(one(QStringLiteral("t4"))));
    ASSERT_TRUE(told.kind == Told::Kind::saved && !told.synchronised) << told.toString().toStdString();
    world->setDeviceDeactivated(true);
    world->kill();
    world->unlock();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t4"), QStringLiteral("Home"));
}

// Seed 201155: a credential shared while the master password changed on another device keeps the
// vault from taking the share's removal of the original (in memory only, offline use forbidden), then
// deleted: said deleted and synchronised, its shared vault went, and the next lock, losing the vault's
// queue, brought the original back. Synchronised, the deletion leaves nothing; otherwise it is said to
// be lost at a lock, and one copy stays.
TEST_F(KeptChangesTest, ADeletionOfAShareTheVaultHasNotTakenIsSaidAsItStands)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    const Told told = world->run(world->remove(one(QStringLiteral("t1"))));
    ASSERT_EQ(told.kind, Told::Kind::saved);
    lockAndUnlock();
    serversBackAndSynchronise();
    if (told.synchronised) {
        EXPECT_EQ(shown(QStringLiteral("t1")), "");
        EXPECT_EQ(held(QStringLiteral("t1")), "");
    } else {
        EXPECT_TRUE(told.inMemoryOnly) << told.toString().toStdString();
        expectOneCopy(QStringLiteral("t1"));
    }
}

// Seed 508: changes kept while the disk refused the offline copy are replayed over that older copy
// after a kill: the kept deletion comes undone, a kept creation is lost.
TEST_F(KeptChangesTest, KeptChangesOverAnOlderOfflineCopyStayAsSaid)
{
    open(VaultKind::organisationOffline);
    const QByteArray older = offlineCopy();
    world->refuseDisk(EROFS, [](const QString& name) { return name.startsWith(QStringLiteral("vault")); });
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->setServersAway(true);
    world->refuseDisk(0, {});
    ASSERT_EQ(create(QStringLiteral("t2")).toString(), QStringLiteral("saved, not synchronised"));
    ASSERT_EQ(world->run(world->remove(one(QStringLiteral("t1")))).toString(),
              QStringLiteral("saved, not synchronised"));
    world->kill();
    keptByAReadOnlyDisk(older);
    ASSERT_TRUE(world->unlock());
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
    EXPECT_EQ(shown(QStringLiteral("t2")), "n-t2");
    EXPECT_EQ(held(QStringLiteral("t2")), "n-t2");
}

// Seed 67 of the first schedules: an open vault whose master password another device changed signs
// in again with the password it holds at each synchronisation that needs a session, and the server
// blocks the account after five refusals, for every device of the user.
TEST_F(KeptChangesTest, AnOpenVaultStopsTryingAPasswordTheServerRefused)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    for (int i = 0; i < 6; ++i) {
        world->org().expireAllSessions();
        edit(QStringLiteral("t1"), QStringLiteral("n%1").arg(i));
    }
    bool asked = false;
    world->lock(true, asked);
    EXPECT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
}

// Seed 5146: while the disk refuses the file of unsent changes, an upload whose answer is lost was
// remembered in memory only; after a kill, the older file's creation, edited since it was kept, was
// not recognised on the server and was made again. Nothing leaves while the file is behind.
TEST_F(KeptChangesTest, AnUploadLostWhileTheDiskRefusedTheUnsentFileMakesNoSecondCopy)
{
    open(VaultKind::organisationOffline);
    world->setServersAway(true);
    ASSERT_EQ(create(QStringLiteral("t1")).toString(), QStringLiteral("saved, not synchronised"));
    refuseTheUnsentFile(EROFS);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->setServersAway(false);
    edit(QStringLiteral("t1"), QStringLiteral("n2"));
    world->kill();
    ASSERT_TRUE(world->unlock());
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
}

// Seed 5284: an account moved while the server was away, then moved again while the disk refused the
// file of unsent changes, was said saved and synchronised; a shared vault's refusal and a lock later,
// the older file put the account back where the first move had. A move made while the file is behind
// is not sent (only memory keeps it, as said): lost at the lock, it leaves the account where the
// file says; sent, it stays.
TEST_F(KeptChangesTest, AMoveStaysWhereItWasSaidToWhileTheDiskRefusesTheUnsentFile)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    world->setServersAway(true);
    ASSERT_EQ(create(QStringLiteral("t2"), QStringLiteral("Work")).kind, Told::Kind::saved);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n3")).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t2")), QStringLiteral("Home"))).kind, Told::Kind::saved);
    world->setServersAway(false);
    refuseTheUnsentFile(EROFS);
    const Told moved = world->run(world->move(one(QStringLiteral("t2")), QStringLiteral("Work")));
    ASSERT_TRUE(moved.synchronised || moved.inMemoryOnly) << moved.toString().toStdString();
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    lockAndUnlock();
    serversBackAndSynchronise();
    const std::string folder = moved.synchronised ? "Work" : "Home";
    EXPECT_EQ(shown(QStringLiteral("t2")), "n-t2");
    EXPECT_EQ(one(QStringLiteral("t2")).folder.toStdString(), folder);
    EXPECT_EQ(withTag(world->onServer(), QStringLiteral("t2")).value(0).folder.toStdString(), folder);
}

// Seed 11011712, where offline use is forbidden: an account shared while its shared vault's upload
// answered 500, the master password changed on another device, the share moved to a folder while
// the server was away, then the account edited (its shared vault took the edit) and a kill. The
// share, lost with the vault's queue, stood where it was made, not in the folder it was moved to
// before the edit: the edit was kept, the move before it dropped without a word.
TEST_F(KeptChangesTest, ALostShareMovedBeforeAnEditStandsWhereItWasMoved)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    world->setServersAway(true);
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work"))).kind, Told::Kind::saved);
    world->setServersAway(false);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n7")).kind, Told::Kind::saved);
    world->kill();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    if (held(QStringLiteral("t1")) == "n7 shared") {
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
    }
}

} // namespace

// Seeds 600208, 603391 and 602266: an un-share kept while the server is away (a colleague withdrew
// the manager right, so the server will refuse to delete its shared vault), an edit of the copy
// back in the vault, then the session ends. The copy, no longer equal to the shared credential, was
// not found again once memory forgot it: the credential showed twice, edited in the vault and as it
// was, shared. The un-share is taken back with the edit.
TEST_F(KeptChangesTest, AnEditedCopyOfAnUnshareKeptAcrossTheSessionsEndIsTakenBackOnce)
{
    for (const char* end : {"lock", "quit", "kill", "password changed elsewhere"}) {
        SCOPED_TRACE(end);
        world.reset();
        ASSERT_NO_FATAL_FAILURE(unshareKeptWithoutTheManagerRight(QStringLiteral("t1")));
        ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n5")).toString(),
                  QStringLiteral("saved, not synchronised"));
        bool asked = false;
        if (end == std::string("lock")) {
            ASSERT_TRUE(world->lock(true, asked));
        } else if (end == std::string("quit")) {
            ASSERT_TRUE(world->quit(true, asked));
        } else if (end == std::string("kill")) {
            world->kill();
        } else {
            ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
            ASSERT_TRUE(world->lock(true, asked));
        }
        serversBackAndSynchronise();
        EXPECT_EQ(shown(QStringLiteral("t1")), "n5 shared");
        EXPECT_EQ(held(QStringLiteral("t1")), "n5 shared");
    }
}

// Where the organisation keeps nothing on its devices: an un-share whose shared vault the server
// would not delete yet (a 500, twice), with an edit of its copy that reached the server, then a lock
// or a kill forgets the deletion. The copy, no longer equal to the shared credential, was not found
// again: the credential showed twice. It is paired with its shared vault by identifier, on disk:
// the un-share is finished or taken back, with the edit either way.
TEST_F(KeptChangesTest, AnUnshareWhoseDeletionAForbiddingVaultForgotKeepsItsEditedCopyOnce)
{
    for (const bool killed : {false, true}) {
        for (const bool manager : {true, false}) {
            SCOPED_TRACE(std::string(killed ? "killed" : "locked") + (manager ? ", manager" : ", not manager"));
            world.reset();
            open(VaultKind::organisationOnline);
            createShared(QStringLiteral("t1"), QStringLiteral("Work"));
            world->setManagerRights(manager);
            world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
            ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).kind == Told::Kind::saved);
            world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
            ASSERT_TRUE(edit(QStringLiteral("t1"), QStringLiteral("n5")).kind == Told::Kind::saved);
            if (killed) {
                world->kill();
            } else {
                bool asked = false;
                ASSERT_TRUE(world->lock(true, asked));
            }
            ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
            serversBackAndSynchronise();
            expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
            const std::string shownNow = shown(QStringLiteral("t1"));
            EXPECT_TRUE(shownNow == "n5" || shownNow == "n5 shared") << shownNow;
        }
    }
}

// Seed 620590: an un-share kept while its vault could not be uploaded (the master password changed
// on another device), whose shared vault the server then refuses to delete (a colleague withdrew the
// manager right). The former password, given at the next unlock, sent it; the un-share was taken
// back without a word. The screen that opens the vault says why.
TEST_F(KeptChangesTest, AnUnshareKeptUnderTheFormerPasswordAndRefusedIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(unshareKeptWithoutTheManagerRight(QStringLiteral("t1")));
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    world->setServersAway(false);
    ASSERT_TRUE(world->unlock());
    const QString notes = world->unlockNotes().join(QLatin1Char(';'));
    EXPECT_TRUE(notes.contains(QStringLiteral("not_manager")))
        << "the un-share taken back without a word: " << notes.toStdString();
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
    EXPECT_EQ(held(QStringLiteral("t1")), "n-t1 shared");
}

// Seeds 611900 and 603047, where the organisation keeps nothing on its devices: an account made and
// shared while the vault could not be uploaded (the master password changed on another device), the
// manager right withdrawn by a colleague, then a lock. The account and its share are lost, as said,
// but the shared vault the server made kept the copy, out of any folder. Taken back, it holds it no
// more.
TEST_F(KeptChangesTest, AShareLostWithItsAccountLeavesNoCopyOutOfItsFolder)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    ASSERT_EQ(create(QStringLiteral("t1"), QStringLiteral("Home")).kind, Told::Kind::saved);
    world->run(world->share(one(QStringLiteral("t1"))));
    world->setManagerRights(false);
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
}

// Seeds 608905 and 630529: a share that only memory kept (the disk refused the file of unsent
// changes, and its shared vault's answer was lost), then a kill, and the next start opens the vault
// from its offline copy while the server is away. The unlock that takes such a share back did not
// run, and no later synchronisation did it: the credential showed twice for good. The first
// synchronisation once the server answers takes it back.
TEST_F(KeptChangesTest, AShareLostAtAKillIsTakenBackAfterAnOfflineUnlock)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    refuseTheUnsentFile(EROFS);
    const Told told = world->run(world->share(one(QStringLiteral("t1"))));
    ASSERT_TRUE(told.kind == Told::Kind::failed || told.inMemoryOnly) << told.toString().toStdString();
    world->kill();
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
}

// Seeds 604657 and 611125: a share kept in the file of unsent changes, whose copy reached its shared
// vault and was edited there, then a kill, and the administrator deactivates the device, which
// drops the kept placement (said). Taken back, the share deleted the edited copy, or, once the copy
// no longer matched the vault's original, left both: the credential showed twice. The share stands
// instead, where it was to stand, with the edit.
TEST_F(KeptChangesTest, AnEditedShareWhosePlacementADeactivationDroppedStandsOnce)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    world->kill();
    world->setDeviceDeactivated(true);
    EXPECT_FALSE(world->unlock());
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    EXPECT_EQ(shown(QStringLiteral("t1")), "n2 shared");
}

// Seeds 609890 and 618728, where the organisation keeps nothing on its devices: a share made while
// the disk refuses every file of the vault, the shares file included, then a quit or a kill. Only
// memory knew the share, and the next start left its shared vault, with the copy, beside the
// credential or out of its folder. The share is refused, with the disk's reason, and the credential
// stays where it was, once; a later change is not refused for the shares file (seed 709181).
TEST_F(KeptChangesTest, AShareTheDiskCannotRememberIsRefused)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    const std::int64_t index = world->vaultIndex();
    world->refuseDisk(EROFS,
                      [index](const QString& name) { return name.startsWith(QStringLiteral("vault%1.").arg(index)); });
    const Told told = world->run(world->share(one(QStringLiteral("t1"))));
    EXPECT_EQ(told.kind, Told::Kind::failed) << told.toString().toStdString();
    const Told moved = world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work")));
    EXPECT_TRUE(moved.synchronised) << moved.toString().toStdString();
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
    EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1");
}

// Seed 700100, where the organisation keeps nothing on its devices: an un-share made while the
// server is away, then an edit of its copy, then the lock sends them before it locks, and the
// server takes the vault's upload but its answer is lost. The copy, edited and only known as the
// queue's creation, was forgotten at the lock: the credential showed twice. A copy an upload that
// lost its answer carried is kept paired with its shared vault until the server says whether it
// holds it.
TEST_F(KeptChangesTest, AnUnshareWhoseUploadLostItsAnswerAtTheLockLeavesOneCopy)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t1"), QStringLiteral("Home"));
    world->setServersAway(true);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n5")).kind, Told::Kind::saved);
    world->setServersAway(false);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    lockAndUnlock();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    const std::string shownNow = shown(QStringLiteral("t1"));
    EXPECT_TRUE(shownNow == "n5" || shownNow == "n5 shared") << shownNow;
}

// Seed 801454: a share whose vault upload lost its answer while the disk refused the file of unsent
// changes, then a kill, and the next start opens the vault from its offline copy while the server
// is away: the credential showed twice, in its folder and shared, until the server could say which
// stands. Its shared vault is not shown until then.
TEST_F(KeptChangesTest, AShareLostAtAKillShowsOnceAfterAnOfflineUnlock)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(ENOSPC);
    create(QStringLiteral("t1"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->setServersAway(true);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
}

// Seeds 901841 and 914033: the master password changed on another device, so that nothing of the
// vault can be sent, then an account edited, moved and shared, and a lock loses the vault's
// changes. The shared vault, which the server holds with the edited values, stood in the folder
// the lost move left: a share kept without the changes made before it. It stands where the share
// was made.
TEST_F(KeptChangesTest, AShareLostWithTheChangesBeforeItStandsWhereItWasMade)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    edit(QStringLiteral("t1"), QStringLiteral("n2"));
    world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work")));
    world->run(world->share(one(QStringLiteral("t1"))));
    lockAndUnlock();
    serversBackAndSynchronise();
    const std::string shownNow = shown(QStringLiteral("t1"));
    EXPECT_TRUE(shownNow == "n-t1" || shownNow == "n2 shared") << shownNow;
    expectOneCopy(QStringLiteral("t1"), shownNow == "n2 shared" ? QStringLiteral("Work") : QStringLiteral("Home"));
}

// Seeds 808678 and 916468: a share lost at a lock (the vault's changes could not be sent under the
// master password changed elsewhere, nor kept on the full disk), then the vault opened from its
// offline copy while the server is away. The copy never placed the shared vault, which showed at
// the top level, where the account never was. It is not shown until the server says what stands.
TEST_F(KeptChangesTest, AShareLostAtALockShowsNowhereElseWhileTheVaultIsOffline)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(ENOSPC);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    create(QStringLiteral("t1"), QStringLiteral("Work"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->setServersAway(true);
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    for (const Account& account : withTag(world->onDevice(), QStringLiteral("t1"))) {
        EXPECT_EQ(account.folder.toStdString(), "Work") << shown(QStringLiteral("t1"));
    }
}

// Seeds 907466, 908180 and 907618: the master password changed on another device, an account
// shared, edited and un-shared, and an upload of the vault loses its answer before a lock loses the
// vault's changes. The lock remembered the un-share's copy, which the server never held, as the
// credential the share paired; finding no copy, the share stood beside its original: the account
// twice. The share's original is found as if the copy had never been made.
TEST_F(KeptChangesTest, AnUnshareWhoseCopyNeverReachedTheServerLeavesTheShareOnce)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    world->run(world->share(one(QStringLiteral("t1"))));
    edit(QStringLiteral("t1"), QStringLiteral("n4"));
    world->run(world->unshare(one(QStringLiteral("t1"))));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
}

// Seed 802468: a share made while the master password had changed on another device and the disk
// refused the file of unsent changes, then a kill. The next start opens the vault from its offline
// copy; a change made there is kept under the former password, and the next unlock, with the new
// one, sets it aside and leaves the lost share unjudged until the former password is given. The
// former password sent the changes, and the share was never judged: the credential twice, in its
// folder and in its shared vault. The synchronisation that sends them judges it.
TEST_F(KeptChangesTest, AShareLostBesideChangesSetAsideIsJudgedOnceTheyAreSent)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    refuseTheUnsentFile(EROFS);
    world->run(world->share(one(QStringLiteral("t1"))));
    world->setServersAway(true);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->refuseDisk(0, {});
    create(QStringLiteral("t2"));
    world->setServersAway(false);
    edit(QStringLiteral("t2"), QStringLiteral("n2"));
    lockAndUnlock();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    expectOneCopy(QStringLiteral("t2"));
}

// Seed 630923: a share lost at a kill while the master password had changed on another device (its
// account's creation never reached the server), where offline use is forbidden. The next unlock let
// the share stand and queued its placement, then forgot it; a second kill lost that placement, and
// the shared vault stood outside its folder for good. A share made to stand waits for its placement
// as any share does.
TEST_F(KeptChangesTest, AShareMadeToStandIsJudgedAgainAfterASecondKill)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    create(QStringLiteral("t1"), QStringLiteral("Home"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->kill();
    for (int i = 0; i < 2; ++i) {
        world->refuseNext(QStringLiteral("update-vault-data"), 409, R"({"error":"outdated"})");
    }
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->kill();
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
}

// Seed 915547: a share that only memory kept (the disk refused the file of unsent changes, and its
// shared vault's answer was lost), then a kill; the vault opens from its offline copy, where the
// account shows once, in its folder, and the user edits it there. Judged once the server answered,
// the share stood because the shared copy no longer held what the account held: the edit, said
// saved and synchronised, went with the account. What the user changed while the shared vault was
// not shown stands.
TEST_F(KeptChangesTest, AnEditMadeWhileALostShareWasNotShownStands)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(ENOSPC);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->setServersAway(true);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->setServersAway(false);
    ASSERT_TRUE(edit(QStringLiteral("t1"), QStringLiteral("n9")).synchronised);
    EXPECT_EQ(shown(QStringLiteral("t1")), "n9");
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n9");
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
}

// Seed 1500317: where offline use is forbidden, an un-share made while the server was away, then
// an edit of its copy whose upload lost its answer (the server took it), then a kill. Only a lock
// wrote the copy's pairing down; after the kill, nothing told the next unlock that the edited copy
// was the shared credential: the credential twice. The pairing is written before the upload leaves.
TEST_F(KeptChangesTest, AnUnshareWhoseUploadLostItsAnswerAtAKillLeavesOneCopy)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t1"));
    world->setServersAway(true);
    world->run(world->unshare(one(QStringLiteral("t1"))));
    world->setServersAway(false);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    edit(QStringLiteral("t1"), QStringLiteral("n7"));
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
}

// Seed 705049: an un-share kept while the server is away, the manager right withdrawn by a
// colleague; once the server answers, the next change's synchronisation meets the refused deletion
// and takes the un-share back, then fails to send the copy back into its shared vault (a 500). The
// 500 hid the refusal: the change said nothing but "not synchronised", and the credential showed
// shared again without a word. A refusal met by a synchronisation is said by the next outcome the
// user reads, or by the screen that next opens the vault, once: here, by the change itself; and
// after a synchronisation nobody awaited (the connection back), by the next change or the unlock.
TEST_F(KeptChangesTest, AnUnshareTakenBackBehindAnotherFailureOrInTheBackgroundIsSaidOnce)
{
    enum class Meets { nextChange, backgroundThenChange, backgroundThenUnlock };
    for (const Meets meets : {Meets::nextChange, Meets::backgroundThenChange, Meets::backgroundThenUnlock}) {
        SCOPED_TRACE(int(meets));
        world.reset();
        ASSERT_NO_FATAL_FAILURE(unshareKeptWithoutTheManagerRight(QStringLiteral("t1")));
        world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
        world->setServersAway(false);
        if (meets != Meets::nextChange) {
            // As the connection coming back starts it: its failure shows on the indicator only.
            await(ProVaultOfflineCache::onConnectivityRestored());
        }
        if (meets == Meets::backgroundThenUnlock) {
            lockAndUnlock();
            EXPECT_TRUE(world->unlockNotes().join(QLatin1Char(';')).contains(QStringLiteral("not_manager")))
                << "the un-share taken back without a word";
            std::cerr << world->unlockNotes().join(QLatin1Char(';')).toStdString() << "\n";
        } else {
            const Told told = create(QStringLiteral("t2"), QStringLiteral("Home"));
            EXPECT_EQ(told.refusal, QStringLiteral("UnexpectedApiResult")) << told.toString().toStdString();
            EXPECT_EQ(create(QStringLiteral("t3")).refusal, QString()) << "said twice";
            lockAndUnlock();
            EXPECT_FALSE(world->unlockNotes().join(QLatin1Char(';')).contains(QStringLiteral("not_manager")))
                << "said twice";
        }
        serversBackAndSynchronise();
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
        EXPECT_EQ(held(QStringLiteral("t1")), "n-t1 shared");
    }
}

// Seeds 603931 and 904666: an un-share synchronised while the disk refused to update the offline
// copy (full, or read-only), then a kill, and the next start opens the vault with the server away.
// Only memory knew that copy older than the server: the vault opened from it, the credential still
// shared there, and a move made of it, said saved, was lost at the next synchronisation. A copy the
// disk refused to update opens no vault after a kill either (a marker says so, or, where the disk
// refuses it, the copy goes) until the server's vault is written whole again; a change made on a
// vault that opens lands where it was said to.
TEST_F(KeptChangesTest, AnOfflineCopyTheDiskRefusedOpensNoVaultAfterAKill)
{
    struct Refusal {
        int error;
        bool everyFile; // every file of the vault, or the offline copy alone
    };
    for (const Refusal refusal : {Refusal{ENOSPC, true}, Refusal{EROFS, false}}) {
        SCOPED_TRACE(refusal.everyFile ? "every file of the vault refused" : "the offline copy refused");
        world.reset();
        open(VaultKind::organisationOffline);
        createShared(QStringLiteral("t1"));
        const std::int64_t index = world->vaultIndex();
        const QString copy = ProVaultOfflineCachePersistor::fileName(index);
        const bool everyFile = refusal.everyFile;
        world->refuseDisk(refusal.error, [index, copy, everyFile](const QString& name) {
            return everyFile ? name.startsWith(QStringLiteral("vault%1.").arg(index)) : name == copy;
        });
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).synchronised);
        world->kill();
        world->setServersAway(true);
        bool moved = false;
        if (world->unlock()) {
            EXPECT_FALSE(one(QStringLiteral("t1")).shared);
            moved =
                world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work"))).kind == Told::Kind::saved;
        }
        serversBackAndSynchronise();
        lockAndUnlock();
        expectOneCopy(QStringLiteral("t1"));
        for (const Picture& side : {world->onDevice(), world->onServer()}) {
            for (const Account& account : withTag(side, QStringLiteral("t1"))) {
                EXPECT_EQ(account.folder, moved ? QStringLiteral("Work") : QString())
                    << account.toString().toStdString();
                EXPECT_FALSE(account.shared);
            }
        }
        // Written whole again from the server, the copy opens the vault with the server away.
        bool asked = false;
        ASSERT_TRUE(world->lock(true, asked));
        world->setServersAway(true);
        EXPECT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        world->setServersAway(false);
    }
}

// Seed 804053, where the organisation keeps nothing on its devices: the master password changed on
// another device, so that nothing of the vault's own can be sent; an account shared, un-shared and
// shared again, each said lost at a lock, then the lock. Both shared vaults, on the server on their
// own, stood in place of the account (made and lost with them, or made before): it showed twice.
// Made before, and shared before, the account also showed twice.
TEST_F(KeptChangesTest, AShareOfAnUnshareCopyBothLostAtALockLeavesOneCopy)
{
    enum class Before { nothing, made, shared };
    for (const Before before : {Before::nothing, Before::made, Before::shared}) {
        SCOPED_TRACE(int(before));
        world.reset();
        open(VaultKind::organisationOnline);
        if (before == Before::made) {
            ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
        } else if (before == Before::shared) {
            createShared(QStringLiteral("t1"));
        }
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        if (before == Before::nothing) {
            ASSERT_TRUE(create(QStringLiteral("t1")).inMemoryOnly);
        }
        if (before != Before::shared) {
            ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
        }
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
        lockAndUnlock();
        EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
        serversBackAndSynchronise();
        if (before == Before::nothing) {
            EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
            EXPECT_LE(withTag(world->onServer(), QStringLiteral("t1")).size(), 1) << held(QStringLiteral("t1"));
        } else {
            expectOneCopy(QStringLiteral("t1"));
            EXPECT_EQ(shown(QStringLiteral("t1")), before == Before::made ? "n-t1" : "n-t1 shared");
        }
    }
}

// Seeds 806032 and 906223: an un-share while the disk refuses every file of the vault (read-only,
// so that the older offline copy stays), made on the server (killed once it took the vault's upload with the copy and
// the shared vault's deletion, before their answer came, or finished), then the vault opened from its offline copy,
// which still held the shared vault, while the server is away, and the credential edited and un-shared again (seed
// 806032 shrunk: a creation took the identifier the server gave the first copy). The second un-share made a second
// copy: the credential showed twice once the server was back.
TEST_F(KeptChangesTest, AnUnshareMadeAgainOnAStaleOfflineCopyLeavesOneCopy)
{
    for (const int requests : {1, 2, 0}) {
        SCOPED_TRACE(requests);
        world.reset();
        open(VaultKind::organisationOffline);
        createShared(QStringLiteral("t2"));
        const std::int64_t index = world->vaultIndex();
        const QByteArray older = offlineCopy();
        world->refuseDisk(
            EROFS, [index](const QString& name) { return name.startsWith(QStringLiteral("vault%1.").arg(index)); });
        if (requests > 0) {
            world->runThenKill(world->unshare(one(QStringLiteral("t2"))), requests);
        } else {
            ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t2")))).synchronised);
            world->kill();
        }
        keptByAReadOnlyDisk(older);
        world->setServersAway(true);
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        ASSERT_TRUE(create(QStringLiteral("t3")).inMemoryOnly);
        ASSERT_EQ(edit(QStringLiteral("t2"), QStringLiteral("n5")).kind, Told::Kind::saved);
        ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t2")))).kind, Told::Kind::saved);
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t2"));
        EXPECT_EQ(shown(QStringLiteral("t2")), "n5");
        expectOneCopy(QStringLiteral("t3"));
    }
}

// Seeds 630037, 916318 and 619219: the master password changed on another device, so that nothing
// of the vault can be sent, then an account made in a folder and shared (its copy reaches the
// shared vault, its placement waits with the vault's changes), and the administrator deactivates
// the device: while the vault is open (the changes live in memory only, as said, and a lock loses
// them), or while it is locked after a lock lost the share (the disk refused to keep a later
// change; the next unlock drops the file of unsent changes, said). The next unlock placed the
// shared vault in the folder recorded when the share was made, from changes told dropped. It
// stands as the server held it at the deactivation: unplaced.
TEST_F(KeptChangesTest, AShareWhosePlacementADeactivationDroppedStandsUnplaced)
{
    for (const bool whileLocked : {false, true}) {
        SCOPED_TRACE(whileLocked ? "deactivated while locked" : "deactivated while open");
        world.reset();
        open(VaultKind::organisationOffline);
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        create(QStringLiteral("t1"), QStringLiteral("Work"));
        world->run(world->share(one(QStringLiteral("t1"))));
        if (whileLocked) {
            refuseTheUnsentFile(ENOSPC);
            EXPECT_TRUE(create(QStringLiteral("t2")).inMemoryOnly);
            bool asked = false;
            ASSERT_TRUE(world->lock(true, asked));
            world->setDeviceDeactivated(true);
            EXPECT_FALSE(world->unlock());
        } else {
            world->setDeviceDeactivated(true);
            EXPECT_TRUE(create(QStringLiteral("t2")).inMemoryOnly);
            world->setDeviceDeactivated(false);
            lockAndUnlock();
        }
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"));
        EXPECT_EQ(held(QStringLiteral("t1")), "n-t1 shared");
        EXPECT_EQ(withTag(world->onServer(), QStringLiteral("t1")).value(0).folder.toStdString(), "");
    }
}

// Seed 702853: a share whose copy the shared vault refused ("outdated"), kept with the vault's
// removal of the credential, then a kill. The next start knew no longer that the vault must wait
// for the copy: once the administrator deactivated the device (the changes in memory only, said),
// the vault went up without the credential while the shared vault refused its copy again, and the
// lock lost the copy: the credential nowhere. The vault waits for the copy, as in the session that
// made the share.
TEST_F(KeptChangesTest, AShareOfAnEarlierSessionWaitsForItsCopyBeforeTheVaultGivesItUp)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    const Told told = world->run(world->share(one(QStringLiteral("t1"))));
    ASSERT_TRUE(told.kind == Told::Kind::saved && !told.synchronised) << told.toString().toStdString();
    world->setServersAway(true);
    world->kill();
    world->setDeviceDeactivated(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->setServersAway(false);
    EXPECT_TRUE(create(QStringLiteral("t2")).inMemoryOnly);
    world->setDeviceDeactivated(false);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
}

// Seeds 2001659 and 2000477, where offline use is forbidden: a share whose placement waited with the
// vault's changes (the master password changed on another device) lost at a kill, then the device
// deactivated while locked. The deactivation dropped nothing (the kill had lost those changes
// already), yet forgot where the share was to stand: it stood outside its folder. Only changes a
// deactivation drops take their shares' placements with them.
TEST_F(KeptChangesTest, AShareLostAtAKillBeforeADeactivationStandsWhereItWasMade)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    create(QStringLiteral("t1"), QStringLiteral("Home"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->kill();
    world->setDeviceDeactivated(true);
    EXPECT_FALSE(world->unlock());
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
}

// Seeds 702034 and 810994: a share that only memory kept (the disk refused the file of unsent
// changes; its vault upload lost its answer, so the server may hold it), then a kill; the vault
// opens from its offline copy, where the account shows once, in its folder, and the user deletes
// it there. Once the server answered, the shared vault stood: the account said deleted came back,
// shared. The credential the user saw and deleted is nowhere.
TEST_F(KeptChangesTest, AnAccountDeletedWhileItsLostShareWasNotShownIsNowhere)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    refuseTheUnsentFile(EROFS);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->kill();
    world->refuseDisk(0, {});
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(world->run(world->remove(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
}

// Seeds 1201204 and 810994: a share that only memory kept (the disk refused the file of unsent
// changes) whose vault upload lost its answer (the server made the share), then a kill; the vault
// opens from its offline copy, where the account shows once, in its folder, and the user edits it
// there. Replayed on the server's content, the edit met an account the share had taken out of the
// vault, and was lost: the shared vault stood with the values before it. The edit goes to the
// shared vault the server kept.
TEST_F(KeptChangesTest, AnEditMadeWhileAShareTheServerMadeWasNotShownReachesIt)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    refuseTheUnsentFile(EROFS);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->kill();
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n4")).kind, Told::Kind::saved);
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    const std::string shownNow = shown(QStringLiteral("t1"));
    EXPECT_TRUE(shownNow == "n4" || shownNow == "n4 shared") << shownNow;
}

// Seed 810994: a share made while the master password had changed on another device and the disk
// refused the file of unsent changes, then a kill; the vault opens from its offline copy, where the
// account shows once, and the user edits it there; the edit is set aside for the former password
// at the next unlock. Judged once the former password sent it, the share stood because the account
// no longer held what its shared copy held: the edit, said saved, went with the account. What the
// user changed of the account the screen showed stands, and the share the server never made is
// taken back.
TEST_F(KeptChangesTest, AnEditSetAsideBesideALostShareStands)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    refuseTheUnsentFile(ENOSPC);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    world->run(world->share(one(QStringLiteral("t1"))));
    world->kill();
    world->refuseDisk(0, {});
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n4")).kind, Told::Kind::saved);
    world->setServersAway(false);
    lockAndUnlock();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    const std::string shownNow = shown(QStringLiteral("t1"));
    EXPECT_TRUE(shownNow == "n4" || shownNow == "n4 shared") << shownNow;
}

// Seeds 901292, 909023, 913277 and 815111, where offline use is forbidden: a shared account moved and
// edited, then un-shared, while the master password had changed on another device, so that nothing
// of the vault could be sent. The un-share sent the shared vault's edit ahead of the vault's upload,
// which then failed; the lock lost the move and the un-share, and the edit stood without the move
// made before it: a version the user never saw. The edit waits for the vault's upload.
TEST_F(KeptChangesTest, AnEditBeforeAnUnshareIsNotSentWithoutTheVaultsChangesBeforeIt)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t1"));
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work")));
    edit(QStringLiteral("t1"), QStringLiteral("n5"));
    world->run(world->unshare(one(QStringLiteral("t1"))));
    lockAndUnlock();
    for (const Account& account : withTag(world->onServer(), QStringLiteral("t1"))) {
        EXPECT_TRUE(account.name != QStringLiteral("n5") || account.folder == QStringLiteral("Work"))
            << account.toString().toStdString();
    }
    EXPECT_EQ(withTag(world->onServer(), QStringLiteral("t1")).size(), 1) << held(QStringLiteral("t1"));
}

// Seeds 812303, 4006742 and 4002583, where offline use is forbidden: an un-share whose shared vault
// the server would not delete yet (a 500), and an edit of its copy that reached the server with the
// vault, both said lost at a lock; a colleague withdrew the manager right before the lock's last
// send, after the lock, or before a kill. The un-share was taken back with the edit carried into its
// shared vault, yet nothing said why: told both were lost, the user found the edit, shared. The
// screen that opens the vault says the server refused the un-share.
TEST_F(KeptChangesTest, AnUnshareTakenBackWithTheEditOfItsCopyAfterALockOrAKillIsSaid)
{
    enum class End { withdrawnThenLocked, lockedThenWithdrawn, withdrawnThenKilled };
    for (const End end : {End::withdrawnThenLocked, End::lockedThenWithdrawn, End::withdrawnThenKilled}) {
        SCOPED_TRACE(int(end));
        world.reset();
        open(VaultKind::organisationOnline);
        createShared(QStringLiteral("t1"), QStringLiteral("Work"));
        world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
        world->setManagerRights(end == End::lockedThenWithdrawn);
        ASSERT_TRUE(edit(QStringLiteral("t1"), QStringLiteral("n5")).inMemoryOnly);
        if (end == End::withdrawnThenKilled) {
            world->kill();
        } else {
            // Still the manager, the lock's last send is refused again; otherwise it meets the
            // refusal.
            if (end == End::lockedThenWithdrawn) {
                world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
            }
            bool asked = false;
            ASSERT_TRUE(world->lock(true, asked));
        }
        world->setManagerRights(false);
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(world->unlockNotes().join(QLatin1Char(';')).contains(QStringLiteral("not_manager")))
            << "the un-share taken back without a word";
        std::cerr << world->unlockNotes().join(QLatin1Char(';')).toStdString() << "\n";
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
        EXPECT_EQ(shown(QStringLiteral("t1")), "n5 shared");
    }
}

// Seeds 5001169 and 5008249: an un-share while the server is away and the disk refuses to keep it
// (every file of the vault full, then a lock; or the file of unsent changes read-only, then a kill
// once the upload left), the vault opened again from its offline copy, and an account made. The
// un-share's copy, which an upload may have carried, was still paired with the shared vault by its
// identifier, and the new account took that identifier: judged the un-share's copy, it finished the
// un-share, and the credential went with the shared vault. The credential stays where it was shared.
TEST_F(KeptChangesTest, AnAccountMadeAfterAnUnshareLostOfflineIsNotTakenForItsCopy)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed once the upload left" : "lost at a lock");
        world.reset();
        open(VaultKind::organisationOffline);
        createShared(QStringLiteral("t1"));
        ASSERT_TRUE(create(QStringLiteral("t2")).synchronised);
        world->setServersAway(true);
        const std::int64_t index = world->vaultIndex();
        const QString unsent = ProVaultUnsentChangesPersistor::fileName(index);
        world->refuseDisk(killed ? EROFS : ENOSPC, [killed, index, unsent](const QString& name) {
            return killed ? name == unsent : name.startsWith(QStringLiteral("vault%1.").arg(index));
        });
        if (killed) {
            world->runThenKill(world->unshare(one(QStringLiteral("t1"))), 1);
            ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
            world->setServersAway(false);
        } else {
            ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
            lockAndUnlock();
        }
        ASSERT_EQ(create(QStringLiteral("t8")).kind, Told::Kind::saved);
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"));
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
        expectOneCopy(QStringLiteral("t8"));
    }
}

// Seeds 3005483 (a quit), 3000782 and 909526 (a kill): an account shared, then un-shared and
// shared again while nothing of the vault's own could be sent (the master password changed on
// another device), then a quit or a kill. The pairing of the second share with the un-shared vault
// lived in memory, made at a lock only: the next start let both shared vaults stand, the account
// twice. Edited once shared again, it is held once too, edited where the edit was sent.
TEST_F(KeptChangesTest, AShareOfAnUnshareCopyLostAtAQuitOrAKillLeavesOneCopy)
{
    for (const bool killed : {false, true}) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::string(killed ? "killed" : "quit") + (edited ? ", edited" : ""));
            reshareWhileNothingIsSent(QStringLiteral("t1"));
            const bool editSent = edited && edit(QStringLiteral("t1"), QStringLiteral("e1")).synchronised;
            if (killed) {
                world->kill();
            } else {
                bool asked = false;
                ASSERT_TRUE(world->quit(true, asked));
            }
            ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
            EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
            serversBackAndSynchronise();
            expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
            if (!edited || editSent) {
                EXPECT_EQ(held(QStringLiteral("t1")), edited ? "e1 shared" : "n-t1 shared");
            }
        }
    }
}

// The pairing of such a share with its un-shared vault, written in the shares file, that does not
// read (changed by hand or by another program): said, and the rest of the file still read; the
// vault opens and keeps the account.
TEST_F(KeptChangesTest, AnUnreadablePairingOfAReshareIsSaidAndLosesNothing)
{
    for (const char* pairings : {R"("x")", R"([{"sharedVault":1,"unshared":"x"}])",
                                 R"([{"sharedVault":1,"unshared":1.5}])", R"([{"unshared":1}])"}) {
        SCOPED_TRACE(pairings);
        reshareWhileNothingIsSent(QStringLiteral("t1"));
        bool asked = false;
        ASSERT_TRUE(world->quit(true, asked));
        QFile file(VornalisFiles::getFile(ProVaultSharesToPlacePersistor::fileName(world->vaultIndex())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject shares = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        ASSERT_TRUE(shares.contains(QStringLiteral("reshares")));
        shares[QStringLiteral("reshares")] =
            QJsonDocument::fromJson(QByteArray(R"({"v":)") + pairings + "}").object()[QStringLiteral("v")];
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(shares).toJson());
        file.close();
        world->takeReports();
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        // The key and what it held instead, as the reader names them.
        const QString reports = world->takeReports().join(QLatin1Char(';'));
        EXPECT_TRUE(reports.contains(QStringLiteral("Key \""))) << reports.toStdString();
        serversBackAndSynchronise();
        EXPECT_GE(withTag(world->onServer(), QStringLiteral("t1")).size(), 1);
        EXPECT_GE(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1);
    }
}

// Seeds 2006363 and 907466: an account shared (synchronised, or lost with the rest), un-shared,
// shared again and edited while nothing of the vault's own could be sent, then the manager right
// withdrawn by a colleague and a lock. The two shared vaults held different values, and the
// un-shared one could not be deleted: both stood, the account twice. The later share stands, as
// the user last saw it, and the un-shared vault gives up its copy.
TEST_F(KeptChangesTest, AnEditedReshareWithoutTheManagerRightLeavesOneCopy)
{
    for (const bool sharedBefore : {true, false}) {
        SCOPED_TRACE(sharedBefore ? "shared before" : "shared with the rest");
        world.reset();
        open(VaultKind::organisationOnline);
        if (sharedBefore) {
            createShared(QStringLiteral("t1"), QStringLiteral("Work"));
        } else {
            ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
        }
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        if (!sharedBefore) {
            // Its copy waits in the shared vault too, and leaves with an edit.
            world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
            ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
            edit(QStringLiteral("t1"), QStringLiteral("e0"));
        }
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        // The copy waits in the new shared vault, and leaves with the edit.
        world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
        ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
        edit(QStringLiteral("t1"), QStringLiteral("e1"));
        world->setManagerRights(false);
        lockAndUnlock();
        EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
        EXPECT_EQ(shown(QStringLiteral("t1")), "e1 shared");
    }
}

// Seed 814745, where offline use is forbidden: a share whose copy's answer was lost, lost at a lock
// while the server was away; at the next unlock the manager right was withdrawn, so the share was
// taken back by its shared vault giving up its copy, which the server refused. The user deleted the
// account, then a kill: the next unlock let the share stand, and the account said deleted was back,
// shared. A share taken back stays taken back.
TEST_F(KeptChangesTest, AShareTakenBackWithoutTheManagerRightStaysTakenBackAfterAKill)
{
    open(VaultKind::organisationOnline);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
    world->run(world->share(one(QStringLiteral("t1"))));
    world->setServersAway(true);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    world->setServersAway(false);
    world->setManagerRights(false);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(shown(QStringLiteral("t1")), "n-t1");
    EXPECT_EQ(world->run(world->remove(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
}

// Seed 806015, where offline use is forbidden: a share lost at a kill (its vault upload failed,
// after the account's own upload had lost its answer); the next unlock took it back by deleting its
// shared vault, which the server could not do yet; meanwhile a colleague withdrew the manager
// right, and the deletion was refused. The share said lost then stood again, moved with the
// account: a lost share whose deletion the server refuses is taken back as one found without the
// manager right is.
TEST_F(KeptChangesTest, ALostShareWhoseDeletionTheServerRefusesIsTakenBackAllTheSame)
{
    open(VaultKind::organisationOnline);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    create(QStringLiteral("t1"), QStringLiteral("Work"));
    world->refuseNext(QStringLiteral("get-vault-data"), 503, "{}");
    world->run(world->share(one(QStringLiteral("t1"))));
    world->runThenKill(world->create(QStringLiteral("t2"), QStringLiteral("n-t2"), QStringLiteral("p-t2"), QString()),
                       2);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->setManagerRights(false);
    EXPECT_EQ(world->run(world->move(one(QStringLiteral("t1")), QString())).kind, Told::Kind::saved);
    EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1");
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QString());
    EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1");
    EXPECT_EQ(held(QStringLiteral("t1")), "n-t1");
}

// The shares file keeps the shares taken back: one an earlier version wrote, without that list,
// still opens (its lost share judged, never shown twice), and a damaged list is reported.
TEST_F(KeptChangesTest, ASharesFileOfAnEarlierVersionOpensAndADamagedOneIsSaid)
{
    struct Case {
        const char* what;
        QByteArray takenBack; // what follows the file's list of shares to place
        bool damaged;
    };
    for (const Case& c : {Case{"written before shares were taken back", "", false},
                          Case{"an id that is no number", R"(,"takenBack":["7"])", true},
                          Case{"no list", R"(,"takenBack":{"7":1})", true}}) {
        SCOPED_TRACE(c.what);
        world.reset();
        open(VaultKind::organisationOnline);
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        create(QStringLiteral("t1"), QStringLiteral("Home"));
        world->run(world->share(one(QStringLiteral("t1"))));
        world->kill();
        QFile file(VornalisFiles::getFile(ProVaultSharesToPlacePersistor::fileName(world->vaultIndex())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        ASSERT_TRUE(text.contains(R"(,"takenBack":[])")) << text.toStdString();
        text.replace(R"(,"takenBack":[])", c.takenBack);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
        file.close();
        world->takeReports();
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        // A damaged file is reported, naming what is wrong in it.
        const QString reports = world->takeReports().join(QLatin1Char(';'));
        EXPECT_EQ(reports.contains(QStringLiteral("\"takenBack\"")), c.damaged) << reports.toStdString();
        if (!c.damaged) {
            serversBackAndSynchronise();
            expectAtMostOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
        }
    }
}

// Seed 2005813: a share whose copy's upload lost its answer (the shared vault holds the copy), then
// un-shared while the server is away, with the file of unsent changes refused by a full disk (memory
// alone keeps the changes); the un-share's copy edited, and the vault's upload that carried it
// losing its answer (the server holds the copy, the shared vault not deleted yet); then a lock that
// lost the changes. The share, placed by that upload, was judged made at the next unlock, and the
// un-share's copy forgotten with it: the credential showed twice, as the copy and in its shared
// vault. The un-share is judged by its copy, as any half-done one.
TEST_F(KeptChangesTest, AnUnshareLostAtALockAfterItsUploadLostItsAnswerLeavesOneCopy)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(ENOSPC);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->setServersAway(true);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->setServersAway(false);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n8")).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    lockAndUnlock();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n8");
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    EXPECT_EQ(held(QStringLiteral("t1")), "n8");
}

// Seed 914972, where offline use is forbidden: an account made in a folder, moved to the top level
// and shared, the vault's uploads losing their answers or refused (the server holds the account in
// its folder, unplaced shared vault aside), the shared copy edited, then the device deactivated
// (the open vault keeps its changes in memory only, said) and killed. The share stood, with the
// edit, in the folder the dropped move had taken the account out of: a place the user never saw
// it shared in. It stands where it was shared from, unplaced as the server holds it.
TEST_F(KeptChangesTest, AShareMovedBeforeADeactivationDoesNotStandWhereItWasMovedFrom)
{
    open(VaultKind::organisationOnline);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(create(QStringLiteral("t1"), QStringLiteral("Work")).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QString())).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    world->setDeviceDeactivated(true);
    world->runThenKill(world->edit(one(QStringLiteral("t1")), QStringLiteral("n8"), QStringLiteral("p8")), 4);
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t1"), QString());
}

// Seeds 5000953 and 5002792: a share made while the master password had changed on another device
// (its copy reached the shared vault; the vault's removal of the credential and its placement of the
// shared vault kept in the file of unsent changes), then the shared copy edited while the disk
// refused that file, and a kill (after the edit, or cutting it). The next unlock set the file aside
// and sent it once given the former password; taking the share's own removal of the credential for
// the user's deletion of it, the judgement then deleted the shared vault: the credential, said
// saved, was nowhere. The share the set-aside changes place stands.
TEST_F(KeptChangesTest, AShareSentFromChangesSetAsideIsNotTakenForADeletion)
{
    for (const int error : {EROFS, ENOSPC}) {
        SCOPED_TRACE(error);
        world.reset();
        open(VaultKind::organisationOffline);
        ASSERT_TRUE(create(QStringLiteral("t4"), QStringLiteral("Home")).synchronised);
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        ASSERT_EQ(world->run(world->share(one(QStringLiteral("t4")))).kind, Told::Kind::saved);
        refuseTheUnsentFile(error);
        if (error == EROFS) {
            ASSERT_EQ(edit(QStringLiteral("t4"), QStringLiteral("n7")).kind, Told::Kind::saved);
            world->kill();
        } else {
            world->runThenKill(world->edit(one(QStringLiteral("t4")), QStringLiteral("n7"), QStringLiteral("p7")), 2);
        }
        world->refuseDisk(0, {});
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t4"), QStringLiteral("Home"));
        EXPECT_EQ(held(QStringLiteral("t4")), "n-t4 shared");
    }
}

// Seed 5000614: a shared account whose shared vault was moved into a folder, un-shared while the
// disk refused the file of unsent changes (its copy uploaded, the shared vault's deletion answered
// 500), then a kill while the server is away; the vault opens from its offline copy, where the
// user moves the copy to the top level. Once the server answered, the un-share, lost with memory,
// was taken back and the copy carried into its shared vault, which stayed in the folder: the move
// said saved was undone. The shared vault stands where the copy was moved.
TEST_F(KeptChangesTest, AnUnshareTakenBackKeepsTheMoveOfItsCopy)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t3")).synchronised);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t3")))).synchronised);
    ASSERT_TRUE(world->run(world->move(one(QStringLiteral("t3")), QStringLiteral("Home"))).synchronised);
    refuseTheUnsentFile(ENOSPC);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t3")))).kind, Told::Kind::saved);
    world->setServersAway(true);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t3")), QString())).kind, Told::Kind::saved);
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t3"), QString());
    expectOneCopy(QStringLiteral("t3"));
}

// Seed 6400712, where offline use is forbidden: a shared account moved into a folder, un-shared
// (the shared vault's deletion answered 500), its copy moved to the top level by an upload whose
// answer was lost, then a kill that lost both, said lost. The next unlock took the un-share back,
// and its shared vault followed the copy to the top level: the move stood without the un-share it
// was made on. Either both stand (the account unshared at the top level) or neither does.
TEST_F(KeptChangesTest, AMoveOfAnUnsharesCopyGoesWithTheUnshareAKillLost)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).synchronised);
    ASSERT_TRUE(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Home"))).synchronised);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QString())).kind, Told::Kind::saved);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    for (const Picture& side : {world->onDevice(), world->onServer()}) {
        for (const Account& account : withTag(side, QStringLiteral("t1"))) {
            EXPECT_EQ(account.folder, account.shared ? QStringLiteral("Home") : QString())
                << account.toString().toStdString();
        }
    }
}

// Seed 6600106: an account shared while the master password had changed on another device (the
// share's removal of the account from the vault and its placement kept in the file of unsent
// changes), then the disk refused that file; an edit lost at a lock, and the unlock set the file
// aside for the former password, which could not send it (the disk still refused the vault's own
// file). With the server away, the session ended (the seed: an un-share killed after one request),
// and the vault, opened from its offline copy, hid the share as lost while the former password
// brought back its removal of the account: the account showed nowhere. It shows once, shared.
TEST_F(KeptChangesTest, AShareTheSetAsideChangesPlaceShowsWhenOpenedOffline)
{
    // How the session ends before the vault opens from its offline copy.
    enum class Ending { kill, lock, unshareThenKill, unshareKilledAfterOneRequest };
    for (const Ending ending :
         {Ending::kill, Ending::lock, Ending::unshareThenKill, Ending::unshareKilledAfterOneRequest}) {
        SCOPED_TRACE(static_cast<int>(ending));
        world.reset();
        open(VaultKind::organisationOffline);
        ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
        ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
        ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
        refuseTheUnsentFile(ENOSPC);
        ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n8")).kind, Told::Kind::saved);
        lockAndUnlock();
        world->setServersAway(true);
        bool asked = false;
        switch (ending) {
        case Ending::kill:
            world->kill();
            break;
        case Ending::lock:
            ASSERT_TRUE(world->lock(true, asked));
            break;
        case Ending::unshareThenKill:
            ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
            world->kill();
            break;
        case Ending::unshareKilledAfterOneRequest:
            world->runThenKill(world->unshare(one(QStringLiteral("t1"))), 1);
            break;
        }
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"));
        EXPECT_EQ(held(QStringLiteral("t1")), "n-t1 shared");
    }
}

// Seed 6200210, where offline use is forbidden: a shared account un-shared (the shared vault's
// deletion answered 500, twice), shared again from its copy, then deleted, with a kill two requests
// later. The deletion, said saved and synchronised, came back at the next unlock: the earlier
// shared vault, still to be deleted, stood again and showed the account, on the screen and the
// server. The account stays deleted.
TEST_F(KeptChangesTest, ADeletedReshareStaysDeletedWhenTheEarlierDeletionWasRefused)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).synchronised);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    const Told deleted = world->runThenKill(world->remove(one(QStringLiteral("t1"))), 2);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    if (deleted.synchronised) {
        EXPECT_EQ(shown(QStringLiteral("t1")), "");
    }
    serversBackAndSynchronise();
    if (deleted.synchronised) {
        EXPECT_EQ(shown(QStringLiteral("t1")), "");
        EXPECT_EQ(held(QStringLiteral("t1")), "");
    } else {
        expectAtMostOneCopy(QStringLiteral("t1"), QString());
    }
}

// Seed 7002605, where offline use is forbidden: an account shared and un-shared (the shared
// vault's deletion answered 500), then shared again by an upload whose answer was lost; the master
// password changed on another device, and a lock that lost what was not sent. At the next unlock
// the account showed twice, shared, on the screen and the server.
TEST_F(KeptChangesTest, AReshareWithALostAnswerAfterARefusedDeletionMakesNoSecondCopy)
{
    open(VaultKind::organisationOnline);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_TRUE(create(QStringLiteral("t3")).synchronised);
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t3")))).synchronised);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t3")))).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t3")))).kind, Told::Kind::saved);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 3!")));
    lockAndUnlock();
    EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t3")).size(), 1) << shown(QStringLiteral("t3"));
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t3"), QString());
}

// Seed 7200940: a share lost (its shared vault's answer lost, the disk refusing the file of unsent
// changes, a kill), the vault opened from its offline copy with the server away, then, the server
// back, the credential edited (the upload refused) and moved to a folder, said synchronised, and a
// kill. Nothing judged the share while the session lasted; the next unlock, no longer knowing the
// user had changed the credential while its share was hidden, let the share stand over it: the
// edit and the move said synchronised were gone. A change that reaches the server judges it.
TEST_F(KeptChangesTest, AChangeSentAfterAnOfflineUnlockJudgesTheShareALockLost)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    refuseTheUnsentFile(EROFS);
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
    world->kill();
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->setServersAway(false);
    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n5")).kind, Told::Kind::saved);
    ASSERT_TRUE(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Home"))).synchronised);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    EXPECT_EQ(shown(QStringLiteral("t1")), "n5");
    EXPECT_EQ(held(QStringLiteral("t1")), "n5");
}

// Seed 10003303: an account shared, un-shared (the shared vault's deletion answered 500) and shared
// again from its copy while the vault's uploads lost their answers, then an edit kept on this
// device, a lock, and the administrator deactivates the device: the kept changes dropped (said),
// the next unlock showed the account twice, shared, on the screen and the server.
TEST_F(KeptChangesTest, AReshareBeforeADeactivationLeavesOneCopy)
{
    open(VaultKind::organisationOffline);
    world->setServersAway(true);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    create(QStringLiteral("t2"), QStringLiteral("Home"));
    create(QStringLiteral("t3"), QStringLiteral("Work"));
    world->setServersAway(false);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t3")))).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t3")))).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("get-vault-data"));
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t3")))).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(edit(QStringLiteral("t2"), QStringLiteral("n5")).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t2")), QString())).kind, Told::Kind::saved);
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    world->setDeviceDeactivated(true);
    EXPECT_FALSE(world->unlock());
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t3"), QStringLiteral("Work"));
}

// Seed 10009262, where offline use is forbidden: a shared account edited while the disk refused
// every file of the vault and its shared vault refused the edit ("outdated"), then un-shared with a
// kill a request later. The vault's copy, carrying the edit, had reached the server; its shared
// vault, never deleted, still held the account as it was shared, and nothing on disk paired the
// two: the next unlock showed the account twice, edited in the vault and unedited shared. The
// account shows once, wherever the kill comes.
TEST_F(KeptChangesTest, AnUnshareOfAnEditTheSharedVaultRefusedCutByAKillKeepsOneCopy)
{
    for (const int requests : {1, 2, 3, 4}) {
        SCOPED_TRACE("killed after " + std::to_string(requests) + " requests");
        world.reset();
        open(VaultKind::organisationOnline);
        createShared(QStringLiteral("t1"));
        world->refuseDisk(EROFS, [](const QString&) { return true; });
        world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
        ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n6")).kind, Told::Kind::saved);
        world->runThenKill(world->unshare(one(QStringLiteral("t1"))), requests);
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"));
    }
}

// Where offline use is forbidden: a shared account edited while its shared vault refused the edit
// ("outdated"), then un-shared while the shared vault refused the edit again, or behind a creation
// the vault could not send yet, killed a few requests in, with the disk taking the vault's files
// or refusing every one of them. The vault's copy may carry an edit its shared vault never got: the
// next unlock must still pair the two, or never have sent the copy. The account shows once.
TEST_F(KeptChangesTest, AnUnshareOfAnEditRefusedAgainOrBehindAnotherChangeCutByAKillKeepsOneCopy)
{
    for (const bool behindACreation : {false, true}) {
        for (const bool diskRefuses : {false, true}) {
            for (const int requests : {1, 2, 3, 4, 5, 6}) {
                SCOPED_TRACE(std::string(behindACreation ? "behind a creation" : "refused again")
                             + (diskRefuses ? ", the disk refusing," : ",") + " killed after "
                             + std::to_string(requests) + " requests");
                world.reset();
                open(VaultKind::organisationOnline);
                createShared(QStringLiteral("t1"));
                if (diskRefuses) {
                    world->refuseDisk(EROFS, [](const QString&) { return true; });
                }
                if (behindACreation) {
                    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
                    ASSERT_EQ(create(QStringLiteral("t2")).kind, Told::Kind::saved);
                }
                world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
                ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n6")).kind, Told::Kind::saved);
                if (!behindACreation) {
                    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
                }
                world->runThenKill(world->unshare(one(QStringLiteral("t1"))), requests);
                ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
                EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
                serversBackAndSynchronise();
                expectOneCopy(QStringLiteral("t1"));
            }
        }
    }
}

// Seed 12002306, where offline use is forbidden: a shared account un-shared while the answers of
// its shared vault's upload and of the vault's upload were lost, killed two requests in; the next
// unlock, the shared vault's answer lost again, an edit, and a creation killed three requests in.
// The next unlock showed the account twice, unedited in the vault and edited shared, on the
// screen and the server.
TEST_F(KeptChangesTest, AnUnshareCutByAKillThenAnEditOfItsSharedVaultKeepsOneCopy)
{
    open(VaultKind::organisationOnline);
    world->run(world->create(QStringLiteral("t2"), QStringLiteral("n2"), QStringLiteral("p2"), QStringLiteral("Home")));
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t2")))).synchronised);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->runThenKill(world->unshare(one(QStringLiteral("t2"))), 2);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    const Told edited = edit(QStringLiteral("t2"), QStringLiteral("n5"));
    world->runThenKill(
        world->create(QStringLiteral("t5"), QStringLiteral("n6"), QStringLiteral("p6"), QStringLiteral("Work")), 3);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t2")).size(), 1) << shown(QStringLiteral("t2"));
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t2"));
    if (edited.synchronised) {
        EXPECT_EQ(shown(QStringLiteral("t2")), "n5");
    }
}

// Seed 12004826, where offline use is forbidden: a shared account un-shared with a kill once the
// vault's upload carried its copy; the next unlock took the un-share back, but its shared vault
// refused the copy ("outdated") and nothing of it was sent. The administrator deactivates the
// device, the account is un-shared again (kept in memory only), and an edit of another account is
// cut by a kill. The second un-share's copy, which the server never held, stood for the un-share
// at the next unlock, and the first one's copy stayed beside the shared vault: the account twice,
// on the screen and the server. The account shows once.
TEST_F(KeptChangesTest, AnUnshareCutByAKillThenRepeatedOnADeactivatedDeviceKeepsOneCopy)
{
    open(VaultKind::organisationOnline);
    createShared(QStringLiteral("t1"));
    ASSERT_TRUE(create(QStringLiteral("t2"), QStringLiteral("Home")).synchronised);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    world->runThenKill(world->unshare(one(QStringLiteral("t1"))), 1);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->setDeviceDeactivated(true);
    world->run(world->unshare(one(QStringLiteral("t1"))));
    world->runThenKill(world->edit(one(QStringLiteral("t2")), QStringLiteral("n8"), QStringLiteral("p8")), 1);
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
}

// Seed 12009395, where offline use is forbidden: an account shared, then un-shared and its copy
// edited while the server was away, a colleague withdrawing the manager right meanwhile. The server
// refused to delete the shared vault (at the lock's last send, or at the next unlock), and the
// take-back, its shared vault's upload answered "outdated", went with a lock or a kill: the next
// unlock showed the account twice, edited in the vault and unedited shared. The un-share is taken
// back once more, with the edit: one copy, shared.
TEST_F(KeptChangesTest, AnUnshareTakenBackThenLostAtALockOrAKillIsTakenBackAgain)
{
    enum class Lost { atTheLastSendBeforeALock, byAKillAfterTheUnlock };
    for (const Lost lost : {Lost::atTheLastSendBeforeALock, Lost::byAKillAfterTheUnlock}) {
        SCOPED_TRACE(int(lost));
        world.reset();
        open(VaultKind::organisationOnline);
        createShared(QStringLiteral("t1"), QStringLiteral("Work"));
        if (lost == Lost::atTheLastSendBeforeALock) {
            world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
        }
        world->setServersAway(true);
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        world->setManagerRights(false);
        ASSERT_TRUE(edit(QStringLiteral("t1"), QStringLiteral("n4")).inMemoryOnly);
        world->setServersAway(false);
        if (lost == Lost::byAKillAfterTheUnlock) {
            // The lock's last send uploads the edited copy; the deletion waits for the unlock.
            world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
        }
        bool asked = false;
        ASSERT_TRUE(world->lock(true, asked));
        if (lost == Lost::byAKillAfterTheUnlock) {
            world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
        }
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(world->unlockNotes().join(QLatin1Char(';')).contains(QStringLiteral("not_manager")));
        EXPECT_EQ(shown(QStringLiteral("t1")), "n4 shared");
        if (lost == Lost::byAKillAfterTheUnlock) {
            world->kill();
            ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        }
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
        EXPECT_EQ(shown(QStringLiteral("t1")), "n4 shared");
        EXPECT_EQ(held(QStringLiteral("t1")), "n4 shared");
    }
}

// Seed 11005954: an account shared while the disk refused the file of unsent changes, un-shared
// while the server was away after a colleague withdrew the manager right (memory alone kept the
// un-share), then, the server back, shared again from its copy. The vault's upload took the copy
// into the new shared vault; the earlier one's deletion was refused, and the un-share taken back
// with that shared vault giving up its copy, which memory alone held: a kill, then the account
// showed twice, shared, on the screen and the server. It shows once, wherever the kill comes.
TEST_F(KeptChangesTest, AReshareCutByAKillAfterTheUnshareWasRefusedLeavesOneCopy)
{
    // 14: the share ends before the kill.
    for (int requests = 1; requests <= 14; ++requests) {
        SCOPED_TRACE("killed after " + std::to_string(requests) + " requests");
        world.reset();
        open(VaultKind::organisationOffline);
        ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
        refuseTheUnsentFile(EROFS);
        ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
        world->setServersAway(true);
        world->setManagerRights(false);
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        world->setServersAway(false);
        world->runThenKill(world->share(one(QStringLiteral("t1"))), requests);
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"));
    }
}

// Seed 110119721, where offline use is forbidden: a shared account un-shared and its copy edited
// while the server was away (and the disk refused every file of the vault), the manager right
// withdrawn by a colleague, then, the server back, a change cut by a kill. Cut after the vault took
// the copy and the server refused to delete the shared vault, before the copy went back into it,
// the next unlock showed the account twice, edited in the vault and as it was shared, on the
// screen and the server: nothing on disk paired the copy with its shared vault any more.
TEST_F(KeptChangesTest, AnEditedUnshareRefusedAndCutByAKillKeepsOneCopy)
{
    for (const bool diskFull : {false, true}) {
        for (const int requests : {1, 2, 3, 4, 5, 6}) {
            SCOPED_TRACE("killed after " + std::to_string(requests) + " requests"
                         + (diskFull ? ", the disk full" : ""));
            world.reset();
            open(VaultKind::organisationOnline);
            createShared(QStringLiteral("t1"));
            world->setServersAway(true);
            if (diskFull) {
                world->refuseDisk(ENOSPC, [](const QString&) { return true; });
            }
            ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
            ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n8")).kind, Told::Kind::saved);
            world->setManagerRights(false);
            world->setServersAway(false);
            world->runThenKill(world->create(QStringLiteral("t7"), QStringLiteral("n-t7"), QStringLiteral("p-t7"),
                                             QStringLiteral("Work")),
                               requests);
            ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
            EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
            serversBackAndSynchronise();
            expectOneCopy(QStringLiteral("t1"));
        }
    }
}

// Seed 11029420: an account shared (the disk refusing the file of unsent changes), the manager
// right withdrawn by a colleague, an un-share whose shared vault's deletion the server refused (said
// lost at a lock), a move of its copy cut by a kill two requests later, the vault opened from its
// offline copy with the server away, then, the server back, the copy shared again. The un-share,
// hidden until judged, was taken for one never made once its copy had left the vault: the earlier
// shared vault stood again beside the new one, the account twice, shared, on the screen and the
// server. Found shared again, the copy says the un-share was made: the earlier shared vault gives
// up its copy, also across a lock or a kill before that reaches the server.
TEST_F(KeptChangesTest, AReshareOfAnUnshareJudgedAfterAnOfflineUnlockKeepsOneCopy)
{
    enum class Then { synchronise, lockWhileAway, kill };
    for (const Then then : {Then::synchronise, Then::lockWhileAway, Then::kill}) {
        SCOPED_TRACE(int(then));
        world.reset();
        open(VaultKind::organisationOffline);
        ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
        refuseTheUnsentFile(ENOSPC);
        ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).synchronised);
        world->loseNextAnswer(QStringLiteral("delete-shared-vault"));
        world->setManagerRights(false);
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        world->runThenKill(world->move(one(QStringLiteral("t1")), QStringLiteral("Home")), 2);
        world->setServersAway(true);
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        world->setServersAway(false);
        ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
        if (then == Then::lockWhileAway) {
            world->setServersAway(true);
            bool asked = false;
            ASSERT_TRUE(world->lock(true, asked));
        } else if (then == Then::kill) {
            world->kill();
        }
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    }
}

// Seed 110294929: an account edited while the disk refused every file of the vault (the file of
// unsent changes removed, as nothing waited), then shared, its shared vault refusing the first
// upload ("outdated"), and an edit of the shared account cut by a kill two requests later. Neither
// file could keep the share, yet it went ahead, as that removal had counted as keeping the queues:
// the next unlock knew nothing of its shared vault, which the edit had filled, and the account
// showed twice, in its folder and shared. A share no file can keep is not made, and said failed.
TEST_F(KeptChangesTest, AShareNoFileCanKeepIsNotMadeWhenTheUnsentFileWasEmptied)
{
    open(VaultKind::organisationOffline);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    const std::int64_t index = world->vaultIndex();
    world->refuseDisk(ENOSPC,
                      [index](const QString& name) { return name.startsWith(QStringLiteral("vault%1.").arg(index)); });
    ASSERT_TRUE(edit(QStringLiteral("t1"), QStringLiteral("n2")).synchronised);
    world->run(world->share(one(QStringLiteral("t1"))));
    world->runThenKill(world->edit(one(QStringLiteral("t1")), QStringLiteral("n3"), QStringLiteral("p-n3")), 2);
    world->refuseDisk(0, {});
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
}

// Seed 110296696: an un-share kept while the server was away (the disk refusing the file of unsent
// changes), then, the server back, an edit of its copy and an upload that made the un-share, the
// shared vault's deletion answer lost; a quit that lost what memory held, the vault opened from its
// offline copy with the server away, and an account made once it answered. The shared vault, gone
// from the server but still in the offline copy, was judged an un-share cut in half and taken
// back: the edited account showed shared, in a shared vault nobody could send to.
TEST_F(KeptChangesTest, AnUnshareMadeWhoseDeletionAnswerWasLostIsNotTakenBackAfterAnOfflineUnlock)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(ENOSPC);
    createShared(QStringLiteral("t2"), QStringLiteral("Home"));
    world->setServersAway(true);
    ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t2")))).inMemoryOnly);
    world->loseNextAnswer(QStringLiteral("delete-shared-vault"));
    world->setServersAway(false);
    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
    ASSERT_TRUE(edit(QStringLiteral("t2"), QStringLiteral("n11")).inMemoryOnly);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).inMemoryOnly);
    ASSERT_EQ(held(QStringLiteral("t2")), "n11");
    world->setServersAway(true);
    bool asked = false;
    ASSERT_TRUE(world->quit(true, asked));
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->setServersAway(false);
    create(QStringLiteral("t8"), QStringLiteral("Work"));
    EXPECT_EQ(shown(QStringLiteral("t2")), "n11");
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t2"), QStringLiteral("Home"));
    EXPECT_EQ(held(QStringLiteral("t2")), "n11");
}

// Seed 11002723: a shared account un-shared while the server was away, then shared again from its
// copy once it was back (the vault's upload, carrying both, lost its answer); the administrator
// deactivates the device (the kept changes dropped, said), an account made, and an edit of the
// shared account killed a request later, or a lock. Once the device was authorised again, the
// account showed twice, shared, on the screen and the server: the un-shared vault, whose deletion
// went with the dropped changes, stood beside the share the server had placed.
TEST_F(KeptChangesTest, AReshareTheServerPlacedBeforeADeactivationLeavesOneCopy)
{
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "killed" : "locked");
        world.reset();
        open(VaultKind::organisationOffline);
        createShared(QStringLiteral("t1"), QStringLiteral("Home"));
        world->setServersAway(true);
        world->loseNextAnswer(QStringLiteral("update-vault-data"));
        ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
        world->setServersAway(false);
        ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
        world->setDeviceDeactivated(true);
        ASSERT_EQ(create(QStringLiteral("t3"), QStringLiteral("Work")).kind, Told::Kind::saved);
        if (kill) {
            world->runThenKill(world->edit(one(QStringLiteral("t1")), QStringLiteral("n8"), QStringLiteral("p8")), 1);
        } else {
            bool asked = false;
            ASSERT_TRUE(world->lock(true, asked));
        }
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    }
}

// Seed 110033483, where offline use is forbidden: an account edited (the upload's answer lost),
// shared (its shared vault's upload's answer lost), moved to a folder and edited again, each kept
// in memory only; the edit reached the shared vault, the move did not, then a kill. The share, lost
// with the kill, stood with that edit at the top level where it was made, not in the folder the
// user had moved it to: a version the user never saw.
TEST_F(KeptChangesTest, ALostShareEditedAfterAMoveStandsWhereItWasMoved)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n2")).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work"))).kind, Told::Kind::saved);
    world->refuseNext(QStringLiteral("get-vault-data"), 503, "{}");
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n3")).kind, Told::Kind::saved);
    world->kill();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    for (const Picture& side : {world->onDevice(), world->onServer()}) {
        for (const Account& account : withTag(side, QStringLiteral("t1"))) {
            EXPECT_TRUE(account.name != QStringLiteral("n3") || account.folder == QStringLiteral("Work"))
                << account.toString().toStdString();
        }
    }
}

// Seed 110040841: an account shared while the disk refused the file of unsent changes (its shared
// vault's upload refused with 500), then a kill as a later change sent the share's copy and its
// placement. Opened from its offline copy with the server away, the vault showed the account unshared;
// the user deleted it (kept on this device), then a kill. The next unlock, with the server back,
// let the share the server had placed stand: the account the user deleted was back, shared.
TEST_F(KeptChangesTest, AnOriginalDeletedOfflineTakesBackItsLostShareAfterAKill)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Work")).synchronised);
    ASSERT_TRUE(create(QStringLiteral("t2"), QStringLiteral("Home")).synchronised);
    refuseTheUnsentFile(EROFS);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
    world->runThenKill(world->move(one(QStringLiteral("t2")), QStringLiteral("Work")), 4);
    world->setServersAway(true);
    world->refuseDisk(0, {});
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(world->run(world->remove(one(QStringLiteral("t1")))).toString(),
              QStringLiteral("saved, not synchronised"));
    world->kill();
    serversBackAndSynchronise();
    EXPECT_EQ(shown(QStringLiteral("t1")), "");
    EXPECT_EQ(held(QStringLiteral("t1")), "");
}

// Seed 11035213: a share lost (its shared vault's answer lost, the disk refusing the file of
// unsent changes, a kill), the vault opened from its offline copy with the server away, the
// credential edited there and kept, then a kill (or a lock). Once the server answered, the unlock
// let the share stand over the kept edit: the credential showed shared with its name from before
// the edit, on the screen and the server; deleted instead, it came back shared. The kept change
// stands, wherever the credential does.
TEST_F(KeptChangesTest, AChangeKeptAfterAnOfflineUnlockOutlivesTheShareALockLost)
{
    for (const bool deleted : {false, true}) {
        for (const bool killed : {true, false}) {
            SCOPED_TRACE(std::string(deleted ? "deleted" : "edited") + (killed ? ", then a kill" : ", then a lock"));
            world.reset();
            open(VaultKind::organisationOffline);
            ASSERT_TRUE(create(QStringLiteral("t2"), QStringLiteral("Work")).synchronised);
            world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
            refuseTheUnsentFile(ENOSPC);
            ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t2")))).inMemoryOnly);
            world->refuseDisk(0, {});
            world->kill();
            world->setServersAway(true);
            ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
            const Told told = deleted ? world->run(world->remove(one(QStringLiteral("t2"))))
                                      : edit(QStringLiteral("t2"), QStringLiteral("n5"));
            ASSERT_EQ(told.toString(), QStringLiteral("saved, not synchronised"));
            bool asked = false;
            if (killed) {
                world->kill();
            } else {
                ASSERT_TRUE(world->lock(false, asked));
            }
            serversBackAndSynchronise();
            if (deleted) {
                EXPECT_EQ(shown(QStringLiteral("t2")), "");
                EXPECT_EQ(held(QStringLiteral("t2")), "");
                continue;
            }
            expectOneCopy(QStringLiteral("t2"), QStringLiteral("Work"));
            for (const Picture& side : {world->onDevice(), world->onServer()}) {
                for (const Account& account : withTag(side, QStringLiteral("t2"))) {
                    EXPECT_EQ(account.name.toStdString(), "n5") << account.toString().toStdString();
                }
            }
        }
    }
}

// Seed 110358352: a share whose vault upload the server took, its answer lost, while the disk
// refused the file of unsent changes; a kill with the server away, the vault opened from its
// offline copy, the credential moved to another folder there. Once the server was back, the share
// stood where it had been made: the move said saved was gone.
TEST_F(KeptChangesTest, AMoveMadeWhileAPlacedShareWasHiddenMovesTheShare)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(EROFS);
    ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
    world->setServersAway(true);
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work"))).kind, Told::Kind::saved);
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
}

// Seed 110358352: a share whose two uploads the server took, both answers lost, un-shared while
// the server was away, the copy deleted once it was back (that answer lost too: the server placed
// the share), all while the disk refused the file of unsent changes; a kill with the server away,
// the vault opened from its offline copy (the shared vault in it still empty), the credential
// moved, and edited. Once the server was back, the share stood where it had been made, as shared.
TEST_F(KeptChangesTest, ChangesMadeWhileAnEmptyCopiedShareWasHiddenReachIt)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "moved and edited" : "moved");
        world.reset();
        open(VaultKind::organisationOffline);
        refuseTheUnsentFile(EROFS);
        ASSERT_TRUE(create(QStringLiteral("t1"), QStringLiteral("Home")).synchronised);
        world->loseNextAnswer(QStringLiteral("update-vault-data"));
        world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
        ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
        world->setServersAway(true);
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        world->setServersAway(false);
        ASSERT_TRUE(world->run(world->remove(one(QStringLiteral("t1")))).inMemoryOnly);
        world->setServersAway(true);
        world->kill();
        ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
        ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work"))).kind, Told::Kind::saved);
        if (edited) {
            ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n15")).kind, Told::Kind::saved);
        }
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
        for (const Picture& side : {world->onDevice(), world->onServer()}) {
            for (const Account& account : withTag(side, QStringLiteral("t1"))) {
                EXPECT_EQ(account.name.toStdString(), edited ? "n15" : "n-t1") << account.toString().toStdString();
            }
        }
    }
}

// Seed 110359493, where offline use is forbidden: a share lost at a quit (the master password
// changed on another device), taken back at the next unlock while the server refused its shared
// vault's deletion, then an edit whose answer was lost and a move. The synchronisation that met
// the lost answer opened the taken-back shared vault again: the credential showed twice.
TEST_F(KeptChangesTest, ASynchronisationLeavesATakenBackShareClosed)
{
    open(VaultKind::organisationOnline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 3!")));
    ASSERT_TRUE(world->run(world->share(one(QStringLiteral("t1")))).inMemoryOnly);
    bool asked = false;
    ASSERT_TRUE(world->quit(true, asked));
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n8")).kind, Told::Kind::saved);
    ASSERT_TRUE(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Work"))).synchronised);
    EXPECT_EQ(shown(QStringLiteral("t1")), "n8");
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
}

// Seed 15053216, where offline use is forbidden: an un-share made while the server was away, then
// the manager right withdrawn by a colleague; the lock's send met the refused deletion of the
// shared vault and took the un-share back, but could not send the credential back into it (its
// answer lost), so the lock asked before losing that, and the user kept the vault open. The screen
// showed the credential shared again without a word. The lock says the refusal then, once; so does
// a quit the user keeps from happening.
TEST_F(KeptChangesTest, AnUnshareTakenBackByALockThatStaysOpenIsSaid)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "lock");
        world.reset();
        open(VaultKind::organisationOnline);
        createShared(QStringLiteral("t1"), QStringLiteral("Work"));
        world->setServersAway(true);
        ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
        world->loseNextAnswer(QStringLiteral("update-shared-vault-data"));
        world->setManagerRights(false);
        world->setServersAway(false);
        bool asked = false;
        ASSERT_FALSE(quit ? world->quit(false, asked) : world->lock(false, asked));
        EXPECT_TRUE(asked);
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
        EXPECT_EQ(world->saidAtLock().toStdString(), "UnexpectedApiResult") << "the un-share taken back without a word";
        EXPECT_EQ(create(QStringLiteral("t2")).refusal, QString()) << "said twice";
        serversBackAndSynchronise();
        expectOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
        EXPECT_EQ(shown(QStringLiteral("t1")), "n-t1 shared");
    }
}

// Seed 15025150: an account moved to "Home", edited, shared and edited again while nothing of the
// vault could be sent (the master password changed on another device), the disk refusing every
// file of the vault, then a kill and an unlock the administrator's deactivation refused: the kept
// changes were dropped, and said, but the shares file, which the disk would not rewrite, still
// placed the share in "Home". Once the device was authorised again, the share stood there with the
// name it was shared with, a version the user was never told: the move that put it in "Home" was
// dropped with the rest. Dropped, the placement goes with them.
TEST_F(KeptChangesTest, AShareAmongChangesADeactivationDropsStandsWhereTheServerHoldsIt)
{
    open(VaultKind::organisationOffline);
    ASSERT_TRUE(create(QStringLiteral("t1")).synchronised);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 2!")));
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QStringLiteral("Home"))).kind, Told::Kind::saved);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n4")).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n8")).kind, Told::Kind::saved);
    const std::int64_t index = world->vaultIndex();
    world->refuseDisk(EROFS,
                      [index](const QString& name) { return name.startsWith(QStringLiteral("vault%1.").arg(index)); });
    world->kill();
    world->setDeviceDeactivated(true);
    EXPECT_FALSE(world->unlock());
    world->kill();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    if (shown(QStringLiteral("t1")) != "n8 shared") {
        EXPECT_FALSE(world->dropsSaid().isEmpty()) << "dropped without a word";
    }
    // As told, all the changes dropped, or the share standing in the original's place.
    const QStringList told{QStringLiteral("n8 in Home shared"), QStringLiteral("n-t1 in "),
                           QStringLiteral("n4 in  shared")};
    for (const Picture& side : {world->onDevice(), world->onServer()}) {
        for (const Account& account : withTag(side, QStringLiteral("t1"))) {
            const QString as = account.name + QStringLiteral(" in ") + account.folder
                + (account.shared ? QStringLiteral(" shared") : QString());
            EXPECT_TRUE(told.contains(as)) << as.toStdString();
        }
    }
}

// Seed 15030058: an account made in "Work" and shared while the disk refused the file of unsent
// changes and the master password had changed on another device; the vault locked (the changes
// dropped), opened from its offline copy, an account made there and kept once the disk took writes
// again. The next unlock set that account's changes aside for the former password, took them in,
// and the server refused their upload: the share, not judged yet, showed at the top level, where
// the user never put it. Judged later, the share took the account made offline for its original
// (the lost one's identifier, handed out again) and deleted it.
TEST_F(KeptChangesTest, ALostShareJudgedAfterSetAsideChangesShowsInPlaceAndDeletesNothing)
{
    open(VaultKind::organisationOffline);
    refuseTheUnsentFile(ENOSPC);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 3!")));
    ASSERT_EQ(create(QStringLiteral("t1"), QStringLiteral("Work")).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    bool asked = false;
    ASSERT_TRUE(world->lock(true, asked));
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(create(QStringLiteral("t2")).kind, Told::Kind::saved);
    world->refuseDisk(0, {});
    ASSERT_TRUE(world->lock(true, asked));
    world->setServersAway(false);
    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    for (const Account& account : withTag(world->onDevice(), QStringLiteral("t1"))) {
        EXPECT_EQ(account.folder, QStringLiteral("Work")) << account.toString().toStdString();
    }
    EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t1")).size(), 1) << shown(QStringLiteral("t1"));
    ASSERT_EQ(shown(QStringLiteral("t2")), "n-t2");
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t1"), QStringLiteral("Work"));
    expectOneCopy(QStringLiteral("t2"));
}

// Seed 17033872, where offline use is allowed: an account shared, then one made while the disk
// refused the unsent changes' file, its upload's answer lost (the server holds it); a quit the user
// let lose it, an unlock from the older offline copy while the server was away, an un-share, and a
// kill. The un-share's copy took the identifier the lost account holds on the server, and the shares
// file paired it with the shared vault: the next unlock took the lost account for the copy, finished
// the un-share and deleted the shared vault. The shared account was gone, from the device and the
// server.
TEST_F(KeptChangesTest, AnUnsharesCopyIsNotTakenForAnAccountALostAnswerLeftOnTheServer)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t2"));
    refuseTheUnsentFile(EROFS);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_TRUE(create(QStringLiteral("t4"), QStringLiteral("Home")).inMemoryOnly);
    world->setServersAway(true);
    bool asked = false;
    ASSERT_TRUE(world->quit(true, asked));
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t2")))).kind, Told::Kind::saved);
    world->kill();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t2"));
}

// Seed 17049838, where offline use is allowed: an account shared, the manager right withdrawn by a
// colleague, then an un-share made while the server was away and the disk refused the file of
// unsent changes (kept in memory only). An edit of the copy, once the server was back, was killed
// while the shared vault's deletion was refused; the vault opened from its offline copy showed the
// copy alone, edited. The first synchronisation took the un-share back without a word, carrying the
// edit into the shared vault: a shared credential the user never saw. Finished as seen, the
// un-share's refusal takes it back, and the synchronisation says so.
TEST_F(KeptChangesTest, AnUnshareCutByAKilledEditIsNotTakenBackWithoutAWord)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"));
    refuseTheUnsentFile(ENOSPC);
    world->setManagerRights(false);
    world->setServersAway(true);
    ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t1")))).inMemoryOnly);
    world->refuseNext(QStringLiteral("update-vault-data"), 500, "{}");
    world->setServersAway(false);
    ASSERT_EQ(create(QStringLiteral("t6"), QStringLiteral("Work")).kind, Told::Kind::saved);
    world->runThenKill(world->edit(one(QStringLiteral("t1")), QStringLiteral("n13"), QStringLiteral("p13")), 3);
    world->setServersAway(true);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(shown(QStringLiteral("t1")), "n13");
    world->setServersAway(false);
    world->refuseDisk(0, {});
    setCurrentVault(world->vaultIndex(), world->organisation());
    std::exception_ptr failure;
    await(storyForceSync([&failure](std::exception_ptr e) { failure = e ? e : std::make_exception_ptr(0); }));
    const std::string now = shown(QStringLiteral("t1"));
    const QString said = failure ? failureNoticeText(failure) : QString();
    EXPECT_TRUE(now == "n13" || (now == "n13 shared" && said.contains(QStringLiteral("delete-shared-vault"))))
        << now << " after a synchronisation that said: " << said.toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"));
    EXPECT_EQ(shown(QStringLiteral("t1")), now);
    expectOneCopy(QStringLiteral("t6"), QStringLiteral("Work"));
}

// Seed 18007480, where offline use is allowed: an account shared from "Home", un-shared while the
// server was away, a colleague withdrawing the manager right meanwhile; the shared vault's deletion
// answered 500 to the sends of a move to the top level and an edit, both said saved. The next send
// met the refusal and took the un-share back, then a kill before anything was said: the next unlock
// finished the take-back, and the account, told moved and edited, stood shared in "Home" without a
// word. The screen that opens the vault says the server refused the un-share.
TEST_F(KeptChangesTest, AnUnshareTakenBackBeforeAKillIsSaidByTheNextUnlock)
{
    open(VaultKind::organisationOffline);
    createShared(QStringLiteral("t1"), QStringLiteral("Home"));
    world->setServersAway(true);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).toString(),
              QStringLiteral("saved, not synchronised"));
    world->setManagerRights(false);
    world->setServersAway(false);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QString())).kind, Told::Kind::saved);
    world->refuseNext(QStringLiteral("delete-shared-vault"), 500, "{}");
    ASSERT_EQ(edit(QStringLiteral("t1"), QStringLiteral("n7")).kind, Told::Kind::saved);
    ASSERT_EQ(shown(QStringLiteral("t1")), "n7");
    // Killed once the refusal took the un-share back, before the change's outcome is shown.
    world->runThenKill(world->create(QStringLiteral("t5"), QStringLiteral("n-t5"), QStringLiteral("p-t5"), QString()),
                       4);
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    const QString notes = world->unlockNotes().join(QLatin1Char(';'));
    EXPECT_TRUE(notes.contains(QStringLiteral("not_manager"))) << "the un-share taken back without a word";
    // Said as the session would have said it: with the server's reason, which the error's sentence shows.
    EXPECT_FALSE(notes.contains(QStringLiteral(", null,"))) << notes.toStdString();
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t1"), QStringLiteral("Home"));
    EXPECT_EQ(shown(QStringLiteral("t1")), "n7 shared");
    EXPECT_EQ(held(QStringLiteral("t1")), "n7 shared");
}

// Seed 19103989, where offline use is allowed: a share whose shared vault's first upload got no
// answer, un-shared while the disk refused the file of unsent changes, the manager right withdrawn
// by a colleague. The refused deletion showed the shared vault again from the server's copy, behind
// its queued creation, and the copy carried back took that creation's identifier: the shared vault
// queued the credential made, made again and deleted, and the account told saved was nowhere.
TEST_F(KeptChangesTest, AnUnshareTakenBackIntoASharedVaultBehindItsQueueKeepsTheCredential)
{
    open(VaultKind::organisationOffline);
    ASSERT_EQ(create(QStringLiteral("t1"), QStringLiteral("Work")).kind, Told::Kind::saved);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 500, "{}");
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    world->refuseNext(QStringLiteral("create-shared-vault"), 500, "{}");
    ASSERT_TRUE(create(QStringLiteral("t4")).synchronised);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::failed);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t4")))).kind, Told::Kind::saved);
    world->setManagerRights(false);
    refuseTheUnsentFile(ENOSPC);
    ASSERT_TRUE(world->run(world->unshare(one(QStringLiteral("t4")))).inMemoryOnly);
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    world->refuseDisk(0, {});
    ASSERT_EQ(world->run(world->move(one(QStringLiteral("t1")), QString())).kind, Told::Kind::saved);
    ASSERT_EQ(create(QStringLiteral("t6"), QStringLiteral("Home")).kind, Told::Kind::saved);
    EXPECT_FALSE(shown(QStringLiteral("t4")).empty()) << "the account told saved is gone from the screen";
    serversBackAndSynchronise();
    expectOneCopy(QStringLiteral("t4"));
    expectOneCopy(QStringLiteral("t1"));
}

// Seed 19001801, where offline use is forbidden: an account shared, un-shared and deleted while
// its uploads lost their answers, then a kill. The next unlock took the un-shared vault's deletion
// up again with the identifier of the un-share's copy, which the server never held: the next
// account made was given it, and its share, lost at a lock, was taken for a share of that copy.
// The unlock after let it stand and deleted the first account in its place: the second showed
// twice, in its folder and shared.
TEST_F(KeptChangesTest, AnAccountGivenTheIdOfAnUnsharesLostCopyIsSharedOnce)
{
    open(VaultKind::organisationOnline);
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->refuseNext(QStringLiteral("update-shared-vault-data"), 409, R"({"error":"outdated"})");
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    world->loseNextAnswer(QStringLiteral("update-vault-data"));
    ASSERT_EQ(create(QStringLiteral("t1")).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    ASSERT_EQ(world->run(world->unshare(one(QStringLiteral("t1")))).kind, Told::Kind::saved);
    world->loseNextAnswer(QStringLiteral("delete-shared-vault"));
    world->kill();
    ASSERT_TRUE(world->unlock()) << world->unlockNotes().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(create(QStringLiteral("t2")).kind, Told::Kind::saved);
    ASSERT_TRUE(world->changeMasterPasswordElsewhere(QStringLiteral("Master password 3!")));
    ASSERT_EQ(world->run(world->share(one(QStringLiteral("t2")))).kind, Told::Kind::saved);
    lockAndUnlock();
    EXPECT_LE(withTag(world->onDevice(), QStringLiteral("t2")).size(), 1) << shown(QStringLiteral("t2"));
    serversBackAndSynchronise();
    expectAtMostOneCopy(QStringLiteral("t2"), QString());
}

} // namespace vornalis::test::faults
