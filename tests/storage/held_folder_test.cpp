// The data folder a process holds is written through the folder itself: once it is renamed away,
// replaced by a copy or by a fresh folder at its path, nothing is written there any more, nor at
// its path; a write is refused, saying so, and leaves nothing in memory. Put back, it is written
// again. A file of the folder that something else wrote or replaced (a backup copied back) is not
// written over either.
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "storage/storage_fixture.h"
#include "support/other_user.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace vornalis::test {
namespace {

class HeldFolderTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        folder = m_dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkdir(folder));
        qputenv("VORNALIS_DATA_DIR", folder.toUtf8());
        lock = DataFolderLock::tryTake(folder);
        ASSERT_NE(lock, nullptr);
        VornalisFiles::useHeldFolder(*lock);
    }
    void TearDown() override
    {
        lock.reset();
        StorageTest::TearDown();
    }

    // Every file of `dir` but the day logs, with a digest of its bytes; "missing" when there is no
    // folder.
    static QMap<QString, QByteArray> contentOf(const QString& dir)
    {
        QMap<QString, QByteArray> content;
        if (!QFileInfo(dir).isDir()) {
            content.insert(QStringLiteral("missing"), QByteArray());
            return content;
        }
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (info.fileName().startsWith(QStringLiteral("v6-local-"))) {
                continue;
            }
            QFile file(info.absoluteFilePath());
            content.insert(info.fileName(),
                           file.open(QIODevice::ReadOnly)
                               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                               : QByteArray("not a file"));
        }
        return content;
    }
    static bool copyFolder(const QString& from, const QString& to)
    {
        return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
    }

    QString folder;
    std::unique_ptr<DataFolderLock> lock;
};

// Every kind of write the application makes in its folder, each refused while the folder is not
// the one at its path.
struct Write {
    const char* name;
    std::function<void()> make;
};

const std::vector<Write>& everyWrite()
{
    static const std::vector<Write> writes{
        {"vault file", [] { await(PersoVaultPersistor::write(1, QStringLiteral("second\nbackup"))); }},
        {"vault list",
         [] { await(RawVaultListPersistor::persist(PersistableVaultList::empty().withNextVaultIndex(5))); }},
        {"settings", [] { await(SimpleStorage::set(QStringLiteral("K"), Json(2))); }},
        {"shared vault copy",
         [] { await(PersoSharedVaultPersistor::write(1, QStringLiteral("1_2"), QStringLiteral("s"))); }},
        {"removal", [] { await(VornalisFiles::deleteAllFilesStartingWith(VornalisFiles::vaultFilesPrefix(1))); }},
    };
    return writes;
}

