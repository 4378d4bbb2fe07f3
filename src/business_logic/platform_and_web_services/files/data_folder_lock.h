#pragma once
// One process owns a data folder. Two processes that both wrote its files would each rewrite the
// vault list, the settings and the vault files from their own memory, and the last writer would
// erase what the other had acknowledged.
//
// The lock is a kernel lock (flock) taken in the folder itself, so a second process reaching the
// folder through a symbolic link, or with another runtime folder, meets the same lock: on the
// folder (where its file system locks a folder opened for reading) and on the file
// "v6-folder.lock" inside it. The kernel drops both when their process ends, however it ends: the
// lock of a killed process is stale at once, and the next process takes it over. The file is
// never removed nor replaced (a lock on a replaced file would lock nothing), and opened inside the
// folder as it was opened to be locked, so that both locks are on one folder; it holds, as text,
// the owner's process id and, once the owner listens for them, where later launches hand their
// links over. A folder that cannot be written and holds no lock file is held by the lock on the
// folder alone: it can still be opened to read, and it stays one process's if it becomes
// writable.
//
// A process that cannot take the lock at all (something else in place of the lock file, a file
// system without locks) does not use the folder: writing it unlocked could erase another
// process's writes.
#include "business_logic/services/helpers/file_io.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

// Why a process cannot lock a data folder (not: another process holds it).
class DataFolderLockRefused : public FileAccessError {
public:
    enum class Reason {
        folderInTheWay, // a folder in place of the lock file
        linkInTheWay, // a symbolic link in its place
        otherFileInTheWay, // a pipe, socket or device in its place
        otherUsersFile, // the lock file belongs to another user
        hardLinkInTheWay, // the lock file is also another file (more than one link)
        fileNotOpened, // this user's lock file cannot be opened
        fileNotCreated, // there is no lock file and none can be made
        noLocks, // the file system does not lock files
    };
    // `errorNumber`: the system's error (errno) behind the failure, 0 where there is none.
    DataFolderLockRefused(Reason reason, QString lockFile, int errorNumber = 0);

    Reason reason() const { return m_reason; }
    // The lock file's full path.
    const QString& lockFile() const { return m_lockFile; }
    // The system's error, 0 where there is none; a window says it in its own language.
    int errorNumber() const { return m_errorNumber; }
    // The system's own words for it (for logs); empty where there is none.
    const QString& systemReason() const { return m_systemReason; }
    // The reason in a few words, for logs.
    static QString describe(Reason reason);

private:
    Reason m_reason;
    QString m_lockFile;
    int m_errorNumber;
    QString m_systemReason;
};

class DataFolderLock {
public:
    static inline const QString kFileName = QStringLiteral("v6-folder.lock");

    // Takes the folder for this process, or answers nothing when another process holds it. On
    // taking it, the temporary files that an earlier owner's interrupted writes left behind are
    // removed. Throws DataFolderLockRefused when the folder cannot be locked at all.
    static std::unique_ptr<DataFolderLock> tryTake(const QString& folder);

    // Releases the folder (the kernel would at the process's end anyway).
    ~DataFolderLock();
    // The folder's path as given, and the folder itself, open as long as the lock lives: the files
    // of the folder are reached through it (see VornalisFiles::useHeldFolder).
    const QString& folder() const { return m_folder; }
    int folderDescriptor() const { return m_folderDescriptor; }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Records the address on which this process takes links from later launches: a socket path,
    // or "@" and the name of an abstract socket.
    void publishLinkServer(const QString& address);
    // What the owner of `folder` recorded: its process id, and where it takes links once it
    // listens. Nothing when the lock file holds no complete record, or is not a regular file of
    // this user.
    struct OwnerRecord {
        qint64 pid = 0;
        std::optional<QString> linkServer;
    };
    static std::optional<OwnerRecord> ownerRecord(const QString& folder);
    // The address the owner of `folder` published; nothing when none is (yet).
    static std::optional<QString> publishedLinkServer(const QString& folder);

    // Names of temporary files left by interrupted atomic writes of this program in `folder`
    // ("<one of its files>.XXXXXX"), nothing else.
    static QStringList staleTemporaryFiles(const QString& folder);

    // Called once the lock is held, before the owner is recorded and stale files are removed
    // (tests stop a child process there).
    static void setTakeOverHookForTests(std::function<void()> hook);

private:
    DataFolderLock(QString folder, int folderDescriptor, int fileDescriptor);
    void record(const QString& linkServer);
    void removeStaleTemporaryFiles();

    QString m_folder;
    int m_folderDescriptor; // the folder, open; locked too where its file system locks folders
    int m_fileDescriptor; // the lock file; -1 in a folder that cannot be written and has none
};

} // namespace vornalis
