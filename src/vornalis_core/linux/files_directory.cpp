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
    // Where the folders above cannot be made, making the folder itself says why.
    QDir().mkpath(info.absolutePath());
    if (::mkdir(QFile::encodeName(choice.path).constData(), 0700) != 0 && errno != EEXIST) {
        choice.systemReason = QString::fromLocal8Bit(std::strerror(errno));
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
