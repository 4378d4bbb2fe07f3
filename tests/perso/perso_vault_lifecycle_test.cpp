// A personal vault is created, edited through events, saved, locked and opened again from its file.
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/strength/account_password_strength.h"
#include "perso/perso_engine_fixture.h"

using namespace vornalis;
using vornalis::test::newAccount;
using vornalis::test::PersoEngineTest;

// The steps build on one another, and the counts include the two events that creation queues: 2 at
// first, 3 with the account, 4 with the renaming. An event added to the creation shifts these
// numbers.
TEST_F(PersoEngineTest, CreateEditLockAndUnlockFromFile)
{
    auto vault = createVault(1);
    ASSERT_TRUE(vault->isUnlocked());
    const RawPersoVaultContent* content = vault->content();
    ASSERT_TRUE(content->metadata.syncID.has_value());
    EXPECT_TRUE(server->hasVault(*content->metadata.syncID));
    EXPECT_EQ(content->metadata.currentDeviceIndex, 1);
    // A new vault holds no element yet, and its last element index is then -1, not 0.
    EXPECT_EQ(content->metadata.lastElementIndex, -1);
    EXPECT_EQ(content->metadata.syncAuthCode.size(), 22);
    // The key is kept as Base64 text, so its length is checked once decoded: 32 bytes.
    EXPECT_EQ(QByteArray::fromBase64(content->metadata.syncKey.toLatin1()).size(), 32);
    // Registering the vault on the server does not send its events. Both wait in the queue for the
    // first synchronisation, the backup key ahead of the device.
    ASSERT_EQ(content->eventQueue.size(), 2);
    EXPECT_TRUE(content->eventQueue[0].is<PasswordBackupKeyGenerationEvent>());
    EXPECT_TRUE(content->eventQueue[1].is<DeviceAdditionEvent>());
    EXPECT_EQ(vault->unlockedState()->devices.size(), 1);
    EXPECT_FALSE(test::await(perso_storage::hasPassword(1)));
    EXPECT_TRUE(filesOn(deviceA).contains(QStringLiteral("v6-vault1.DATA.txt")));

    vault->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("Mail")));
    // The synchronisation moves the queue into the indexed list: 2 creation events and 1 account
    // make 3, here and on the server.
    sync(vault);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
    EXPECT_EQ(vault->content()->eventList.size(), 3u);
    EXPECT_EQ(server->vaultEvents(syncIdOf(*vault)).size(), 3);
    ASSERT_EQ(vault->unlockedState()->internetAccounts.size(), 1);

    // This event goes straight into the queue and not through addEvent, and the next
    // synchronisation must still send it. It is the fourth event, hence index 3 counting from 0.
    vault->content()->eventQueue.append(InternetAccountNameEditionEvent{
        .elId = QStringLiteral("1_0"), .name = QStringLiteral("Mail box"), .date = DateTime::now()});
    sync(vault);
    const auto status = server->deviceStatus(syncIdOf(*vault), 1);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->lastEventIndex, 3);
    EXPECT_TRUE(status->missingEventIds.isEmpty());
    // This is a copy, because the lock drops the content, and the reopened vault is compared with
    // it at the end.
    const EventMap heldBeforeLock = vault->content()->eventList;

    // The count is read before the search and the filter are set, so the single refresh expected
    // below covers those calls and the lock together.
    const int refreshesBefore = broadcast->count();
    accountPasswordStrength(QStringLiteral("rated while open"), {}, QString(), QStringLiteral("Mail box"));
    // Without an entry here, the check for an empty cache after the lock would pass without
    // proving anything.
    ASSERT_GT(passwordStrengthCacheSize(), 0u);
    setSearch(QStringLiteral("mail"));
    setFilter({.showSecureCodes = true});
    vault->lock();
    EXPECT_FALSE(vault->isUnlocked());
    EXPECT_FALSE(vault->hasContent());
    EXPECT_EQ(passwordStrengthCacheSize(), 0u); // no rating of its passwords outlives the lock
    EXPECT_EQ(searchState().value(), QString());
    EXPECT_FALSE(credentialFilterState().value()->hasFilters());
    EXPECT_EQ(broadcast->count(), refreshesBefore + 1);

    EXPECT_THROW(test::await(vault->authWithPassword(QStringLiteral("not the password"))),
                 WrongMasterPasswordException);
    EXPECT_FALSE(vault->isUnlocked());

    // A fresh engine, as after a restart, opens the same file.
    auto reopened = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("Perso")});
    test::await(reopened->authWithoutPassword());
    ASSERT_TRUE(reopened->isUnlocked());
    // The test never writes the file itself, so equal lists show that the engine had put all four
    // events there before the lock.
    EXPECT_EQ(reopened->content()->eventList, heldBeforeLock);
    ASSERT_EQ(reopened->unlockedState()->internetAccounts.size(), 1);
    EXPECT_EQ(reopened->unlockedState()->internetAccounts[0].name, QStringLiteral("Mail box"));
    // One account counts once, although two events concern it: its creation and its renaming.
    EXPECT_EQ(reopened->passwordOccurrences().value(QStringLiteral("secret")), 1);
}

