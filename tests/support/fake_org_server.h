#pragma once
// A fake organisation server for tests: it listens on 127.0.0.1 (ephemeral port) and answers the
// organisation routes ("/api2/<route>") from real in-memory state: accounts and their enrolled
// devices (with the devices' Ed25519 public keys), device and password challenges checked with
// libsodium, device sessions, the vault data with its "lastUpdatedAt" stamp (a stale upload is
// answered "outdated"), shared vaults and their recipients, master-password backups and resets, the
// configuration and the default web sites.
//
// It is written from the routes and records of the protocol, as the server side would be, and shares
// no code with the client. Every request is recorded; any route can be told to answer once with a
// given status and body (error injection).
#include "support/local_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis::test {

class FakeOrgServer : public QObject {
public:
    explicit FakeOrgServer(QObject* parent = nullptr);
    ~FakeOrgServer() override;

    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;

    struct Call {
        QString route;
        QByteArray body;
        int status = 0; // the status answered
    };
    const QList<Call>& calls() const { return m_calls; }
    QList<QByteArray> bodiesOf(const QString& route) const;
    QStringList lastKeysOf(const QString& route) const;
    int callCount(const QString& route) const;
    void clearCalls() { m_calls.clear(); }

    // Error injection: the next request on `route` is answered with this status and body.
    void injectOnce(const QString& route, int status, const QByteArray& body);
    // The injected answers not served yet are forgotten: the server answers as usual again.
    void clearInjections() { m_injections.clear(); }
    // The next request on `route` is carried out, but its answer is lost on the way back (a
    // gateway answers 504 in its place).
    void loseNextReply(const QString& route) { m_lostReplies.append(route); }
    void clearLostReplies() { m_lostReplies.clear(); }
    // The next request on `route` is carried out and recorded at once, its answer sent `ms` later.
    void delayOnce(const QString& route, int ms) { m_delays[route].append(ms); }
    // While set, every connection is closed without an answer and nothing is carried out (a
    // server that cannot be reached); such requests are not recorded.
    void setUnreachable(bool unreachable) { m_unreachable = unreachable; }
    // The next request on `route` is carried out and answered, then the server cannot be reached
    // (as above) until setUnreachable(false).
    void becomeUnreachableAfter(const QString& route) { m_unreachableAfter.append(route); }
    // Counts down `remaining` (which other servers may share) at each request carried out; the one
    // that brings it to zero gets no answer, `onCut` runs at once, and from then on the server
    // cannot be reached: a client killed while it waited for that answer.
    void cutAfterRequests(std::shared_ptr<int> remaining, std::function<void()> onCut)
    {
        m_cutRemaining = std::move(remaining);
        m_onCut = std::move(onCut);
    }

    // --- Accounts and devices ---
    enum class DeviceStatus { authorized, pending, mailSent, revoked, revokedByAdmin, deleted };
    enum class NewDevicePolicy { authorize, pending, mailSent };
    // Creates an account (idempotent); returns its integer user id.
    int addAccount(const QString& email);
    // Enrols an authorised device directly, as if its access had been granted earlier.
    void enrolDevice(const QString& email, const QString& deviceId, const QString& signingPublicKeyBase64);
    void setDeviceStatus(const QString& email, const QString& deviceId, DeviceStatus status);
    std::optional<DeviceStatus> deviceStatus(const QString& email, const QString& deviceId) const;
    // The device's record as the server keeps it: the body keys of the device object it answers.
    QByteArray deviceRecordJson(const QString& email, const QString& deviceId) const;
    void setNewDevicePolicy(NewDevicePolicy policy) { m_newDevicePolicy = policy; }
    // Operating-system families allowed to enrol (empty: all).
    void setAllowedOsFamilies(const QStringList& families) { m_allowedOsFamilies = families; }
    // Only e-mail addresses of existing accounts may ask for access unless this is true.
    void setAnyEmailAllowed(bool allowed) { m_anyEmailAllowed = allowed; }
    // The validation code mailed to a device waiting for it.
    QString validationCode(const QString& email, const QString& deviceId) const;
    void expireValidationCode(const QString& email, const QString& deviceId);
    // The organisation changed the account's address: challenges and data answer "newEmailAddress".
    void setNewEmailAddress(const QString& email, const QString& newEmail);

