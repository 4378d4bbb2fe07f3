/*
 * Serves the vault, shared-vault, trusted-contact and one-time-transfer routes from maps held in
 * memory. A request enters at handle(), which deals with connection-level failures, then goes to
 * serve(), which records it, applies injected answers and common checks, and builds a Router over
 * the shared State. The Router's route groups authenticate the caller first where a vault is
 * needed, then read or change State. Refusal and BadRequest thrown at any depth of the Router
 * become the error reply in serve(). Both personal and shared vaults keep their events in an
 * EventLog, so numbering and per-device sync status work alike.
 */
#include "support/fake_personal_server.h"

#include "support/fake_server_fields.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <stdexcept>

namespace vornalis::test {

namespace {

using namespace fake;

// A refusal with an error code, answered as {"error": code} with the status.
struct Refusal {
    int status;
    QString code;
};

// Timestamps are taken in UTC with milliseconds, so records written in the same second can still
// be told apart.
QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString randomId(int length = 16)
{
    // The 36 in bounded() is the number of characters in this alphabet and must change with it.
    // The array itself has 37 bytes because of its closing NUL, so its size cannot be used in
    // place of that number.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < length; ++i) {
        out.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]));
    }
    return out;
}

// Dot-separated numeric versions: negative when a < b.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // A part that is absent counts as 0, so "1.2" equals "1.2.0". Parts are compared as
        // numbers and not as text, so "1.10" is above "1.9". An empty or non-numeric part also
        // reads as 0.
        const int x = i < pa.size() ? pa[i].toInt() : 0;
        const int y = i < pb.size() ? pb[i].toInt() : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

HttpResponse jsonReply(int status, const J& object)
{
    return HttpResponse::json(status, QByteArray::fromStdString(object.dump()));
}
HttpResponse emptyReply(int status) { return HttpResponse::text(status, QByteArray()); }
HttpResponse errorReply(int status, const QString& code) { return jsonReply(status, J{{"error", s(code)}}); }

struct StoredEvent {
    QString data;
    QString createdAt;
};

// One device's progress in one log. EventLog::touch() creates it and the sync-status routes fill
// in the progress.
struct DeviceRecord {
    QString appVersion;
    // Event numbers start at 0, so -1 means that no event has been reported as read.
    int lastEventIndex = -1;
    // The gaps the device last reported. They widen its own next download and are shown to the
    // other devices, which may hold the events.
    QList<int> missing;
    QString createdAt;
    QString activeAt;
    // touch() leaves this flag as it is, so a revoked device stays revoked however often it calls
    // again.
    bool revoked = false;
};

// An append-only log numbered by the server, with the status of each device that syncs it.
struct EventLog {
    // Ordered by index, possibly with gaps: dropEvent() removes an entry without renumbering the
    // others.
    std::map<int, StoredEvent> events;
    // The next number to give out. It only grows, so the index of a dropped event is not given to
    // a new one and can still be refilled with the same event.
    int nextIndex = 0;
    // In a personal vault the key is the device index as text, such as "2". In a shared vault it
    // is the vault id, a slash and the device index, since devices of several vaults meet there.
    std::map<QString, DeviceRecord> devices; // by device key

    // Finds or creates the device's record. The creation time is set once, while the activity time
    // and app version are rewritten at each call, so a caller that must keep the recorded version
    // has to pass it in again. The reference stays valid when other devices are added, as std::map
    // does not move its entries.
    DeviceRecord& touch(const QString& deviceKey, const QString& appVersion)
    {
        auto [it, inserted] = devices.try_emplace(deviceKey);
        if (inserted) {
            it->second.createdAt = nowIso();
        }
        it->second.activeAt = nowIso();
        it->second.appVersion = appVersion;
        return it->second;
    }

    J eventsAfter(int lastEventIndex, const QString& deviceKey) const
    {
        // A set gives ascending order and drops duplicates when an event is both new and reported
        // missing. With events 0 to 4, a last index of 2 and missing {1, 4}, the result is 1, 3,
        // 4.
        std::set<int> wanted;
        for (const auto& [index, event] : events) {
            if (index > lastEventIndex) {
                wanted.insert(index);
            }
        }
        // Events this device reported missing are sent again.
        if (auto it = devices.find(deviceKey); it != devices.end()) {
            for (int index : it->second.missing) {
                // A missing index may have no stored event. It is skipped here, because
                // events.at() below would throw for it and serve() does not catch that exception.
                if (events.count(index)) {
                    wanted.insert(index);
                }
            }
        }
        J list = J::array();
        for (int index : wanted) {
            const StoredEvent& e = events.at(index);
            list.push_back(J{{"eventIndex", index}, {"encryptedData", s(e.data)}, {"createdAt", s(e.createdAt)}});
        }
        // What the other devices lack is listed whether or not the log holds it, so that this
        // device can send its own copy through insert(). Revoked devices are left out, as they no
        // longer sync.
        std::set<int> otherMissing;
        for (const auto& [key, device] : devices) {
            if (key != deviceKey && !device.revoked) {
                otherMissing.insert(device.missing.begin(), device.missing.end());
            }
        }
        J missing = J::array();
        for (int index : otherMissing) {
            missing.push_back(index);
        }
        return J{{"events", list}, {"otherDevicesMissingEventIds", missing}};
    }

