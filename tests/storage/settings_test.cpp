/*
 * Checks the settings persistors and the key/value store beneath them against a real
 * v6-settings.json in a temporary directory. Tests put values in through the persistors or write
 * the file's bytes themselves, then compare what the getters answer with what the file holds. The
 * store keeps the loaded object in memory, so a test that wants to see what reached the disk calls
 * resetCacheForTests first or reads the file directly. The damage tests also follow the three
 * traces of a repair: the copy of the damaged file, the log line and the outcome kept by the
 * store.
 */
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/helpers/file_io.h"
#include "storage/storage_fixture.h"

#include <nlohmann/json.hpp>

using namespace vornalis;
using vornalis::test::await;

namespace {

// Adds a parsed view of the settings file to the storage fixture, which supplies the directory and
// empties the cache around each test.
class SettingsTest : public vornalis::test::StorageTest {
protected:
    // Reads the disk on each call and bypasses the SimpleStorage cache, so it shows what was
    // really stored. A missing file reaches the parser as empty bytes, so call it after something
    // has been written.
    Json fileObject() const { return json::parse(readRaw(QStringLiteral("v6-settings.json"))); }
};

// Builds the key and the name from the id, so two calls with the same arguments give equal clients
// and lists can be compared whole. With "a" the key ends in "a" and the name is "Browser a". Every
// key starts with the same text, which lets a test search the raw file once for any key left in
// clear.
AuthorizedSocketClient client(const QString& id, std::int64_t vaultIndex)
{
    return AuthorizedSocketClient{id, QStringLiteral("c2VjcmV0LWtleS0") + id, QStringLiteral("Browser ") + id,
                                  DateTime::fromParts(2024, 5, 3, 10, 0), vaultIndex};
}

} // namespace

// Walks the vault preferences through three states: nothing stored, everything set, and read back
// after the cache is dropped.
TEST_F(SettingsTest, PreferencesHaveTheirDefaultsAndKeepWhatIsSet)
{
    // There is no file yet, so each getter has to answer its own default. The autolock delay is
    // 1800 seconds (30 minutes), and the secure clipboard is the one switch that starts on.
    EXPECT_FALSE(await(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(1)), 1800);
    EXPECT_FALSE(await(LockWithSessionPersistor::getShouldAutolockWithSession(1)));
    EXPECT_TRUE(await(SecureClipboardPrefPersistor::isSecureClipboardActivated(1)));
    EXPECT_FALSE(await(ShouldForceBackupUpdates::getForced(1)));
    EXPECT_TRUE(await(FoldingStatePersistor::getFoldingState(1)).isEmpty());
    // Has to stand before the first setter, which creates the file.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("v6-settings.json")))) << "getters write nothing";

    // Apart from the password flag, which ends at false again, each value differs from its default
    // (60 against 1800, clipboard off against on). A getter that fell back to its default after
    // the reload would therefore be noticed.
    await(HasPasswordPersistor::setHasPassword(1, true));
    await(LockDelayPersistor::setAutolockDelayInSeconds(1, 60));
    await(LockWithSessionPersistor::setShouldAutolockWithSession(1, true));
    await(SecureClipboardPrefPersistor::toggleSecureClipboard(1, false));
    await(ShouldForceBackupUpdates::setForced(1));
    await(FoldingStatePersistor::setFoldingState(1, {QStringLiteral("1_2"), QStringLiteral("1_5")}));
    await(HasPasswordPersistor::setHasPassword(1, false)); // replaced in place

    // A fresh process reads the file back.
    SimpleStorage::resetCacheForTests();
    EXPECT_FALSE(await(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(1)), 60);
    EXPECT_TRUE(await(LockWithSessionPersistor::getShouldAutolockWithSession(1)));
    EXPECT_FALSE(await(SecureClipboardPrefPersistor::isSecureClipboardActivated(1)));
    EXPECT_TRUE(await(ShouldForceBackupUpdates::getForced(1)));
    // Compared as sets, so the order in which the folder ids were stored does not matter.
    EXPECT_EQ(await(FoldingStatePersistor::getFoldingState(1)),
              (QSet<QString>{QStringLiteral("1_2"), QStringLiteral("1_5")}));
    const Json object = fileObject();
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    // Comparing vectors checks the order as well as the names. VAULT_1_HAS_PASSWORD was the first
    // key set and also the last one written, and it still comes first: overwriting a value keeps
    // its position.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"VAULT_1_HAS_PASSWORD", "VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS",
                                        "VAULT_1_AUTOLOCK_WITH_SESSION", "VAULT_1_SHOULD_USE_SECURE_CLIPBOARD",
                                        "VAULT_1_HAS_FORCED_BACKUP_UPDATES", "VAULT_1_FOLDED_FOLDERS"}));
    // False is also what the getter answers when the key is missing, so only the file can show
    // that the value was stored and not removed.
    EXPECT_EQ(object["VAULT_1_HAS_PASSWORD"], Json(false));

    // A stored value of the wrong type is the caller's failure.
    await(SimpleStorage::set(QStringLiteral("VAULT_2_HAS_PASSWORD"), Json("yes")));
    // The string was stored under the very key the persistor uses for vault 2. The getter has to
    // throw here, as answering the default would hide the bad value.
    EXPECT_THROW(await(HasPasswordPersistor::hasPassword(2)), JsonTypeError);
}

