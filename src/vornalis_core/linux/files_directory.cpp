#include "vornalis_core/linux/files_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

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

QString filesDirectoryPath()
{
    const QString path = chosenPath();
    const QFileInfo info(path);
    if (info.isDir()) {
        return path;
    }
    if (info.exists()) {
        return QString(); // something else is in the way
    }
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) {
        return QString();
    }
    if (!QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        && !QFileInfo(path).isDir()) {
        return QString();
    }
    return path;
}

} // namespace vornalis
