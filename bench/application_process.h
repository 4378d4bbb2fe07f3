#pragma once
// The application itself, started by a benchmark as its own process, offscreen, with a data folder
// the benchmark prepared: its home, configuration and runtime folders are the run's own, no session
// bus answers, and what it prints is dropped. The program is the one built with this benchmark
// unless VORNALIS_BENCH_APPLICATION names another build of it, so that one harness and one set of
// data measure two versions.
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vornalis::bench {

// What the system counts for a process so far (/proc/<pid>/stat): CPU time of all its threads, and
// the minor page faults (pages given to it without reading a file).
struct ProcessCounters {
    double cpuSeconds = 0;
    double minorFaults = 0;
};

class ApplicationProcess {
public:
    ApplicationProcess() = default;
    ApplicationProcess(const ApplicationProcess&) = delete;
    ApplicationProcess& operator=(const ApplicationProcess&) = delete;
    ~ApplicationProcess() { stop(); }

    // The program started: the one built with the benchmarks, or the one the run names.
    static std::string program()
    {
        const char* other = std::getenv("VORNALIS_BENCH_APPLICATION");
        return other != nullptr && *other != '\0' ? other : VORNALIS_APPLICATION_PATH;
    }

    // Starts the program with `dataDir` as its data folder and the further `settings`
    // ("NAME=value"); false when it could not be started.
    bool start(const QString& dataDir, const QStringList& settings = {})
    {
        if (!m_home.isValid() || !m_runtime.isValid()) {
            return false;
        }
        const QStringList all = QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                            QStringLiteral("VORNALIS_DATA_DIR=") + dataDir,
                                            QStringLiteral("HOME=") + m_home.path(),
                                            QStringLiteral("XDG_CONFIG_HOME=") + m_home.path(),
                                            QStringLiteral("XDG_DATA_HOME=") + m_home.path(),
                                            QStringLiteral("XDG_RUNTIME_DIR=") + m_runtime.path(),
                                            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")}
            + settings;
        // This run's environment, less the variables set here.
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const QByteArray name = QByteArray(*entry).split('=').value(0) + '=';
            const bool replaced = std::any_of(all.begin(), all.end(), [&name](const QString& setting) {
                return setting.startsWith(QLatin1String(name));
            });
            if (!replaced) {
                variables.emplace_back(*entry);
            }
        }
        for (const QString& setting : all) {
            variables.push_back(setting.toStdString());
        }
        std::vector<char*> environment;
        for (std::string& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::string path = program();
        char* arguments[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, arguments, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = 0;
        }
        return m_pid != 0;
    }

    pid_t pid() const { return m_pid; }

    // Started and not ended.
    bool isRunning()
    {
        int status = 0;
        if (m_pid != 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
        }
        return m_pid != 0;
    }

    // Ends it, as the system ends a program at logout, and waits for its end.
    void stop()
    {
        if (isRunning()) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
    }

    // Its resident set in MiB (0 when it cannot be read).
    double residentMiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (m_pid == 0 || !status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
        return 0;
    }

    // Nothing when it cannot be read.
    std::optional<ProcessCounters> counters() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (m_pid == 0 || !stat.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        // The fields after the program's name, which may itself hold spaces and parentheses; the
        // first of them is the third field of the line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        constexpr int kMinorFaults = 10 - 3;
        constexpr int kUserTicks = 14 - 3;
        constexpr int kSystemTicks = 15 - 3;
        if (fields.size() <= kSystemTicks) {
            return std::nullopt;
        }
        static const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
        return ProcessCounters{
            (fields[kUserTicks].toDouble() + fields[kSystemTicks].toDouble()) / ticksPerSecond,
            fields[kMinorFaults].toDouble(),
        };
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    pid_t m_pid = 0;
};

} // namespace vornalis::bench