// Vaults 1 and 10 begin with the same digit. A purge that matched on "VAULT_1" without the
// underscore after it would take VAULT_10_HAS_PASSWORD along.
TEST_F(SettingsTest, PurgingAVaultKeepsOtherVaultsWithTheSameDigits)
{
    await(HasPasswordPersistor::setHasPassword(1, true));
    await(HasPasswordPersistor::setHasPassword(10, true));
    // Belongs to no vault, so the purge has to leave it alone.
    await(AppRatingPersistor::set(
        AppRatingPrefs{3, DateTime::fromMillisecondsSinceEpoch(1000), DateTime::fromMillisecondsSinceEpoch(2000)}));
    await(LockDelayPersistor::setAutolockDelayInSeconds(1, 30));
    await(SimpleStorage::deleteAllSettingsAssociatedWithVault(1));
    SimpleStorage::resetCacheForTests();
    // Compares the whole file, so a leftover of vault 1 would show as well as a missing entry.
    // Both of its keys are gone, and the remaining two keep the order in which they were first
    // set.
    EXPECT_EQ(
        json::dumpString(fileObject()),
        QStringLiteral(
            R"({"VAULT_10_HAS_PASSWORD":true,"APP_RATING":{"nbOpenings":3,"lastRequestDate":1000,"firstCheckDate":2000}})"));
    // False is the default again, now that the stored true has been purged.
    EXPECT_FALSE(await(HasPasswordPersistor::hasPassword(1)));
    EXPECT_TRUE(await(HasPasswordPersistor::hasPassword(10)));
    EXPECT_EQ(await(AppRatingPersistor::get()).nbOpenings, 3);
}

