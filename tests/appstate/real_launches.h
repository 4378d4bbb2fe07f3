#pragma once
// Launches of the real program, offscreen, on data folders of a temporary home: what they say on
// their error output (where every window of a launch that cannot start or own its folder is said
// too), when they end, and what the folder holds meanwhile.
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace vornalis::test {

struct LaunchOptions {
    QString language = QStringLiteral("en");
    QString runtime; // XDG_RUNTIME_DIR, when given
    bool noRuntime = false; // without XDG_RUNTIME_DIR at all
    QString temporary; // TMPDIR, when given
    QMap<QString, QString> variables;
    QStringList links;
    // The program run through this command and its arguments (another user's process, say).
    QStringList through;
    // A copy of the program to run instead (one that another user can reach, say).
    QString program;
};

// Mixed into a test fixture, which calls setUpLaunches and tearDownLaunches.
class RealLaunches {
protected:
    void setUpLaunches()
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFile::exists(program())) << program().toStdString();
        folder = home.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void tearDownLaunches()
    {
        for (const auto& process : launched) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/vornalis"); }

    // A folder in the test's home, owner-only, as runtime folders are.
    QString privateFolder(const QString& name, qsizetype length = 0)
    {
        QString path = home.filePath(name);
        if (path.size() < length) {
            path += QString(length - path.size(), QLatin1Char('x'));
        }
        EXPECT_TRUE(QDir().mkpath(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // The program on `dataDir`, offscreen, as `options` say.
    QProcess* launch(const QString& dataDir, const LaunchOptions& options = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORNALIS_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString locale =
            options.language == QStringLiteral("fr") ? QStringLiteral("fr_FR.UTF-8") : QStringLiteral("en_GB.UTF-8");
        environment.insert(QStringLiteral("LANG"), locale);
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        if (!options.runtime.isEmpty()) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), options.runtime);
        }
        if (options.noRuntime) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        }
        if (!options.temporary.isEmpty()) {
            environment.insert(QStringLiteral("TMPDIR"), options.temporary);
        }
        for (auto it = options.variables.begin(); it != options.variables.end(); ++it) {
            environment.insert(it.key(), it.value());
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        const QString executable = options.program.isEmpty() ? program() : options.program;
        if (options.through.isEmpty()) {
            process->start(executable, options.links);
        } else {
            process->start(options.through.first(), options.through.mid(1) + QStringList{executable} + options.links);
        }
        EXPECT_TRUE(process->waitForStarted(10000));
        launched.push_back(std::move(process));
        return launched.back().get();
    }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs) {
                return false;
            }
            waitMilliseconds(20);
        }
        return true;
    }
    // Waits until `process` has said `text` on its error output (kept in `said`). It stops waiting
    // as soon as the process has answered otherwise: it ended, or, before the first line of `text`,
    // it said a whole line that begins with the same word but goes on otherwise (a launch says one
    // window's text, each of which begins with the program's name).
    bool waitForSaying(QProcess* process, QByteArray& said, const QString& text, int timeoutMs = 30000)
    {
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        const QString firstWord = text.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ');
        const auto saidSoFar = [&] {
            said += process->readAllStandardError();
            return QString::fromUtf8(said);
        };
        waitFor(
            [&] {
                const QString soFar = saidSoFar();
                if (soFar.contains(text) || process->state() == QProcess::NotRunning) {
                    return true;
                }
                if (soFar.contains(firstLine)) {
                    return false;
                }
                QStringList lines = soFar.split(QLatin1Char('\n'));
                lines.removeLast(); // not ended yet
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const QString& line) { return line.startsWith(firstWord); });
            },
            timeoutMs);
        return saidSoFar().contains(text);
    }
    bool ended(QProcess* process, int timeoutMs = 30000)
    {
        return waitFor([&] { return process->state() == QProcess::NotRunning; }, timeoutMs);
    }

    // Every entry of `dir` (the data folder unless given) with its bytes, the owner's day log aside.
    QMap<QString, QByteArray> content(const QString& dir = QString()) const
    {
        QMap<QString, QByteArray> files;
        for (const QFileInfo& info :
             QDir(dir.isEmpty() ? folder : dir)
                 .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (info.fileName().startsWith(QStringLiteral("v6-local-"))) {
                continue;
            }
            QFile file(info.absoluteFilePath());
            files.insert(info.fileName(),
                         info.isSymLink()     ? "link to " + QFile::encodeName(info.symLinkTarget())
                             : !info.isFile() ? QByteArray("not a file")
                             : file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.readAll()
                                                                                      : QByteArray("unreadable"));
        }
        return files;
    }
    bool noDayLog() const { return QDir(folder).entryList({QStringLiteral("v6-local-*")}).isEmpty(); }
    // The day logs of the data folder, one after the other.
    QString dayLogs() const
    {
        QString text;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("v6-local-*")})) {
            QFile log(QDir(folder).filePath(name));
            if (log.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(log.readAll());
            }
        }
        return text;
    }
    QString ownerPid() const
    {
        const std::optional<DataFolderLock::OwnerRecord> owner = DataFolderLock::ownerRecord(folder);
        return owner ? QString::number(owner->pid) : QString();
    }
    // The owner has started: it said where it listens, and its files are there and stay as they are
    // (the start-up writes them on its event loop, under load over some time).
    bool serving(QProcess* owner)
    {
        if (!QFile::exists(QDir(folder).filePath(QStringLiteral("v6-uuid")))
            || ownerPid() != QString::number(owner->processId())
            || !DataFolderLock::publishedLinkServer(folder).has_value()) {
            return false;
        }
        const QMap<QString, QByteArray> now = content();
        waitMilliseconds(500);
        return content() == now;
    }

    QTemporaryDir home;
    QString folder;
    std::vector<std::unique_ptr<QProcess>> launched;
};

class RealLaunchTest : public ::testing::Test, protected RealLaunches {
protected:
    void SetUp() override { setUpLaunches(); }
    void TearDown() override { tearDownLaunches(); }
};

inline const QStringList kLanguages{QStringLiteral("en"), QStringLiteral("fr")};

// A text a launch says, in English and in French, naming one file or folder (%1).
struct Said {
    QString english;
    QString french;
    QString in(const QString& language, const QString& path) const
    {
        return (language == QStringLiteral("fr") ? french : english).arg(path);
    }
};

// A file of `bytes` at `path`; false when it could not be written.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace vornalis::test
