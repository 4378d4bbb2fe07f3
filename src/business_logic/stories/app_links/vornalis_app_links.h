#pragma once
// Links of the "vornalis" scheme that the program was started with or that later launches forward
// to it: each is offered to the stories that handle links, in a fixed order, and the first that
// recognises it handles it.
#include <QCoroTask>
#include <QStringList>
#include <QUrl>

namespace vornalis {

class AppLinkChannel;

class VornalisAppLinks {
public:
    // The links of the program's own command line, kept until the start-up reads them.
    static void setLaunchLinks(QStringList links);
    // Listens on the channel (kept for the whole run) for the links of later launches; those that
    // arrive before the start-up reads the links wait with the launch links. False when the
    // channel cannot listen.
    static bool listen(AppLinkChannel& channel);

    // Handles the waiting links, then every forwarded link as it comes (bringing the window to the
    // front after each). Never throws: failures are reported under
    // "storyReadInitialAppLinkAndListen".
    static QCoro::Task<void> storyReadInitialAppLinkAndListen();
    // Offers one link to the browser set-up, then the device pairing; a link nobody recognises is
    // logged by its origin and path only. Never throws: failures are reported under "_handleAppLink".
    static QCoro::Task<void> handleAppLink(QUrl link);
};

} // namespace vornalis
