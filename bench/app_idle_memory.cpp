// The application's resident memory when idle: the program itself, started offscreen with an empty
// data folder (no vault), left to settle, then its resident set read from outside. Two start-ups:
// with the servers at a local http address that refuses (nothing at start needs TLS), and at a
// local https address that refuses (the start-up's version and message checks then load the TLS
// stack, as they do against the real servers).
#include "bench_main.h"
#include "bench_platform.h"

#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace vornalis;

namespace {

constexpr auto kSettle = std::chrono::seconds(4);

// The resident set of process `pid` in MB (0 when it cannot be read).
double residentMB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
        }
    }
    return 0;
}

// Starts the application with `dataDir` as its data folder, lets it settle, reads its resident set,
// then ends it. 0 when it did not start or ended by itself.
double idleResidentMB(const QString& dataDir)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QStringList settings{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                               QStringLiteral("VORNALIS_DATA_DIR=") + dataDir,
                               QStringLiteral("HOME=") + home.path(),
                               QStringLiteral("XDG_CONFIG_HOME=") + home.path(),
                               QStringLiteral("XDG_DATA_HOME=") + home.path(),
                               QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(),
                               QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")};
    // This run's environment, less the variables set here (the first of two equal names wins).
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const QByteArray name = QByteArray(*entry).split('=').value(0) + '=';
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&name](const QString& setting) {
            return setting.startsWith(QLatin1String(name));
        });
        if (!replaced) {
            variables.emplace_back(*entry);
        }
    }
    for (const QString& setting : settings) {
        variables.push_back(setting.toStdString());
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    // VORNALIS_BENCH_APPLICATION names another build of the application, to compare two versions
    // with one harness.
    const char* other = std::getenv("VORNALIS_BENCH_APPLICATION");
    std::string program = other != nullptr && *other != '\0' ? other : VORNALIS_APPLICATION_PATH;
    char* arguments[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return 0;
    }
    std::this_thread::sleep_for(kSettle);
    int status = 0;
    const bool running = waitpid(child, &status, WNOHANG) == 0;
    const double resident = running ? residentMB(child) : 0;
    if (running) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    return resident;
}

// A data folder with no vault whose servers are at `serverAddress`.
void prepareDataFolder(const QString& dataDir, const QString& serverAddress)
{
    bench::installStartupPlatform(dataDir, QStringLiteral("VornalisIdleBench"));
    test::await(
        SimpleStorage::set(QString::fromLatin1(api::kPersonalServerBaseUrlKey), Json(serverAddress.toStdString())));
    SimpleStorage::resetCacheForTests();
    VornalisCorePlatform::resetInstance();
}

void BM_IdleApplicationWithNoVault(benchmark::State& state)
{
    QTemporaryDir plain;
    QTemporaryDir withTls;
    prepareDataFolder(plain.path(), QStringLiteral("http://127.0.0.1:1"));
    prepareDataFolder(withTls.path(), QStringLiteral("https://127.0.0.1:1"));
    double plainMB = 0;
    double tlsMB = 0;
    for (auto _ : state) {
        plainMB = idleResidentMB(plain.path());
        tlsMB = idleResidentMB(withTls.path());
        if (plainMB == 0 || tlsMB == 0) {
            state.SkipWithError("the application did not start, or ended by itself");
            return;
        }
    }
    state.counters["idle_rss_MB"] = plainMB;
    state.counters["idle_rss_after_tls_checks_MB"] = tlsMB;
}
BENCHMARK(BM_IdleApplicationWithNoVault)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