    // Numbers each queued item; stores the events other devices missed at their own index.
    J insert(const J& queue, const J& missingEvents)
    {
        // The reply tells the client which number each temporary id received. JSON object keys are
        // text, hence to_string. With nextIndex at 5, temporary ids 1 and 2 give {"1": 5, "2": 6}.
        J map = J::object();
        for (const J& item : queue) {
            if (!item.is_object()) {
                throw BadRequest("queue item");
            }
            const int tempId = integer(item, "tempId");
            const QString data = text(item, "encryptedData");
            // The number is taken after both fields have been read, so an item rejected while
            // being read uses up no index.
            const int index = nextIndex++;
            events[index] = StoredEvent{data, nowIso()};
            map[std::to_string(tempId)] = index;
        }
        for (const J& item : missingEvents) {
            if (!item.is_object()) {
                throw BadRequest("missing event item");
            }
            const int index = integer(item, "eventIndex");
            const QString data = text(item, "encryptedData");
            // Only numbers already given out are accepted: with nextIndex at 5, that is 0 to 4. A
            // higher one would collide with an event numbered later. The queue is handled first,
            // so the indices it has just received count as given out.
            if (index < 0 || index >= nextIndex) {
                throw BadRequest("missing event index out of range");
            }
            // An event already stored at this index is replaced, along with its creation time.
            events[index] = StoredEvent{data, nowIso()};
        }
        return map;
    }
};

struct PersoVault {
    // Set when the vault is created and compared by callerVault() with the code sent in each
    // request that names the vault.
    QString authCode;
    EventLog log;
};

// A log shared by several personal vaults. Access depends on recipients; reading events also
// depends on the relationship through which an invited vault came in.
struct SharedVault {
    QString creatorVaultId;
    EventLog log;
    std::set<QString> recipients; // vault ids with access
    // The creator has no entry here, since no relationship brought it in. An entry stays after the
    // vault is removed and is overwritten by a new invitation.
    std::map<QString, QString> joinedThrough; // vault id -> relationship id it was invited through
    std::set<QString> revokedRecipients; // removed, until they acknowledge
};

// A link between two vaults, its owner and its contact. Backups and messages are filed under the
// vault that sent them, so each side reads what is stored under the other's id.
struct Relationship {
    QString ownerVaultId;
    // Empty until the other vault accepts an invitation. Until then the owner is the sole member.
    std::optional<QString> contactVaultId;
    bool revoked = false;
    std::map<QString, QString> backupsBy; // entrusting vault id -> backups text
    std::map<QString, QStringList> messagesBy; // sending vault id -> messages for the other side
};

// Can be accepted once: the entry is erased when a vault joins through it.
struct Invitation {
    QString relationshipId;
    QString authCode;
    QString encryptedContactData;
    QDateTime expiresAt;
};

// A piece of encrypted data handed over once, found by its id and then checked against type and
// code.
struct Transfer {
    QString code;
    QString type;
    QString data;
    QDateTime expiresAt;
    // A collected transfer stays in the map with this flag set, so that its sender can still learn
    // that it was picked up.
    bool consumed = false;
};

} // namespace

// Outlives the requests, whereas a Router lasts for one. Adding an entry to a std::map leaves
// references to the others valid, which lets the Router hold a vault or relationship while it
// creates something else.
struct FakePersonalServer::State {
    std::map<QString, PersoVault> vaults;
    std::map<QString, SharedVault> sharedVaults;
    std::map<QString, Relationship> relationships;
    std::map<QString, Invitation> invitations;
    std::map<QString, Transfer> transfers;
};

FakePersonalServer::FakePersonalServer(QObject* parent)
    : QObject(parent),
      m_appVersionsReply(
          R"({"minimumAllowedAppVersion":"1.0.0","mostRecentVersionByPlatform":{"windows":"1.0.0","linux":"1.0.0"},"appVersionCheckIntervalInMinutes":360})"),
      m_emergencyReply(R"({"emergencyMessage":null,"emergencyMessageCheckFrequencyMinutes":60})"),
      m_state(std::make_unique<State>())
{
    // The handler keeps a plain pointer to this object, so it must not run once the server has
    // been destroyed.
    m_http.setHandler([this](const HttpRequest& request) { return handle(request); });
}

// Defined here because destroying the state needs the full definition of State, which the struct
// above provides.
FakePersonalServer::~FakePersonalServer() = default;

QString FakePersonalServer::baseUrl() const { return m_http.baseUrl(); }

QList<QByteArray> FakePersonalServer::bodiesOf(const QString& route) const
{
    QList<QByteArray> out;
    for (const Call& call : m_calls) {
        if (call.route == route) {
            out.append(call.body);
        }
    }
    return out;
}

QStringList FakePersonalServer::lastKeysOf(const QString& route) const
{
    const QList<QByteArray> bodies = bodiesOf(route);
    QStringList keys;
    if (bodies.isEmpty()) {
        return keys;
    }
    // Parsing is told not to throw. A body that is not JSON yields a value that is no object, and
    // the list of keys stays empty.
    const J body = J::parse(bodies.last().toStdString(), nullptr, false);
    if (body.is_object()) {
        for (auto it = body.begin(); it != body.end(); ++it) {
            keys.append(q(it.key()));
        }
    }
    return keys;
}

// Counts requests as serve() recorded them, including those that were refused or got an injected
// answer.
int FakePersonalServer::callCount(const QString& route) const { return int(bodiesOf(route).size()); }

void FakePersonalServer::injectOnce(const QString& route, int status, const QByteArray& body)
{
    // Answers for one route queue up: two calls here serve the next two requests in that order.
    // The route is given without its "/api" or "/api2" prefix.
    m_injections[route].append({status, body});
}

void FakePersonalServer::revokeDeviceOnServer(const QString& vaultSyncId, int deviceIndex)
{
    auto it = m_state->vaults.find(vaultSyncId);
    if (it != m_state->vaults.end()) {
        // touch() creates the record when the device has not synced yet, so a device can be
        // revoked ahead of its first request. An unknown vault is ignored.
        it->second.log.touch(QString::number(deviceIndex), QString()).revoked = true;
    }
}

void FakePersonalServer::expireAllTransfers()
{
    // The expiry checks ask for a time strictly before now, so one second in the past makes them
    // hold at once. Invitations are expired together with the transfers.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (auto& [id, transfer] : m_state->transfers) {
        transfer.expiresAt = past;
    }
    for (auto& [id, invitation] : m_state->invitations) {
        invitation.expiresAt = past;
    }
}

