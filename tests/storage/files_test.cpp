/*
 * Exercises the storage layer against a real folder: where files go, who may read them, in which
 * order operations on them run, and what survives damage or an interrupted write. The tests go in
 * through the persistors and check the result from behind with the fixture's writeRaw, readRaw,
 * entries and todaysLog, while await turns an asynchronous result into a value or a thrown
 * exception. The folder in use is named by the environment variable VORNALIS_DATA_DIR, which is
 * state of the whole process, so a test that changes it redirects every later persistor call but
 * not the fixture's path().
 */
#include "business_logic/platform_and_web_services/files/local_data_protection.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "storage/storage_fixture.h"
#include "support/unwritable_folder.h"
#include "vornalis_core/linux/files_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace vornalis;
using vornalis::test::await;

namespace {

class FilesTest : public vornalis::test::StorageTest {};

QFileDevice::Permissions ownerOnly() { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }

// Permissions without the duplicated "user" bits Qt also reports.
QFileDevice::Permissions unixPermissions(const QString& path)
{
    // Qt sets the User bits according to the rights of the running user, so without the mask a
    // file of mode 0600 would not compare equal to ownerOnly().
    return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

TEST_F(FilesTest, FilesDirectoryFollowsTheEnvironmentAndIsCreatedOwnerOnly)
{
    // getFile adds the "v6-" prefix. Raw file names in these tests therefore carry it, while names
    // and prefixes passed to VornalisFiles do not.
    EXPECT_EQ(VornalisFiles::getFile(QStringLiteral("vaults.json")), path(QStringLiteral("v6-vaults.json")));

    // XDG_DATA_HOME counts only once the explicit override is gone. The path is computed while it
    // is set, and the variable is cleared straight afterwards so that nothing later resolves to
    // this folder.
    qunsetenv("VORNALIS_DATA_DIR");
    const QString xdg = m_dir.path() + QStringLiteral("/xdg");
    qputenv("XDG_DATA_HOME", xdg.toUtf8());
    const QString dir = filesDirectoryPath();
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dir, xdg + QStringLiteral("/Vornalis"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // A folder needs the execute bit to be entered, so the expected mode is 0700 here and not the
    // 0600 of ownerOnly().
    EXPECT_EQ(unixPermissions(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A file where the directory should be: no directory, and every file operation fails.
    qputenv("VORNALIS_DATA_DIR", path(QStringLiteral("blocker")).toUtf8());
    writeRaw(QStringLiteral("blocker"), "x");
    // The same failure shows in two ways: the path function returns an empty string, and getFile
    // turns that state into an exception instead of building a name from it.
    EXPECT_TRUE(filesDirectoryPath().isEmpty());
    EXPECT_THROW(VornalisFiles::getFile(QStringLiteral("uuid")), ReadFilesDirectoryException);
}

// A data folder that cannot be made keeps the system's error for the first folder on its path that
// could not be made (the window words it in its own language), not that its parent is missing.
TEST_F(FilesTest, ADataFolderThatCannotBeMadeKeepsTheErrorOfTheFolderThatRefused)
{
    // The choice is read from the environment at each call, so setting the variable is enough to
    // try another folder within one test.
    const auto choose = [](const QString& folder) {
        qputenv("VORNALIS_DATA_DIR", folder.toUtf8());
        return chooseFilesDirectory();
    };
    // Takes a list of accepted error numbers because a refused folder may answer with EACCES or
    // EPERM, depending on how the refusal is made. The reason text must belong to the very number
    // reported, hence the comparison with strerror of that number.
    const auto expectNotMade = [](const FilesDirectoryChoice& notMade, std::initializer_list<int> errors) {
        EXPECT_FALSE(notMade.usable) << notMade.path.toStdString();
        EXPECT_FALSE(notMade.inTheWay) << notMade.path.toStdString();
        EXPECT_TRUE(std::find(errors.begin(), errors.end(), notMade.errorNumber) != errors.end())
            << notMade.path.toStdString() << ": " << notMade.errorNumber;
        EXPECT_EQ(notMade.systemReason, QString::fromLocal8Bit(std::strerror(notMade.errorNumber)));
    };

    writeRaw(QStringLiteral("blocker"), "x");
    // "blocker" is a regular file, so making "blocker/share" fails with ENOTDIR. The obstacle is
    // higher up than the data folder itself, which is why inTheWay stays false.
    expectNotMade(choose(path(QStringLiteral("blocker")) + QStringLiteral("/share/Vornalis")), {ENOTDIR});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("blocker")) + QStringLiteral("/share")));

    const QString locked = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const vornalis::test::UnwritableFolder unwritable(locked);
    // Permission bits do not stop root, for example, so the test first asks whether the refusal
    // really holds. The ENOTDIR half above has already run when this skips.
    if (!unwritable.holds()) {
        GTEST_SKIP() << "this system gives no folder that refuses new entries";
    }
    // The first path is refused at its last folder, the second already at "locked/local".
    // Reporting the error of the deepest folder would give ENOENT for the second, since its parent
    // is missing, and would hide the refusal that caused it.
    for (const QString& below : {QStringLiteral("/Vornalis"), QStringLiteral("/local/share/Vornalis")}) {
        expectNotMade(choose(locked + below), {EACCES, EPERM});
    }
}

TEST_F(FilesTest, PrefixTestsAndDeletionConsiderRegularFilesOnly)
{
    // The dot in the prefix "vault3." is what separates vault 3 from vault 30. Without it,
    // deleting the files of vault 3 would take those of vault 30 along.
    writeRaw(QStringLiteral("v6-vault3.DATA.txt"), "a");
    writeRaw(QStringLiteral("v6-vault3.OFFLINE_CACHE.json"), "b");
    writeRaw(QStringLiteral("v6-vault30.DATA.txt"), "c");
    // A folder whose name matches a prefix, to show that the name alone is not enough.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("v6-vault4.x")));
    EXPECT_TRUE(VornalisFiles::hasFileStartingWith(QStringLiteral("vault3.")));
    EXPECT_FALSE(VornalisFiles::hasFileStartingWith(QStringLiteral("vault4.")));
    // Matching is case-sensitive.
    EXPECT_FALSE(VornalisFiles::hasFileStartingWith(QStringLiteral("Vault3.")));
    await(VornalisFiles::deleteAllFilesStartingWith(QStringLiteral("vault3.")));
    EXPECT_EQ(entries(), QStringList({QStringLiteral("v6-vault30.DATA.txt"), QStringLiteral("v6-vault4.x")}));
    // The plain listing does count the folder, unlike the prefix test: vault 30's file and
    // "v6-vault4.x" make two.
    EXPECT_EQ(VornalisFiles::listDirectoryContent().size(), 2);
}

TEST_F(FilesTest, EveryPersistorWritesAndReadsBackOwnerOnly)
{
    // An absent file is an ordinary state and reads as nothing rather than as an error, so callers
    // can tell "never written" from "unreadable".
    EXPECT_EQ(await(PersoVaultPersistor::read(2)), std::nullopt);
    EXPECT_EQ(await(PersoSharedVaultPersistor::read(2, QStringLiteral("1_4"))), std::nullopt);
    EXPECT_EQ(await(ProVaultOfflineCachePersistor::read(2)), std::nullopt);
    EXPECT_EQ(await(ProVaultUnsentChangesPersistor::read(2)), std::nullopt);
    EXPECT_EQ(await(ProDeviceAuthenticationKeyPairPersistor::get(2)), std::nullopt);
    EXPECT_EQ(await(ProDevicePasswordBackupKeyPairPersistor::get(2)), std::nullopt);
    EXPECT_EQ(await(GpoConfigurationPersistor::get()), std::nullopt);

    // Large enough that a partial write or read would show, with a character that takes two bytes
    // in UTF-8 and a final newline that trimming would lose: 200002 characters, 200003 bytes.
    const QString big = QString(200000, QLatin1Char('x')) + QStringLiteral("\u00e9\n");
    await(PersoVaultPersistor::write(2, big));
    await(PersoSharedVaultPersistor::write(2, QStringLiteral("1_4"), QStringLiteral("shared")));
    await(ProVaultOfflineCachePersistor::write(2, QStringLiteral("{\"cache\":1}")));
    await(ProVaultUnsentChangesPersistor::write(2, QStringLiteral("unsent")));
    const Base64KeyPair auth{QStringLiteral("cHViMQ=="), QStringLiteral("cHJpdmF0ZTE=")};
    const Base64KeyPair backup{QStringLiteral("cHViMg=="), QStringLiteral("cHJpdmF0ZTI=")};
    await(ProDeviceAuthenticationKeyPairPersistor::set(2, auth));
    await(ProDevicePasswordBackupKeyPairPersistor::set(2, backup));
    // Planted by hand because the test only reads this file through its persistor. Its permissions
    // are therefore not among those checked below.
    writeRaw(QStringLiteral("v6-gpo-configuration.json"), "{\"proConfigUrl\":\"https://x\"}");

    EXPECT_EQ(await(PersoVaultPersistor::read(2)), big);
    EXPECT_EQ(await(PersoSharedVaultPersistor::read(2, QStringLiteral("1_4"))), QStringLiteral("shared"));
    EXPECT_TRUE(PersoSharedVaultPersistor::hasFile(2, QStringLiteral("1_4")));
    EXPECT_EQ(await(ProVaultOfflineCachePersistor::read(2)), QStringLiteral("{\"cache\":1}"));
    EXPECT_EQ(await(ProVaultUnsentChangesPersistor::read(2)), QStringLiteral("unsent"));
    EXPECT_EQ(await(ProDeviceAuthenticationKeyPairPersistor::get(2)), auth);
    EXPECT_EQ(await(ProDevicePasswordBackupKeyPairPersistor::get(2)), backup);
    EXPECT_EQ(await(GpoConfigurationPersistor::get()), QStringLiteral("{\"proConfigUrl\":\"https://x\"}"));

    // The list also spells out the on-disk names, which must stay stable for existing files to be
    // found. The data protection key is not written by any call above directly; it appears when
    // the key pairs are sealed.
    for (const QString& name :
         {QStringLiteral("v6-vault2.DATA.txt"), QStringLiteral("v6-vault2.sharedVault1_4.txt"),
          QStringLiteral("v6-vault2.OFFLINE_CACHE.json"), QStringLiteral("v6-vault2.UNSENT_CHANGES.txt"),
          QStringLiteral("v6-vault2.deviceAuthenticationKeyPair.txt"),
          QStringLiteral("v6-vault2.devicePasswordBackupKeyPair.txt"), QStringLiteral("v6-data-protection.key")}) {
        EXPECT_EQ(unixPermissions(path(name)), ownerOnly()) << name.toStdString();
    }
    // The private halves are not on disk in clear.
    EXPECT_FALSE(readRaw(QStringLiteral("v6-vault2.deviceAuthenticationKeyPair.txt")).contains("cHJpdmF0ZTE="));
    EXPECT_FALSE(readRaw(QStringLiteral("v6-vault2.devicePasswordBackupKeyPair.txt")).contains("cHJpdmF0ZTI="));

    await(PersoSharedVaultPersistor::deleteFile(2, QStringLiteral("1_4")));
    await(ProVaultOfflineCachePersistor::deleteFile(2));
    await(ProVaultOfflineCachePersistor::deleteFile(2)); // absent: nothing to do
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(2, QStringLiteral("1_4")));
    EXPECT_EQ(await(ProVaultOfflineCachePersistor::read(2)), std::nullopt);
    EXPECT_EQ(await(ProVaultUnsentChangesPersistor::read(2)), QStringLiteral("unsent")); // a file of its own

    // Set aside whole, under the next number each time, owner-only still; an absent file, nothing.
    EXPECT_EQ(await(ProVaultSetAsideUnsentChangesPersistor::setAside(2)), std::optional<int>(1));
    // Setting aside moves the file instead of copying it, so a second call finds nothing to move
    // and uses up no number.
    EXPECT_EQ(await(ProVaultSetAsideUnsentChangesPersistor::setAside(2)), std::nullopt);
    EXPECT_EQ(await(ProVaultUnsentChangesPersistor::read(2)), std::nullopt);
    await(ProVaultUnsentChangesPersistor::write(2, QStringLiteral("unsent 2")));
    // Number 1 is still on disk, so this one becomes 2 and the earlier copy is not overwritten.
    EXPECT_EQ(await(ProVaultSetAsideUnsentChangesPersistor::setAside(2)), std::optional<int>(2));
    EXPECT_EQ(ProVaultSetAsideUnsentChangesPersistor::numbers(2), QList<int>({1, 2}));
    // Vault 20 has no such files; those of vault 2 must not be counted as its own.
    EXPECT_TRUE(ProVaultSetAsideUnsentChangesPersistor::numbers(20).isEmpty());
    EXPECT_EQ(await(ProVaultSetAsideUnsentChangesPersistor::read(2, 1)), QStringLiteral("unsent"));
    EXPECT_EQ(await(ProVaultSetAsideUnsentChangesPersistor::read(2, 2)), QStringLiteral("unsent 2"));
    // The first copy carries no number in its name, and the suffix starts with "-2" for the
    // second.
    for (const QString& name : {QStringLiteral("v6-vault2.UNSENT_CHANGES_SET_ASIDE.txt"),
                                QStringLiteral("v6-vault2.UNSENT_CHANGES_SET_ASIDE-2.txt")}) {
        EXPECT_EQ(unixPermissions(path(name)), ownerOnly()) << name.toStdString();
    }
    await(ProVaultSetAsideUnsentChangesPersistor::deleteFile(2, 1));
    // Copies keep their number when an earlier one is deleted, so a number held by a caller goes
    // on meaning the same file.
    EXPECT_EQ(ProVaultSetAsideUnsentChangesPersistor::numbers(2), QList<int>({2}));
    EXPECT_EQ(await(ProVaultSetAsideUnsentChangesPersistor::setAside(2)), std::nullopt);
    await(ProVaultUnsentChangesPersistor::write(2, QStringLiteral("unsent")));
    await(ProVaultUnsentChangesPersistor::deleteFile(2));
    EXPECT_EQ(await(ProVaultUnsentChangesPersistor::read(2)), std::nullopt);

    // A deletion asked while a write is on its way comes after it: the file stays deleted.
    auto writing = PersoSharedVaultPersistor::write(2, QStringLiteral("1_5"), QStringLiteral("late"));
    // The write has been started but not awaited. If the deletion did not queue behind it, it
    // would find no file, and the write finishing afterwards would bring the file back.
    await(PersoSharedVaultPersistor::deleteFile(2, QStringLiteral("1_5")));
    await(std::move(writing));
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(2, QStringLiteral("1_5")));
}