// Each case loads one file content, then stores one more setting, to show that the object loaded
// can also be written back.
TEST_F(SettingsTest, DamagedSettingsFileIsRepairedAfterKeepingACopy)
{
    const struct {
        QByteArray content;
        QString readBack; // the object loaded, as compact JSON
        // Decides three expectations at once: a damaged copy, a log line and a repair outcome are
        // either all present or all absent. Stray bytes after a complete object count as damage
        // although no setting is lost, while "[]" and an empty file load as an empty object
        // without any repair.
        bool repaired;
    } cases[] = {
        {R"({"A":1,"VAULT_1_HAS_PASSWORD":true})", QStringLiteral(R"({"A":1,"VAULT_1_HAS_PASSWORD":true})"), false},
        {R"({"A":1,"VAULT_1_HAS_PASSWORD":true}xx)", QStringLiteral(R"({"A":1,"VAULT_1_HAS_PASSWORD":true})"), true},
        {R"({"A":1,"VAULT_1_HAS_PAS)", QStringLiteral(R"({"A":1})"), true},
        {"[]", QStringLiteral("{}"), false},
        {"", QStringLiteral("{}"), false},
        // Nested beyond what any reader accepts: loading it would leave a value that the next
        // write cannot walk.
        {R"({"A":1,"deep":)" + QByteArray(15000, '[') + QByteArray(15000, ']') + "}", QStringLiteral(R"({"A":1})"),
         true},
    };
    for (const auto& c : cases) {
        // The nested case holds more than 30,000 bytes, so only the first 120 go into the trace.
        SCOPED_TRACE(c.content.left(120).toStdString());
        // The cases share one directory. A copy or a day log left by the case before would be
        // counted again below.
        for (const QString& name : entries()) {
            QFile::remove(path(name));
        }
        // Closed after the removal, so that the logger does not go on writing to a log file that
        // no longer has a name.
        LocalLogger::closeAll();
        SimpleStorage::resetCacheForTests();
        writeRaw(QStringLiteral("v6-settings.json"), c.content);
        // The value is of no interest: this first access makes the store load the file, and the
        // damage is found during that load.
        await(SimpleStorage::get(QStringLiteral("A")));
        const std::optional<FileRepair> repair = await(SimpleStorage::loadRepairOutcome());
        await(SimpleStorage::set(QStringLiteral("B"), Json(2)));
        Json expected = json::parse(c.readBack);
        // For the content cut inside the second key this gives {"A":1,"B":2}: the whole member
        // survives, the cut one is dropped and the new one is added at the end.
        expected["B"] = 2;
        EXPECT_EQ(fileObject().dump(), expected.dump());
        const QStringList copies = entries().filter(QStringLiteral("v6-settings.json.damaged-"));
        EXPECT_EQ(copies.size(), c.repaired ? 1 : 0);
        const QString log = todaysLog();
        // The line break directly after the colon is part of the search, so a message that went on
        // with a detail of the content would not be counted.
        EXPECT_EQ(log.count(QStringLiteral("Settings file bad format exception : \n")), c.repaired ? 1 : 0);
        EXPECT_EQ(repair.has_value(), c.repaired);
        if (c.repaired) {
            // The copy has to match byte for byte, including the part that could not be read,
            // since the settings file itself has been replaced by then.
            EXPECT_EQ(readRaw(copies.first()), c.content);
            EXPECT_EQ(repair->damagedCopyPath, path(copies.first()));
            EXPECT_FALSE(log.contains(QStringLiteral("VAULT_1_HAS"))) << "nothing of the content is logged";
        }
    }
}

// Follows a list of clients through adding, reading, removal by vault and removal by id, with the
// raw file checked while three keys are stored.
TEST_F(SettingsTest, BrowserClientsAreStoredWithSealedKeys)
{
    EXPECT_TRUE(await(AuthorizedSocketClientsPersistor::getClients()).isEmpty());
    await(AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("a"), 1)));
    await(AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("b"), 2)));
    await(AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("c"), 1)));
    // The clients come back with their keys readable and in the order they were added.
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()),
              (QList<AuthorizedSocketClient>{client(QStringLiteral("a"), 1), client(QStringLiteral("b"), 2),
                                             client(QStringLiteral("c"), 1)}));
    const QByteArray raw = readRaw(QStringLiteral("v6-settings.json"));
    EXPECT_FALSE(raw.contains("c2VjcmV0LWtleS0")) << "no secret key in clear";
    // Sealing changes the value of secretKeyBase64 but neither the names nor the order of the
    // fields.
    const Json stored = fileObject()["AUTHORIZED_SOCKET_CLIENTS"][0];
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"authorizationId", "secretKeyBase64", "name", "creationDate",
                                        "authorizerVaultIndex"}));

    // Takes out "a" and "c", which both belong to vault 1, and leaves "b" of vault 2.
    await(AuthorizedSocketClientsPersistor::removeForVaultIndex(1));
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()),
              QList<AuthorizedSocketClient>{client(QStringLiteral("b"), 2)});
    await(AuthorizedSocketClientsPersistor::removeClient(QStringLiteral("b")));
    // Without this the empty list could come from memory and say nothing about the file.
    SimpleStorage::resetCacheForTests();
    EXPECT_TRUE(await(AuthorizedSocketClientsPersistor::getClients()).isEmpty());
    // The key stays in the file after the last client has gone.
    EXPECT_TRUE(fileObject()["AUTHORIZED_SOCKET_CLIENTS"].is_array());
}

