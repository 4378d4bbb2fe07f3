/*
 * Lets a test running as root start processes as the user nobody, with folders that user can
 * reach. The constructor checks what is needed step by step and, at the first thing that fails,
 * puts the reason in m_unavailable and stops. When it succeeds, m_place is a fresh folder holding
 * home, runtime and temporary folders, and m_variables points the child's environment at them.
 * start() joins that environment with the setpriv command line, program() puts executables where
 * the user can run them, and the destructor removes the whole folder.
 */
#include "support/other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vornalis::test {
namespace {

// Reads errno, so it must be called before another system call can change it.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Whether `uid`, with `gid` as its only group, may enter the folder `st` describes: the owner's
// bits decide for the owner, the group's for the group, the others' for everyone else.
bool enterable(const struct stat& st, uid_t uid, gid_t gid)
{
    // The first class that matches decides alone: an owner whose own execute bit is off is refused
    // even if the others' bit is on.
    if (st.st_uid == uid) {
        return (st.st_mode & S_IXUSR) != 0;
    }
    if (st.st_gid == gid) {
        return (st.st_mode & S_IXGRP) != 0;
    }
    return (st.st_mode & S_IXOTH) != 0;
}

// Why that user could not run programs kept in a folder made in `base`; empty when it could: it
// must be able to enter every folder from `base` up to the root, on a file system that runs
// programs.
QString unfitReason(const QString& base, uid_t uid, gid_t gid)
{
    // Resolves symbolic links, so the walk below goes through the real parent folders. The result
    // is allocated by realpath() and has to be released with free().
    char* real = ::realpath(QFile::encodeName(base).constData(), nullptr);
    if (real == nullptr) {
        return QStringLiteral("%1: %2").arg(base, systemReason());
    }
    const QString canonical = QFile::decodeName(real);
    std::free(real);
    struct statvfs fileSystem {};
    // A statvfs() that fails is not held against the folder; the reason is given when the no-exec
    // flag is actually seen.
    if (::statvfs(QFile::encodeName(canonical).constData(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0) {
        return QStringLiteral("%1 lies on a file system that runs no program").arg(canonical);
    }
    // For /var/tmp this checks /var/tmp, /var and then /. The canonical path is absolute, so the
    // walk reaches the root and ends there.
    for (QString dir = canonical;; dir = QFileInfo(dir).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !enterable(st, uid, gid)) {
            return QStringLiteral("%1 is a folder that user may not enter").arg(dir);
        }
        if (dir == QStringLiteral("/")) {
            return QString();
        }
    }
}

} // namespace

OtherUser::OtherUser()
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("needs root, to run a process as another user");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        m_unavailable = QStringLiteral("setpriv is missing, to run a process as another user: run scripts/setup.sh");
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    // An entry with uid 0 is refused, since a process run as it would still be root.
    if (nobody == nullptr || nobody->pw_uid == 0) {
        m_unavailable = QStringLiteral("this machine has no user nobody to run a process as");
        return;
    }
    // Copied at once, because getpwnam() returns static storage that a later look-up may
    // overwrite.
    m_uid = nobody->pw_uid;
    m_gid = nobody->pw_gid;