void FakePersonalServer::dropEvent(const QString& vaultSyncId, int eventIndex)
{
    auto it = m_state->vaults.find(vaultSyncId);
    if (it != m_state->vaults.end()) {
        // Only the stored event goes; nextIndex and the devices' progress stay. The log then has a
        // gap, which a client can fill again through the missing events of an upload.
        it->second.log.events.erase(eventIndex);
    }
}

bool FakePersonalServer::hasVault(const QString& vaultSyncId) const { return m_state->vaults.count(vaultSyncId) > 0; }

QMap<int, QString> FakePersonalServer::vaultEvents(const QString& vaultSyncId) const
{
    // An unknown vault gives an empty map, just as a vault without events does; hasVault() tells
    // the two apart.
    QMap<int, QString> out;
    if (auto it = m_state->vaults.find(vaultSyncId); it != m_state->vaults.end()) {
        for (const auto& [index, event] : it->second.log.events) {
            out.insert(index, event.data);
        }
    }
    return out;
}

QMap<int, QString> FakePersonalServer::sharedVaultEvents(const QString& sharedVaultId) const
{
    QMap<int, QString> out;
    if (auto it = m_state->sharedVaults.find(sharedVaultId); it != m_state->sharedVaults.end()) {
        for (const auto& [index, event] : it->second.log.events) {
            out.insert(index, event.data);
        }
    }
    return out;
}

QStringList FakePersonalServer::sharedVaultRecipients(const QString& sharedVaultId) const
{
    QStringList out;
    if (auto it = m_state->sharedVaults.find(sharedVaultId); it != m_state->sharedVaults.end()) {
        for (const QString& id : it->second.recipients) {
            out.append(id);
        }
    }
    return out;
}

namespace {
// Looks the device up without creating it, unlike touch(), so a test that asks for a status does
// not change what the server answers later.
std::optional<FakePersonalServer::DeviceStatusView> view(const EventLog& log, const QString& key)
{
    auto it = log.devices.find(key);
    if (it == log.devices.end()) {
        return std::nullopt;
    }
    return FakePersonalServer::DeviceStatusView{it->second.lastEventIndex, it->second.missing, it->second.appVersion,
                                                it->second.revoked};
}
} // namespace

std::optional<FakePersonalServer::DeviceStatusView> FakePersonalServer::deviceStatus(const QString& vaultSyncId,
                                                                                     int deviceIndex) const
{
    auto it = m_state->vaults.find(vaultSyncId);
    return it == m_state->vaults.end() ? std::nullopt : view(it->second.log, QString::number(deviceIndex));
}

std::optional<FakePersonalServer::DeviceStatusView>
FakePersonalServer::sharedVaultDeviceStatus(const QString& sharedVaultId, const QString& vaultId, int deviceIndex) const
{
    auto it = m_state->sharedVaults.find(sharedVaultId);
    // The key must have the same form as the one Router::sharedVault() builds: device 2 of vault
    // "abc" is "abc/2".
    return it == m_state->sharedVaults.end()
        ? std::nullopt
        : view(it->second.log, vaultId + QLatin1Char('/') + QString::number(deviceIndex));
}

bool FakePersonalServer::relationshipRevoked(const QString& relationshipId) const
{
    auto it = m_state->relationships.find(relationshipId);
    // False also for a relationship that is unknown or was cleaned up, so false alone does not
    // prove that it is live.
    return it != m_state->relationships.end() && it->second.revoked;
}

QStringList FakePersonalServer::liveRelationshipsCreatedBy(const QString& vaultId) const
{
    QStringList ids;
    for (const auto& [id, relationship] : m_state->relationships) {
        if (relationship.ownerVaultId == vaultId && !relationship.revoked) {
            ids.append(id);
        }
    }
    return ids;
}

std::optional<QString> FakePersonalServer::invitationRelationship(const QString& invitationId) const
{
    auto it = m_state->invitations.find(invitationId);
    // An accepted invitation has been erased and gives nothing, just like an id that was not
    // issued.
    return it == m_state->invitations.end() ? std::nullopt : std::optional<QString>(it->second.relationshipId);
}

std::optional<QString> FakePersonalServer::relationshipContactVault(const QString& relationshipId) const
{
    auto it = m_state->relationships.find(relationshipId);
    // Nothing is returned both for an unknown relationship and for one whose invitation has not
    // been accepted.
    return it == m_state->relationships.end() ? std::nullopt : it->second.contactVaultId;
}

QStringList FakePersonalServer::pendingMessagesFor(const QString& relationshipId, const QString& vaultId) const
{
    auto it = m_state->relationships.find(relationshipId);
    if (it == m_state->relationships.end()) {
        return {};
    }
    QStringList out;
    for (const auto& [sender, messages] : it->second.messagesBy) {
        // Messages are stored by sender, so those waiting for a vault are the ones filed under
        // another id. Reading them here removes nothing.
        if (sender != vaultId) {
            out += messages;
        }
    }
    return out;
}

std::optional<QString> FakePersonalServer::backupsEntrustedBy(const QString& relationshipId,
                                                              const QString& vaultId) const
{
    auto it = m_state->relationships.find(relationshipId);
    if (it == m_state->relationships.end()) {
        return std::nullopt;
    }
    auto b = it->second.backupsBy.find(vaultId);
    return b == it->second.backupsBy.end() ? std::nullopt : std::optional<QString>(b->second);
}

QString FakePersonalServer::transferStatus(const QString& syncId) const
{
    auto it = m_state->transfers.find(syncId);
    if (it == m_state->transfers.end()) {
        return {};
    }
    // Consumption is looked at before expiry, so a transfer collected in time stays "COMPLETE"
    // after its time has run out. An unknown or cancelled id gives an empty text.
    if (it->second.consumed) {
        return QStringLiteral("COMPLETE");
    }
    return it->second.expiresAt < QDateTime::currentDateTimeUtc() ? QStringLiteral("EXPIRED")
                                                                  : QStringLiteral("PENDING");
}

// ----------------------------------------------------------------------------------------------
// Request handling

