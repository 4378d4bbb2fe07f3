#pragma once
// Links of the "vornalis" scheme reach the one running instance. The system opens a link by
// starting the program with the link as argument (through the desktop entry that registers the
// scheme); a program that finds an instance already running hands the link to it over a local
// socket and exits, so that opening a link never starts a second instance.
//
// The socket lives in the user's runtime folder and is named after the files directory, so that
// only this user reaches it and several data directories on one machine each keep their own
// instance.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace vornalis {

class AppLinkChannel {
public:
    AppLinkChannel();
    ~AppLinkChannel();
    AppLinkChannel(const AppLinkChannel&) = delete;
    AppLinkChannel& operator=(const AppLinkChannel&) = delete;

    // The full path of the socket for the current files directory.
    static QString serverName();
    // The arguments that are links of the scheme, in order.
    static QStringList linksInArguments(const QStringList& arguments);
    // Hands the links to the running instance; true when one took them. Blocks for at most
    // `timeoutMs` (it runs before the program's event loop, in a process about to exit).
    static bool forwardToRunningInstance(const QStringList& links, int timeoutMs = 3000);
    // The same, to the instance that listens on `serverName` (the one that owns the data folder
    // published it, so a launch with another runtime folder or through a link still finds it).
    static bool forwardToServer(const QString& serverName, const QStringList& links, int timeoutMs);

    // Takes the links that later processes forward; `onLink` is called on the event loop, once per
    // link, with an empty text for a process started without link. False when the socket cannot be
    // created.
    bool listen(std::function<void(QString link)> onLink);

private:
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace vornalis