TEST_F(FilesTest, KeyPairFilesInClearFromEarlierVersionsStillReadAndBadOnesFail)
{
    // Plain JSON has to be recognised beside the sealed form, or key pairs stored unsealed would
    // be lost.
    writeRaw(QStringLiteral("v6-vault5.deviceAuthenticationKeyPair.txt"), R"({"public":"cA==","private":"cQ=="})");
    EXPECT_EQ(await(ProDeviceAuthenticationKeyPairPersistor::get(5)),
              (Base64KeyPair{QStringLiteral("cA=="), QStringLiteral("cQ==")}));
    // With the private half missing the read throws. Returning nothing would make a damaged file
    // look like a device that has no key pair yet.
    writeRaw(QStringLiteral("v6-vault6.deviceAuthenticationKeyPair.txt"), R"({"public":"cA=="})");
    EXPECT_THROW(await(ProDeviceAuthenticationKeyPairPersistor::get(6)), JsonTypeError);
    // A sealed file from another installation (another key) does not open.
    writeRaw(QStringLiteral("v6-vault7.deviceAuthenticationKeyPair.txt"),
             LocalDataProtection::protect(QStringLiteral("{}")).toUtf8());
    // The sealed text was made with the key of this folder. Removing that key and moving to
    // another folder leaves the copy with no key that fits it.
    QFile::remove(path(QStringLiteral("v6-data-protection.key")));
    qputenv("VORNALIS_DATA_DIR", (m_dir.path() + QStringLiteral("/other")).toUtf8());
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/other")));
    // path() still points into the first folder although the variable now names "other", so this
    // copies from the old data folder to the new one.
    QFile::copy(path(QStringLiteral("v6-vault7.deviceAuthenticationKeyPair.txt")),
                m_dir.path() + QStringLiteral("/other/v6-vault7.deviceAuthenticationKeyPair.txt"));
    // The sealed content is "{}", which would give a JsonTypeError once opened.
    // DataProtectionError shows that the failure comes earlier, at the unsealing.
    EXPECT_THROW(await(ProDeviceAuthenticationKeyPairPersistor::get(7)), DataProtectionError);
}

