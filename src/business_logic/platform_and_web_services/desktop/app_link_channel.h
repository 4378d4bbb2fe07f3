#pragma once
// Links of the "vornalis" scheme reach the one process that owns the data folder. The system opens
// a link by starting the program with the link as argument (through the desktop entry that
// registers the scheme); a launch that finds the folder owned hands its links over to the owner
// on a local socket and exits, so that opening a link never starts a second instance.
//
// The owner listens on an abstract local socket named after the data folder itself (its device
// and inode) and the user: every launch finds the same name, whatever path, symbolic link or
// runtime folder it comes with, and the name always fits in a socket address. Where that name
// cannot be taken, the owner listens on a socket file with a short name in the runtime folder
// instead. It records where it listens in the folder's lock file (DataFolderLock), where launches
// look when the name does not answer. Each side checks that the other runs as the same user.
//
// A hand-over (docs/data-folder-owner.md): the launch sends each link on a line of its own, then
// an empty line; the owner answers "ok" on a line once it has taken them. A launch that gets no
// answer knows that the owner is not answering.
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSocketNotifier;

namespace vornalis {

class AppLinkChannel {
public:
    AppLinkChannel();
    ~AppLinkChannel();
    AppLinkChannel(const AppLinkChannel&) = delete;
    AppLinkChannel& operator=(const AppLinkChannel&) = delete;

    // The arguments that are links of the scheme, in order.
    static QStringList linksInArguments(const QStringList& arguments);
    // The address that every launch computes for the data folder `folder`: "@" and the name of an
    // abstract socket. Nothing when the folder cannot be looked at.
    static std::optional<QString> addressFor(const QString& folder);

    enum class HandOver {
        taken, // the listening process answered that it took the links
        unreachable, // nobody of this user listens there, or the listener ended before answering
        unanswered, // it listens but did not answer in time
    };
    // Hands `links` over to the process listening on `address` (an empty list only brings it to
    // the front). `answerBy` tells, from that process's id (0 when it cannot be known), until when
    // to wait for its answer. Blocks: it runs before the program's event loop, in a process about
    // to exit.
    static HandOver handOver(const QString& address, const QStringList& links,
                             const std::function<QDeadlineTimer(qint64 listenerPid)>& answerBy);

    // Listens on the address of `folder` at once, before the event loop exists: launches that
    // connect meanwhile wait in the socket's queue until `listen` answers them. False when neither
    // that address nor the fallback in the runtime folder can be listened on.
    bool open(const QString& folder);
    // Where it listens (see addressFor); empty before `open`.
    QString address() const { return m_address; }
    // Answers the hand-overs on the event loop: `onHandOver` gets the links of each, once, in order
    // (an empty list: the launch had none). Opens for the current files directory first when
    // `open` was not called. False when the socket cannot be listened on.
    bool listen(std::function<void(QStringList links)> onHandOver);

private:
    bool listenOn(const QString& address);
    void acceptPending();

    int m_descriptor = -1;
    QString m_address;
    QString m_socketFile; // the socket file to remove at the end, for the fallback address
    std::function<void(QStringList)> m_onHandOver;
    std::unique_ptr<QObject> m_connections; // parent of the notifier and of the open connections
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vornalis