namespace {

// The routes served under "/api" (first version); every other route is under "/api2".
bool isV1Route(const QString& route)
{
    // serve() compares this result with the prefix used, so a route asked for under the wrong
    // prefix gets 404. Sending a one-time transfer belongs to the second version, although
    // collecting, cancelling and querying it belong to the first.
    return route == QLatin1String("checkIsPro") || route == QLatin1String("checkPartner")
        || route == QLatin1String("getEncryptedDataForOneTimeSync") || route == QLatin1String("cancelOneTimeSync")
        || route == QLatin1String("getOneTimeSyncStatus");
}

// Second-version routes that do not refuse old app versions or revoked devices.
bool skipsCommonChecks(const QString& route)
{
    // serve() uses this for the minimum-version check. Revocation is checked separately in
    // Router::callerVault(), for the routes that call it with a device.
    return route == QLatin1String("sendEncryptedDataForOneTimeSync") || route == QLatin1String("get-app-versions")
        || route == QLatin1String("get-emergency-message");
}

// Carries out one request. It holds references to the state and to the parsed body, so both must
// outlive it; serve() creates it on the stack after the body.
class Router {
public:
    Router(FakePersonalServer::State& state, const J& body, const QString& appVersion)
        : m_state(state), m_body(body), m_appVersion(appVersion)
    {
    }

    // The caller's personal vault, checked against its auth code; its device must not be revoked.
    PersoVault& callerVault(const char* idKey, const char* codeKey, bool withDevice = true)
    {
        const QString id = text(m_body, idKey);
        const QString code = text(m_body, codeKey);
        auto it = m_state.vaults.find(id);
        // An unknown id and a wrong code get the same answer. The end() test must come first, as
        // the iterator cannot be read otherwise.
        if (it == m_state.vaults.end() || it->second.authCode != code) {
            throw Refusal{403, QStringLiteral("unknown_vault")};
        }
        // Without a device, the request needs no "deviceIndex", no device record is created and
        // revocation is not looked at.
        if (!withDevice) {
            return it->second;
        }
        const int device = integer(m_body, "deviceIndex");
        // The record is touched before the revocation test, so a new device is registered by its
        // first authenticated call, and a refused one still has its activity time and version
        // updated.
        DeviceRecord& record = it->second.log.touch(QString::number(device), m_appVersion);
        if (record.revoked) {
            throw Refusal{403, QStringLiteral("device_revoked")};
        }
        return it->second;
    }

    Relationship& memberRelationship(const QString& vaultId)
    {
        auto it = m_state.relationships.find(text(m_body, "contactRelationshipId"));
        if (it == m_state.relationships.end()) {
            throw Refusal{404, QStringLiteral("unknown_relationship")};
        }
        Relationship& r = it->second;
        // While no contact has joined, the empty optional differs from every vault id, so only the
        // owner passes. The caller's identity must have been checked by callerVault() before this,
        // since the id is taken here as given.
        if (r.ownerVaultId != vaultId && r.contactVaultId != vaultId) {
            throw Refusal{403, QStringLiteral("not_a_member")};
        }
        return r;
    }

    static std::optional<QString> otherSide(const Relationship& r, const QString& vaultId)
    {
        // Expects a member's id, because any id other than the owner's is taken to be the
        // contact's. The result is empty when the owner asks before anyone has joined.
        return r.ownerVaultId == vaultId ? r.contactVaultId : std::optional<QString>(r.ownerVaultId);
    }

    HttpResponse route(const QString& name);

private:
    HttpResponse persoSync(const QString& route);
    HttpResponse sharedVault(const QString& route);
    HttpResponse trustedContact(const QString& route);
    HttpResponse transfer(const QString& route);