TEST_F(FilesTest, AWriteInterruptedBeforeTheRenameLeavesThePreviousFileIntact)
{
    await(PersoVaultPersistor::write(1, QStringLiteral("first")));
    // The hook runs once the new content is ready and before it takes the place of the old file.
    // Throwing there stands in for a crash at the worst moment.
    file_io::setBeforeReplaceHookForTests([](const QString&) { throw std::runtime_error("crash before rename"); });
    EXPECT_THROW(await(PersoVaultPersistor::write(1, QStringLiteral("second, longer text"))), std::runtime_error);
    // The vault list goes through the same replacement step, so the one hook stops it too.
    EXPECT_THROW(await(RawVaultListPersistor::persist(PersistableVaultList{7, {}, {}})), std::runtime_error);
    // The hook is global to the process. Left in place, it would make every later write fail, in
    // other tests as well.
    file_io::setBeforeReplaceHookForTests({});
    EXPECT_EQ(await(PersoVaultPersistor::read(1)), QStringLiteral("first"));
    // No temporary file is left behind, and nothing was created for the vault list.
    EXPECT_EQ(entries(), QStringList({QStringLiteral("v6-vault1.DATA.txt")}));
}

TEST_F(FilesTest, WritesAndReadsOfOneFileRunInRequestOrder)
{
    // All three operations are requested before any is awaited. The read must return "one":
    // nothing would mean it overtook the first write, "two" that the second write overtook it.
    auto w1 = PersoVaultPersistor::write(1, QStringLiteral("one"));
    auto r = PersoVaultPersistor::read(1);
    auto w2 = PersoVaultPersistor::write(1, QStringLiteral("two"));
    await(std::move(w1));
    EXPECT_EQ(await(std::move(r)), QStringLiteral("one"));
    await(std::move(w2));
    EXPECT_EQ(await(PersoVaultPersistor::read(1)), QStringLiteral("two"));
}