// Starts from a file whose client key is in clear, as toMap gives it, and expects it to be
// readable at once but sealed only when the list is next written.
TEST_F(SettingsTest, BrowserClientsInClearFromEarlierVersionsAreReadAndSealedAtTheNextChange)
{
    Json legacy = Json::object();
    legacy["AUTHORIZED_SOCKET_CLIENTS"] = Json::array({client(QStringLiteral("old"), 4).toMap()});
    writeRaw(QStringLiteral("v6-settings.json"), json::dump(legacy));
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()),
              QList<AuthorizedSocketClient>{client(QStringLiteral("old"), 4)});
    // The change concerns "new" only, yet the list is stored as a whole, so the key of "old" is
    // sealed with it. The search below covers both keys.
    await(AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("new"), 4)));
    EXPECT_FALSE(readRaw(QStringLiteral("v6-settings.json")).contains("c2VjcmV0LWtleS0"));
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()).size(), 2);
}

// All four changes are started before the first is awaited. The result also depends on their
// order: "a" is missing at the end only if its removal ran after its addition, and "b" and "c"
// remain only if no change wrote back a list it had read too early.
TEST_F(SettingsTest, ConcurrentBrowserClientChangesAreNotLost)
{
    // Started together, each change reads and writes under one lock hold.
    auto a = AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("a"), 1));
    auto b = AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("b"), 1));
    auto c = AuthorizedSocketClientsPersistor::addClient(client(QStringLiteral("c"), 2));
    auto r = AuthorizedSocketClientsPersistor::removeClient(QStringLiteral("a"));
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    await(std::move(r));
    EXPECT_EQ(await(AuthorizedSocketClientsPersistor::getClients()),
              (QList<AuthorizedSocketClient>{client(QStringLiteral("b"), 1), client(QStringLiteral("c"), 2)}));
}

// With no rating stored, both dates fall back to the creation date of the device UUID and the
// count to 0.
TEST_F(SettingsTest, AppRatingDefaultsToTheInstallationDate)
{
    // The UUID has to exist before its creation date can be asked for.
    await(DeviceUUIDPersistor::get());
    const DateTime created = DeviceUUIDPersistor::getUUIDCreationDate();
    const AppRatingPrefs prefs = await(AppRatingPersistor::get());
    EXPECT_EQ(prefs.nbOpenings, 0);
    EXPECT_EQ(prefs.firstCheckDate, created);
    EXPECT_EQ(prefs.lastRequestDate, created);
    const AppRatingPrefs set{5, DateTime::fromMillisecondsSinceEpoch(1714730000123),
                             DateTime::fromMillisecondsSinceEpoch(1714000000000)};
    // The first date ends in 123 milliseconds, so a conversion that rounded to whole seconds would
    // break the equality.
    EXPECT_EQ(AppRatingPrefs::fromMap(set.toMap()), set);
}

namespace {

// Every vault save sets its password flag again: an unchanged value does not rewrite the file. An
// integer beyond 64 signed bits is refused, not read as a negative number.
TEST_F(SettingsTest, UnchangedValuesAreNotWrittenAndHugeIntegersAreRefused)
{
    // N is 2^63, one more than the largest signed 64-bit integer. M and B are ordinary values in
    // the same file, which show that N does not spoil the rest.
    writeRaw(QStringLiteral("v6-settings.json"), R"({"N":9223372036854775808,"M":5,"B":true})");
    int writes = 0;
    // Called before a file is replaced. The name test leaves out other files, so only writes of
    // the settings are counted.
    file_io::setBeforeReplaceHookForTests(
        [&writes](const QString& path) { writes += path.endsWith(QLatin1String("v6-settings.json")) ? 1 : 0; });
    // B is already true in the file, so this loads the settings but must not replace them.
    await(SimpleStorage::set(QStringLiteral("B"), Json(true)));
    EXPECT_EQ(writes, 0);
    await(SimpleStorage::set(QStringLiteral("B"), Json(false)));
    EXPECT_EQ(writes, 1);
    // The hook holds a reference to the local counter, so it has to be removed before the test
    // body ends; TearDown runs only after that.
    file_io::setBeforeReplaceHookForTests(nullptr);

    EXPECT_EQ(await(SimpleStorage::getInt(QStringLiteral("M"))), std::optional<std::int64_t>(5));
    EXPECT_THROW(await(SimpleStorage::getInt(QStringLiteral("N"))), JsonTypeError);
}

} // namespace

