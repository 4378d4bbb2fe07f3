/*
 * Takes the links given to the program and starts the story that owns each one. One waiting list
 * and two flags, shared by the functions below, decide the path of a link. Before the start-up has
 * read the list, links are added to it; after that they are handled on arrival; after a failed
 * start they are dropped and only the window comes forward. Stories are started and not awaited,
 * so a long one does not hold up the next link.
 */
#include "business_logic/stories/app_links/vornalis_app_links.h"

#include "business_logic/business_state/trusted_contact/contact_links.h"
#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"
#include "business_logic/platform_and_web_services/desktop/window_focus.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "business_logic/stories/connectors/connector_stories.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"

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

// Set when the start failed: later launches bring the window to the front, and nothing else.
bool& startFailed()
{
    static bool failed = false;
    return failed;
}

// The links of one later launch, in order, then the window to the front (all a launch without link
// asks for).
QCoro::Task<void> handleForwardedLinks(QStringList links)
{
    // The list is taken by value because this coroutine can outlive the callback that started it.
    // Awaiting handleAppLink only waits for a story to be started, so the links keep their order
    // and the window comes forward without waiting for the stories to end.
    for (const QString& text : links) {
        const QUrl link(text);
        addLog(QStringLiteral("AppLink = ") + VornalisAppLinks::logForm(link));
        auto handling = VornalisAppLinks::handleAppLink(link);
        co_await std::move(handling);
    }
    auto focusing = focusAppWindow();
    co_await std::move(focusing);
}

} // namespace

// Replaces the list instead of adding to it: called after a forwarded link was queued, it would
// lose that link.
void VornalisAppLinks::setLaunchLinks(QStringList links) { launchLinks() = std::move(links); }

bool VornalisAppLinks::listen(AppLinkChannel& linkChannel)
{
    return linkChannel.listen([](QStringList links) {
        // Tested before handlingLinks, which never goes back to false: a start that fails after
        // reading its links must not have later ones handled.
        if (startFailed()) {
            LocalLogger::log(QStringLiteral("A later launch brings the window of the failed start to the front"));
            auto focusing = focusAppWindow();
            Q_UNUSED(focusing);
            return;
        }
        if (!handlingLinks()) {
            launchLinks().append(links);
            return;
        }
        // The callback cannot await. A QCoro task starts at once and runs on after its object is
        // dropped.
        auto handling = handleForwardedLinks(std::move(links));
        Q_UNUSED(handling);
    });
}

void VornalisAppLinks::onlyComeToFrontAfterAFailedStart()
{
    // The waiting links are dropped too, so that a later successful start does not replay them.
    startFailed() = true;
    launchLinks().clear();
}

QCoro::Task<void> VornalisAppLinks::storyReadInitialAppLinkAndListen()
{
    addLog(QStringLiteral("storyReadInitialAppLinkAndListen"));
    try {
        // Emptying the list and setting the flag must stay together, with no co_await between
        // them. A link arriving in between would be added to a list that has already been read,
        // and would wait for ever.
        const QStringList initial = std::exchange(launchLinks(), {});
        handlingLinks() = true;
        startFailed() = false;
        for (const QString& text : initial) {
            addLog(QStringLiteral("initial AppLink = ") + logForm(QUrl(text)));
        }
        for (const QString& text : initial) {
            auto handling = handleAppLink(QUrl(text));
            co_await std::move(handling);
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("storyReadInitialAppLinkAndListen"));
    }
}

std::optional<AppLinkKind> VornalisAppLinks::kindOf(const QUrl& link)
{
    if (!link.isValid()) {
        return std::nullopt;
    }
    if (isContactProcotol(link)) {
        return AppLinkKind::contactProtocol;
    }
    if (ConnectorStories::isConnectorProcotolLink(link)) {
        return AppLinkKind::connector;
    }
    if (BrowserExtensionConfigStories::isBrowserSetupLink(link)) {
        return AppLinkKind::browserSetup;
    }
    if (ProSetupStory::isProSetupLink(link)) {
        return AppLinkKind::proSetup;
    }
    if (PersoPairingStories::isDevicePairingLink(link)) {
        return AppLinkKind::devicePairing;
    }
    if (TotpStories::validateTotpUri(link)) {
        return AppLinkKind::totp;
    }
    return std::nullopt;
}

QString VornalisAppLinks::logForm(const QUrl& link)
{
    QString origin = link.scheme() + QStringLiteral("://") + link.host();
    // QUrl gives -1 when the link states no port, and nothing is then written. The path keeps its
    // own leading slash after the one added below.
    if (link.port() != -1) {
        origin += QLatin1Char(':') + QString::number(link.port());
    }
    return origin + QLatin1Char('/') + link.path();
}

QCoro::Task<void> VornalisAppLinks::handleAppLink(QUrl link)
{
    try {
        // Inside the try, so that a recogniser that throws is reported like any other failure. A
        // link of no known kind ends here without a story.
        const std::optional<AppLinkKind> kind = kindOf(link);
        if (!kind) {
            co_return;
        }
        // Each story runs on its own; its failures are its own to report.
        switch (*kind) {
        case AppLinkKind::contactProtocol: {
            auto story = handleContactProtocolLink(link);
            Q_UNUSED(story);
            break;
        }
        case AppLinkKind::connector: {
            auto story = ConnectorStories::handleConnectorLink(link);
            Q_UNUSED(story);
            break;
        }
        case AppLinkKind::browserSetup: {
            auto story = BrowserExtensionConfigStories::handleBrowserSetupLink(link);
            Q_UNUSED(story);
            break;
        }
        case AppLinkKind::proSetup: {
            auto story = ProSetupStory::handleProSetupLink(link);
            Q_UNUSED(story);
            break;
        }
        case AppLinkKind::devicePairing:
            // No task is kept here, so what this call throws directly is reported by the catch
            // below.
            PersoPairingStories::handlePersoDevicePairingLink(link);
            break;
        case AppLinkKind::totp: {
            auto story = TotpLinkStory::handleTotpLink(link);
            Q_UNUSED(story);
            break;
        }
        }
    } catch (...) {
        // Reached by what throws before a story has handed back its task; a failure that comes
        // later stays with the story.
        reportExceptionInBackground(std::current_exception(), QStringLiteral("_handleAppLink"));
    }
}

} // namespace vornalis