// The key is derived from the file's first bytes while the rest is read: a file much longer than
// those bytes, and one that starts with a byte-order mark, open as they always did.
TEST_F(PersoEngineTest, LongVaultFilesAndFilesWithAByteOrderMarkOpen)
{
    auto vault = createVault(1);
    for (int i = 0; i < 200; ++i) {
        vault->addEvent(newAccount(QStringLiteral("1_%1").arg(i), QStringLiteral("Account number %1").arg(i)));
    }
    sync(vault);
    vault->lock();
    const QByteArray written = *test::await(perso_storage::readVaultFileBytes(1));
    // The file must be far longer than the part read first, or the test would not show that the
    // rest is read and joined correctly.
    ASSERT_GT(written.size(), 8 * VornalisCryptographyV2::kPasswordBoxHeadBytes);
    for (const bool withMark : {false, true}) {
        SCOPED_TRACE(withMark);
        // Each round starts from the bytes kept in memory, so the mark is never added twice. The
        // round without it is the control; in the other, the mark takes three bytes in UTF-8 and
        // pushes the encrypted text back by as much.
        test::await(perso_storage::writeVaultFile(
            1, (withMark ? QStringLiteral("\ufeff") : QString()) + QString::fromUtf8(written)));
        auto reopened = PersoVaultOrchestrator::create(PersoVaultPublicDescription{1, QStringLiteral("Perso")});
        test::await(reopened->authWithoutPassword());
        ASSERT_TRUE(reopened->isUnlocked());
        EXPECT_EQ(reopened->unlockedState()->internetAccounts.size(), 200u);
    }
}

TEST_F(PersoEngineTest, VaultCreatedWithoutNetworkRegistersAtItsFirstSynchronisation)
{
    // The server goes down before the creation, so registering fails. The vault is still created:
    // the failure is only reported, the sync id stays empty and the two events wait in the queue.
    serverDown();
    auto vault = createVault(1);
    EXPECT_FALSE(vault->content()->metadata.syncID.has_value());
    EXPECT_EQ(vault->content()->eventQueue.size(), 2);
    EXPECT_TRUE(reporter->contexts().contains(QStringLiteral("PersoVaultCreateMethod.createVirginVault")));

    serverUp();
    // This one call has to obtain the sync id first, then send the events queued while offline.
    sync(vault);
    ASSERT_TRUE(vault->content()->metadata.syncID.has_value());
    EXPECT_EQ(server->vaultEvents(syncIdOf(*vault)).size(), 2);
    EXPECT_TRUE(vault->content()->eventQueue.isEmpty());
}

TEST_F(PersoEngineTest, MissingFileAndLockedOperations)
{
    // Nothing was ever written for index 7, so opening it fails as an empty vault and not as a
    // damaged one.
    auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{7, QStringLiteral("Nothing")});
    EXPECT_THROW(test::await(vault->authWithoutPassword()), EmptyVaultDataException);
    EXPECT_THROW(vault->addEvent(newAccount(QStringLiteral("1_0"), QStringLiteral("x"))), VaultLockedException);
    EXPECT_THROW(test::await(vault->launchDeviceSynchro()), VaultLockedException);
    // Unlike the calls above, these two do not throw on a locked vault. They return nothing, so a
    // caller cannot tell a locked vault from an empty one by them.
    EXPECT_TRUE(vault->allVaultEvents().empty());
    EXPECT_TRUE(vault->getOwnedSharedVaultIds().isEmpty());
}

TEST_F(PersoEngineTest, AllVaultEventsAreIndexedThenQueued)
{
    auto vault = PersoVaultOrchestrator::virgin(PersoVaultPublicDescription{3, QStringLiteral("V")});
    auto name = [](int i) {
        return VornalisEvent(FolderCreationEvent{.elId = QString::number(i), .name = QString::number(i)});
    };
    // The indexes are inserted out of order and with gaps, so the expected 2, 5, 9 can come only
    // from sorting by index. The queued events have no index yet and follow in their queue order.
    vault->content()->eventList[5] = name(5);
    vault->content()->eventList[2] = name(2);
    vault->content()->eventList[9] = name(9);
    vault->content()->eventQueue = {name(100), name(101)};
    const auto events = vault->allVaultEvents();
    ASSERT_EQ(events.size(), 5u);
    QStringList order;
    for (const auto& event : events) {
        order.append(event.as<FolderCreationEvent>()->elId);
    }
    EXPECT_EQ(order, QStringList({"2", "5", "9", "100", "101"}));
}

