#include "business_logic/platform_and_web_services/files/data_folder_lock.h"

#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/helpers/file_io.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <mutex>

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

QByteArray folderLockPath(const QString& folder)
{
    return QFile::encodeName(folder + QLatin1Char('/') + DataFolderLock::kFileName);
}

QString lockFailureReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Opened for writing where the folder allows it, else for reading (a lock needs no more).
int openLockFile(const QString& folder)
{
    const QByteArray path = folderLockPath(folder);
    int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS)) {
        descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0) {
        throw FileAccessError(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(path), lockFailureReason()));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        throw FileAccessError(QStringLiteral("%1 is not a file of this user").arg(QFile::decodeName(path)));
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

void removeStaleTemporaryFiles(const QString& folder)
{
    for (const QString& name : DataFolderLock::staleTemporaryFiles(folder)) {
        if (QFile::remove(folder + QLatin1Char('/') + name)) {
            LocalLogger::log(QStringLiteral("Removed %1, left by an interrupted write").arg(name));
        } else {
            LocalLogger::log(QStringLiteral("Could not remove %1, left by an interrupted write").arg(name));
        }
    }
}

} // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::tryTake(const QString& folder)
{
    const int descriptor = openLockFile(folder);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(descriptor);
        if (reason == EWOULDBLOCK) {
            return nullptr;
        }
        errno = reason;
        throw FileAccessError(QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(folderLockPath(folder)), lockFailureReason()));
    }
    std::unique_ptr<DataFolderLock> lock(new DataFolderLock(folder, descriptor));
    const QByteArray previous = readOwnerRecord(descriptor);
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
    removeStaleTemporaryFiles(folder);
    return lock;
}

DataFolderLock::DataFolderLock(QString folder, int descriptor) : m_folder(std::move(folder)), m_descriptor(descriptor) {}

DataFolderLock::~DataFolderLock()
{
    ::close(m_descriptor); // closing the only descriptor of the open file releases its lock
}

void DataFolderLock::record(const QString& linkServer)
{
    // Rewritten in place: a later launch reads it only to find the owner, and reads a record
    // being written as no record.
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' + QFile::encodeName(linkServer) + '\n';
    if (::ftruncate(m_descriptor, 0) != 0 || ::pwrite(m_descriptor, text.constData(), size_t(text.size()), 0) != text.size()) {
        // A read-only folder: the lock still holds, later launches just cannot find the socket.
        LocalLogger::log(QStringLiteral("Could not record the owner of the data folder: %1").arg(lockFailureReason()));
    }
}

void DataFolderLock::publishLinkServer(const QString& serverName)
{
    record(serverName);
}

std::optional<QString> DataFolderLock::publishedLinkServer(const QString& folder)
{
    const int descriptor = ::open(folderLockPath(folder).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    const bool own = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
    const QByteArray record = own ? readOwnerRecord(descriptor) : QByteArray();
    ::close(descriptor);
    const QList<QByteArray> lines = record.split('\n');
    // A complete record ends with its line break: three parts, the last one empty.
    if (lines.size() != 3 || !lines[2].isEmpty() || lines[1].isEmpty()) {
        return std::nullopt;
    }
    const QString server = QFile::decodeName(lines[1]);
    if (!QDir::isAbsolutePath(server)) {
        return std::nullopt;
    }
    return server;
}

QStringList DataFolderLock::staleTemporaryFiles(const QString& folder)
{
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.isFile() && !info.isSymLink() && isOwnTemporaryName(info.fileName())) {
            names.append(info.fileName());
        }
    }
    return names;
}

void DataFolderLock::setTakeOverHookForTests(std::function<void()> hook)
{
    std::lock_guard guard(g_takeOverHookMutex);
    g_takeOverHook = std::move(hook);
}

} // namespace vornalis
