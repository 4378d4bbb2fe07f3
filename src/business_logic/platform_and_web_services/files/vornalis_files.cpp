#include "business_logic/platform_and_web_services/files/vornalis_files.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "vornalis_core/linux/files_directory.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <mutex>

namespace vornalis {

namespace {
std::mutex g_printedMutex;
QString g_printedPath;

QFileInfoList regularFilesStartingWith(const QString& prefix)
{
    const QString wanted = VornalisFiles::kPrefix + prefix;
    QFileInfoList out;
    for (const QFileInfo& info : VornalisFiles::listDirectoryContent()) {
        if (info.isFile() && !info.isSymLink() && info.fileName().startsWith(wanted)) {
            out.append(info);
        }
    }
    return out;
}
} // namespace

QString VornalisFiles::filesDirectory()
{
    const QString path = filesDirectoryPath();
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

QString VornalisFiles::getFile(const QString& name)
{
    return filesDirectory() + QLatin1Char('/') + kPrefix + name;
}

QFileInfoList VornalisFiles::listDirectoryContent()
{
    QDir dir(filesDirectory());
    return dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

bool VornalisFiles::hasFileStartingWith(const QString& prefix)
{
    return !regularFilesStartingWith(prefix).isEmpty();
}

QCoro::Task<void> VornalisFiles::deleteAllFilesStartingWith(QString prefix)
{
    for (const QFileInfo& info : regularFilesStartingWith(prefix)) {
        QFile file(info.absoluteFilePath());
        if (!file.remove()) {
            throw FileAccessError(QStringLiteral("cannot delete %1: %2").arg(info.fileName(), file.errorString()));
        }
    }
    co_return;
}

} // namespace vornalis
