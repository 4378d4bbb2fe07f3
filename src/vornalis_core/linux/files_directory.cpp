#include "vornalis_core/linux/files_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace vornalis {

namespace {
QString chosenPath()
{
    const QString overridden = qEnvironmentVariable("VORNALIS_DATA_DIR");
    if (!overridden.isEmpty()) {
        return QDir::cleanPath(QDir(overridden).absolutePath());
    }
    // Relative XDG base directories are ignored, as the freedesktop convention says.
    const QString xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)) {
        return QDir::cleanPath(xdgDataHome + QStringLiteral("/Vornalis"));
    }
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share/Vornalis"));
}
// Makes the folder and the missing folders above it (those as the user's umask allows); 0, or the
// system's error for the first folder that could not be made: where a folder above cannot be made,
// that is the reason, not that the folder's own parent is missing.
int makeFolder(const QString& path, mode_t mode)
{
    if (::mkdir(QFile::encodeName(path).constData(), mode) == 0 || errno == EEXIST) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == path) {
        return ENOENT;
    }
    if (const int error = makeFolder(parent, 0777); error != 0) {
        return error;
    }
    return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 || errno == EEXIST ? 0 : errno;
}
} // namespace

FilesDirectoryChoice chooseFilesDirectory()
{
    FilesDirectoryChoice choice;
    choice.path = chosenPath();
    const QFileInfo info(choice.path);
    if (info.isDir()) {
        choice.usable = true;
        return choice;
    }
    if (info.exists() || info.isSymLink()) {
        choice.inTheWay = true; // a file, or a link to something other than a directory
        return choice;
    }
    if (const int error = makeFolder(choice.path, 0700); error != 0) {
        choice.errorNumber = error;
        choice.systemReason = QString::fromLocal8Bit(std::strerror(error));
        return choice;
    }
    choice.usable = QFileInfo(choice.path).isDir();
    choice.inTheWay = !choice.usable;
    return choice;
}

QString filesDirectoryPath()
{
    const FilesDirectoryChoice choice = chooseFilesDirectory();
    return choice.usable ? choice.path : QString();
}

} // namespace vornalis
