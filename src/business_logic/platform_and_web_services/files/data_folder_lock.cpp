#include "business_logic/platform_and_web_services/files/data_folder_lock.h"

#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornalis {

namespace {

std::mutex g_takeOverHookMutex;
std::function<void()> g_takeOverHook;

// What the owner records: far below this.
constexpr qsizetype kMaxOwnerRecordBytes = 4096;

using Reason = DataFolderLockRefused::Reason;

// A descriptor closed when it goes out of scope, unless released.
class LockDescriptor {
public:
    explicit LockDescriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~LockDescriptor() { reset(); }
    LockDescriptor(LockDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    LockDescriptor(const LockDescriptor&) = delete;
    LockDescriptor& operator=(const LockDescriptor&) = delete;
    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    int release() { return std::exchange(m_descriptor, -1); }
    void reset(int descriptor = -1)
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

QByteArray folderLockPath(const QString& folder)
{
    return QFile::encodeName(folder + QLatin1Char('/') + DataFolderLock::kFileName);
}

QString systemWords(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// What stands in place of the lock file (its status as `status` gives it), or that it is this
// user's file but could not be opened for the system's reason `errorNumber`.
DataFolderLockRefused refusalFor(const QByteArray& path, const struct stat& status, int errorNumber)
{
    const QString file = QFile::decodeName(path);
    if (S_ISLNK(status.st_mode)) {
        return {Reason::linkInTheWay, file};
    }
    if (S_ISDIR(status.st_mode)) {
        return {Reason::folderInTheWay, file};
    }
    if (!S_ISREG(status.st_mode)) {
        return {Reason::otherFileInTheWay, file};
    }
    if (status.st_uid != ::geteuid()) {
        return {Reason::otherUsersFile, file};
    }
    // Another name of the same file, in this folder or elsewhere: recording the owner in it would
    // overwrite that file.
    if (status.st_nlink > 1) {
        return {Reason::hardLinkInTheWay, file};
    }
    return {Reason::fileNotOpened, file, errorNumber};
}

bool isOwnLockFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink <= 1;
}

// The lock file inside the folder open as `folder`, opened for writing where the folder allows
// it, else for reading (a lock needs no more); `created` tells whether this call made it. No
// descriptor when the folder cannot be written, holds no lock file, and the folder's own lock
// already holds it (`folderLocked`). Never follows a link, never waits on a pipe.
LockDescriptor openLockFile(int folder, const QByteArray& path, bool folderLocked, bool& created)
{
    const QByteArray encodedName = QFile::encodeName(DataFolderLock::kFileName);
    const char* name = encodedName.constData();
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    LockDescriptor descriptor(::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | kFlags, 0600));
    created = descriptor.valid();
    if (!created && errno == EEXIST) {
        descriptor.reset(::openat(folder, name, O_RDWR | kFlags));
    }
    int failure = descriptor.valid() ? 0 : errno;
    if (write_refusal::isNotWritable(failure)) {
        const int notCreated = failure;
        descriptor.reset(::openat(folder, name, O_RDONLY | kFlags));
        failure = descriptor.valid() ? 0 : errno;
        if (failure == ENOENT) {
            if (folderLocked) {
                return LockDescriptor();
            }
            throw DataFolderLockRefused(Reason::fileNotCreated, QFile::decodeName(path), notCreated);
        }
    }
    struct stat status {};
    if (!descriptor.valid()) {
        if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw DataFolderLockRefused(Reason::fileNotCreated, QFile::decodeName(path), failure);
        }
        throw refusalFor(path, status, failure);
    }
    if (::fstat(descriptor.get(), &status) != 0) {
        const int failed = errno; // read before the file's name is decoded
        throw DataFolderLockRefused(Reason::fileNotOpened, QFile::decodeName(path), failed);
    }
    if (!isOwnLockFile(status)) {
        throw refusalFor(path, status, 0);
    }
    return descriptor;
}

QByteArray readOwnerRecord(int descriptor)
{
    QByteArray bytes(kMaxOwnerRecordBytes, Qt::Uninitialized);
    const ssize_t got = ::pread(descriptor, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(got > 0 ? qsizetype(got) : 0);
    return bytes;
}

// "<name>.XXXXXX", where <name> is a file this program writes atomically in the folder: the
// temporary name under which the bytes wait for the rename over <name>.
bool isOwnTemporaryName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(v6-(uuid|.+\.(txt|json|key|damaged)|.+\.damaged-\d{8}-\d{6}-\d{3})|KEYCHAIN_PROTECTED_.+\.txt)\.[A-Za-z0-9]{6}$)"));
    return pattern.match(name).hasMatch();
}

