#pragma once
// Links that the program was started with or that later launches forward to it: each is
// recognised by its shape, in a fixed order, and the first shape that matches starts the story
// that owns it. A link comes from any web page or application: the stories treat every field as
// untrusted.
#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vornalis {

class AppLinkChannel;

// The kinds of link, in the order their shapes are tried.
enum class AppLinkKind { contactProtocol, connector, browserSetup, proSetup, devicePairing, totp };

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
    // After a start that failed: nothing is there to handle links, and a later launch only brings
    // the window (which says what failed) to the front.
    static void onlyComeToFrontAfterAFailedStart();
    // The kind of a link: the first shape it matches, or nothing (the link is then ignored).
    static std::optional<AppLinkKind> kindOf(const QUrl& link);
    // Starts the story of the link's kind without waiting for it (a link arriving meanwhile starts
    // its own story at once). Never throws: failures are reported under "_handleAppLink".
    static QCoro::Task<void> handleAppLink(QUrl link);
    // What a log may say of a link: its origin (scheme, host, port), "/" and its path; never its
    // query (codes, keys) nor its user information.
    static QString logForm(const QUrl& link);
};

} // namespace vornalis
