#include "business_logic/stories/app_links/vornalis_app_links.h"

#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"
#include "business_logic/platform_and_web_services/desktop/window_focus.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"

namespace vornalis {

namespace {

QStringList& launchLinks()
{
    static QStringList links;
    return links;
}

// Set once the start-up has read the waiting links: later links are handled as they come.
bool& handlingLinks()
{
    static bool handling = false;
    return handling;
}

// What a log may say of a link: its scheme, host and path, never its query (keys, codes).
QString safeForm(const QUrl& link)
{
    return link.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QCoro::Task<void> handleForwardedLink(QString text)
{
    if (!text.isEmpty()) {
        auto handling = VornalisAppLinks::handleAppLink(QUrl(text));
        co_await std::move(handling);
    }
    auto focusing = focusAppWindow();
    co_await std::move(focusing);
}

} // namespace

void VornalisAppLinks::setLaunchLinks(QStringList links) { launchLinks() = std::move(links); }

bool VornalisAppLinks::listen(AppLinkChannel& linkChannel)
{
    return linkChannel.listen([](QString text) {
        if (!handlingLinks()) {
            if (!text.isEmpty()) {
                launchLinks().append(text);
            }
            return;
        }
        auto handling = handleForwardedLink(text);
        Q_UNUSED(handling);
    });
}

QCoro::Task<void> VornalisAppLinks::storyReadInitialAppLinkAndListen()
{
    addLog(QStringLiteral("storyReadInitialAppLinkAndListen"));
    try {
        const QStringList initial = std::exchange(launchLinks(), {});
        handlingLinks() = true;
        for (const QString& text : initial) {
            addLog(QStringLiteral("Initial link: ") + safeForm(QUrl(text)));
        }
        for (const QString& text : initial) {
            auto handling = handleAppLink(QUrl(text));
            co_await std::move(handling);
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("storyReadInitialAppLinkAndListen"));
    }
}

QCoro::Task<void> VornalisAppLinks::handleAppLink(QUrl link)
{
    try {
        if (BrowserExtensionConfigStories::isBrowserSetupLink(link)) {
            auto handling = BrowserExtensionConfigStories::handleBrowserSetupLink(link);
            co_await std::move(handling);
        } else if (PersoPairingStories::isDevicePairingLink(link)) {
            PersoPairingStories::handlePersoDevicePairingLink(link);
        } else {
            addLog(QStringLiteral("Link not handled: ") + safeForm(link));
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("_handleAppLink"));
    }
}

} // namespace vornalis
