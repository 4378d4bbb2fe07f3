#include "business_logic/services/helpers/file_io.h"

#include "business_logic/services/helpers/memory_release.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornalis {

FolderReplacedError::FolderReplacedError(const QString& folder)
    : FileAccessError(QStringLiteral("the data folder %1 is no longer the one this process holds").arg(folder), 0,
                      folder),
      m_folder(folder)
{
}

FileReplacedError::FileReplacedError(const QString& file)
    : FileAccessError(QStringLiteral("the file %1 is no longer the one this process last wrote or read").arg(file), 0,
                      file)
{
}

namespace file_io {

namespace {
std::mutex g_hookMutex;
std::function<void(const QString&)> g_beforeReplaceHook;

struct Held {
    QString path;
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
std::mutex g_heldMutex;
std::optional<Held> g_held;

// A file as this process last wrote or read it whole.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& status)
{
    return Identity{status.st_dev, status.st_ino, status.st_size,
                    std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// The files of the held folder as this process knows them, by name, for the folder held under
// that descriptor. Checking a file and replacing it happen under the lock, as does recording what
// a read found, so that a read that ends after a write never records the file the write replaced.
std::mutex g_knownMutex;
int g_knownFolder = -1;
std::map<QByteArray, Identity> g_known;

QString reasonOf(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

[[noreturn]] void fail(const char* what, const QString& path, int errorNumber)
{
    throw FileAccessError(QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path, reasonOf(errorNumber)),
                          errorNumber, path);
}

// Where an operation on a path takes place: in the held folder, through its descriptor and the
// file's name; anywhere else, by the path itself.
struct Place {
    int folder = AT_FDCWD;
    QByteArray name;
    std::optional<Held> held;
};

Place placeOf(const QString& path)
{
    Place place;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    {
        std::lock_guard lock(g_heldMutex);
        if (g_held && slash > 0 && slash + 1 < path.size() && QStringView(path).left(slash) == g_held->path) {
            place.folder = g_held->descriptor;
            place.name = QFile::encodeName(path.mid(slash + 1));
            place.held = g_held;
            return place;
        }
    }
    place.name = QFile::encodeName(path);
    return place;
}

bool isInPlace(const Held& held)
{
    struct stat atPath {};
    return ::stat(QFile::encodeName(held.path).constData(), &atPath) == 0 && atPath.st_dev == held.device
        && atPath.st_ino == held.inode;
}

void requireInPlace(const Place& place)
{
    if (place.held && !isInPlace(*place.held)) {
        throw FolderReplacedError(place.held->path);
    }
}

std::optional<Identity> identityAtPlace(const Place& place)
{
    struct stat status {};
    if (::fstatat(place.folder, place.name.constData(), &status, 0) != 0) {
        return std::nullopt;
    }
    return identityOf(status);
}

// What is known of the file at `place`; call with g_knownMutex held.
std::optional<Identity> knownLocked(const Place& place)
{
    if (!place.held || g_knownFolder != place.held->descriptor) {
        return std::nullopt;
    }
    const auto it = g_known.find(place.name);
    return it == g_known.end() ? std::nullopt : std::optional<Identity>(it->second);
}

void knowLocked(const Place& place, const std::optional<Identity>& identity)
{
    if (!place.held) {
        return;
    }
    if (g_knownFolder != place.held->descriptor) {
        g_known.clear();
        g_knownFolder = place.held->descriptor;
    }
    if (identity) {
        g_known[place.name] = *identity;
    } else {
        g_known.erase(place.name);
    }
}

// A file that is no longer the one this process knows is not written over. One that is gone is
// written again: nothing is lost by it.
void requireUnchangedLocked(const Place& place, const QString& path)
{
    const std::optional<Identity> known = knownLocked(place);
    if (!known) {
        return;
    }
    const std::optional<Identity> atPath = identityAtPlace(place);
    if (atPath && *atPath != *known) {
        throw FileReplacedError(path);
    }
}

void forget(const Place& place)
{
    std::lock_guard lock(g_knownMutex);
    knowLocked(place, std::nullopt);
}

// "<name>.XXXXXX": the temporary name under which the bytes wait for the rename over <name>.
QByteArray temporaryName(const QByteArray& name)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary = name + '.';
    for (int i = 0; i < 6; ++i) {
        temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    }
    return temporary;
}

// The rename that replaced the file is a change of its folder, durable only once the folder is
// synced: without it a power cut can bring the previous file back after the write was reported.
// The new file is in place either way, so a failure here is told, not raised: raising would report
// as failed a write whose bytes the next start reads.
void syncFolderOf(const Place& place, const QString& path)
{
    int descriptor = place.folder;
    if (!place.held) {
        descriptor =
            ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            qWarning().noquote() << "cannot open the folder of" << path << "to sync it:" << std::strerror(errno);
            return;
        }
    }
    // Some file systems cannot sync a folder (EINVAL): their renames are as durable as they get.
    if (::fsync(descriptor) != 0 && errno != EINVAL) {
        qWarning().noquote() << "cannot sync the folder of" << path << ":" << std::strerror(errno);
    }
    if (!place.held) {
        ::close(descriptor);
    }
}

void writeWhole(int descriptor, const QByteArray& bytes, const QString& path)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", path, errno);
        }
        data += written;
        left -= written;
    }
}

