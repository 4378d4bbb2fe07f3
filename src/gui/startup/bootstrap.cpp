#include "gui/startup/bootstrap.h"

#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/helpers/stack_trace.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "business_logic/stories/emergency/emergency_message_stories.h"
#include "business_logic/stories/startup/app_initializer.h"
#include "business_to_ui_model/folder_tree.h"
#include "gui/browser/browser.h"
#include "gui/devices/devices.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/settings/settings.h"
#include "gui/shell/app_update_dialogs.h"
#include "gui/shell/desktop_session.h"
#include "gui/shell/main_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/shell/socket_server_banner.h"
#include "gui/startup/app_links_ui.h"
#include "gui/startup/app_visibility_filter.h"
#include "gui/startup/start_error_view.h"
#include "gui/startup/startup_repairs_notice.h"
#include "gui/vaults/vaults.h"

#include <QCoroTimer>

#include <cstdio>

namespace vornalis {

void useEmergencyMessagePolling(QObject* owner)
{
    // Fetched while the window is visible, paused while it is hidden or minimised.
    const auto follow = [] {
        if (isAppVisibleNotifier().value()) {
            auto launching = EmergencyMessageStories::launchEmergencyMessagePeriodicFetch();
            Q_UNUSED(launching);
        } else {
            EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
        }
    };
    subscribe(owner, isAppVisibleNotifier(), follow);
    follow();
}

QCoro::Task<void> runApplication(QPointer<MainWindow> window)
{
    // The running desktop, unless a session was installed before the start (tests install a
    // recorder of their own).
    installRunningDesktopSessionUnlessInstalled();
    std::exception_ptr failure;
    try {
        // Where the window was last closed; a broken store leaves the default place.
        co_await window->restorePlacement();
        if (!window) {
            co_return;
        }
        window->show();
        AppVisibilityFilter::install(window);
        window->useSystemTray();
        // Before the start-up serves browsers and reads links.
        useBrowserUIEvents();
        useBrowserSetupScreens();
        useDevicePairingScreen();
        useVaultScreen();
        useVaultUnlocking();
        useAppLinks();
        // A vault listed again from its file gets a name in the user's language.
        RawVaultListPersistor::recoveredVaultName = [](std::int64_t index) {
            return l10n().recovered_vault_name(QString::number(index));
        };
        co_await AppInitializer::startBusinessLogic();
        if (window && window->rootView()) {
            setRootFolderDisplayName(l10n().root_folder());
            const QPointer<RootView> root = window->rootView();
            AppInitializer::popToRoot = [root] {
                if (root) {
                    root->navigator()->popToRoot();
                }
            };
            // A device the organisation revoked: back to the vault list after the current frame,
            // before the engine removes the vault from it.
            ProVaultOrchestrator::onProVaultRevokedUIEffect = [root]() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (root) {
                    root->navigator()->popToRoot();
                }
            };
            // Each vault that becomes current brings its own secure-clipboard preference.
            useVaultClipboardPreference(root);
            root->navigator()->navigateTo(makeVaultListScreen());
            if (VornalisSocketServer* server = ServiceLocator::instance().socketServer()) {
                root->socketServerBanner()->watch(*server);
            }
            usePeriodicAppVersionCheck();
            useEmergencyMessagePolling(root);
            // Told over the vault list, once the user can see what it says.
            if (!AppInitializer::repairsAtStart().isEmpty()) {
                auto telling = tellRepairsAtStart(AppInitializer::repairsAtStart());
                Q_UNUSED(telling);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showStartFailure(window, failure);
    }
}

QCoro::Task<void> startApplication(QPointer<MainWindow> window)
{
    std::exception_ptr failure;
    try {
        co_await AppInitializer::setupErrors([window] { return runApplication(window); });
    } catch (...) {
        // The error reporter's own set-up reads the data folder before the start body runs.
        failure = std::current_exception();
    }
    if (failure) {
        co_await showStartFailure(window, failure);
    }
}

QCoro::Task<void> showStartFailure(QPointer<MainWindow> window, std::exception_ptr failure)
{
    const StackTrace trace = StackTrace::capture();
    // Whatever failed, a window says so and stays until it is closed, which ends the program:
    // never a process that runs on unseen, holding the data folder, to which every later launch
    // would hand over and end. Later launches bring it to the front.
    VornalisAppLinks::onlyComeToFrontAfterAFailedStart();
    if (window) {
        std::fprintf(stderr, "%s\n", qPrintable(StartErrorView::summary(failure)));
        window->showStartError(new StartErrorView(failure, window));
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    auto reporting = AppInitializer::onAppError(failure, trace);
    co_await std::move(reporting);
}

} // namespace vornalis
