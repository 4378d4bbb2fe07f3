/*
 * Locates the files directory, maps short names to paths in it, and lists or deletes files by
 * prefix. Every path goes through filesDirectory, which prefers the folder held by the process to
 * the one from the environment. useHeldFolder must therefore run before the first access that is
 * meant to go through the held folder.
 */
#include "business_logic/platform_and_web_services/files/vornalis_files.h"

#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "vornalis_core/linux/files_directory.h"

#include <QDebug>
#include <mutex>

namespace vornalis {

namespace {
// Guards the last path printed, so that the folder is logged when it changes and not on every
// call.
std::mutex g_printedMutex;
QString g_printedPath;

QStringList regularFilesStartingWith(const QString& prefix)
{
    // Entries carry their name as stored, "v6-" included, while callers give the prefix without
    // it.
    const QString wanted = VornalisFiles::kPrefix + prefix;
    QStringList out;
    for (const file_io::Entry& entry : VornalisFiles::listDirectoryContent()) {
        if (entry.isFile() && entry.name.startsWith(wanted)) {
            out.append(entry.name);
        }
    }
    return out;
}
} // namespace

void VornalisFiles::useHeldFolder(const DataFolderLock& lock)
{
    file_io::holdFolder(lock.folder(), lock.folderDescriptor());
}

QString VornalisFiles::filesDirectory()
{
    const std::optional<QString> held = file_io::heldFolder();
    const QString path = held ? *held : filesDirectoryPath();
    if (path.isEmpty()) {
        throw ReadFilesDirectoryException();
    }
    std::lock_guard lock(g_printedMutex);
    if (path != g_printedPath) {
        g_printedPath = path;
        qDebug().noquote() << "Files directory:" << path;
    }
    return path;
}

QString VornalisFiles::getFile(const QString& name) { return filesDirectory() + QLatin1Char('/') + kPrefix + name; }

QList<file_io::Entry> VornalisFiles::listDirectoryContent() { return file_io::entries(filesDirectory()); }

bool VornalisFiles::hasFileStartingWith(const QString& prefix) { return !regularFilesStartingWith(prefix).isEmpty(); }

QCoro::Task<void> VornalisFiles::deleteAllFilesStartingWith(QString prefix)
{
    const QString folder = filesDirectory();
    for (const QString& name : regularFilesStartingWith(prefix)) {
        // The listed names already begin with "v6-"; getFile would add it a second time.
        write_refusal::remove(folder + QLatin1Char('/') + name);
    }
    co_return;
}

} // namespace vornalis