    FakePersonalServer::State& m_state;
    const J& m_body;
    QString m_appVersion;
};

HttpResponse Router::persoSync(const QString& route)
{
    // Handled ahead of the authentication below, as there is no vault to check against yet. No
    // device is recorded; the first authenticated call does that.
    if (route == QLatin1String("create-perso-vault")) {
        const QString id = randomId();
        m_state.vaults[id].authCode = text(m_body, "syncAuthCode");
        return jsonReply(200, J{{"vaultSyncId", s(id)}});
    }
    if (route == QLatin1String("revoke-device")) {
        // This route names the vault "vaultId", not "vaultSyncId", so it makes its own check
        // before the common one.
        PersoVault& vault = callerVault("vaultId", "syncAuthCode");
        const int target = integer(m_body, "deviceToRevokeIndex");
        // The target's recorded version is passed back in, because touch() would otherwise
        // overwrite it. A device may name its own index: this call succeeds and its next one is
        // refused.
        vault.log.touch(QString::number(target), vault.log.devices[QString::number(target)].appVersion).revoked = true;
        return emptyReply(200);
    }
    if (route == QLatin1String("get-all-perso-vault-events")) {
        // Works without a device index, for a client that has the vault's code but is not one of
        // its devices. Starting after -1 with an empty device key returns the whole log and
        // matches no device's missing list.
        PersoVault& vault = callerVault("vaultSyncId", "syncAuthCode", false);
        return jsonReply(200, J{{"allEvents", vault.log.eventsAfter(-1, QString())["events"]}});
    }
    PersoVault& vault = callerVault("vaultSyncId", "syncAuthCode");
    const QString device = QString::number(integer(m_body, "deviceIndex"));
    if (route == QLatin1String("get-perso-vault-events")) {
        return jsonReply(200, vault.log.eventsAfter(integer(m_body, "lastEventIndex"), device));
    }
    if (route == QLatin1String("get-all-perso-vault-events")) {
        return jsonReply(200, J{{"allEvents", vault.log.eventsAfter(-1, QString())["events"]}});
    }
    if (route == QLatin1String("update-perso-vault-events")) {
        const J map = vault.log.insert(array(m_body, "encryptedEventsQueue"), array(m_body, "encryptedMissingEvents"));
        return jsonReply(200, J{{"insertedEventIdsMap", map}});
    }
    if (route == QLatin1String("update-device-sync-status")) {
        // callerVault() has touched this device, so the record exists and carries its dates and
        // version.
        DeviceRecord& record = vault.log.devices[device];
        record.lastEventIndex = integer(m_body, "lastEventIndex");
        // The reported list replaces the former one, so an empty list says that the gaps are
        // filled and stops those events from being sent again.
        record.missing = intList(m_body, "missingEventIds");
        return emptyReply(200);
    }
    if (route == QLatin1String("get-device-sync-statuses")) {
        J devices = J::array();
        for (const auto& [key, record] : vault.log.devices) {
            if (record.revoked) {
                continue;
            }
            J missing = J::array();
            for (int index : record.missing) {
                missing.push_back(index);
            }
            // The keys of a personal vault's devices were made from integers, so they convert back
            // without loss.
            devices.push_back(J{{"deviceIndex", key.toInt()},
                                {"appVersion", s(record.appVersion)},
                                {"lastEventIndex", record.lastEventIndex},
                                {"missingEventIndices", missing},
                                {"createdAt", s(record.createdAt)},
                                {"activeAt", s(record.activeAt)}});
        }
        return jsonReply(200, J{{"devices", devices}});
    }
    return HttpResponse::text(404, "no such route");
}

HttpResponse Router::sharedVault(const QString& route)
{
    // Called for its checks alone. A device revoked in its personal vault is thereby refused on
    // the shared-vault routes as well.
    callerVault("vaultId", "vaultAuthCode");
    const QString vaultId = text(m_body, "vaultId");
    // Device indices are counted per vault, so two members can both have a device 1. The vault id
    // in front keeps their records apart.
    const QString deviceKey = vaultId + QLatin1Char('/') + QString::number(integer(m_body, "deviceIndex"));
    if (route == QLatin1String("create-shared-vault")) {
        const QString id = randomId();
        SharedVault& shared = m_state.sharedVaults[id];
        shared.creatorVaultId = vaultId;
        shared.recipients.insert(vaultId);
        return jsonReply(200, J{{"sharedVaultId", s(id)}});
    }
    auto it = m_state.sharedVaults.find(text(m_body, "sharedVaultId"));
    // Null for an unknown id. hasAccess is then false, so the pointer may be used without a test
    // once requireAccess() has returned.
    SharedVault* shared = it == m_state.sharedVaults.end() ? nullptr : &it->second;
    const bool hasAccess = shared && shared->recipients.count(vaultId);
    auto requireAccess = [&] {
        if (!hasAccess) {
            throw Refusal{403, QStringLiteral("shared_vault_access_revoked")};
        }
    };
    if (route == QLatin1String("get-shared-vault-events")) {
        if (!shared) {
            throw Refusal{404, QStringLiteral("shared_vault_missing_error")};
        }
        // A vault that came in by invitation loses reading as soon as its relationship is revoked
        // or erased, even while it is still listed as a recipient. This test comes before the
        // access test, so a vault that was also removed gets "revoked" as its answer.
        if (auto via = shared->joinedThrough.find(vaultId); via != shared->joinedThrough.end()) {
            auto r = m_state.relationships.find(via->second);
            if (r == m_state.relationships.end() || r->second.revoked) {
                throw Refusal{403, QStringLiteral("revoked")};
            }
        }
        requireAccess();
        // Done after the checks, so a refused vault leaves no device record in the shared log.
        shared->log.touch(deviceKey, m_appVersion);
        return jsonReply(200, shared->log.eventsAfter(integer(m_body, "lastSharedEventIndex"), deviceKey));
    }
    if (route == QLatin1String("update-shared-vault-events")) {
        requireAccess();
        shared->log.touch(deviceKey, m_appVersion);
        const J map =
            shared->log.insert(array(m_body, "encryptedEventsQueue"), array(m_body, "encryptedMissingEvents"));
        return jsonReply(200, J{{"insertedEventIdsMap", map}});
    }
    if (route == QLatin1String("update-shared-vault-device-sync-status")) {
        requireAccess();
        DeviceRecord& record = shared->log.touch(deviceKey, m_appVersion);
        record.lastEventIndex = integer(m_body, "lastEventIndex");
        record.missing = intList(m_body, "missingEventIds");
        return emptyReply(204);
    }
    if (route == QLatin1String("acknowledge-shared-vault-revocation")) {
        // No access is required, since the vault that acknowledges has already been removed.
        // Repeating the call, or naming an unknown shared vault, gets the same 204.
        if (shared) {
            shared->revokedRecipients.erase(vaultId);
        }
        return emptyReply(204);
    }
    if (route == QLatin1String("invite-contact-to-shared-vault")) {
        // The relationship is checked before access to the shared vault, so a revoked or still
        // pending relationship decides the error code when several reasons apply.
        Relationship& r = memberRelationship(vaultId);
        if (r.revoked) {
            throw Refusal{403, QStringLiteral("contact_relationship_revoked")};
        }
        const std::optional<QString> contact = otherSide(r, vaultId);
        if (!contact) {
            throw Refusal{409, QStringLiteral("pending_invitation")};
        }
        requireAccess();
        for (const J& item : array(m_body, "allVaultEvents")) {
            if (!item.is_object()) {
                throw BadRequest("event item");
            }
            const int index = integer(item, "eventIndex");
            // Only gaps are filled: events already stored are kept, and an index not yet given out
            // is passed over, where insert() would reject it. With nextIndex at 3 and events 0 and
            // 2 stored, a list of 0 to 3 adds event 1 alone.
            if (!shared->log.events.count(index) && index >= 0 && index < shared->log.nextIndex) {
                shared->log.events[index] = StoredEvent{text(item, "encryptedData"), nowIso()};
            }
        }
        shared->recipients.insert(*contact);
        // Inviting a removed vault again cancels its pending removal, and the relationship used
        // this time replaces the former one in the check made when events are read.
        shared->revokedRecipients.erase(*contact);
        shared->joinedThrough[*contact] = text(m_body, "contactRelationshipId");
        return emptyReply(200);
    }
    if (route == QLatin1String("remove-recipient-from-shared-vault")) {
        requireAccess();
        const QString recipient = text(m_body, "recipientVaultId");
        // erase() returns how many entries went, so a removal is noted only for a vault that had
        // access. Naming any other vault still answers 200.
        if (shared->recipients.erase(recipient)) {
            shared->revokedRecipients.insert(recipient);
        }
        return emptyReply(200);
    }
    return HttpResponse::text(404, "no such route");
}

HttpResponse Router::trustedContact(const QString& route)
{
    callerVault("vaultId", "vaultAuthCode");
    const QString vaultId = text(m_body, "vaultId");
    if (route == QLatin1String("create-trusted-contact-relationship")) {
        const QString id = randomId();
        m_state.relationships[id].ownerVaultId = vaultId;
        return jsonReply(200, J{{"contactRelationshipId", s(id)}});
    }
    // Handled before the membership check below, because the vault accepting an invitation is not
    // yet a member and names an invitation instead of a relationship.
    if (route == QLatin1String("get-contact-invitation-data")) {
        auto inv = m_state.invitations.find(text(m_body, "invitationId"));
        if (inv == m_state.invitations.end() || inv->second.expiresAt < QDateTime::currentDateTimeUtc()) {
            throw Refusal{404, QStringLiteral("bad_sync_id")};
        }
        auto rel = m_state.relationships.find(inv->second.relationshipId);
        // The relationship may have been revoked or erased after the invitation was issued. The
        // answer is then the same as for an unknown or expired invitation.
        if (rel == m_state.relationships.end() || rel->second.revoked) {
            throw Refusal{404, QStringLiteral("bad_sync_id")};
        }
        if (rel->second.ownerVaultId == vaultId) {
            throw Refusal{403, QStringLiteral("cannot_self_accept_invitation")};
        }
        // A wrong code leaves the invitation in place, so the caller can try again with the right
        // one until it expires.
        if (inv->second.authCode != text(m_body, "invitationAuthCode")) {
            throw Refusal{403, QStringLiteral("bad_invitation_auth_code")};
        }
        rel->second.contactVaultId = vaultId;
        // Copied out before the erase, which invalidates the iterator and destroys the invitation
        // it points to.
        const QString data = inv->second.encryptedContactData;
        m_state.invitations.erase(inv);
        return jsonReply(200, J{{"encryptedContactData", s(data)}});
    }
    Relationship& r = memberRelationship(vaultId);
    const QString relationshipId = text(m_body, "contactRelationshipId");
    // Called by the routes that need a live relationship and not once for all, because cleaning up
    // and revoking must also work on a relationship already revoked.
    auto notRevoked = [&] {
        if (r.revoked) {
            throw Refusal{403, QStringLiteral("revoked")};
        }
    };
    // Once this has returned, otherSide() has a value, so the routes below may dereference it. For
    // the contact it holds at once, as the owner is always known.
    auto joined = [&] {
        if (!otherSide(r, vaultId)) {
            throw Refusal{409, QStringLiteral("pending_invitation")};
        }
    };
    if (route == QLatin1String("clean-up-contact-relationship")) {
        // This destroys the object `r` refers to, so nothing may use it or the lambdas above
        // afterwards. Shared vaults joined through this relationship now answer "revoked" when
        // read.
        m_state.relationships.erase(relationshipId);
        return emptyReply(200);
    }
    if (route == QLatin1String("revoke-contact-relationship")) {
        // The record is kept with its flag set, so the other side is told "revoked" and not that
        // the relationship is unknown.
        r.revoked = true;
        return emptyReply(200);
    }
    if (route == QLatin1String("generate-contact-invitation")) {
        // Only the owner can invite, and only while the contact's place is free.
        if (r.ownerVaultId != vaultId || r.contactVaultId) {
            throw Refusal{403, QStringLiteral("not_allowed")};
        }
        // Invitation ids are as long as the two codes next to them in an invitation code.
        const QString id = randomId(8);
        // Computed once, so that the date sent to the client is the very one the invitation is
        // checked against.
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(1);
        m_state.invitations[id] = Invitation{relationshipId, text(m_body, "invitationAuthCode"),
                                             text(m_body, "encryptedContactData"), expiry};
        return jsonReply(200, J{{"invitationId", s(id)}, {"expirationDate", s(expiry.toString(Qt::ISODateWithMs))}});
    }
    if (route == QLatin1String("get-contact-vault-id")) {
        notRevoked();
        joined();
        return jsonReply(200, J{{"contactVaultId", s(*otherSide(r, vaultId))}});
    }
    if (route == QLatin1String("entrust-contact-with-data-backups")) {
        notRevoked();
        joined();
        // A new upload replaces the caller's former backups; the other side's are stored
        // separately and are not touched.
        r.backupsBy[vaultId] = text(m_body, "encryptedDeviceBackups");
        return emptyReply(200);
    }
    if (route == QLatin1String("get-contact-data-backups")) {
        notRevoked();
        joined();
        auto b = r.backupsBy.find(*otherSide(r, vaultId));
        // Having no backups is not an error: the reply is 200 with an empty object, and the client
        // tells by the absent "backups" key.
        return jsonReply(200, b == r.backupsBy.end() ? J::object() : J{{"backups", s(b->second)}});
    }
    if (route == QLatin1String("stop-trusting-contact-with-data-backups")) {
        notRevoked();
        joined();
        r.backupsBy.erase(vaultId);
        return emptyReply(200);
    }
    if (route == QLatin1String("send-message-to-trusted-contact")) {
        notRevoked();
        // There is no joined() test here: the owner may write before the invitation is accepted,
        // and the contact finds those messages after joining.
        r.messagesBy[vaultId].append(text(m_body, "encryptedMessage"));
        return emptyReply(200);
    }
    if (route == QLatin1String("get-contact-messages")) {
        notRevoked();
        joined();
        J messages = J::array();
        // Reading leaves the messages in place, so the same ones come back until
        // clean-up-contact-messages is called. A side that has sent nothing yields an empty list.
        for (const QString& m : r.messagesBy[*otherSide(r, vaultId)]) {
            messages.push_back(s(m));
        }
        return jsonReply(200, J{{"messages", messages}});
    }
    if (route == QLatin1String("clean-up-contact-messages")) {
        notRevoked();
        // Clears what the other side sent, which is what the caller reads; the caller's own
        // messages wait for the other side to clear them. Before anyone has joined there is
        // nothing to clear, and the call still succeeds.
        if (auto other = otherSide(r, vaultId)) {
            r.messagesBy.erase(*other);
        }
        return emptyReply(200);
    }
    return HttpResponse::text(404, "no such route");
}

HttpResponse Router::transfer(const QString& route)
{
    static const QStringList types{QStringLiteral("DATA_RECOVERY"), QStringLiteral("PASSWORD_RECOVERY"),
                                   QStringLiteral("NEW_DEVICE")};
    // Read once, so that every expiry test within one request uses the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (route == QLatin1String("sendEncryptedDataForOneTimeSync")) {
        // Sending is the one transfer route that needs a vault. The receiver may not have one yet,
        // so the other routes rely on id, type and code.
        callerVault("vaultSyncId", "vaultAuthCode");
        const QString type = text(m_body, "syncType");
        if (!types.contains(type)) {
            throw BadRequest("syncType");
        }
        const QString id = randomId(8);
        // A transfer can be collected for 600 seconds, that is ten minutes.
        const QDateTime expiry = now.addSecs(600);
        m_state.transfers[id] = Transfer{text(m_body, "syncCode"), type, text(m_body, "encryptedData"), expiry};
        return jsonReply(201, J{{"syncId", s(id)}, {"expirationDate", s(expiry.toString(Qt::ISODateWithMs))}});
    }
    const QString type = text(m_body, "syncType");
    auto it = m_state.transfers.find(text(m_body, "syncId"));
    // A transfer asked for under another type gets the same answer as an unknown id.
    if (it == m_state.transfers.end() || it->second.type != type) {
        throw Refusal{404, QStringLiteral("bad_sync_id")};
    }
    Transfer& t = it->second;
    // A wrong code changes nothing, so the transfer can still be collected with the right one.
    if (t.code != text(m_body, "syncCode")) {
        throw Refusal{403, QStringLiteral("bad_sync_code")};
    }
    if (route == QLatin1String("getEncryptedDataForOneTimeSync")) {
        // Expiry is tested before consumption, so a transfer that is both collected and out of
        // date answers "expired" here, while the status route below reports it as "COMPLETE".
        if (t.expiresAt < now) {
            throw Refusal{410, QStringLiteral("expired")};
        }
        if (t.consumed) {
            throw Refusal{410, QStringLiteral("already_consumed")};
        }
        t.consumed = true;
        return jsonReply(200, J{{"data", s(t.data)}});
    }
    if (route == QLatin1String("cancelOneTimeSync")) {
        // The reference `t` is invalid after this line. A later status request for the id gets
        // 404.
        m_state.transfers.erase(it);
        return emptyReply(200);
    }
    if (route == QLatin1String("getOneTimeSyncStatus")) {
        const char* status = t.consumed ? "COMPLETE" : (t.expiresAt < now ? "EXPIRED" : "PENDING");
        return jsonReply(200, J{{"syncStatus", status}});
    }
    return HttpResponse::text(404, "no such route");
}

