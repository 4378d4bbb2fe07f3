#pragma once
// One device and its servers as a fault schedule drives them: the business logic started on a data
// folder of its own as the application starts it, one vault (a personal one, or an organisation's
// that allows its data on the device or forbids it) open and current, its changes made through the
// stories the screens call, and the faults a schedule throws at it: a server away, an answer lost
// after the server carried the request out, a refusal with a status, a disk that refuses the vault's
// files, a kill, a master password changed on another device, a manager right a colleague withdraws,
// the administrator deactivating the device and authorising it again.
#include "support/fake_org_server.h"
#include "support/fake_personal_server.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vornalis {
class PersoVaultOrchestrator;
class ProVaultOrchestrator;
class VornalisCorePlatform;
} // namespace vornalis

namespace vornalis::test {
class RecordingReporter;
} // namespace vornalis::test

namespace vornalis::test::faults {

enum class VaultKind { personal, organisationOffline, organisationOnline };
QString toString(VaultKind kind);

// What a story told the user of a change.
struct Told {
    enum class Kind {
        saved, // on this device: the story's answer ran with its outcome
        failed, // nothing kept: the story's error answer ran
        nothing, // the story ended without a word, or the process was killed before it ended
    };
    Kind kind = Kind::nothing;
    bool synchronised = false;
    // Kept only in memory until the server takes it: a lock or a quit loses it.
    bool inMemoryOnly = false;
    // The class of the server's refusal the outcome gives as the reason it is not synchronised.
    QString refusal;
    QString toString() const;
};

// An internet account as a schedule follows it: its login (the tag the schedule gave it, never
// edited) names it whatever else changes.
struct Account {
    QString id;
    QString tag;
    QString name;
    QString password;
    QString folder; // the folder's name; empty at the top level
    bool shared = false;
    QString toString() const;
};
using Picture = QList<Account>;

// The folders every vault of a schedule has besides its top level.
inline const QStringList kFolders{QStringLiteral("Work"), QStringLiteral("Home")};

class FaultWorld {
public:
    explicit FaultWorld(VaultKind kind);
    ~FaultWorld();
    FaultWorld(const FaultWorld&) = delete;
    FaultWorld& operator=(const FaultWorld&) = delete;

    VaultKind kind() const { return m_kind; }
    bool organisation() const { return m_kind != VaultKind::personal; }
    FakeOrgServer& org() { return *m_org; }
    FakePersonalServer& personal() { return *m_personal; }
    const QString& masterPassword() const { return m_masterPassword; }
    // The organisation account of the user.
    const QString& email() const { return m_email; }
    std::int64_t vaultIndex() const { return m_index; }

    // --- The process ---
    // The vault made (an organisation's enrolled and opened with its first master password), its
    // folders made, left open and current; false when that failed (`why` says it).
    bool setUp(QString& why);
    // As a SIGKILL now: the data folder is what it was at this instant, the process sends and writes
    // nothing more, then the application starts again on the folder.
    void kill();
    // The user quits: changes that only memory keeps are tried once more and, still unsent, the user
    // is asked; `lose` is the answer. Then the application ends as its quit does and starts again.
    // False when the user kept the application open.
    bool quit(bool lose, bool& asked);

    // --- The vault ---
    bool unlocked() const;
    // The vault opened as its unlock screen opens it, then made current; false when it stays locked.
    bool unlock();
    // What the last unlock showed besides the vault: its errors and notices.
    const QStringList& unlockNotes() const { return m_unlockNotes; }
    // The lock button: `lose` answers the question about changes a lock would lose, when it is asked.
    // False when the vault stayed open.
    bool lock(bool lose, bool& asked);
    // What the last lock or quit said failed, as its screen shows it (the name of the failure), or
    // empty.
    const QString& saidAtLock() const { return m_saidAtLock; }

    // --- Changes, through the stories; each answers what the user was told ---
    // A change as a coroutine that fills `told`; run() awaits it, runThenKill() kills the process at
    // the instant the servers carried out `requests` more requests, before the last one's answer
    // arrives (or right after the change, when it ended first): nothing it said then counts.
    using Change = std::function<QCoro::Task<void>(std::shared_ptr<Told> told)>;
    Told run(const Change& change);
    Told runThenKill(const Change& change, int requests);