// An unlock reads the vault file's first bytes, then the rest while the key is derived: a write
// that lands in between must not give it the start of one file and the rest of another.
TEST_F(FilesTest, AnOpenedVaultFileIsReadAsItWasWhenOpened)
{
    // The second argument is the number of bytes to read ahead into head. A missing file gives
    // nothing here too, whatever that number is.
    EXPECT_EQ(await(PersoVaultPersistor::open(1, 4)), std::nullopt);
    await(PersoVaultPersistor::write(1, QStringLiteral("first version")));
    std::optional<PersoVaultPersistor::Opened> opened = await(PersoVaultPersistor::open(1, 5));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->head, QByteArray("first"));
    // A write puts a new file under the name by renaming, while the handle opened earlier stays on
    // the old one. Writing in place would change the bytes under the reader.
    await(PersoVaultPersistor::write(1, QStringLiteral("second, longer version")));
    EXPECT_EQ(opened->file->readAll(), QByteArray("first version"));
    // head() starts from the beginning even after readAll, and asking for more than there is
    // returns what exists, here 13 bytes out of 100.
    EXPECT_EQ(opened->file->head(100), QByteArray("first version"));
    EXPECT_EQ(await(PersoVaultPersistor::readBytes(1)), QByteArray("second, longer version"));
}