// A damaged settings file keeps every setting that still reads, before and after the damage, and
// names what it lost; the repaired object is stored at once, so the loss is found once.
TEST_F(SettingsTest, DamagedSettingsKeepWhatStillReadsAndNameWhatWasLost)
{
    // One browser entry shared by the cases. Its first 40 characters end inside the name
    // authorizationId, so the setting's own key is complete and can be reported as lost although
    // its value is not.
    const QByteArray clients = R"("AUTHORIZED_SOCKET_CLIENTS":[{"authorizationId":"a","name":"Browser"}])";
    const struct {
        const char* name;
        QByteArray content;
        QByteArray kept; // the object loaded, as compact JSON
        // Keys whose name could be read but whose value could not. A key that is itself cut off
        // cannot be named, so "cut short inside a key" expects an empty list.
        QStringList lost;
        // True when the content stops before the object is closed or is no object at all, so that
        // something may be missing that nobody can name. False when the damage lies in the middle
        // and the members after it were still read.
        bool partUnread;
    } cases[] = {
        {"cut short in the browsers",
         R"({"VAULT_1_HAS_PASSWORD":true,"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":60,)" + clients.left(40),
         R"({"VAULT_1_HAS_PASSWORD":true,"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":60})",
         {QStringLiteral("AUTHORIZED_SOCKET_CLIENTS")},
         true},
        {"cut short inside a key",
         R"({"VAULT_1_HAS_PASSWORD":true,"VAULT_1_AUTO_LO)",
         R"({"VAULT_1_HAS_PASSWORD":true})",
         {},
         true},
        {"one byte changed in the middle",
         R"({"VAULT_1_HAS_PASSWORD":true,"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":6#,)" + clients
             + R"(,"APP_RATING":{"nbOpenings":2}})",
         R"({"VAULT_1_HAS_PASSWORD":true,)" + clients + R"(,"APP_RATING":{"nbOpenings":2}})",
         {QStringLiteral("VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS")},
         false},
        // A member inside a damaged browser entry is not taken for a setting of its own.
        {"damage inside the browsers",
         R"({"VAULT_2_HAS_PASSWORD":false,"AUTHORIZED_SOCKET_CLIENTS":[{"authorizationId":"a",,"name":"B"}],"WINDOW_PLACEMENT":{"x":1}})",
         R"({"VAULT_2_HAS_PASSWORD":false,"WINDOW_PLACEMENT":{"x":1}})",
         {QStringLiteral("AUTHORIZED_SOCKET_CLIENTS")},
         false},
        {"not an object", R"(["VAULT_1_HAS_PASSWORD",tru)", "{}", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : entries()) {
            QFile::remove(path(name));
        }
        LocalLogger::closeAll();
        SimpleStorage::resetCacheForTests();
        writeRaw(QStringLiteral("v6-settings.json"), c.content);

        // This is the first access after the reset, so asking for the outcome is itself what loads
        // the file.
        const std::optional<FileRepair> repair = await(SimpleStorage::loadRepairOutcome());
        // ASSERT and not EXPECT, because the next lines dereference the outcome. The count of
        // copies below is asserted for the same reason, as first() needs an element.
        ASSERT_TRUE(repair.has_value());
        EXPECT_EQ(repair->lostKeys, c.lost);
        EXPECT_EQ(repair->partUnread, c.partUnread);
        const QStringList copies = entries().filter(QStringLiteral("v6-settings.json.damaged-"));
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readRaw(copies.first()), c.content);
        // No setting has been changed since the load, so the file can hold the repaired object
        // only if the repair stored it.
        EXPECT_EQ(fileObject().dump(), json::parse(c.kept).dump());

        // The next start reads the stored object as it stands.
        SimpleStorage::resetCacheForTests();
        // The repaired file is well formed, so a second load finds nothing to report and leaves no
        // second copy.
        EXPECT_EQ(await(SimpleStorage::loadRepairOutcome()), std::nullopt);
        EXPECT_EQ(entries().filter(QStringLiteral("v6-settings.json.damaged-")).size(), 1);
    }
}