HttpResponse Router::route(const QString& name)
{
    // A route has to be listed in one of these sets as well as handled in its group, or it ends in
    // the 404 below. A first-version route must also be named in isV1Route(). The sets are built
    // on the first call and then kept.
    static const QSet<QString> kPersoSync{QStringLiteral("create-perso-vault"),
                                          QStringLiteral("get-perso-vault-events"),
                                          QStringLiteral("get-all-perso-vault-events"),
                                          QStringLiteral("update-perso-vault-events"),
                                          QStringLiteral("update-device-sync-status"),
                                          QStringLiteral("get-device-sync-statuses"),
                                          QStringLiteral("revoke-device")};
    static const QSet<QString> kShared{QStringLiteral("create-shared-vault"),
                                       QStringLiteral("update-shared-vault-events"),
                                       QStringLiteral("get-shared-vault-events"),
                                       QStringLiteral("update-shared-vault-device-sync-status"),
                                       QStringLiteral("acknowledge-shared-vault-revocation"),
                                       QStringLiteral("invite-contact-to-shared-vault"),
                                       QStringLiteral("remove-recipient-from-shared-vault")};
    static const QSet<QString> kContacts{QStringLiteral("create-trusted-contact-relationship"),
                                         QStringLiteral("clean-up-contact-relationship"),
                                         QStringLiteral("revoke-contact-relationship"),
                                         QStringLiteral("generate-contact-invitation"),
                                         QStringLiteral("get-contact-invitation-data"),
                                         QStringLiteral("get-contact-vault-id"),
                                         QStringLiteral("entrust-contact-with-data-backups"),
                                         QStringLiteral("get-contact-data-backups"),
                                         QStringLiteral("stop-trusting-contact-with-data-backups"),
                                         QStringLiteral("send-message-to-trusted-contact"),
                                         QStringLiteral("get-contact-messages"),
                                         QStringLiteral("clean-up-contact-messages")};
    static const QSet<QString> kTransfers{QStringLiteral("sendEncryptedDataForOneTimeSync"),
                                          QStringLiteral("getEncryptedDataForOneTimeSync"),
                                          QStringLiteral("cancelOneTimeSync"), QStringLiteral("getOneTimeSyncStatus")};
    if (kPersoSync.contains(name)) {
        return persoSync(name);
    }
    if (kShared.contains(name)) {
        return sharedVault(name);
    }
    if (kContacts.contains(name)) {
        return trustedContact(name);
    }
    if (kTransfers.contains(name)) {
        return transfer(name);
    }
    return HttpResponse::text(404, "no such route");
}

} // namespace