TEST_F(FilesTest, SharedVaultIdentifiersCannotLeaveTheDirectory)
{
    // The identifier becomes part of a file name, so path separators and dots must be refused
    // before any path is built. Cleaning them away instead could map two identifiers to one file.
    EXPECT_THROW(PersoSharedVaultPersistor::fileName(1, QStringLiteral("../../x")), std::invalid_argument);
    EXPECT_THROW(await(PersoSharedVaultPersistor::write(1, QStringLiteral("a/b"), QStringLiteral("x"))),
                 std::invalid_argument);
    // The name comes back without the "v6-" prefix, which getFile adds later.
    EXPECT_EQ(PersoSharedVaultPersistor::fileName(3, QStringLiteral("2_7")),
              QStringLiteral("vault3.sharedVault2_7.txt"));
}

TEST_F(FilesTest, DeviceIdentifierIsCreatedOnceAndDatesTheInstallation)
{
    const DateTime before = DateTime::now();
    // No identifier has been stored yet, so the date must be close to the present moment. The
    // tolerance is 5000000 microseconds, or 5 seconds, in either direction.
    EXPECT_LE(
        std::abs(DeviceUUIDPersistor::getUUIDCreationDate().microsecondsSinceEpoch() - before.microsecondsSinceEpoch()),
        5000000);
    const QString first = await(DeviceUUIDPersistor::get());
    // The pattern is a random UUID in lower case: the third group starts with the version digit 4,
    // the fourth with one of the variant digits 8, 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(first)
            .hasMatch())
        << first.toStdString();
    // The second call has to return the stored value. A fresh one each time would also match the
    // pattern but would change the device's identity.
    EXPECT_EQ(await(DeviceUUIDPersistor::get()), first);
    EXPECT_EQ(QString::fromUtf8(readRaw(QStringLiteral("v6-uuid"))), first);
    // Read as stored, without trimming.
    writeRaw(QStringLiteral("v6-uuid"), "custom id\n");
    EXPECT_EQ(await(DeviceUUIDPersistor::get()), QStringLiteral("custom id\n"));
}