TEST_F(PersoEngineTest, UnreadableDecryptedContentIsReportedAndLeavesTheVaultLocked)
{
    // Each text is properly encrypted, so decryption succeeds and only the reading of the result
    // can fail. The last case shows what is tolerated: a byte-order mark and an absent eventList,
    // whereas an eventList that is null is refused.
    const struct {
        QString clear;
        bool opens;
    } cases[] = {
        {QStringLiteral("not json"), false},
        {QStringLiteral("{\"eventList\":{}"), false}, // cut short
        {QStringLiteral("[]"), false}, // not an object
        {QStringLiteral("{\"eventList\":null}"), false}, // a key of the wrong type
        {QStringLiteral("\ufeff{\"eventQueue\":[]}"), true},
    };
    for (const auto& c : cases) {
        const QString line1 =
            test::await(VornalisCryptographyV2::encryptWithPassword(c.clear, defaultMasterPassword(), false));
        // The second line, the password backup, is left empty; the case that opens shows that this
        // does not prevent an unlock.
        test::await(perso_storage::writeVaultFile(9, PersoDataFileContent{line1, QString()}.toString()));
        auto vault = PersoVaultOrchestrator::create(PersoVaultPublicDescription{9, QStringLiteral("Broken")});
        // Reports of the previous round are dropped, or they could satisfy the check at the end of
        // this one.
        reporter->reports.clear();
        if (c.opens) {
            test::await(vault->authWithoutPassword());
            EXPECT_TRUE(vault->isUnlocked()) << c.clear.toStdString();
            continue;
        }
        EXPECT_THROW(test::await(vault->authWithoutPassword()), CorruptedVaultDataException) << c.clear.toStdString();
        // Work still waiting in the event loop runs first, so a late unlock would be seen by the
        // next check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(vault->isUnlocked()) << c.clear.toStdString();
        EXPECT_TRUE(reporter->contexts().contains(QStringLiteral("perso_vault.authWithoutPassword")))
            << c.clear.toStdString();
    }
}

namespace {

// The browser link asks whether an account for a site already exists: same origin (scheme, host,
// port), and the same login and password when they are given.
TEST_F(PersoEngineTest, AnExistingAccountIsFoundByOriginLoginAndPassword)
{
    auto vault = createVault(1);
    // The first address has no host. The search must pass over it and still reach the second one;
    // the account below does the same with a text that is no address.
    vault->addEvent(InternetAccountCreationEvent{.elId = "1_0",
                                                 .name = "Mail",
                                                 .urls = {"https://", "https://mail.example.com/inbox"},
                                                 .login = "me",
                                                 .pwd = "p1",
                                                 .parentID = kRootFolderId,
                                                 .date = DateTime::now()});
    vault->addEvent(InternetAccountCreationEvent{.elId = "1_1",
                                                 .name = "Shop",
                                                 .urls = {"not a url", "http://shop.example.com:8080"},
                                                 .login = "you",
                                                 .pwd = "p2",
                                                 .parentID = kRootFolderId,
                                                 .date = DateTime::now()});
    sync(vault);
    // A login or password left as nullopt is not compared. Path and query do not count, but the
    // port does: shop.example.com without a port means 80 over http, which is not the stored 8080.
    const struct {
        const char* url;
        std::optional<QString> login;
        std::optional<QString> password;
        bool found;
    } cases[] = {
        {"https://mail.example.com/login?x=1", std::nullopt, std::nullopt, true},
        {"https://mail.example.com/", QString("me"), QString("p1"), true},
        {"https://mail.example.com/", QString("you"), std::nullopt, false},
        {"https://mail.example.com/", std::nullopt, QString("p2"), false},
        {"http://mail.example.com/", std::nullopt, std::nullopt, false},
        {"http://shop.example.com:8080/cart", QString("you"), QString("p2"), true},
        {"http://shop.example.com/cart", std::nullopt, std::nullopt, false},
        {"https://other.example.com/", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(vault->hasExistingSameAccount(QUrl(QString::fromLatin1(c.url)), c.login, c.password), c.found);
    }
    vault->lock();
    // A locked vault throws instead of answering false, which would read as "no such account".
    EXPECT_THROW(vault->hasExistingSameAccount(QUrl("https://mail.example.com/"), std::nullopt, std::nullopt),
                 VaultLockedException);
}

} // namespace
