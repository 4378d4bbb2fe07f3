#pragma once
// The local WebSocket server through which paired browser extensions read and edit the vaults.
//
// It listens on the loopback addresses only (127.0.0.1 and ::1) at the first free port of a fixed
// range, greets each connection with "Vornalis", and answers every text frame on its own: a frame
// names the browser by its authorisation identifier and carries a request encrypted with that
// browser's 64-byte key (the first-version text cipher); the answer goes back encrypted with the
// same key. Web pages may open WebSockets to the loopback too: a connection whose Origin is a web
// page is refused; browser-extension origins and clients that send no Origin are accepted.
//
// It also pairs new browsers (a six-digit code that the user types in the extension: three tries,
// sixty seconds), revokes browsers, and pushes "forceRefresh" to every browser that has sent a
// request whenever a vault changes.
//
// Once the data folder this process holds is no longer the one at its path (renamed, moved away or
// replaced while the process runs), the process writes nothing more and another one may own the
// folder there: the server then stops serving for the rest of the run, so that browsers find that
// other process instead. It is checked as each connection comes and after each answer.
//
// One instance exists; start-up registers it in the service locator. Its observable value holds
// the authorised browsers and the port in use.
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace vornalis {

struct VornalisSocketServerState {
    QList<AuthorizedSocketClient> authorizedSocketClients;
    std::optional<int> usedPort; // none while the server does not listen

    // No client, no port.
    static VornalisSocketServerState none() { return {}; }
    // Each given value replaces the present one; an absent one keeps it (so the port cannot be
    // cleared here).
    VornalisSocketServerState copyWith(std::optional<QList<AuthorizedSocketClient>> clients = std::nullopt,
                                       std::optional<int> port = std::nullopt) const
    {
        return VornalisSocketServerState{clients ? *clients : authorizedSocketClients, port ? port : usedPort};
    }

    bool operator==(const VornalisSocketServerState&) const = default;
};

// Completed once, when the user's code was verified by the browser being paired. A pairing that
// ends otherwise (expiry, attempts used up, cancelled, replaced) never completes it.
class SetupCompletion {
public:
    bool isCompleted() const { return m_completed; }
    // Runs the listener at once when already completed.
    void onCompleted(std::function<void()> listener);
    void complete();

private:
    bool m_completed = false;
    std::vector<std::function<void()>> m_listeners;
};

struct SetupCode {
    QString code;
    std::shared_ptr<SetupCompletion> completion;
};

// The ports tried, in increasing order.
struct SocketPortRange {
    int first = 49275;
    int count = 20;

    // The range above, unless the environment variable VORNALIS_BROWSER_PORTS names another as
    // "<first>-<last>" (a malformed one is ignored). An extension pairs with and talks to the first
    // program that greets it in the range above: test and benchmark processes, which run the
    // application's start-up as well, name a range of their own so that they never stand in the way
    // of the application a person uses.
    static SocketPortRange forThisProcess();
};

// What one local program may hold of the server, so that a faulty or hostile one can neither
// exhaust the process's descriptors (the vault files must always be writable) nor its memory,
// nor keep the other browsers waiting.
struct SocketLimits {
    // A connection that has not completed its WebSocket handshake by then is dropped.
    std::chrono::milliseconds handshakeTimeout{5000};
    // A connection that has sent nothing by then is dropped: a browser sends its upgrade request
    // as soon as it is connected.
    std::chrono::milliseconds silenceTimeout{1000};
    // Connections still in their handshake. Beyond it, the oldest that has sent nothing for
    // `handshakeGrace` gives way to the next connection; one that has sent its upgrade request
    // gives way only when none is silent. While every silent one is within its grace, new
    // connections wait in the system's queue.
    // The grace is all the time a browser has to send its request once the system has connected
    // it, besides what it waits in that queue: on a busy machine a browser may not run for tens of
    // milliseconds, and a shorter grace would drop it as silent. It also bounds how fast a program
    // that reopens silent connections makes the application accept and drop them.
    int maxHandshaking = 32;
    std::chrono::milliseconds handshakeGrace{100};
    // WebSocket connections; a new one beyond it drops the oldest that no browser has proved its
    // key on, or is refused when every connection is a browser's.
    int maxOpen = 64;
    // Frames of one connection being answered at once; the others wait their turn in its queue.
    int maxFramesInProgress = 8;
    // Frames of one connection waiting for their turn; a connection that sends more is closed.
    int maxQueuedFrames = 512;
    qint64 maxQueuedBytes = 16 * 1024 * 1024;
    // Answers one connection has not taken yet; beyond it its frames wait until the peer reads.
    qint64 maxUnsentBytes = 8 * 1024 * 1024;
};

// The answer to one frame, filled as the frame is processed.
struct FrameAnswer;

class VornalisSocketServer : public ValueNotifier<VornalisSocketServerState>,
                             public BrowserExtensionBroadcast,
                             public std::enable_shared_from_this<VornalisSocketServer> {
public:
    // Answers a browser's decrypted request map with the JSON text of the answer map.
    using Delegate = std::function<QCoro::Task<QString>(Json request)>;
    // Writes the JSON text of the answer to a request whose answer is large (the vaults' whole
    // tree) into `answer`, at once, and answers true; answers false, writing nothing, for any other
    // request, which goes to the delegate.
    using LargeAnswerWriter = std::function<bool(const Json& request, std::string& answer)>;
    // Receives the sealed material of the alternative set-up; answers whether it was accepted.
    using AlternativeSetupReceiver = std::function<QCoro::Task<bool>(QString material)>;

    static constexpr int kSetupAttempts = 3;
    static constexpr std::chrono::seconds kSetupLifetime{60};
    // Bigger messages are refused by the WebSocket layer before they reach the handler.
    static constexpr qint64 kMaxIncomingMessageBytes = 4 * 1024 * 1024;
    // How long the buffers of large answers are kept once no large answer was asked for.
    static constexpr std::chrono::seconds kAnswerBuffersKept{10};

    explicit VornalisSocketServer(SocketPortRange ports = {}, SocketLimits limits = {});
    ~VornalisSocketServer() override;
    VornalisSocketServer(const VornalisSocketServer&) = delete;
    VornalisSocketServer& operator=(const VornalisSocketServer&) = delete;

    // Loads the authorised browsers (unreadable entries are logged and skipped), then listens on
    // the first free port of the range. Never throws: a failure is reported and leaves the server
    // without a port for the rest of the run.
    QCoro::Task<void> initOnMainThread(Delegate delegate);
    void setAlternativeSetupReceiver(AlternativeSetupReceiver receiver) { m_alternativeSetup = std::move(receiver); }
    void setLargeAnswerWriter(LargeAnswerWriter writer) { m_largeAnswer = std::move(writer); }
    // Called whenever a vault changes or locks, before the browsers are told.
    void setVaultChangeListener(std::function<void()> listener) { m_onVaultChange = std::move(listener); }

    // --- Pairing
    // Starts a pairing (replacing one in progress): a fresh six-digit code, three attempts, sixty
    // seconds. A browser already authorised under the same identifier keeps its authorisation
    // until the new code is verified, and is replaced then.
    SetupCode generateSetupCode(QString name, QString authorizationId, QString secretKeyBase64,
                                std::int64_t authorizerVaultIndex);
    void cancelOrCleanupSetup();
    bool isSetupPending() const { return m_pending.has_value(); }
    // Whether it stopped serving for good because its data folder is no longer at its path.
    bool stoppedWithItsFolder() const { return m_stopped; }
    int remainingSetupAttempts() const { return m_remainingSetupAttempts; }

    // --- Authorised browsers
    // Tells the browser it is revoked and closes its connection (failures are logged), then forgets
    // it and removes it from the settings.
    QCoro::Task<void> revokeAuthorizedSocketClient(QString authorizationId);
    // Every browser authorised with that vault, when the vault's local data is removed.
    QCoro::Task<void> removeClientsOfVault(std::int64_t vaultIndex);

    // --- Pushes
    void refreshAllVaultsInBrowserExtensions() override;
    // Sends the message, encrypted, to every browser that has sent a request.
    void broadcast(Json message);

    // The pairing's lifetime (tests).
    void setSetupLifetimeForTests(std::chrono::milliseconds lifetime) { m_setupLifetime = lifetime; }
    // Connections held now: still in their handshake, and open WebSocket connections.
    int handshakingConnectionCount() const { return int(m_handshaking.size()); }
    int openConnectionCount() const { return int(m_connections.size()); }
    // Answers and pushes written for the open connections and not yet taken by their peers.
    qint64 unsentBytes() const;
    // The memory held for large answers, between them (tests).
    qsizetype answerBufferBytes() const;
    // Where that memory lies: the same from one large answer to the next of no greater size (tests).
    std::array<const void*, 3> answerBufferAddresses() const;
    void setAnswerBuffersKeptForTests(std::chrono::milliseconds kept);

private:
    // One open WebSocket connection: its frames waiting for their turn and those being answered.
    struct Connection {
        QPointer<QWebSocket> channel;
        // The connection under it, to which large answers are written whole.
        QPointer<QTcpSocket> transport;
        std::uint64_t order = 0;
        std::deque<QString> queued;
        qint64 queuedBytes = 0;
        int inProgress = 0;
        // A frame of it decrypted under a browser's key (paired or being paired).
        bool proven = false;
    };
    struct Handshaking {
        QPointer<QTcpSocket> socket;
        std::uint64_t order = 0;
        bool spoke = false; // it has sent bytes (its upgrade request, or part of it)
        std::chrono::steady_clock::time_point acceptedAt;
    };
    struct TcpListener {
        QPointer<QTcpServer> tcp;
        QPointer<QWebSocketServer> upgrader;
    };
    // A large answer's text, its encryption and its frame, kept from one answer to the next so that
    // answering again takes no fresh memory from the system, and given back once no large answer
    // was asked for a while.
    struct AnswerBuffers {
        std::string clear;
        QByteArray box;
        QByteArray frame;
    };
    struct PendingSetup {
        std::uint64_t generation = 0;
        QString code;
        AuthorizedSocketClient client;
        std::shared_ptr<SetupCompletion> completion;
    };
    bool bindPort(int port);
    // Stops serving when the data folder held is no longer at its path; whether it still serves.
    bool servesItsFolder();
    // Closes the listeners and every connection, and publishes that no port is in use.
    void stopServing();
    void scheduleTakeConnections(std::chrono::milliseconds delay);
    // Takes the listeners' connections while there is room for them.
    void takeConnections();
    // Frees a handshake slot when none is free; otherwise answers how long to wait for one.
    std::optional<std::chrono::milliseconds> makeRoomForHandshake();
    void onTcpConnection(QTcpSocket* socket, QWebSocketServer* upgrader);
    std::vector<Handshaking>::iterator findHandshaking(const QTcpSocket* socket);
    void dropHandshaking(QTcpSocket* socket);
    // Whether the connection has sent anything, read or still waiting in the system.
    static bool hasSpoken(Handshaking& connection);
    void onNewConnection(QWebSocketServer* listener);
    bool makeRoomForConnection();
    void onFrameReceived(QWebSocket* socket, const QString& frame);
    // Starts waiting frames, a bounded number per connection per turn of the event loop, so that
    // one busy browser cannot keep the others waiting.
    void scheduleTurn();
    void runTurn();
    QCoro::Task<void> answerFrame(QPointer<QWebSocket> channel, QString frame);
    void markProven(const QPointer<QWebSocket>& channel);
    // The answer's text, or nothing when the answer was written to the connection already.
    QCoro::Task<std::optional<QString>> secureProtocolWrapper(QPointer<QWebSocket> channel, QString frame);
    QCoro::Task<void> processFrame(QPointer<QWebSocket> channel, Json frame, std::shared_ptr<FrameAnswer> answer);
    // Writes the answer at once when the request's answer is large, and says so.
    bool writeLargeAnswer(const QPointer<QWebSocket>& channel, FrameAnswer& answer, const Json& request,
                          const QString& secretKeyBase64);
    void releaseAnswerBuffers();
    QCoro::Task<void> answerPairingRequest(QPointer<QWebSocket> channel, PendingSetup pending, Json request,
                                           std::shared_ptr<FrameAnswer> answer);
    // Checks the code against the pairing the frame was decrypted for; counts the attempt.
    Json handlePendingClientVerifyRequest(const Json& request, std::uint64_t generation, QPointer<QWebSocket> channel);
    void addVerifiedClient(PendingSetup pending, QPointer<QWebSocket> verifyingChannel);
    QCoro::Task<void> sendMessageToBrowser(Json message, QString authorizationId, QPointer<QWebSocket> channel);
    QCoro::Task<void> notifyAndClose(QString authorizationId, QPointer<QWebSocket> channel);
    std::optional<AuthorizedSocketClient> authorizedClient(const QString& authorizationId) const;

    SocketPortRange m_ports;
    std::unique_ptr<QObject> m_context; // owns the listeners, the channels and the timer
    std::vector<QWebSocketServer*> m_listeners;
    std::vector<TcpListener> m_tcpListeners;
    Delegate m_delegate;
    LargeAnswerWriter m_largeAnswer;
    AnswerBuffers m_answerBuffers;
    QTimer* m_answerBuffersTimer = nullptr;
    AlternativeSetupReceiver m_alternativeSetup;
    std::function<void()> m_onVaultChange;
    QMap<QString, QPointer<QWebSocket>> m_connectedChannels;
    SocketLimits m_limits;
    std::uint64_t m_connectionOrder = 0;
    std::vector<Handshaking> m_handshaking;
    QTimer* m_takeTimer = nullptr;
    std::map<QWebSocket*, Connection> m_connections;
    bool m_turnScheduled = false;
    bool m_stopped = false;

    std::optional<PendingSetup> m_pending;
    std::uint64_t m_setupGeneration = 0;
    int m_remainingSetupAttempts = 0;
    QTimer* m_setupTimer = nullptr;
    std::chrono::milliseconds m_setupLifetime = kSetupLifetime;
};

} // namespace vornalis