TEST_F(FilesTest, VaultListIsCreatedWhenMissingAndRoundTrips)
{
    // Reading has a side effect here: when the file is missing, the empty list is also written, as
    // the next check shows.
    EXPECT_EQ(await(RawVaultListPersistor::read()), PersistableVaultList::empty());
    // Compared as exact text, so key order and the absence of spaces count. Indexes are handed out
    // from 1.
    EXPECT_EQ(readRaw(QStringLiteral("v6-vaults.json")),
              R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[]})");
    PersistableVaultList list;
    list.nextVaultIndex = 3;
    list.persoVaultList = {PersoVaultPublicDescription{1, QStringLiteral("Perso")},
                           PersoVaultPublicDescription{2, QStringLiteral("Famille \u00e9")}};
    await(RawVaultListPersistor::persist(list));
    EXPECT_EQ(await(RawVaultListPersistor::read()), list);
    EXPECT_EQ(unixPermissions(path(QStringLiteral("v6-vaults.json"))), ownerOnly());
}

// A damaged list of any size leaves only an excerpt of its text in the day log.
TEST_F(FilesTest, VaultListRepairLogsAnExcerptOfTheText)
{
    // The text breaks off inside a string, so no complete object can be saved from it and the read
    // falls back to the empty list.
    const QByteArray damaged = R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":")" + QByteArray(5000, 'n');
    writeRaw(QStringLiteral("v6-vaults.json"), damaged);
    EXPECT_EQ(await(RawVaultListPersistor::read()), PersistableVaultList::empty());
    // value(0) gives an empty string when no line matches, so a missing log entry fails the check
    // below instead of reading out of range.
    const QString line =
        todaysLog().split(QLatin1Char('\n')).filter(QStringLiteral("Vault list file bad format")).value(0);
    // The damaged text is 57 characters of JSON plus 5000 times "n". The line thus ends with the
    // 57, then 43 of the "n", then "... (5057 characters)".
    EXPECT_TRUE(line.endsWith(QStringLiteral("Vault list file bad format exception : ")
                              + QString::fromUtf8(damaged.left(100))
                              + QStringLiteral("... (%1 characters)").arg(damaged.size())))
        << line.left(300).toStdString();
}

