#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"
#include "business_logic/platform_and_web_services/desktop/data_folder_claim.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "gui/exchange/exchange.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/main_window.h"
#include "gui/startup/bootstrap.h"
#include "gui/startup/folder_in_use_window.h"
#include "gui/startup/qt_desktop_services.h"
#include "gui/startup/qt_sensitive_clipboard.h"
#include "gui/theme/popup_accessibility.h"
#include "gui/theme/theme.h"
#include "vornalis_core/linux/files_directory.h"
#include "vornalis_core/linux/process_setup.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    vornalis::setUpProcess();
    // A link opened while Vornalis runs goes to the running instance; this process then ends.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QStringList links = vornalis::AppLinkChannel::linksInArguments(arguments);
    // One process owns a data folder, from before anything in it is read to the end of the run. The
    // owner may also be reached through another path or runtime folder than this launch's, or be
    // starting a moment ago: the claim finds it through the folder itself. A launch that does not
    // own the folder writes nothing in it, and one that has no folder does not run either.
    const vornalis::FilesDirectoryChoice chosen = vornalis::chooseFilesDirectory();
    const QString folder = chosen.path;
    vornalis::DataFolderClaim claim;
    if (chosen.usable) {
        claim = vornalis::claimDataFolder(folder, links);
        if (claim.outcome == vornalis::DataFolderClaim::Outcome::handedOver) {
            return 0;
        }
    }
    const bool folderNotOwned = claim.outcome != vornalis::DataFolderClaim::Outcome::owned;
    // Before the application exists: nothing may ask for its accessible interface first.
    vornalis::installPopupAccessibility();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornalis"));
    QApplication::setApplicationVersion(QStringLiteral(VORNALIS_VERSION));
    // The window's close button hides it (or minimises it); only "Quit" ends the program. Without
    // this, closing the tray's menu while the window is hidden would end it too.
    QApplication::setQuitOnLastWindowClosed(false);
    vornalis::VornalisCoreLinux::registerWith();
    vornalis::QtSensitiveClipboard::installForApplication();
    vornalis::installQtPdfExportWriter();
    vornalis::Theme::apply(app);
    vornalis::installToolkitTranslations(app);
    if (folderNotOwned) {
        auto* refusal =
            chosen.usable ? new vornalis::FolderInUseWindow(claim, folder) : new vornalis::FolderInUseWindow(chosen);
        const QString said = chosen.usable ? vornalis::FolderInUseWindow::message(claim, folder)
                                           : vornalis::FolderInUseWindow::message(chosen);
        std::fprintf(stderr, "%s\n", qPrintable(said));
        QApplication::setQuitOnLastWindowClosed(true);
        refusal->show();
        QApplication::exec();
        return 1;
    }
    // Its files are reached through the folder taken, never by its path again, up to the process's
    // very end (the system releases the locks then): not even what runs after main may find the
    // folder by its path, or make it again.
    static const vornalis::DataFolderLock* const held = claim.lock.release();
    vornalis::VornalisFiles::useHeldFolder(*held);
    auto window = std::make_unique<vornalis::MainWindow>();
    vornalis::installQtDesktopServices(window.get());
    const QPointer<vornalis::MainWindow> guarded(window.get());
    vornalis::VornalisAppLinks::setLaunchLinks(links);
    if (claim.channel) {
        vornalis::VornalisAppLinks::listen(*claim.channel);
    }
    // The start-up runs on the event loop from its first wait on.
    auto starting = vornalis::startApplication(guarded);
    const int status = QApplication::exec();
    Q_UNUSED(starting);
    // Ended here in a fixed order while the application object lives, rather than by the
    // destruction of static objects after it is gone: the screens, then the business logic.
    window.reset();
    vornalis::AppInitializer::stopBusinessLogic();
    vornalis::VornalisCorePlatform::resetInstance();
    return status;
}