HttpResponse FakePersonalServer::handle(const HttpRequest& request)
{
    // Tested before serve(), so the request is neither recorded nor carried out.
    if (m_unreachable) {
        return HttpResponse::dropConnection();
    }
    // The recorded calls grow only when the path has a known prefix. Comparing the sizes later
    // keeps other paths from counting towards a cut or using up a lost answer or a delay.
    const qsizetype callsBefore = m_calls.size();
    HttpResponse response = serve(request);
    // With 3 remaining, two requests are answered and the third is cut. The test for a value above
    // zero comes before the decrement, so a counter already at zero is left there and sets off no
    // further cut.
    if (m_calls.size() > callsBefore && m_cutRemaining && *m_cutRemaining > 0 && --*m_cutRemaining == 0) {
        // Set before the callback runs, so that whatever it starts already finds the server
        // unreachable. The cut request itself has been carried out; its answer alone is lost.
        m_unreachable = true;
        if (m_onCut) {
            m_onCut();
        }
        return HttpResponse::dropConnection();
    }
    if (m_calls.size() > callsBefore) {
        const QString& route = m_calls.last().route;
        if (auto lost = m_lostAnswers.find(route); lost != m_lostAnswers.end() && !lost->isEmpty()) {
            // Only the answer is replaced, by an empty one with the queued status. The changes
            // serve() made to the state remain, so a client that retries meets their effects.
            response = emptyReply(lost->takeFirst());
        }
        if (auto delays = m_delays.find(route); delays != m_delays.end() && !delays->isEmpty()) {
            // Set last, because the step above may have replaced the response, and a delay set
            // earlier would be lost with it.
            response.delayMs = delays->takeFirst();
        }
    }
    return response;
}