TEST_F(HeldFolderTest, AFolderRenamedOrReplacedUnderItsOwnerIsNoLongerWrittenUntilItIsBack)
{
    await(PersoVaultPersistor::write(1, QStringLiteral("first\nbackup")));
    await(SimpleStorage::set(QStringLiteral("K"), Json(1)));
    const QString away = folder + QStringLiteral(".away");
    struct Change {
        const char* name;
        std::function<bool()> make; // leaves the held folder at `away`
    };
    const std::vector<Change> changes{
        {"renamed away", [&] { return QFile::rename(folder, away); }},
        {"replaced by a copy, as a backup put back",
         [&] {
             return copyFolder(folder, folder + QStringLiteral(".copy")) && QFile::rename(folder, away)
                 && QFile::rename(folder + QStringLiteral(".copy"), folder);
         }},
        {"renamed away, and a fresh folder made at its path",
         [&] { return QFile::rename(folder, away) && QDir().mkdir(folder); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QMap<QString, QByteArray> held = contentOf(folder);
        ASSERT_TRUE(change.make());
        const QMap<QString, QByteArray> atPath = contentOf(folder);
        for (const Write& write : everyWrite()) {
            SCOPED_TRACE(write.name);
            try {
                write.make();
                ADD_FAILURE() << "written";
            } catch (const DataFolderReplacedException& refused) {
                EXPECT_EQ(refused.message(), folder);
            }
        }
        LocalLogger::log(QStringLiteral("a line"));
        // Nothing written in either folder, nor a folder made at the path; nothing of the refused
        // settings kept in memory. Reads still come from the folder held.
        EXPECT_EQ(contentOf(folder), atPath);
        EXPECT_EQ(contentOf(away), held);
        EXPECT_EQ(await(SimpleStorage::get(QStringLiteral("K"))), Json(1));
        EXPECT_EQ(await(PersoVaultPersistor::read(1)), QStringLiteral("first\nbackup"));
        EXPECT_FALSE(file_io::heldFolderIsInPlace());

        // Back at its path, it is written again.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QFile::rename(away, folder));
        EXPECT_TRUE(file_io::heldFolderIsInPlace());
        await(SimpleStorage::set(QStringLiteral("K"), Json(3)));
        await(SimpleStorage::set(QStringLiteral("K"), Json(1)));
    }
    EXPECT_EQ(QString::fromUtf8(readRaw(QStringLiteral("data/v6-settings.json"))), QStringLiteral(R"({"K":1})"));
}

TEST_F(HeldFolderTest, AWriteDuringWhichTheFolderIsReplacedIsNotReportedDone)
{
    await(PersoVaultPersistor::write(1, QStringLiteral("first\nbackup")));
    const QString away = folder + QStringLiteral(".away");
    // Replaced by a copy once the new bytes are complete, before they take the file's place.
    file_io::setBeforeReplaceHookForTests([&](const QString&) {
        ASSERT_TRUE(copyFolder(folder, folder + QStringLiteral(".copy")));
        ASSERT_TRUE(QFile::rename(folder, away));
        ASSERT_TRUE(QFile::rename(folder + QStringLiteral(".copy"), folder));
    });
    EXPECT_THROW(await(PersoVaultPersistor::write(1, QStringLiteral("second\nbackup"))), DataFolderReplacedException);
    file_io::setBeforeReplaceHookForTests({});
    // The copy at the path, which another process may own by now, has the file as it was.
    EXPECT_EQ(readRaw(QStringLiteral("data/v6-vault1.DATA.txt")), QByteArray("first\nbackup"));
}

// A file of the folder written as its owner writes it, the round number standing in its content
// (each round's file has the same size), and read whole as its owner reads it.
struct OwnFile {
    const char* name;
    QString fileName;
    std::function<void(int round)> write;
    std::function<void()> read;
};

TEST_F(HeldFolderTest, AFileRestoredUnderItsOwnerIsNotWrittenOverUntilItIsReadAgain)
{
    const std::vector<OwnFile> files{
        {"vault file", QStringLiteral("v6-vault1.DATA.txt"),
         [](int round) { await(PersoVaultPersistor::write(1, QStringLiteral("round %1\nbackup").arg(round))); },
         [] { await(PersoVaultPersistor::read(1)); }},
        {"vault list", QStringLiteral("v6-vaults.json"),
         [](int round) {
             await(RawVaultListPersistor::persist(PersistableVaultList::empty().withNextVaultIndex(round)));
         },
         [] { await(RawVaultListPersistor::read()); }},
    };
    struct Restore {
        const char* name;
        std::function<bool(const QString& backup, const QString& file)> make;
    };
    // The file keeps its inode when copied over, and its size too here: its time tells it apart,
    // even the backup's own time.
    const std::vector<Restore> restores{
        {"copied over it",
         [](const QString& backup, const QString& file) {
             return QProcess::execute(QStringLiteral("cp"), {backup, file}) == 0;
         }},
        {"copied over it with the backup's time",
         [](const QString& backup, const QString& file) {
             return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-p"), backup, file}) == 0;
         }},
        {"moved in its place",
         [](const QString& backup, const QString& file) {
             return QFile::copy(backup, file + QStringLiteral(".restored"))
                 && ::rename(QFile::encodeName(file + QStringLiteral(".restored")).constData(),
                             QFile::encodeName(file).constData())
                 == 0;
         }},
    };
    const QString backup = m_dir.filePath(QStringLiteral("backup"));
    for (const OwnFile& own : files) {
        SCOPED_TRACE(own.name);
        const QString file = QDir(folder).filePath(own.fileName);
        for (const Restore& restore : restores) {
            SCOPED_TRACE(restore.name);
            own.write(1);
            QFile::remove(backup);
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-p"), file, backup}), 0);
            // The owner's own writes replace the file each time: they never stand in its way.
            own.write(2);
            own.write(3);

            ASSERT_TRUE(restore.make(backup, file));
            const QByteArray restored = contentOf(folder).value(own.fileName);
            try {
                own.write(4);
                ADD_FAILURE() << "written over the restored file";
            } catch (const DataFileReplacedException& refused) {
                EXPECT_EQ(refused.message(), file);
            }
            EXPECT_EQ(contentOf(folder).value(own.fileName), restored);
            EXPECT_EQ(QDir(folder).entryList({own.fileName + QStringLiteral(".*")}), QStringList())
                << "a temporary file left behind";

            // Read whole again (its vault opened after it was put back, say), it is the owner's again.
            own.read();
            own.write(5);
        }
    }

    // A file read whole and never written by its owner is not written over either, once replaced.
    writeRaw(QStringLiteral("data/v6-vault2.DATA.txt"), "before\nbackup");
    await(PersoVaultPersistor::read(2));
    writeRaw(QStringLiteral("data/v6-vault2.DATA.txt"), "restored\nbackup");
    EXPECT_THROW(await(PersoVaultPersistor::write(2, QStringLiteral("after\nbackup"))), DataFileReplacedException);
    EXPECT_EQ(readRaw(QStringLiteral("data/v6-vault2.DATA.txt")), QByteArray("restored\nbackup"));
    // One removed meanwhile is written again: nothing is lost by it.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("v6-vault2.DATA.txt"))));
    await(PersoVaultPersistor::write(2, QStringLiteral("after\nbackup")));
    EXPECT_EQ(readRaw(QStringLiteral("data/v6-vault2.DATA.txt")), QByteArray("after\nbackup"));
}

TEST_F(HeldFolderTest, AFileThatIsNotOneSaysWhichAndNothingIsWrittenOverIt)
{
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("v6-vault2.DATA.txt")));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("v6-settings.json")));
    const auto saysNotAFile = [&](const std::function<void()>& reading, const QString& name) {
        try {
            reading();
            ADD_FAILURE() << "read";
        } catch (const NotAFileException& refused) {
            EXPECT_EQ(refused.message(), QDir(folder).filePath(name));
        }
    };
    saysNotAFile([] { await(PersoVaultPersistor::open(2, 64)); }, QStringLiteral("v6-vault2.DATA.txt"));
    saysNotAFile([] { await(SimpleStorage::get(QStringLiteral("K"))); }, QStringLiteral("v6-settings.json"));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("v6-vault2.DATA.txt"))).isDir());
}

