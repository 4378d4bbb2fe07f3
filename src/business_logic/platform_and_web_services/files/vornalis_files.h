#pragma once
// The flat application files directory. Every short name a caller gives is stored behind the
// prefix "v6-"; per-vault names begin with "vault", the vault index and ".".
#include "business_logic/services/helpers/file_io.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>

namespace vornalis {

class DataFolderLock;

class VornalisFiles {
public:
    VornalisFiles() = delete;

    static inline const QString kPrefix = QStringLiteral("v6-");

    // The folder this process holds (see useHeldFolder): its files are reached through it, never
    // by the path again, and nothing is written there once it is no longer the folder at its path.
    // Before any is held (tools, tests), the folder the environment names, resolved on every call
    // (cheap) so that a changed VORNALIS_DATA_DIR is followed.
    static void useHeldFolder(const DataFolderLock& lock);
    // The directory; throws ReadFilesDirectoryException when there is none.
    static QString filesDirectory();
    // Path of "v6-" + name in the files directory. Nothing is checked or created.
    static QString getFile(const QString& name);
    // Every entry of the directory (files, directories, links), not recursive, links not followed.
    static QList<file_io::Entry> listDirectoryContent();
    // "vault<index>.": how every file name of one vault index starts (what its removal deletes).
    static QString vaultFilesPrefix(std::int64_t vaultIndex) { return QStringLiteral("vault%1.").arg(vaultIndex); }
    // True when a regular file's name starts with "v6-" + prefix (case-sensitive).
    static bool hasFileStartingWith(const QString& prefix);
    // Deletes every regular file whose name starts with "v6-" + prefix, one after the other; the
    // first failure stops and is raised (FileAccessError, or DataFolderReplacedException), earlier
    // deletions stay done.
    static QCoro::Task<void> deleteAllFilesStartingWith(QString prefix);
};

} // namespace vornalis