    // --- Vault data ---
    // Seeds the account's vault data (a password-encrypted text with challenge).
    void setVaultData(const QString& email, const QString& encryptedData);
    QString vaultData(const QString& email) const;
    QString lastUpdatedAt(const QString& email) const;
    QString sharingPublicKey(const QString& email) const;
    void setSharingPublicKey(const QString& email, const QString& publicKey);
    // Builds a password-encrypted text with a password challenge the way a client does, straight from
    // libsodium: "formatP003" (or "formatP002"), Argon2id, the given costs.
    static QString makeVaultData(const QString& password, const QString& clearText, bool p002 = false,
                                 quint64 opsLimit = 2, quint64 memLimit = 67108864);
    // The clear text of password-encrypted data, or nothing when the password does not open it.
    static std::optional<QString> openVaultData(const QString& password, const QString& encryptedData);
    // Another device of the account changed the master password: the same content, encrypted under
    // `newPassword` with the costs it had, under a new stamp. False (nothing changed) when
    // `oldPassword` does not open the data.
    bool changeMasterPasswordElsewhere(const QString& email, const QString& oldPassword, const QString& newPassword);
    void setAllowedOffline(bool allowed) { m_allowedOffline = allowed; }
    void setAllowedToExport(bool allowed) { m_allowedToExport = allowed; }
    void setNeedsPasswordBackup(bool needed) { m_needsPasswordBackup = needed; }
    // Wrong password answers allowed before the account is blocked for a minute.
    void setMaxPasswordAttempts(int attempts) { m_maxPasswordAttempts = attempts; }
    // The minute is over: blocked accounts take password answers again, their failures forgotten.
    void liftPasswordBlocks();
    // Whether the account refuses password answers for now, after too many wrong ones.
    bool isPasswordBlocked(const QString& email) const;

    // --- Sessions and challenges ---
    void expireAllSessions();
    int sessionCount() const;
    // Every device challenge issued so far becomes too old to be answered.
    void expireIssuedChallenges();
    int successfulAuthentications() const { return m_successfulAuthentications; }

    // --- Password backups and resets ---
    QByteArray passwordBackupsJson(const QString& email) const;
    void setResetNeedsAdmin(bool needed) { m_resetNeedsAdmin = needed; }
    QString resetToken(const QString& email) const;
    void approveReset(const QString& email);
    void expireReset(const QString& email);

    // --- Configuration ---
    void setBankConfig(const QString& bankName, const std::optional<QString>& newUrl, bool preventUpdatePopup);
    void setUrlList(const QByteArray& jsonArray) { m_urlList = jsonArray; }

    // --- Shared vaults ---
    QByteArray sharedVaultJson(int sharedVaultId) const;
    // The shared vaults the account is a member of, by id; the account's user id (0: none).
    QList<int> sharedVaultIdsOf(const QString& email) const;
    int userId(const QString& email) const;
    // A colleague who manages the shared vault gave the account the manager right, or withdrew it.
    void setManagerRight(int sharedVaultId, const QString& email, bool isManager);
    // The search sessions received, in order (empty text for null).
    const QStringList& receivedSearchSessions() const { return m_receivedSearchSessions; }

    struct State;

private:
    HttpResponse handle(const HttpRequest& request);
    HttpResponse serve(const QString& route, const QByteArray& body);

    LocalHttpServer m_http;
    QList<Call> m_calls;
    QHash<QString, QList<std::pair<int, QByteArray>>> m_injections;
    QStringList m_lostReplies;
    QStringList m_unreachableAfter;
    QHash<QString, QList<int>> m_delays;
    bool m_unreachable = false;
    std::shared_ptr<int> m_cutRemaining;
    std::function<void()> m_onCut;
    NewDevicePolicy m_newDevicePolicy = NewDevicePolicy::authorize;
    QStringList m_allowedOsFamilies;
    bool m_anyEmailAllowed = false;
    bool m_allowedOffline = true;
    bool m_needsPasswordBackup = false;
    bool m_allowedToExport = true;
    bool m_resetNeedsAdmin = false;
    int m_maxPasswordAttempts = 5;
    int m_successfulAuthentications = 0;
    QByteArray m_urlList;
    QStringList m_receivedSearchSessions;
    std::unique_ptr<State> m_state;
};

} // namespace vornalis::test
