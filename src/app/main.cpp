#include "gui/main_window.h"

#include <QApplication>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// Decrypted vaults live in this process's memory: keep them out of core files and away from
// other processes of the same user that might attach to it.
void hardenProcess()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace

int main(int argc, char** argv)
{
    hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornalis"));
    QApplication::setApplicationVersion(QStringLiteral(VORNALIS_VERSION));
    vornalis::MainWindow window;
    window.show();
    return QApplication::exec();
}
