// A replaced file is durable only once its folder is synced after the rename. The system's fsync
// is wrapped here, for this test executable, to see which folders are synced and what they hold
// by then.
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "storage/storage_fixture.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RecordedFolderSync {
    QString folder;
    QStringList entries; // what the folder held when it was synced
};

std::mutex g_folderSyncsMutex;
bool g_recordingFolderSyncs = false;
QList<RecordedFolderSync> g_folderSyncs;

QString pathOfSyncedDescriptor(int descriptor)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(descriptor));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    using Fsync = int (*)(int);
    static const auto systemFsync = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        std::lock_guard guard(g_folderSyncsMutex);
        if (g_recordingFolderSyncs) {
            const QString folder = pathOfSyncedDescriptor(descriptor);
            g_folderSyncs.append({folder, QDir(folder).entryList(QDir::Files, QDir::Name)});
        }
    }
    return systemFsync(descriptor);
}

namespace {

using namespace vornalis;
using vornalis::test::await;

class FolderSyncTest : public vornalis::test::StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        std::lock_guard guard(g_folderSyncsMutex);
        g_folderSyncs.clear();
        g_recordingFolderSyncs = true;
    }
    void TearDown() override
    {
        {
            std::lock_guard guard(g_folderSyncsMutex);
            g_recordingFolderSyncs = false;
        }
        StorageTest::TearDown();
    }
    QList<RecordedFolderSync> syncs() const
    {
        std::lock_guard guard(g_folderSyncsMutex);
        return g_folderSyncs;
    }
};

TEST_F(FolderSyncTest, TheFolderIsSyncedAfterEachFileIsRenamedIntoPlace)
{
    const QString folder = QDir(m_dir.path()).canonicalPath();
    const struct {
        const char* file;
        std::function<void()> write;
    } cases[] = {
        {"v6-vault4.DATA.txt", [] { await(PersoVaultPersistor::write(4, QStringLiteral("content\nbackup"))); }},
        {"v6-vaults.json", [] { await(RawVaultListPersistor::persist(PersistableVaultList::empty())); }},
        {"v6-settings.json", [] { await(SimpleStorage::set(QStringLiteral("K"), Json(1))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        {
            std::lock_guard guard(g_folderSyncsMutex);
            g_folderSyncs.clear();
        }
        c.write();
        const QList<RecordedFolderSync> done = syncs();
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done[0].folder, folder);
        // Synced once the file was in place under its name, with no temporary file left.
        EXPECT_EQ(done[0].entries.filter(QString::fromLatin1(c.file)), QStringList{QString::fromLatin1(c.file)});
    }
}

} // namespace