QStringList staleTemporaryNames(const QList<file_io::Entry>& entries)
{
    QStringList names;
    for (const file_io::Entry& entry : entries) {
        if (entry.isFile() && isOwnTemporaryName(entry.name)) {
            names.append(entry.name);
        }
    }
    return names;
}

// An address is a socket path or "@" and the name of an abstract socket.
bool isLinkServerAddress(const QString& address)
{
    return (address.startsWith(QLatin1Char('@')) && address.size() > 1) || QDir::isAbsolutePath(address);
}

} // namespace

QString DataFolderLockRefused::describe(Reason reason)
{
    switch (reason) {
    case Reason::folderInTheWay:
        return QStringLiteral("a folder is in place of the lock file");
    case Reason::linkInTheWay:
        return QStringLiteral("a symbolic link is in place of the lock file");
    case Reason::otherFileInTheWay:
        return QStringLiteral("something other than a file is in place of the lock file");
    case Reason::otherUsersFile:
        return QStringLiteral("the lock file belongs to another user");
    case Reason::hardLinkInTheWay:
        return QStringLiteral("the lock file is a hard link to another file");
    case Reason::fileNotOpened:
        return QStringLiteral("the lock file cannot be opened");
    case Reason::fileNotCreated:
        return QStringLiteral("the lock file cannot be created");
    case Reason::noLocks:
        return QStringLiteral("the file system does not lock files");
    }
    return QString();
}

DataFolderLockRefused::DataFolderLockRefused(Reason reason, QString lockFile, int errorNumber)
    : FileAccessError(QStringLiteral("cannot lock %1: %2%3")
                          .arg(lockFile, describe(reason),
                               errorNumber == 0 ? QString() : QStringLiteral(" (%1)").arg(systemWords(errorNumber)))),
      m_reason(reason),
      m_lockFile(std::move(lockFile)),
      m_errorNumber(errorNumber),
      m_systemReason(errorNumber == 0 ? QString() : systemWords(errorNumber))
{
}