// Opens `path` to read, as a regular file only: a folder or a pipe in its place is an error, never
// a wait.
int openToRead(const QString& path)
{
    const Place place = placeOf(path);
    const int descriptor = ::openat(place.folder, place.name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        fail("read", path, errno);
    }
    struct stat status {};
    const int reason = ::fstat(descriptor, &status) != 0 ? errno
        : S_ISDIR(status.st_mode)                        ? EISDIR
        : !S_ISREG(status.st_mode)                       ? EINVAL
                                                         : 0;
    if (reason != 0) {
        ::close(descriptor);
        fail("read", path, reason);
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}
} // namespace

void setBeforeReplaceHookForTests(std::function<void(const QString&)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeReplaceHook = std::move(hook);
}

void holdFolder(const QString& path, int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return;
    }
    std::lock_guard lock(g_heldMutex);
    g_held = Held{path, descriptor, status.st_dev, status.st_ino};
    std::lock_guard knownLock(g_knownMutex);
    g_known.clear();
    g_knownFolder = descriptor;
}

void releaseFolder(int descriptor)
{
    std::lock_guard lock(g_heldMutex);
    if (g_held && g_held->descriptor == descriptor) {
        g_held.reset();
        std::lock_guard knownLock(g_knownMutex);
        g_known.clear();
        g_knownFolder = -1;
    }
}

std::optional<QString> heldFolder()
{
    std::lock_guard lock(g_heldMutex);
    return g_held ? std::optional<QString>(g_held->path) : std::nullopt;
}

bool heldFolderIsInPlace()
{
    std::optional<Held> held;
    {
        std::lock_guard lock(g_heldMutex);
        held = g_held;
    }
    return !held || isInPlace(*held);
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    const Place place = placeOf(path);
    requireInPlace(place);
    {
        // Refused before the bytes are written, and again as the file is replaced.
        std::lock_guard lock(g_knownMutex);
        requireUnchangedLocked(place, path);
    }
    QByteArray temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryName(place.name);
        descriptor =
            ::openat(place.folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        fail("write", path, errno);
    }
    // Whatever happens before the rename, the temporary file goes.
    bool replaced = false;
    const auto discard = [&] {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
        if (!replaced) {
            ::unlinkat(place.folder, temporary.constData(), 0);
        }
    };
    try {
        // The temporary file gets the final permissions before any byte is written into it.
        if (::fchmod(descriptor, 0600) != 0) {
            fail("protect", path, errno);
        }
        writeWhole(descriptor, bytes, path);
        if (::fsync(descriptor) != 0) {
            fail("write", path, errno);
        }
        // The file as it will be known once in place: the rename changes none of this.
        struct stat written {};
        if (::fstat(descriptor, &written) != 0) {
            fail("write", path, errno);
        }
        const int closing = ::close(descriptor);
        descriptor = -1;
        if (closing != 0) {
            fail("write", path, errno);
        }
        std::function<void(const QString&)> hook;
        {
            std::lock_guard lock(g_hookMutex);
            hook = g_beforeReplaceHook;
        }
        if (hook) {
            hook(path); // may throw: the temporary file is then discarded
        }
        {
            std::lock_guard lock(g_knownMutex);
            requireUnchangedLocked(place, path);
            if (::renameat(place.folder, temporary.constData(), place.folder, place.name.constData()) != 0) {
                fail("write", path, errno);
            }
            knowLocked(place, identityOf(written));
        }
        replaced = true;
    } catch (...) {
        discard();
        throw;
    }
    syncFolderOf(place, path);
    // Renamed or replaced meanwhile: the file is in a folder that is no longer the data folder,
    // and the write is not reported done.
    requireInPlace(place);
}

QByteArray readAll(const QString& path) { return OpenedFile(path).readAll(); }

bool exists(const QString& path)
{
    const Place place = placeOf(path);
    struct stat status {};
    return ::fstatat(place.folder, place.name.constData(), &status, 0) == 0;
}

std::optional<QDateTime> lastModified(const QString& path)
{
    const Place place = placeOf(path);
    struct stat status {};
    if (::fstatat(place.folder, place.name.constData(), &status, 0) != 0) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
}

