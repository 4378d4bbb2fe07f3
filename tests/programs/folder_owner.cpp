// A process that takes the data folder named by VORNALIS_DATA_DIR the way Vornalis does at start,
// for tests that need several real processes on one folder, and one they can kill at a chosen
// moment. It prints "owner <pid>" once it owns the folder, or "held elsewhere" and exits 3, or
// "refused: <why>" and exits 4 when the folder cannot be locked at all; it keeps the folder until
// its standard input closes.
// With --stop-in-take-over it prints "taking over" once it holds the lock and, before recording
// itself as the owner or removing anything, waits there to be killed.
#include "business_logic/platform_and_web_services/files/data_folder_lock.h"
#include "vornalis_core/linux/files_directory.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--stop-in-take-over") == 0) {
        vornalis::DataFolderLock::setTakeOverHookForTests([] {
            std::printf("taking over\n");
            std::fflush(stdout);
            for (;;) {
                ::pause();
            }
        });
    }
    std::unique_ptr<vornalis::DataFolderLock> lock;
    try {
        lock = vornalis::DataFolderLock::tryTake(vornalis::filesDirectoryPath());
    } catch (const vornalis::DataFolderLockRefused& refusal) {
        std::printf("refused: %s\n", qPrintable(vornalis::DataFolderLockRefused::describe(refusal.reason())));
        return 4;
    }
    if (!lock) {
        std::printf("held elsewhere\n");
        return 3;
    }
    std::printf("owner %d\n", int(::getpid()));
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {}
    return 0;
}