HttpResponse FakePersonalServer::serve(const HttpRequest& request)
{
    const QString path = QString::fromUtf8(request.path);
    QString prefix;
    QString route;
    if (path.startsWith(QLatin1String("/api2/"))) {
        prefix = QStringLiteral("api2");
        // 6 is the length of "/api2/", and 5 below that of "/api/", so the route is what follows
        // the prefix.
        route = path.mid(6);
    } else if (path.startsWith(QLatin1String("/api/"))) {
        prefix = QStringLiteral("api");
        route = path.mid(5);
    } else {
        return HttpResponse::text(404, "not found");
    }
    // Recorded before any check, so tests also see requests that are refused or given an injected
    // answer.
    m_calls.append(Call{prefix, route, request.body});

    if (auto injected = m_injections.find(route); injected != m_injections.end() && !injected->isEmpty()) {
        // An injected answer comes before the checks on method, content type and body, and the
        // state is not touched.
        const auto [status, body] = injected->takeFirst();
        return body.isEmpty() ? emptyReply(status) : HttpResponse::json(status, body);
    }
    if (auto later = m_laterInjections.find(route); later != m_laterInjections.end() && !later->isEmpty()) {
        // Here `served` is the number of requests still to be let through first. With 2, two
        // requests pass on to the normal handling and the third gets the injected answer. Only the
        // first entry counts down, so the next one starts counting once this one is used up.
        if (later->first().served == 0) {
            const LaterInjection injection = later->takeFirst();
            return injection.body.isEmpty() ? emptyReply(injection.status)
                                            : HttpResponse::json(injection.status, injection.body);
        }
        --later->first().served;
    }
    // Both sides must agree: "checkIsPro" is accepted under "/api" alone, and a second-version
    // route under "/api2" alone. An unknown route under "/api2" passes this test and gets its 404
    // from the Router.
    if (request.method != "POST" || (prefix == QLatin1String("api")) != isV1Route(route)) {
        return HttpResponse::text(404, "not found");
    }
    if (!request.header("Content-Type").startsWith("application/json")) {
        return errorReply(415, QStringLiteral("bad_content_type"));
    }

    // A malformed body does not throw here. It gives a value that is no object, which the test
    // below turns into a 400.
    const J body = J::parse(request.body.toStdString(), nullptr, false);
    try {
        if (!body.is_object()) {
            throw BadRequest("body is not an object");
        }
        const QString appVersion = text(body, "appVersion");
        // An empty minimum switches the check off. A version equal to the minimum passes: with
        // "1.2.0" required, "1.1.9" is refused and "1.2" is accepted.
        if (prefix == QLatin1String("api2") && !skipsCommonChecks(route) && !m_minimumAppVersion.isEmpty()
            && compareVersions(appVersion, m_minimumAppVersion) < 0) {
            return errorReply(403, QStringLiteral("deprecated_app"));
        }
        // App-information routes.
        if (route == QLatin1String("checkIsPro")) {
            if (m_proServers.contains(text(body, "proUrl"))) {
                return emptyReply(204);
            }
            // This error comes with status 200, so the client has to read the body to tell an
            // unregistered server from a known one, which gets 204.
            return errorReply(200, QStringLiteral("unregistered_pro"));
        }
        if (route == QLatin1String("checkPartner")) {
            text(body, "baseVersion");
            // A known partner gets 204 without a body, any other address 200 with an empty object.
            return m_partners.contains(text(body, "dataReceiverUrl")) ? emptyReply(204) : jsonReply(200, J::object());
        }
        if (route == QLatin1String("get-app-versions")) {
            return HttpResponse::json(200, m_appVersionsReply);
        }
        if (route == QLatin1String("get-emergency-message")) {
            return HttpResponse::json(200, m_emergencyReply);
        }
        Router router(*m_state, body, appVersion);
        return router.route(route);
    } catch (const Refusal& refusal) {
        // Whatever the Router changed before it threw stays changed, so its routes have to make
        // their checks ahead of the changes that depend on them.
        return errorReply(refusal.status, refusal.code);
    } catch (const BadRequest& bad) {
        return jsonReply(400, J{{"error", "bad_request"}, {"message", bad.what()}});
    }
}

} // namespace vornalis::test
