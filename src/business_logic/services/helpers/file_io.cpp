#include "business_logic/services/helpers/file_io.h"

#include "business_logic/services/helpers/memory_release.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace vornalis::file_io {

namespace {
std::mutex g_hookMutex;
std::function<void(const QString&)> g_beforeReplaceHook;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The rename that replaced the file is a change of its folder, durable only once the folder is
// synced: without it a power cut can bring the previous file back after the write was reported.
// The new file is in place either way, so a failure here is told, not raised: raising would report
// as failed a write whose bytes the next start reads.
void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        qWarning().noquote() << "cannot open the folder of" << path << "to sync it:" << std::strerror(errno);
        return;
    }
    // Some file systems cannot sync a folder (EINVAL): their renames are as durable as they get.
    if (::fsync(descriptor) != 0 && errno != EINVAL) {
        qWarning().noquote() << "cannot sync the folder of" << path << ":" << std::strerror(errno);
    }
    ::close(descriptor);
}
} // namespace

void setBeforeReplaceHookForTests(std::function<void(const QString&)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeReplaceHook = std::move(hook);
}

void writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileAccessError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    // The temporary file gets the final permissions before any byte is written into it.
    if (!file.setPermissions(kOwnerOnly)) {
        file.cancelWriting();
        throw FileAccessError(QStringLiteral("cannot protect %1: %2").arg(path, file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileAccessError(QStringLiteral("cannot write %1: %2").arg(path, reason));
    }
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_beforeReplaceHook;
    }
    if (hook) {
        hook(path); // may throw: the temporary file is then discarded by QSaveFile
    }
    // commit() syncs the temporary file to disk and renames it over the target.
    if (!file.commit()) {
        throw FileAccessError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    syncFolderOf(path);
}

QByteArray readAll(const QString& path)
{
    return OpenedFile(path).readAll();
}

OpenedFile::OpenedFile(const QString& path) : m_path(path), m_file(std::make_unique<QFile>(path))
{
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(path, m_file->errorString()));
    }
}

OpenedFile::~OpenedFile() = default;

QByteArray OpenedFile::head(qsizetype count)
{
    if (!m_file->seek(0)) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, m_file->errorString()));
    }
    QByteArray bytes = m_file->read(count);
    if (m_file->error() != QFileDevice::NoError) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, m_file->errorString()));
    }
    return bytes;
}

QByteArray OpenedFile::readAll()
{
    QFile& file = *m_file;
    if (!file.seek(0)) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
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
            throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
        }
        if (got == 0) {
            break;
        }
        read += got;
    }
    bytes.truncate(qsizetype(read));
    const QByteArray rest = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileAccessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
    }
    if (!rest.isEmpty()) {
        bytes += rest;
    }
    return bytes;
}

void writeTextAtomically(const QString& path, const QString& text)
{
    writeAtomically(path, text.toUtf8());
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readAll(path));
}

} // namespace vornalis::file_io