void remove(const QString& path)
{
    const Place place = placeOf(path);
    requireInPlace(place);
    if (::unlinkat(place.folder, place.name.constData(), 0) != 0 && errno != ENOENT) {
        fail("delete", path, errno);
    }
    forget(place);
}

void rename(const QString& from, const QString& to)
{
    const Place source = placeOf(from);
    const Place target = placeOf(to);
    requireInPlace(target);
    if (::renameat(source.folder, source.name.constData(), target.folder, target.name.constData()) != 0) {
        fail("rename", from, errno);
    }
    forget(source);
    forget(target);
}

QList<Entry> entries(const QString& folder)
{
    std::optional<Held> held;
    {
        std::lock_guard lock(g_heldMutex);
        held = g_held;
    }
    if (held && held->path == folder) {
        return entriesOf(held->descriptor, folder);
    }
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        fail("list", folder, errno);
    }
    try {
        QList<Entry> found = entriesOf(descriptor, folder);
        ::close(descriptor);
        return found;
    } catch (...) {
        ::close(descriptor);
        throw;
    }
}

QList<Entry> entriesOf(int folderDescriptor, const QString& folder)
{
    // A descriptor of its own: reading a folder moves its descriptor's position.
    const int descriptor = ::openat(folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = descriptor < 0 ? nullptr : ::fdopendir(descriptor);
    if (listing == nullptr) {
        const int reason = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        fail("list", folder, reason);
    }
    QList<Entry> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat status {};
        Entry item{QFile::decodeName(entry->d_name), Entry::Kind::other};
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            item.kind = S_ISREG(status.st_mode) ? Entry::Kind::file
                : S_ISDIR(status.st_mode)       ? Entry::Kind::folder
                : S_ISLNK(status.st_mode)       ? Entry::Kind::link
                                                : Entry::Kind::other;
        }
        found.append(item);
    }
    ::closedir(listing);
    return found;
}

int openToAppend(const QString& path)
{
    const Place place = placeOf(path);
    requireInPlace(place);
    const int descriptor =
        ::openat(place.folder, place.name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        fail("open", path, errno);
    }
    return descriptor;
}

OpenedFile::OpenedFile(const QString& path) : m_path(path), m_file(std::make_unique<QFile>())
{
    const int descriptor = openToRead(path);
    if (!m_file->open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(path, m_file->errorString()), 0, path);
    }
}

OpenedFile::~OpenedFile() = default;

QByteArray OpenedFile::head(qsizetype count)
{
    if (!m_file->seek(0)) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, m_file->errorString()), 0, m_path);
    }
    QByteArray bytes = m_file->read(count);
    if (m_file->error() != QFileDevice::NoError) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, m_file->errorString()), 0, m_path);
    }
    return bytes;
}

QByteArray OpenedFile::readAll()
{
    QFile& file = *m_file;
    if (!file.seek(0)) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()), 0, m_path);
    }
    // A file of known size is read into one buffer of that size (a vault file is megabytes: no
    // growing buffer, no spare room); a file that changes size meanwhile is read to its end.
    const qint64 expected = file.size();
    QByteArray bytes(qsizetype(std::max<qint64>(expected, 0)), Qt::Uninitialized);
    provideMemoryBeforeFilling(bytes.data(), std::size_t(bytes.size()));
    qint64 read = 0;
    while (read < expected) {
        const qint64 got = file.read(bytes.data() + read, expected - read);
        if (got < 0) {
            throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()), 0, m_path);
        }
        if (got == 0) {
            break;
        }
        read += got;
    }
    bytes.truncate(qsizetype(read));
    const QByteArray rest = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()), 0, m_path);
    }
    if (!rest.isEmpty()) {
        bytes += rest;
    }
    rememberRead();
    return bytes;
}

void OpenedFile::rememberRead()
{
    const Place place = placeOf(m_path);
    struct stat status {};
    if (!place.held || ::fstat(m_file->handle(), &status) != 0) {
        return;
    }
    const Identity read = identityOf(status);
    std::lock_guard lock(g_knownMutex);
    // A file read as it is at its path now is what the process knows of it from now on (a backup
    // put back while its vault was locked, then opened, is written again). One replaced since it
    // was opened is known as read only when nothing was known of it yet: what was read is what
    // the process goes on from, and the file that took its place is not written over either.
    if (identityAtPlace(place) == read || !knownLocked(place)) {
        knowLocked(place, read);
    }
}

void writeTextAtomically(const QString& path, const QString& text) { writeAtomically(path, text.toUtf8()); }

QString readText(const QString& path) { return QString::fromUtf8(readAll(path)); }

} // namespace file_io
} // namespace vornalis
