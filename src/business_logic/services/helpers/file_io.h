#pragma once
// Whole-file reads and writes. Writes are atomic: the bytes go to a temporary file in the same
// folder, are flushed to disk and then renamed over the target, and the folder is synced, so a
// crash or a power cut at any point leaves either the old file or the new one, never a truncated
// mix, and a write that completed stays. Files are owner-only (0600); a symbolic link in the
// target's place is replaced, never written through.
//
// The folder a process owns is reached through the folder it holds open (see holdFolder), never by
// its path again: were the folder renamed away or replaced (by a backup, for example) while the
// process runs, a path would lead its writes into another folder, which another process may own
// by then.
//
// Inside the held folder, each file is also known as this process last wrote or read it whole
// (its device, inode, size and modification time). A write over a file that has changed since, as
// when a backup of it is copied back while the process runs, is refused with FileReplacedError:
// what the process would write comes from what it knew of the file before, and would undo the
// restored copy.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QFile;

namespace vornalis {

// A file could not be written or read. The message names the file and the system's reason,
// never the content.
class FileAccessError : public std::runtime_error {
public:
    explicit FileAccessError(const QString& message, int errorNumber = 0, QString file = QString())
        : std::runtime_error(message.toStdString()), m_errorNumber(errorNumber), m_file(std::move(file))
    {
    }
    // The system's error number (errno) of the failure; 0 when it gave none.
    int errorNumber() const { return m_errorNumber; }
    // The file's path, where the failure is about one file.
    const QString& file() const { return m_file; }

private:
    int m_errorNumber;
    QString m_file;
};

// The folder this process holds is no longer the one at its path: it was renamed, moved away,
// removed or replaced while the process ran. Nothing is written there any more: its path now
// leads to another folder, or to none.
class FolderReplacedError : public FileAccessError {
public:
    explicit FolderReplacedError(const QString& folder);
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};

// A file of the held folder is no longer the one this process last wrote or read whole: something
// else wrote it, or put another file in its place, while the process ran. It is not written over.
class FileReplacedError : public FileAccessError {
public:
    explicit FileReplacedError(const QString& file);
};

namespace file_io {

// From now on, every operation below on a path directly inside `path` goes through `descriptor`
// (the folder, open), and a write there is refused with FolderReplacedError whenever the folder
// at `path` is not the one held: checked before the write, and again once the file is in place,
// so that a write is never reported done in a folder that is no longer the one at the path. The
// descriptor stays the caller's; releaseFolder ends the hold before it is closed.
void holdFolder(const QString& path, int descriptor);
void releaseFolder(int descriptor);
// The path of the folder held, if any.
std::optional<QString> heldFolder();
// Whether the held folder is still the one at its path (true when none is held).
bool heldFolderIsInPlace();

// Refused with FileReplacedError when the file at `path`, in the held folder, is not the one this
// process last wrote or read whole (a file missing by then is written again).
void writeAtomically(const QString& path, const QByteArray& bytes);
QByteArray readAll(const QString& path);

// Whether something is at `path`; a symbolic link counts as what it leads to.
bool exists(const QString& path);
// When the file at `path` was last modified; nothing when there is none.
std::optional<QDateTime> lastModified(const QString& path);
// Removes the file (or link) at `path`; a missing file is no failure. Throws FileAccessError.
void remove(const QString& path);
// Renames a file to another name of the same folder, replacing what was there. Throws
// FileAccessError.
void rename(const QString& from, const QString& to);

// What a folder holds, links not followed.
struct Entry {
    enum class Kind { file, folder, link, other };
    QString name;
    Kind kind = Kind::other;
    bool isFile() const { return kind == Kind::file; }
};
QList<Entry> entries(const QString& folder);
// The same for a folder open as `folderDescriptor` (which stays open and unmoved).
QList<Entry> entriesOf(int folderDescriptor, const QString& folder);

// A file opened to add lines at its end (created owner-only when missing): its descriptor, which
// the caller closes. Throws FileAccessError.
int openToAppend(const QString& path);

// A file opened once and read in two steps: its first bytes, then the whole of it. Both come from
// the same open file, so a file replaced meanwhile by an atomic write is read as it was when opened.
// One thread at a time may use it.
class OpenedFile {
public:
    explicit OpenedFile(const QString& path); // throws FileAccessError
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // Up to `count` bytes from the file's start (fewer if the file is shorter).
    QByteArray head(qsizetype count);
    // The whole file from its start, in one buffer of the file's size. In the held folder, the file
    // is then known as read (see writeAtomically) when it is still the one at its path, or when
    // nothing was known of it yet.
    QByteArray readAll();

private:
    void rememberRead();

    QString m_path;
    std::unique_ptr<QFile> m_file;
};

// Text forms: UTF-8.
void writeTextAtomically(const QString& path, const QString& text);
QString readText(const QString& path);

// Called after the temporary file is complete and flushed and before it replaces the target.
// Tests use it to simulate a crash at the worst moment (by throwing). Empty in production.
void setBeforeReplaceHookForTests(std::function<void(const QString& path)> hook);

} // namespace file_io
} // namespace vornalis
