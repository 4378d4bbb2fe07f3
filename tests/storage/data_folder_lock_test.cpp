// One process owns a data folder: real processes on one folder, a lock taken over from a killed
// owner, a folder that cannot be locked or written, and the clean-up of what an earlier owner's
// interrupted writes left behind.
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "storage/storage_fixture.h"
#include "support/unwritable_folder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace vornalis;

namespace {

// The folder owner program, started on the test's data folder.
class OwnerProcess {
public:
    // Returns without waiting for the program to take the folder, so a test has to read firstLine
    // before relying on its hold. The extra variables are inserted last and can replace inherited
    // ones.
    explicit OwnerProcess(const QString& folder, const QStringList& arguments = {},
                          const QMap<QString, QString>& variables = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORNALIS_DATA_DIR"), folder);
        for (auto it = variables.begin(); it != variables.end(); ++it) {
            environment.insert(it.key(), it.value());
        }
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vornalis_test_folder_owner"),
                        arguments);
    }
    // A test that stops at a failed ASSERT leaves its owner running; killing it here keeps a stray
    // process from holding the folder.
    ~OwnerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // The first line it prints.
    QString firstLine()
    {
        // waitForReadyRead fails after 20 seconds without output or when the process ends, which
        // stops the loop. readLine then gives an empty or partial line, so a program that died
        // shows up as a failed comparison instead of a hang.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {}
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Ends it as a crash would (SIGKILL).
    void killNow()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Lets it end by itself.
    int release()
    {
        // End of file on its standard input is the signal to finish, so the exit code is that of
        // an orderly end.
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
        return m_process.exitCode();
    }
    int exitCode()
    {
        // Unlike release, this sends no signal to finish. It is for processes that were turned
        // away and exit by themselves, with 3 when the folder is held and 4 when it cannot be
        // locked.
        m_process.waitForFinished(10000);
        return m_process.exitCode();
    }
    // QProcess gives 0 once the process has ended, so ask while the owner is running.
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

class DataFolderLockTest : public vornalis::test::StorageTest {
public:
    using StorageTest::path;
    QString folder() const { return m_dir.path(); }
    // The record is the owner's process id on one line and its link socket on the next, which is
    // empty until a socket is published.
    QString ownerRecord() const { return QString::fromUtf8(readRaw(DataFolderLock::kFileName)); }
    // Every file but the lock file and the day logs, with a digest of its bytes.
    QMap<QString, QByteArray> contentExceptLock() const
    {
        // The two exclusions change with ownership itself. Temporary files are included, so a
        // premature clean-up shows as a difference. The map is sorted by name, so two snapshots
        // compare directly.
        QMap<QString, QByteArray> content;
        for (const QString& name : entries()) {
            if (name != DataFolderLock::kFileName && !name.startsWith(QStringLiteral("v6-local-"))) {
                content.insert(name, QCryptographicHash::hash(readRaw(name), QCryptographicHash::Sha256));
            }
        }
        return content;
    }
};

TEST_F(DataFolderLockTest, OneProcessOwnsTheFolderAndTheNextOneTakesItWhenItEnds)
{
    OwnerProcess first(folder());
    // Seeing this line means the lock is taken, so the second process cannot win a race for it.
    ASSERT_EQ(first.firstLine(), QStringLiteral("owner %1").arg(first.pid()));
    // The newline is part of the prefix, so that process 123 is not mistaken for 1234.
    EXPECT_TRUE(ownerRecord().startsWith(QString::number(first.pid()) + QLatin1Char('\n')));

    // Neither another process nor this one, nor the folder reached through a symbolic link.
    OwnerProcess second(folder());
    EXPECT_EQ(second.firstLine(), QStringLiteral("held elsewhere"));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_FALSE(DataFolderLock::tryTake(folder()));
    // The link lies beside the temporary folder, not in it, so it has to be removed by hand.
    const QString link = m_dir.path() + QStringLiteral("-link");
    ASSERT_TRUE(QFile::link(folder(), link));
    EXPECT_FALSE(DataFolderLock::tryTake(link));
    QFile::remove(link);

    EXPECT_EQ(first.release(), 0);
    const auto lock = DataFolderLock::tryTake(folder());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(ownerRecord(), QStringLiteral("%1\n\n").arg(QCoreApplication::applicationPid()));
    OwnerProcess third(folder());
    EXPECT_EQ(third.firstLine(), QStringLiteral("held elsewhere"));
}

TEST_F(DataFolderLockTest, LaterLaunchesFindTheSocketTheOwnerPublished)
{
    EXPECT_EQ(DataFolderLock::publishedLinkServer(folder()), std::nullopt);
    const auto lock = DataFolderLock::tryTake(folder());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(DataFolderLock::publishedLinkServer(folder()), std::nullopt) << "not listening yet";
    lock->publishLinkServer(QStringLiteral("/run/user/1000/vornalis-links-0123"));
    EXPECT_EQ(DataFolderLock::publishedLinkServer(folder()), QStringLiteral("/run/user/1000/vornalis-links-0123"));

    // A record cut short or not naming a socket path is no record.
    for (const QByteArray& record : {QByteArray("12\n/run/user/1000/vornalis-li"), QByteArray("12\nrelative/name\n"),
                                     QByteArray("12\n/a\n/b\n"), QByteArray()}) {
        // In turn: no closing newline, a relative path, one line too many, and an empty file. The
        // newline is what tells a complete path from one cut short, such as vornalis-li for
        // vornalis-links-0123.
        SCOPED_TRACE(record.toStdString());
        writeRaw(DataFolderLock::kFileName, record);
        EXPECT_EQ(DataFolderLock::publishedLinkServer(folder()), std::nullopt);
    }
}

// What stands in the way of the lock, made by the test; the expected refusal.
struct LockInTheWay {
    // Also the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::function<bool(DataFolderLockTest& test, const QString& lockFile)> make; // false: cannot be made here
    QString refusal;
    bool withoutFileLocks = false; // the process runs as on a file system without file locks
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LockInTheWay; otherwise failures show the struct as raw bytes.
void PrintTo(const LockInTheWay& inTheWay, std::ostream* out) { *out << inTheWay.name; }

// A library that makes every file lock of the process fail, as on a file system without locks.
QString noFileLocks()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libvornalis_test_no_file_locks.so");
}

class DataFolderLockInTheWayTest : public DataFolderLockTest, public ::testing::WithParamInterface<LockInTheWay> {};

TEST_P(DataFolderLockInTheWayTest, AProcessThatCannotLockTheFolderSaysWhyAndLeavesItAsItWas)
{
    // The vault list has to exist before make runs, since the two link cases point at it.
    writeRaw(QStringLiteral("v6-vaults.json"), R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[]})");
    if (!GetParam().make(*this, path(DataFolderLock::kFileName))) {
        GTEST_SKIP() << "cannot be made by this user";
    }
    // Taken after make, so the obstacle itself belongs to the expected state.
    const QStringList before = entries();
    const QMap<QString, QByteArray> content = contentExceptLock();

    QMap<QString, QString> variables;
    if (GetParam().withoutFileLocks) {
        variables.insert(QStringLiteral("LD_PRELOAD"), noFileLocks());
        // AddressSanitizer stops a program at start when another library is preloaded ahead of its
        // runtime, unless this option turns the check off.
        variables.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    }
    OwnerProcess refused(folder(), {}, variables);
    EXPECT_EQ(refused.firstLine().toStdString(), (QStringLiteral("refused: ") + GetParam().refusal).toStdString());
    EXPECT_EQ(refused.exitCode(), 4);
    EXPECT_EQ(entries().join(QLatin1Char(' ')).toStdString(), before.join(QLatin1Char(' ')).toStdString())
        << "not even a lock file or a line of log";
    // Digests as well as names: an owner record written through either link would leave the names
    // alone and change the vault list.
    EXPECT_EQ(contentExceptLock(), content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderLockInTheWayTest,
    ::testing::Values(
        LockInTheWay{"Folder", [](DataFolderLockTest&, const QString& lock) { return QDir().mkdir(lock); },
                     QStringLiteral("a folder is in place of the lock file")},
        // A link to the vault list: following it would rewrite the list.
        LockInTheWay{"Link",
                     [](DataFolderLockTest& test, const QString& lock) {
                         return QFile::link(test.path(QStringLiteral("v6-vaults.json")), lock);
                     },
                     QStringLiteral("a symbolic link is in place of the lock file")},
        // Another name of the vault list: recording the owner in it would overwrite the list.
        LockInTheWay{"HardLink",
                     [](DataFolderLockTest& test, const QString& lock) {
                         return ::link(QFile::encodeName(test.path(QStringLiteral("v6-vaults.json"))).constData(),
                                       QFile::encodeName(lock).constData())
                             == 0;
                     },
                     QStringLiteral("the lock file is a hard link to another file")},
        LockInTheWay{"Pipe",
                     [](DataFolderLockTest&, const QString& lock) {
                         // Opening a pipe can wait for the other end, so a process that opened it
                         // blindly might not get as far as printing its line.
                         return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0;
                     },
                     QStringLiteral("something other than a file is in place of the lock file")},
        // Only root can give a file to another user.
        LockInTheWay{"OtherUsersFile",
                     [](DataFolderLockTest&, const QString& lock) {
                         QFile file(lock);
                         // Opening creates the file that chown then gives away. For a user who may
                         // not do that, make returns false and the case is skipped.
                         return file.open(QIODevice::WriteOnly)
                             && ::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0;
                     },
                     QStringLiteral("the lock file belongs to another user")},
        LockInTheWay{"NoFileLocks", [](DataFolderLockTest&, const QString&) { return QFile::exists(noFileLocks()); },
                     QStringLiteral("the file system does not lock files"), true}),
    [](const ::testing::TestParamInfo<LockInTheWay>& info) { return std::string(info.param.name); });

TEST_F(DataFolderLockTest, AFolderThatCannotBeWrittenIsHeldByOneProcessAndStaysSoWhenItBecomesWritable)
{
    for (const bool withLockFile : {false, true}) {
        SCOPED_TRACE(withLockFile ? "with a lock file" : "without a lock file");
        if (withLockFile) {
            writeRaw(DataFolderLock::kFileName, QByteArray());
        }
        std::optional<test::UnwritableFolder> unwritable(folder());
        // Root, for one, can write despite permission bits, so the test goes on only where the
        // restriction holds.
        if (!unwritable->holds()) {
            GTEST_SKIP() << "no way to make a folder read-only for this user here";
        }
        OwnerProcess first(folder());
        ASSERT_EQ(first.firstLine(), QStringLiteral("owner %1").arg(first.pid()));
        OwnerProcess second(folder());
        EXPECT_EQ(second.firstLine(), QStringLiteral("held elsewhere"));

        // Made writable while the first runs: still the first's alone.
        unwritable.reset();
        // A newcomer could now create or write a lock file that the first owner could not; it must
        // still run into the first owner's hold.
        OwnerProcess third(folder());
        EXPECT_EQ(third.firstLine(), QStringLiteral("held elsewhere"));
        EXPECT_FALSE(DataFolderLock::tryTake(folder()));

        EXPECT_EQ(first.release(), 0);
        OwnerProcess next(folder());
        EXPECT_EQ(next.firstLine(), QStringLiteral("owner %1").arg(next.pid()));
        EXPECT_EQ(next.release(), 0);
    }
}

TEST_F(DataFolderLockTest, AKillDuringTheTakeOverOfAStaleLockLosesNothing)
{
    const QMap<QString, QByteArray> files{
        {QStringLiteral("v6-vaults.json"),
         R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":"A"}],"proVaultList":[]})"},
        {QStringLiteral("v6-vault1.DATA.txt"), "encrypted content\nbackup"},
        {QStringLiteral("v6-settings.json"), R"({"VAULT_1_HAS_PASSWORD":true})"},
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        writeRaw(it.key(), it.value());
    }
    // What a process killed during a write and holding the folder left: its record and a temporary file.
    writeRaw(DataFolderLock::kFileName, "999999\n/nowhere/vornalis-links-0\n");
    // The temporary name is the target's name, a dot and six letters, here QsTmpA.
    writeRaw(QStringLiteral("v6-vault1.DATA.txt.QsTmpA"), "encrypted con");
    const QMap<QString, QByteArray> before = contentExceptLock();

    OwnerProcess killed(folder(), {QStringLiteral("--stop-in-take-over")});
    ASSERT_EQ(killed.firstLine(), QStringLiteral("taking over"));
    EXPECT_FALSE(DataFolderLock::tryTake(folder())) << "the lock is held while it is taken over";
    killed.killNow();
    // The temporary file is still there too: a process killed at this point has not begun the
    // clean-up.
    EXPECT_EQ(contentExceptLock(), before);

    OwnerProcess next(folder());
    ASSERT_EQ(next.firstLine(), QStringLiteral("owner %1").arg(next.pid()));
    // The whole stale record is replaced, its socket line as well, so a later launch is not sent
    // to the dead owner's socket.
    EXPECT_EQ(ownerRecord(), QStringLiteral("%1\n\n").arg(next.pid()));
    QMap<QString, QByteArray> expected = before;
    // Four files go down to three: the clean-up takes the temporary file and nothing else.
    expected.remove(QStringLiteral("v6-vault1.DATA.txt.QsTmpA"));
    EXPECT_EQ(contentExceptLock(), expected);
    for (auto it = files.begin(); it != files.end(); ++it) {
        EXPECT_EQ(readRaw(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_FALSE(DataFolderLock::tryTake(folder()));
    EXPECT_EQ(next.release(), 0);
}

TEST_F(DataFolderLockTest, TakingTheFolderRemovesOnlyTemporaryFilesOfItsOwnWrites)
{
    // Each is a name the application writes, a dot and exactly six letters or digits. Damaged
    // copies count as such names, so the temporary file of one goes while a damaged copy itself is
    // in the second list.
    const QStringList removed{
        QStringLiteral("v6-vault1.DATA.txt.AbCdEf"),
        QStringLiteral("v6-vaults.json.Xy12Zq"),
        QStringLiteral("v6-settings.json.aaaaaa"),
        QStringLiteral("v6-uuid.QWERTY"),
        QStringLiteral("v6-vault2.sharedVault1_3.txt.abcdef"),
        QStringLiteral("v6-vault3.deviceAuthenticationKeyPair.txt.ZZZZZZ"),
        QStringLiteral("v6-data-protection.key.abc123"),
        QStringLiteral("v6-vaults.json.damaged-20261216-010203-123.abcdef"),
        QStringLiteral("KEYCHAIN_PROTECTED_item.txt.abcdef"),
    };
    // Near misses: endings of five characters, of seven, and of six with a hyphen among them, then
    // names whose front part is not one the application writes, as in v6-notes.abcdef. The last
    // one ends in the word damaged, which has seven letters.
    const QStringList kept{
        QStringLiteral("v6-vault1.DATA.txt"),
        QStringLiteral("v6-vault1.DATA.txt.abcde"),
        QStringLiteral("v6-vault1.DATA.txt.abcdefg"),
        QStringLiteral("v6-vault1.DATA.txt.ab-def"),
        QStringLiteral("v6-vault1.DATA.txt.damaged-20261216-010203-123"),
        QStringLiteral("v6-gpo-configuration.json"),
        QStringLiteral("v6-notes.abcdef"),
        QStringLiteral("notes.txt.abcdef"),
        QStringLiteral("v6-vault1.contactMessageQuarantine.json.damaged"),
    };
    for (const QString& name : removed + kept) {
        writeRaw(name, "x");
    }
    // Not regular files of the folder: a folder, and a link to a file elsewhere.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("v6-vaults.json.abcdef")));
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside"));
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("v6-settings.json.zzzzzz"))));

    // Nine files: the folder and the link match by name but are not counted, since they are not
    // regular files.
    EXPECT_EQ(DataFolderLock::staleTemporaryFiles(folder()).size(), removed.size());
    const auto lock = DataFolderLock::tryTake(folder());
    ASSERT_NE(lock, nullptr);
    QStringList expected = kept;
    expected << DataFolderLock::kFileName << QStringLiteral("v6-vaults.json.abcdef")
             << QStringLiteral("v6-settings.json.zzzzzz");
    // The removals are written to the day log.
    expected << QStringLiteral("v6-local-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".log");
    // Nine kept files, the lock file, the folder, the link and the day log make thirteen entries.
    // The comparison is on the joined names, so their order matters.
    expected.sort();
    EXPECT_EQ(entries().join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(QFile::exists(outside));
    // The phrase has to appear once per removed file, nine times here, so that no file disappears
    // without a trace.
    EXPECT_EQ(todaysLog().count(QStringLiteral("left by an interrupted write")), removed.size());
}

} // namespace