    // Not the temporary folder this process is given, which may lie in the build folder.
    QStringList unfit;
    // The first folder that passes is used; the reasons of those that do not are gathered for the
    // message.
    for (const QString& base : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        if (const QString reason = unfitReason(base, m_uid, m_gid); !reason.isEmpty()) {
            unfit.append(reason);
            continue;
        }
        // mkdtemp() replaces the six X characters in place, so afterwards pattern holds the name
        // of the folder it made.
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/vornalis-other-user-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) {
            unfit.append(QStringLiteral("%1: %2").arg(base, systemReason()));
            continue;
        }
        m_place = QFile::decodeName(pattern);
        break;
    }
    if (m_place.isEmpty()) {
        m_unavailable = QStringLiteral("no folder the user nobody may enter can be made here (%1)")
                            .arg(unfit.join(QStringLiteral("; ")));
        return;
    }
    const QString home = folder(QStringLiteral("home"));
    const QString runtime = folder(QStringLiteral("run"));
    const QString temporary = folder(QStringLiteral("tmp"));
    // mkdtemp() makes the folder with mode 0700 for root. Mode 0711 lets the other user pass
    // through to its own folders without listing this one.
    if (::chmod(QFile::encodeName(m_place).constData(), 0711) != 0 || home.isEmpty() || runtime.isEmpty()
        || temporary.isEmpty()) {
        m_unavailable =
            QStringLiteral("the folders of the user nobody cannot be made in %1: %2").arg(m_place, systemReason());
        return;
    }
    m_variables = {{QStringLiteral("HOME"), home},
                   {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
                   {QStringLiteral("TMPDIR"), temporary},
                   {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
                   {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
                   {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")}};

    // Root may still be kept from changing user, in a container say.
    QProcess probe;
    // Merged so that what setpriv prints as an error can be read back for the message below.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // Needs m_uid, m_gid and m_variables, so the probe comes after all of them are set.
    start(probe, QStringLiteral("true"));
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        m_unavailable =
            QStringLiteral("setpriv cannot run a process as the user nobody here: %1")
                .arg(probe.error() == QProcess::UnknownError ? QString::fromLocal8Bit(probe.readAll()).trimmed()
                                                             : probe.errorString());
    }
}

OtherUser::~OtherUser()
{
    // Set as soon as the folder exists, so it is removed even when a later step of the constructor
    // failed.
    if (!m_place.isEmpty()) {
        QDir(m_place).removeRecursively();
    }
}

QString OtherUser::folder(const QString& name) const
{
    if (m_place.isEmpty()) {
        return QString();
    }
    const QString path = m_place + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(path);
    // Made by root and then handed to the user, who alone has access under mode 0700. A name that
    // already exists fails in mkdir() and gives an empty string.
    if (::mkdir(native.constData(), 0700) != 0 || ::chown(native.constData(), m_uid, m_gid) != 0) {
        return QString();
    }
    return path;
}

QString OtherUser::program(const QString& path) const
{
    if (m_place.isEmpty()) {
        return QString();
    }
    const QString bin = m_place + QStringLiteral("/bin");
    const QByteArray nativeBin = QFile::encodeName(bin);
    // The folder may be there from an earlier call. The chmod() is needed because the umask can
    // take bits away from the mode given to mkdir().
    if ((::mkdir(nativeBin.constData(), 0755) != 0 && errno != EEXIST) || ::chmod(nativeBin.constData(), 0755) != 0) {
        return QString();
    }
    // A copy, never a second name of the built file: its mode is this copy's alone.
    const QString copy = bin + QLatin1Char('/') + QFileInfo(path).fileName();
    // Copies are told apart by file name alone: a second call with the same name returns the first
    // copy without copying again.
    if (QFile::exists(copy)) {
        return copy;
    }
    if (!QFile::copy(path, copy) || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
        return QString();
    }
    return copy;
}

QStringList OtherUser::runAs() const
{
    // Clearing the extra groups leaves the user with m_gid as its one group, which is what
    // enterable() assumes.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
            QStringLiteral("--clear-groups")};
}

QProcessEnvironment OtherUser::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = m_variables.begin(); it != m_variables.end(); ++it) {
        environment.insert(it.key(), it.value());
    }
    return environment;
}

void OtherUser::start(QProcess& process, const QString& program, const QStringList& arguments,
                      const QMap<QString, QString>& variables) const
{
    QProcessEnvironment environment = this->environment();
    // Added last, so the caller's variables win over those of environment(), which in turn win
    // over the ones inherited from this process.
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        environment.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(environment);
    // For the program true and ids 1001 this gives "setpriv --reuid=1001 --regid=1001
    // --clear-groups true"; the first word is the program QProcess starts and the rest are its
    // arguments. The call does not wait for the process.
    const QStringList command = runAs() + QStringList{program} + arguments;
    process.start(command.first(), command.mid(1));
}

} // namespace vornalis::test
