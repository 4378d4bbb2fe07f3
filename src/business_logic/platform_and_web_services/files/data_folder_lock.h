#pragma once
// One process owns a data folder. Two processes that both wrote its files would each rewrite the
// vault list, the settings and the vault files from their own memory, and the last writer would
// erase what the other had acknowledged.
//
// The lock is a kernel lock (flock) on the file "v6-folder.lock" inside the folder itself, so a
// second process reaching the folder through a symbolic link, or with another runtime folder,
// meets the same lock. The kernel drops it when its process ends, however it ends: the lock of a
// killed process is stale at once, and the next process takes it over. The file is never removed
// nor replaced (a lock on a replaced file would lock nothing); it holds, as text, the owner's
// process id and, once the owner listens for them, where later launches hand their links over.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class DataFolderLock {
public:
    static inline const QString kFileName = QStringLiteral("v6-folder.lock");

    // Takes the folder for this process, or answers nothing when another process holds it. On
    // taking it, the temporary files that an earlier owner's interrupted writes left behind are
    // removed. Throws FileAccessError when the lock file can be neither opened nor created.
    static std::unique_ptr<DataFolderLock> tryTake(const QString& folder);

    // Releases the folder (the kernel would at the process's end anyway).
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Records the local socket on which this process takes links from later launches.
    void publishLinkServer(const QString& serverName);
    // The socket the owner of `folder` published; nothing when none is (yet), or when the lock file
    // is not a regular file of this user.
    static std::optional<QString> publishedLinkServer(const QString& folder);

    // Names of temporary files left by interrupted atomic writes of this program in `folder`
    // ("<one of its files>.XXXXXX"), nothing else.
    static QStringList staleTemporaryFiles(const QString& folder);

    // Called once the lock is held, before the owner is recorded and stale files are removed
    // (tests stop a child process there).
    static void setTakeOverHookForTests(std::function<void()> hook);

private:
    DataFolderLock(QString folder, int descriptor);
    void record(const QString& linkServer);

    QString m_folder;
    int m_descriptor;
};

} // namespace vornalis