TEST_F(FilesTest, DamagedVaultListIsRepairedAfterKeepingACopy)
{
    const QByteArray good = R"({"nextVaultIndex":4,"persoVaultList":[{"index":3,"name":"A"}],"proVaultList":[]})";
    PersistableVaultList expected;
    expected.nextVaultIndex = 4;
    expected.persoVaultList = {PersoVaultPublicDescription{3, QStringLiteral("A")}};
    // Three outcomes are told apart. An empty file or "[]" counts as an empty list, with no
    // repair. Broken text is repaired: with stray characters after a complete object that object
    // is kept, but ten characters cut from the end leave it unclosed and give an empty list. Valid
    // JSON of the wrong shape throws, and the file is left alone with neither copy nor log line.
    const struct {
        QByteArray content;
        std::optional<PersistableVaultList> result; // nothing: the read fails
        bool repaired;
    } cases[] = {
        {good, expected, false},
        {good + "}}garbage\n", expected, true},
        {good.left(good.size() - 10), PersistableVaultList::empty(), true}, // cut short inside the object
        {"[]", PersistableVaultList::empty(), false},
        {"", PersistableVaultList::empty(), false},
        {"[1,2,3]", std::nullopt, false}, // valid JSON, not an object
        {R"({"nextVaultIndex":"x","persoVaultList":[],"proVaultList":[]})", std::nullopt, false},
        // Nested beyond what any reader accepts: the whole list is damaged.
        {good.left(good.size() - 1) + R"(,"x":)" + QByteArray(15000, '[') + QByteArray(15000, ']') + "}",
         PersistableVaultList::empty(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.left(120).toStdString());
        // Copies and log lines are counted per case, so each case starts from an emptied folder
        // with no log file held open.
        for (const QString& name : entries()) {
            QFile::remove(path(name));
        }
        LocalLogger::closeAll();
        writeRaw(QStringLiteral("v6-vaults.json"), c.content);
        std::optional<FileRepair> repair;
        if (c.result) {
            const RawVaultListPersistor::Reading reading = await(RawVaultListPersistor::readWithRepairOutcome());
            EXPECT_EQ(reading.list, *c.result);
            repair = reading.repair;
        } else {
            EXPECT_ANY_THROW(await(RawVaultListPersistor::read()));
        }
        const QStringList copies = entries().filter(QStringLiteral("v6-vaults.json.damaged-"));
        EXPECT_EQ(copies.size(), c.repaired ? 1 : 0);
        const QString log = todaysLog();
        EXPECT_EQ(log.count(QStringLiteral("Vault list file bad format exception : ")), c.repaired ? 1 : 0);
        EXPECT_EQ(repair.has_value(), c.repaired);
        if (c.repaired) {
            // The copy must hold the damaged bytes unchanged, since it is the only place left to
            // recover entries from once a new list is saved.
            EXPECT_EQ(readRaw(copies.first()), c.content);
            // The start-up code is told where the copy is.
            EXPECT_EQ(repair, FileRepair{path(copies.first())});
            EXPECT_TRUE(log.contains(QStringLiteral("the damaged file is kept as ") + copies.first()));
            // The repaired list is not written back by the read.
            EXPECT_EQ(readRaw(QStringLiteral("v6-vaults.json")), c.content);
        }
    }
}

// A list that is missing, empty or cut short does not hide the vaults whose files are there, and
// no index of a vault file found is handed out again; a list that reads as it stands is trusted.
TEST_F(FilesTest, VaultsWhoseListEntriesAreLostAreListedAgainFromTheirFiles)
{
    // Vault 1 is deliberately named "Vault 3", the default name for a recovered vault 3, to force
    // the " (2)" suffix. The next index, 2, is also too low for the files planted below.
    const QByteArray listed =
        R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":"Vault 3"}],"proVaultList":[]})";
    const PersoVaultPublicDescription first{1, QStringLiteral("Vault 1")};
    const PersoVaultPublicDescription third{3, QStringLiteral("Vault 3")};
    const struct {
        const char* name;
        std::optional<QByteArray> list; // nothing: no list file
        QList<PersoVaultPublicDescription> expected;
        QList<std::int64_t> recovered;
        // One above the highest index found in any vault file, including organisation files: vault
        // 8's set-aside changes give 9. Handing out 7 or 8 again would attach old files to a new
        // vault.
        std::int64_t nextIndex;
        // Applies when the list is missing or damaged; the cases with a sound list override it
        // with an empty one.
        QList<std::int64_t> unlistedOrganisation = {7, 8};
    } cases[] = {
        {"missing", std::nullopt, {first, third}, {1, 3}, 9},
        {"empty", QByteArray(), {first, third}, {1, 3}, 9},
        {"cut short", listed.left(listed.size() - 20), {first, third}, {1, 3}, 9},
        // Read after dropping stray characters: vault 1 keeps its entry, vault 3 gets one under
        // a name no other vault has.
        {"stray characters",
         listed + "}x",
         {{1, QStringLiteral("Vault 3")}, {3, QStringLiteral("Vault 3 (2)")}},
         {3},
         9},
        // Sound, but naming no entry for vault 3: its file is listed again all the same (a removal
        // deletes the files before the entry). Organisation files that a sound list no longer names
        // are what a removal left: kept, their index not handed out again, and not told again.
        {"whole", listed, {{1, QStringLiteral("Vault 3")}, {3, QStringLiteral("Vault 3 (2)")}}, {3}, 9, {}},
        {"whole, naming a missing file",
         R"({"nextVaultIndex":9,"persoVaultList":[{"index":5,"name":"Gone"}],"proVaultList":[]})",
         {{5, QStringLiteral("Gone")}, first, third},
         {1, 3},
         9,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : entries()) {
            QFile::remove(path(name));
        }
        writeRaw(QStringLiteral("v6-vault1.DATA.txt"), "content\nbackup");
        writeRaw(QStringLiteral("v6-vault3.DATA.txt"), "content\nbackup");
        // A second file of vault 3, which must not produce a second entry for it.
        writeRaw(QStringLiteral("v6-vault3.sharedVault1_2.txt"), "shared");
        writeRaw(QStringLiteral("v6-vault7.OFFLINE_CACHE.json"), "{}"); // an organisation vault's: not rebuilt
        writeRaw(QStringLiteral("v6-vault7.deviceAuthenticationKeyPair.txt"), "sealed");
        // Changes set aside of an organisation vault no list names any more: kept, told too.
        writeRaw(QStringLiteral("v6-vault8.UNSENT_CHANGES_SET_ASIDE-2.txt"), "kept aside");
        // Were this taken for vault 12, it would be listed and the next index would be 13 instead
        // of 9.
        writeRaw(QStringLiteral("v6-vault12x.DATA.txt"), "not a vault file name");
        if (c.list) {
            writeRaw(QStringLiteral("v6-vaults.json"), *c.list);
        }
        const QByteArray before = readRaw(QStringLiteral("v6-vaults.json"));

        const RawVaultListPersistor::Reading reading = await(RawVaultListPersistor::readWithRepairOutcome());
        EXPECT_EQ(reading.list.persoVaultList, c.expected);
        // Vault 7 has files but gets no entry. Organisation vaults are only reported, through
        // unlistedOrganisationVaults.
        EXPECT_TRUE(reading.list.proVaultList.isEmpty());
        EXPECT_EQ(reading.list.nextVaultIndex, c.nextIndex);
        EXPECT_EQ(reading.recoveredVaults, c.recovered);
        EXPECT_EQ(reading.unlistedOrganisationVaults, c.unlistedOrganisation);
        if (c.recovered.isEmpty()) {
            EXPECT_EQ(readRaw(QStringLiteral("v6-vaults.json")), before);
        } else {
            // Written at once: the next start reads the rebuilt list as it stands.
            EXPECT_EQ(await(RawVaultListPersistor::readWithRepairOutcome()).list, reading.list);
            EXPECT_TRUE(todaysLog().contains(QStringLiteral("Vault list rebuilt from the vault files found")));
        }
    }
}
