#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "gui/main_window.h"
#include "gui/platform/qt_sensitive_clipboard.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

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
    // The platform layer and the cryptography every later step relies on. (The task completes at
    // once: initialising the library does not wait on anything.)
    auto initialisingCryptography = vornalis::VornalisCryptographyV2::init();
    Q_UNUSED(initialisingCryptography);
    if (!vornalis::VornalisCryptographyV2::isInitialized()) {
        qCritical("The cryptography library could not be initialised");
        return 1;
    }
    vornalis::VornalisCoreLinux::registerWith();
    vornalis::QtSensitiveClipboard::installForApplication();
    vornalis::MainWindow window;
    window.show();
    return QApplication::exec();
}