// Opening vault 3 of the data folder named by the environment says that this user may not read its
// file, naming it.
void expectVaultFileNotReadable()
{
    const QString file = VornalisFiles::getFile(PersoVaultPersistor::fileName(3));
    try {
        await(PersoVaultPersistor::open(3, 64));
        ADD_FAILURE() << "read";
    } catch (const FileNotReadableException& refused) {
        EXPECT_EQ(refused.message(), file);
    }
}

const char* const kNotReadableChild = "VORNALIS_NOT_READABLE_CHILD";

// Run by the next test, as another user, on the folder it names: skipped in an ordinary run.
TEST(HeldFolderChild, AVaultFileOfAnotherUserIsNamed)
{
    if (!qEnvironmentVariableIsSet(kNotReadableChild)) {
        GTEST_SKIP() << "run as another user by HeldFolderTest";
    }
    qputenv("VORNALIS_DATA_DIR", qgetenv(kNotReadableChild));
    expectVaultFileNotReadable();
}

TEST_F(HeldFolderTest, AVaultFileThisUserMayNotReadIsNamed)
{
    if (::geteuid() != 0) {
        writeRaw(QStringLiteral("data/v6-vault3.DATA.txt"), "content\nbackup");
        QFile::setPermissions(path(QStringLiteral("data/v6-vault3.DATA.txt")), QFileDevice::WriteOwner);
        expectVaultFileNotReadable();
        return;
    }
    // Root reads any file: this test runs again as another user, on a folder of that user holding
    // a vault file of root's, as a folder restored with sudo holds.
    const OtherUser other;
    if (!other.unavailable().isEmpty()) {
        GTEST_SKIP() << other.unavailable().toStdString();
    }
    const QString theirs = other.folder(QStringLiteral("data"));
    const QString program = other.program(QCoreApplication::applicationFilePath());
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_FALSE(program.isEmpty());
    QFile vault(theirs + QStringLiteral("/v6-vault3.DATA.txt"));
    const QByteArray content("content\nbackup");
    ASSERT_TRUE(vault.open(QIODevice::WriteOnly) && vault.write(content) == content.size());
    vault.close();
    ASSERT_TRUE(vault.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    other.start(child, program, {QStringLiteral("--gtest_filter=HeldFolderChild.*")},
                {{QString::fromLatin1(kNotReadableChild), theirs}});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace vornalis::test
