#pragma once
// A fake of the personal server for tests: it listens on 127.0.0.1 (ephemeral port) and answers the
// personal routes ("/api/<route>" and "/api2/<route>") from real in-memory state: personal vaults
// with their event logs and per-device sync statuses, personal shared vaults and their recipients,
// trusted-contact relationships with invitations, backups and messages, one-time transfers, and the
// app-information routes.
//
// It is written from the routes and records of the protocol, as the server side would be, and shares
// no code with the client. Every request is recorded; any route can be told to answer once with a
// given status and body (error injection), so error paths run through the real client.
#include "support/local_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis::test {

class FakePersonalServer : public QObject {
public:
    explicit FakePersonalServer(QObject* parent = nullptr);
    ~FakePersonalServer() override;

    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;

    // One request as received: the API prefix ("api" or "api2"), the route and the raw body.
    struct Call {
        QString apiPrefix;
        QString route;
        QByteArray body;
    };
    const QList<Call>& calls() const { return m_calls; }
    // Bodies received on one route, oldest first.
    QList<QByteArray> bodiesOf(const QString& route) const;
    // The top-level keys of the last body received on a route, in wire order.
    QStringList lastKeysOf(const QString& route) const;
    int callCount(const QString& route) const;
    void clearCalls() { m_calls.clear(); }

    // Error injection: the next request on `route` (the route name, without prefix) is answered with
    // this status and body instead of being served. Several injections on one route queue up.
    void injectOnce(const QString& route, int status, const QByteArray& body);
    // The same, once `served` further requests on `route` have been served as usual.
    void injectAfter(const QString& route, int served, int status, const QByteArray& body)
    {
        m_laterInjections[route].append({served, status, body});
    }
    // The next request on `route` is served as usual, but its answer is lost on the way back: the
    // client gets `status` with an empty body (a gateway that gave up) while the server's state has
    // changed.
    void loseAnswerOnce(const QString& route, int status = 504) { m_lostAnswers[route].append(status); }
    void clearInjections()
    {
        m_injections.clear();
        m_laterInjections.clear();
        m_lostAnswers.clear();
    }
    // The next answer on `route` is served as usual but sent only after `ms` milliseconds: the
    // server's state has changed already while the client still waits.
    void delayOnce(const QString& route, int ms) { m_delays[route].append(ms); }

    // The server stops listening (requests to its address are refused), then comes back on the same
    // address with its state intact.
    void stop() { m_http.close(); }
    bool restart() { return m_http.reopen(); }
    // While set, every connection is closed without an answer and nothing is carried out (a server
    // that cannot be reached, on an address that stays the same); such requests are not recorded.
    void setUnreachable(bool unreachable) { m_unreachable = unreachable; }
    // The next request on `route` is carried out, but its answer is lost on the way back (a gateway
    // answers 504 in its place), as the organisation server's fake says it.
    void loseNextReply(const QString& route) { loseAnswerOnce(route); }
    void clearLostReplies() { m_lostAnswers.clear(); }
    // Counts down `remaining` (which other servers may share) at each request carried out; the one
    // that brings it to zero gets no answer, `onCut` runs at once, and from then on the server
    // cannot be reached: a client killed while it waited for that answer.
    void cutAfterRequests(std::shared_ptr<int> remaining, std::function<void()> onCut)
    {
        m_cutRemaining = std::move(remaining);
        m_onCut = std::move(onCut);
    }

    // --- Server-side controls ---
    // Requests whose "appVersion" compares lower than this (dot-separated numbers) get
    // {"error":"deprecated_app"} on the routes that check it.
    void setMinimumAppVersion(const QString& version) { m_minimumAppVersion = version; }
    // The server marks a device of a vault revoked, as another device's revocation would.
    void revokeDeviceOnServer(const QString& vaultSyncId, int deviceIndex);
    void registerProServer(const QString& proUrl) { m_proServers.insert(proUrl); }
    void registerPartner(const QString& dataReceiverUrl) { m_partners.insert(dataReceiverUrl); }
    // Replaces the JSON object answered by "get-app-versions" / "get-emergency-message".
    void setAppVersionsReply(const QByteArray& jsonObject) { m_appVersionsReply = jsonObject; }
    void setEmergencyMessageReply(const QByteArray& jsonObject) { m_emergencyReply = jsonObject; }
    // Ages every one-time transfer and invitation past its expiry.
    void expireAllTransfers();
    // Forgets an event, as a server that lost it.
    void dropEvent(const QString& vaultSyncId, int eventIndex);

    // --- State inspection ---
    bool hasVault(const QString& vaultSyncId) const;
    // Encrypted data by index of a personal vault's log (empty map for an unknown vault).
    QMap<int, QString> vaultEvents(const QString& vaultSyncId) const;
    QMap<int, QString> sharedVaultEvents(const QString& sharedVaultId) const;
    QStringList sharedVaultRecipients(const QString& sharedVaultId) const;
    // The last status a device reported: last event index and missing indexes; nothing when unknown.
    struct DeviceStatusView {
        int lastEventIndex = -1;
        QList<int> missingEventIds;
        QString appVersion;
        bool revoked = false;
    };
    std::optional<DeviceStatusView> deviceStatus(const QString& vaultSyncId, int deviceIndex) const;
    std::optional<DeviceStatusView> sharedVaultDeviceStatus(const QString& sharedVaultId, const QString& vaultId,
                                                            int deviceIndex) const;
    bool relationshipRevoked(const QString& relationshipId) const;
    // The relationships `vaultId` created that are not revoked, whether anyone joined them or not.
    QStringList liveRelationshipsCreatedBy(const QString& vaultId) const;
    // The relationship of an invitation nobody has used yet.
    std::optional<QString> invitationRelationship(const QString& invitationId) const;
    std::optional<QString> relationshipContactVault(const QString& relationshipId) const;
    // Messages waiting for `vaultId` in a relationship.
    QStringList pendingMessagesFor(const QString& relationshipId, const QString& vaultId) const;
    // Backups that `vaultId` entrusted in a relationship.
    std::optional<QString> backupsEntrustedBy(const QString& relationshipId, const QString& vaultId) const;
    // "PENDING", "COMPLETE", "EXPIRED" or empty when unknown.
    QString transferStatus(const QString& syncId) const;

    struct State; // server state, defined in the .cpp

private:
    HttpResponse handle(const HttpRequest& request);
    HttpResponse serve(const HttpRequest& request);

    LocalHttpServer m_http;
    QList<Call> m_calls;
    QHash<QString, QList<std::pair<int, QByteArray>>> m_injections;
    struct LaterInjection {
        int served = 0;
        int status = 0;
        QByteArray body;
    };
    QHash<QString, QList<LaterInjection>> m_laterInjections;
    QHash<QString, QList<int>> m_delays;
    QHash<QString, QList<int>> m_lostAnswers;
    bool m_unreachable = false;
    std::shared_ptr<int> m_cutRemaining;
    std::function<void()> m_onCut;
    QString m_minimumAppVersion;
    QSet<QString> m_proServers;
    QSet<QString> m_partners;
    QByteArray m_appVersionsReply;
    QByteArray m_emergencyReply;
    std::unique_ptr<State> m_state;
};

} // namespace vornalis::test
