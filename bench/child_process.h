#pragma once
// Runs this benchmark program again as a fresh process (with other arguments) and reports what the
// whole process cost: its wall time, and what it printed, in which the child states its own peak
// resident set and page faults (printProcessCost). The counts the system keeps for a child are not
// used: a child started from a large parent carries the parent's peak over into its own.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vornalis::bench {

struct ChildRun {
    bool ok = false; // started and exited with 0
    double wallMs = 0;
    QByteArray output; // what it wrote to its standard output
};

// The number written after `name` (as "name=12.5") in a child's output; 0 when absent.
inline double valueAfter(const QByteArray& output, const char* name)
{
    const QByteArray key = QByteArray(name) + '=';
    const qsizetype at = output.indexOf(key);
    if (at < 0) {
        return 0;
    }
    return output.mid(at + key.size()).split(' ').value(0).split('\n').value(0).trimmed().toDouble();
}

// A "VmRSS:"-like line of /proc/self/status, in MiB.
inline double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Printed by a child at its end: its peak resident set and its page faults so far.
inline void printProcessCost()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peakRssMiB=%.1f minorFaults=%ld majorFaults=%ld\n", statusMiB("VmHWM:"), usage.ru_minflt,
                usage.ru_majflt);
    std::fflush(stdout);
}

inline ChildRun runThisProgramWith(const QStringList& arguments)
{
    ChildRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return run;
    }
    std::vector<std::string> texts{"/proc/self/exe"};
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    QElapsedTimer wall;
    wall.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    char buffer[4096];
    for (ssize_t got = 0; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, qsizetype(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return run;
    }
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace vornalis::bench