std::unique_ptr<DataFolderLock> DataFolderLock::tryTake(const QString& folder)
{
    // The folder's own lock first: it holds a folder where no lock file can be made, and a
    // process that holds it that way meets the next one here. The folder stays open: the lock
    // file is opened inside it, and so is every file of the process that takes it.
    const QByteArray lockPath = folderLockPath(folder);
    LockDescriptor folderLock(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool folderLocked = false;
    if (folderLock.valid()) {
        if (::flock(folderLock.get(), LOCK_EX | LOCK_NB) == 0) {
            folderLocked = true;
        } else if (errno == EWOULDBLOCK) {
            return nullptr;
        }
        // else this file system does not lock folders: the lock file holds it alone
    } else {
        // A folder that cannot be read is still one to open files in.
        folderLock.reset(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folderLock.valid()) {
            const int failed = errno; // read before the file's name is decoded
            throw DataFolderLockRefused(Reason::fileNotCreated, QFile::decodeName(lockPath), failed);
        }
    }
    bool created = false;
    LockDescriptor file = openLockFile(folderLock.get(), lockPath, folderLocked, created);
    if (file.valid() && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        if (reason == EWOULDBLOCK) {
            return nullptr;
        }
        // A process that cannot lock the folder leaves nothing in it, not even an empty lock file.
        if (created) {
            ::unlinkat(folderLock.get(), QFile::encodeName(kFileName).constData(), 0);
        }
        throw DataFolderLockRefused(Reason::noLocks, QFile::decodeName(lockPath), reason);
    }
    std::unique_ptr<DataFolderLock> lock(new DataFolderLock(folder, folderLock.release(), file.release()));
    const QByteArray previous = lock->m_fileDescriptor >= 0 ? readOwnerRecord(lock->m_fileDescriptor) : QByteArray();
    std::function<void()> hook;
    {
        std::lock_guard guard(g_takeOverHookMutex);
        hook = g_takeOverHook;
    }
    if (hook) {
        hook();
    }
    lock->record(QString());
    if (!previous.isEmpty()) {
        LocalLogger::log(QStringLiteral("Took the data folder over from process %1, which has ended")
                             .arg(QString::fromLatin1(previous.left(previous.indexOf('\n')).left(20))));
    }
    lock->removeStaleTemporaryFiles();
    return lock;
}

DataFolderLock::DataFolderLock(QString folder, int folderDescriptor, int fileDescriptor)
    : m_folder(std::move(folder)), m_folderDescriptor(folderDescriptor), m_fileDescriptor(fileDescriptor)
{
}

DataFolderLock::~DataFolderLock()
{
    file_io::releaseFolder(m_folderDescriptor);
    // Closing the only descriptor of an open file releases its lock.
    for (const int descriptor : {m_fileDescriptor, m_folderDescriptor}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

void DataFolderLock::removeStaleTemporaryFiles()
{
    QStringList names;
    try {
        names = staleTemporaryNames(file_io::entriesOf(m_folderDescriptor, m_folder));
    } catch (const FileAccessError&) {
        return; // a folder that cannot be listed has nothing to clean that this process could see
    }
    for (const QString& name : names) {
        if (::unlinkat(m_folderDescriptor, QFile::encodeName(name).constData(), 0) == 0) {
            LocalLogger::log(QStringLiteral("Removed %1, left by an interrupted write").arg(name));
        } else {
            LocalLogger::log(QStringLiteral("Could not remove %1, left by an interrupted write").arg(name));
        }
    }
}

void DataFolderLock::record(const QString& linkServer)
{
    if (m_fileDescriptor < 0) {
        return; // a folder that cannot be written: launches find the owner by its address alone
    }
    // Rewritten in place: a later launch reads it only to find the owner, and reads a record
    // being written as no record.
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' + QFile::encodeName(linkServer) + '\n';
    if (::ftruncate(m_fileDescriptor, 0) != 0
        || ::pwrite(m_fileDescriptor, text.constData(), size_t(text.size()), 0) != text.size()) {
        // A read-only folder: the lock still holds, later launches find the owner by its address.
        LocalLogger::log(QStringLiteral("Could not record the owner of the data folder: %1").arg(systemWords(errno)));
    }
}

void DataFolderLock::publishLinkServer(const QString& address) { record(address); }

std::optional<DataFolderLock::OwnerRecord> DataFolderLock::ownerRecord(const QString& folder)
{
    const LockDescriptor descriptor(
        ::open(folderLockPath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!descriptor.valid()) {
        return std::nullopt;
    }
    struct stat status {};
    const bool own = ::fstat(descriptor.get(), &status) == 0 && isOwnLockFile(status);
    const QByteArray record = own ? readOwnerRecord(descriptor.get()) : QByteArray();
    const QList<QByteArray> lines = record.split('\n');
    // A complete record ends with its line break: three parts, the last one empty.
    bool isNumber = false;
    const qint64 pid = lines.value(0).toLongLong(&isNumber);
    if (lines.size() != 3 || !lines[2].isEmpty() || !isNumber || pid <= 0) {
        return std::nullopt;
    }
    OwnerRecord owner{pid, std::nullopt};
    const QString address = QFile::decodeName(lines[1]);
    if (isLinkServerAddress(address)) {
        owner.linkServer = address;
    }
    return owner;
}

std::optional<QString> DataFolderLock::publishedLinkServer(const QString& folder)
{
    const std::optional<OwnerRecord> owner = ownerRecord(folder);
    return owner ? owner->linkServer : std::nullopt;
}

QStringList DataFolderLock::staleTemporaryFiles(const QString& folder)
{
    try {
        QStringList names = staleTemporaryNames(file_io::entries(folder));
        names.sort();
        return names;
    } catch (const FileAccessError&) {
        return {};
    }
}

void DataFolderLock::setTakeOverHookForTests(std::function<void()> hook)
{
    std::lock_guard guard(g_takeOverHookMutex);
    g_takeOverHook = std::move(hook);
}

} // namespace vornalis