    Change create(QString tag, QString name, QString password, QString folder);
    Change edit(Account account, QString name, QString password);
    Change move(Account account, QString folder);
    Change remove(Account account);
    Change share(Account account);
    Change unshare(Account account);
    // A CSV file of accounts (tag, name, password) imported through the import screen's story.
    Change import(QList<Account> rows);

    // --- Outside the device ---
    // Both servers unreachable, or back.
    void setServersAway(bool away);
    bool serversAway() const { return m_serversAway; }
    // The next request on `route` is carried out and its answer lost.
    void loseNextAnswer(const QString& route);
    // The next request on `route` is refused with this status and body.
    void refuseNext(const QString& route, int status, const QByteArray& body);
    // Every write of the vault's files that `names` answers true for fails with `error` (0: none).
    void refuseDisk(int error, std::function<bool(const QString& shortName)> names);
    int diskRefusal() const { return m_diskError; }
    bool diskRefuses(const QString& shortName) const;
    // Organisation only: another device changed the master password; the user knows the new one.
    bool changeMasterPasswordElsewhere(const QString& newPassword);
    // Organisation only: a colleague withdrew (or gave back) the user's manager right of every shared
    // vault the user is in.
    void setManagerRights(bool manager);
    // Organisation only: the administrator deactivated this device, or authorised it again.
    void setDeviceDeactivated(bool deactivated);
    bool deviceDeactivated() const { return m_deactivated; }

    // --- What each side holds ---
    // The accounts the open vault shows (its shared vaults' included).
    Picture onDevice() const;
    // The accounts the server holds for the vault, read as another device of the user would.
    Picture onServer();
    // The vault's files on this device.
    QStringList vaultFiles() const;
    // Files that the vault may not leave on this device when its organisation forbids offline use.
    QStringList forbiddenFiles() const;
    // Whether a killed engine was still alive after its process stopped (the kill would not be one).
    bool killedEngineLingered() const { return m_killedEngineLingered; }
    // The names of the failures reported so far, and forgets them.
    QStringList takeReports();
    // Each time the user was told that changes never sent are dropped, with how many when it was
    // said: a deactivated device dropping what it kept, a lock's notice, and a lock or a quit
    // question about them answered "lose them".
    const QList<std::optional<int>>& dropsSaid() const { return m_dropsSaid; }
    // How many master passwords the unlocks typed that the server or the vault refused.
    int passwordsRefusedTyped() const { return m_passwordsRefusedTyped; }

    std::shared_ptr<ProVaultOrchestrator> proVault() const;
    std::shared_ptr<PersoVaultOrchestrator> persoVault() const;

private:
    void startProcess();
    void stopProcess();
    void applyDiskRefusal();
    // Records what a lock or a quit said of the changes it dropped.
    void noteDropsAtLock(bool asked, bool lose);
    // Waits until no change runs and no synchronisation is shown running.
    void settle(int maxMs = 20000);
    QString folderId(const QString& name) const;
    // Runs the change; with `killAfterRequests`, kills the process once the servers carried out that
    // many more requests, or right after the change when it ended first.
    Told runTracked(const Change& change, int killAfterRequests);
    void killFrom(const std::map<QString, QByteArray>& atKill);

    VaultKind m_kind;
    std::unique_ptr<FakeOrgServer> m_org;
    std::unique_ptr<FakePersonalServer> m_personal;
    QTemporaryDir m_data;
    QTemporaryDir m_files;
    std::shared_ptr<VornalisCorePlatform> m_platform;
    std::shared_ptr<RecordingReporter> m_reporter;
    QString m_email = QStringLiteral("user@org.example");
    QString m_masterPassword = QStringLiteral("Master password 1!");
    QStringList m_formerPasswords; // the latest first
    QStringList m_unlockNotes;
    QString m_saidAtLock;
    bool m_killedEngineLingered = false;
    std::int64_t m_index = 0;
    bool m_serversAway = false;
    bool m_deactivated = false;
    int m_diskError = 0;
    std::function<bool(const QString&)> m_diskNames;
    int m_running = 0;
    QList<std::optional<int>> m_dropsSaid;
    int m_passwordsRefusedTyped = 0;
    int m_imports = 0;
    // A personal vault's server identifiers, read once it is made.
    QString m_syncId;
    QString m_syncKey;
};

} // namespace vornalis::test::faults
