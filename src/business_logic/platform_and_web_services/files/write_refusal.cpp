/*
 * Wraps the file layer's reads, writes and removals and turns their failures into exceptions that
 * name the cause. A failed write goes to raiseRefusal, which judges by the error number first and
 * by the state of the folder after that; a failed read goes to raiseReadRefusal, which has only
 * the number to go by. Text passes through the byte versions as UTF-8. A fault function set by
 * tests is kept here under a mutex, for writers to consult.
 */
#include "business_logic/platform_and_web_services/files/write_refusal.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vornalis::write_refusal {

namespace {

std::mutex g_faultMutex;
std::function<int(const QString&)> g_fault;

// An exhausted quota (EDQUOT) counts as a full disk: in both cases space must be freed.
bool isDiskFull(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

} // namespace

bool isNotWritable(int errorNumber) { return errorNumber == EROFS || errorNumber == EACCES || errorNumber == EPERM; }

void raiseRefusal(const QString& path, int errorNumber, qint64 neededBytes, const QString& reason)
{
    // The file layer's reason already names the file.
    const QString message =
        reason.startsWith(QStringLiteral("cannot ")) ? reason : QStringLiteral("cannot write %1: %2").arg(path, reason);
    if (isDiskFull(errorNumber)) {
        throw DiskFullException(message);
    }
    if (isNotWritable(errorNumber)) {
        throw FolderNotWritableException(message, path, errorNumber);
    }
    // The error number was lost on the way (the save layer reports only a text): the folder says
    // what stands in the way.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) != 0) {
        // Saved at once, since building the exception may make calls that change errno.
        const int refused = errno;
        throw FolderNotWritableException(message, path, refused);
    }
    struct statvfs space {};
    // One block is kept as a margin. With 4096-byte blocks and 10000 bytes to write, the limit is
    // 14096: 3 free blocks (12288) count as full, 4 (16384) do not.
    if (::statvfs(folder.constData(), &space) == 0
        && qint64(space.f_bavail) * qint64(space.f_frsize) < neededBytes + qint64(space.f_frsize)) {
        throw DiskFullException(message);
    }
    throw FileAccessError(message);
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    try {
        file_io::writeAtomically(path, bytes);
    } catch (const FolderReplacedError& replaced) {
        // A replaced folder or file is told apart here, so that raiseRefusal does not judge it by
        // free space or permissions.
        throw DataFolderReplacedException(replaced.folder());
    } catch (const FileReplacedError& replaced) {
        throw DataFileReplacedException(replaced.file());
    } catch (const FileAccessError& failure) {
        raiseRefusal(path, failure.errorNumber(), bytes.size(), QString::fromUtf8(failure.what()));
    }
}

// Only a replaced folder is translated; any other failure of the removal reaches the caller as the
// file layer raised it.
void remove(const QString& path)
{
    try {
        file_io::remove(path);
    } catch (const FolderReplacedError& replaced) {
        throw DataFolderReplacedException(replaced.folder());
    }
}

void writeTextAtomically(const QString& path, const QString& text) { writeAtomically(path, text.toUtf8()); }

void raiseReadRefusal(const FileAccessError& failure)
{
    switch (failure.errorNumber()) {
    case EACCES:
    case EPERM:
        throw FileNotReadableException(failure.file());
    case EISDIR:
    case EINVAL:
        throw NotAFileException(failure.file());
    default:
        throw failure;
    }
}

QByteArray readAll(const QString& path)
{
    try {
        return file_io::readAll(path);
    } catch (const FileAccessError& failure) {
        raiseReadRefusal(failure);
    }
}

QString readText(const QString& path) { return QString::fromUtf8(readAll(path)); }

void setFaultForTests(std::function<int(const QString&)> fault)
{
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(fault);
}

int faultForTests(const QString& shortName)
{
    std::function<int(const QString&)> fault;
    {
        std::lock_guard lock(g_faultMutex);
        // Copied under the lock and called outside it, so that a fault function may itself call
        // setFaultForTests without blocking.
        fault = g_fault;
    }
    return fault ? fault(shortName) : 0;
}

} // namespace vornalis::write_refusal
