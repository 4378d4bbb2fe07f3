/*
 * Plays the organisation's server for tests, over HTTP and with its data in memory. handle() finds
 * the route, applies the faults a test has scripted and passes the other requests to serve(),
 * which reads the JSON body and works on State. Refusals are thrown inside serve() and become
 * replies at its end. A device proves itself by signing a challenge from an earlier reply;
 * authenticate or add-new-data then opens the session that the later routes ask for. The remaining
 * methods let a test arrange or inspect the same State without sending a request.
 */
#include "support/fake_org_server.h"

#include "support/fake_server_fields.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <map>
#include <stdexcept>

namespace vornalis::test {

namespace {

using namespace fake;

// An answer decided before the route's normal reply (error code, challenge, session refusal).
struct Answer {
    int status;
    J body;
};

// Keeps the milliseconds, so that two stamps one millisecond apart also differ as text. The update
// routes compare stamps as text.
QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Random bytes in URL-style Base64 without padding: the default 24 bytes make 32 characters, the 8
// bytes of a reset token make 11.
QString randomToken(int bytes = 24)
{
    QByteArray raw(bytes, '\0');
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Only builds the refusal. Code in serve() throws it, while checkChallengeResponse returns it and
// leaves the throwing to its caller.
Answer error(int status, const char* code) { return Answer{status, J{{"error", code}}}; }

// The raw bytes are kept to be compared with what the device signed, and the time to refuse a late
// answer.
struct Challenge {
    QByteArray bytes;
    QDateTime issuedAt;
};

// What the server knows of one device. At most one challenge is open at a time, so issuing another
// makes the earlier one unanswerable.
struct Device {
    QString publicKey; // Ed25519, Base64
    FakeOrgServer::DeviceStatus status = FakeOrgServer::DeviceStatus::authorized;
    QString deviceName;
    QString deviceType;
    QString osFamily;
    QString osNameAndVersion;
    QString installType;
    QString appVersion;
    QDateTime createdAt;
    // Filled only under the mailSent policy; it stays empty for the other two.
    QString validationCode;
    bool validationCodeExpired = false;
    std::optional<Challenge> challenge;
};

// One per account: a new request replaces the old one together with its token. The reply to the
// request does not carry the token, so a test fetches it with resetToken().
struct ResetRequest {
    QString token;
    bool adminAuthorized = false;
    bool expired = false;
};

// An id of 0 marks an entry that has just been created and not yet numbered; addAccount depends on
// this.
struct Account {
    int id = 0;
    QString email;
    // When set, get-authentication-challenges and get-vault-data answer with this address in place
    // of their normal reply.
    std::optional<QString> newEmail;
    std::map<QString, Device> devices;
    // The "-" separated text made by makeVaultData. Empty means that no vault has been stored yet,
    // which is the condition for add-new-data.
    QString vaultData;
    // Serves as the version of the vault data: an update has to quote it exactly or is refused as
    // outdated.
    QString lastUpdatedAt;
    QString sharingPublicKey;
    // Counts failures since the last success or the last block; both set it back to 0.
    int failedPasswordAnswers = 0;
    std::optional<QDateTime> blockedUntil;
    std::map<QString, QString> passwordBackups; // device id -> encrypted password
    std::optional<ResetRequest> reset;
};

// The key is stored as the client sent it and given back unchanged; the server does not open it.
struct Recipient {
    QString encryptedKey;
    bool isManager = false;
};

// Being listed in recipients is what makes a user a member. Members are held by user id, so a
// member whose e-mail address moves stays a member.
struct SharedVault {
    QString name;
    QString encryptedData;
    QString lastUpdatedAt;
    std::map<int, Recipient> recipients; // by user id
};

// A token is good only for the account and the device it was issued to; serve() compares both.
struct Session {
    QString email;
    QString deviceId;
};

// Gives the text sent as authorizationStatus. The switch has no default, so a compiler can warn
// when a new status is left out; the empty text after it is for values outside the enumeration.
QString statusName(FakeOrgServer::DeviceStatus status)
{
    switch (status) {
    case FakeOrgServer::DeviceStatus::authorized:
        return QStringLiteral("AUTHORIZED");
    case FakeOrgServer::DeviceStatus::pending:
        return QStringLiteral("PENDING");
    case FakeOrgServer::DeviceStatus::mailSent:
        return QStringLiteral("MAIL_SENT");
    case FakeOrgServer::DeviceStatus::revoked:
        return QStringLiteral("REVOKED");
    case FakeOrgServer::DeviceStatus::revokedByAdmin:
        return QStringLiteral("REVOKED_BY_ADMIN");
    case FakeOrgServer::DeviceStatus::deleted:
        return QStringLiteral("DELETED");
    }
    return {};
}

// The fields a client may see of a device. The public key, the status and the validation code are
// left out.
J deviceJson(const QString& deviceId, const Device& d)
{
    return J{{"deviceName", s(d.deviceName)},    {"deviceId", s(deviceId)},
             {"createdAt", s(iso(d.createdAt))}, {"deviceType", s(d.deviceType)},
             {"osFamily", s(d.osFamily)},        {"osNameAndVersion", s(d.osNameAndVersion)},
             {"installType", s(d.installType)},  {"appVersion", s(d.appVersion)}};
}

// The nine "-" separated fields of a password-encrypted text.
QStringList passwordDataFields(const QString& data)
{
    // The binary fields are in standard Base64, whose alphabet has no "-", so they cannot be split
    // by accident. Fewer than nine fields give an empty list, which callers treat as no usable
    // data; fields beyond the ninth are ignored.
    const QStringList fields = data.split(QLatin1Char('-'));
    return fields.size() >= 9 ? fields : QStringList();
}

} // namespace

// Everything the server remembers. Entries of a std::map stay where they are while others are
// added, so a reference to an account or a vault outlives such insertions.
struct FakeOrgServer::State {
    std::map<QString, Account> accounts; // by e-mail
    std::map<QString, Session> sessions;
    std::map<int, SharedVault> sharedVaults;
    int nextUserId = 1;
    int nextSharedVaultId = 1;
    // The last stamp given out, in milliseconds; the next one has to be greater.
    qint64 lastStampMs = 0;
    QString bankName = QStringLiteral("Test Organisation");
    std::optional<QString> newUrl;
    bool preventUpdatePopup = false;
    int searchCounter = 0;

    // Gives strictly increasing stamps even when the clock does not move. If the last stamp was
    // 1000 and the clock still says 1000, the result is 1001. Without this, two quick changes
    // could share a stamp and an outdated update would be accepted.
    QString newStamp()
    {
        lastStampMs = std::max(QDateTime::currentMSecsSinceEpoch(), lastStampMs + 1);
        return iso(QDateTime::fromMSecsSinceEpoch(lastStampMs, Qt::UTC));
    }

    // Looks up without creating, unlike operator[]. The pointer is null for an unknown address.
    Account* account(const QString& email)
    {
        auto it = accounts.find(email);
        return it == accounts.end() ? nullptr : &it->second;
    }

    // A linear search, as accounts are stored by e-mail. Ids come from one rising counter, so at
    // most one account matches.
    Account* accountById(int id)
    {
        for (auto& [email, a] : accounts) {
            if (a.id == id) {
                return &a;
            }
        }
        return nullptr;
    }

    // A fresh device challenge: 32 random bytes, sent in Base64.
    static QString issueChallenge(Device& device)
    {
        QByteArray bytes(32, '\0');
        randombytes_buf(bytes.data(), size_t(bytes.size()));
        // Replaces a challenge that is still open; a signature over the earlier bytes will then be
        // refused.
        device.challenge = Challenge{bytes, QDateTime::currentDateTimeUtc()};
        return QString::fromLatin1(bytes.toBase64());
    }

    // Checks a combined Ed25519 signed message against the device's key and its pending challenge,
    // which is used up either way. nullopt: valid; otherwise the refusal.
    static std::optional<Answer> checkChallengeResponse(Device& device, const QString& response)
    {
        // Copied before the reset so that it can still be compared below. Sending the same
        // response twice therefore fails the second time, because no challenge is left.
        const std::optional<Challenge> challenge = device.challenge;
        device.challenge.reset();
        const QByteArray signedMessage = QByteArray::fromBase64(response.toLatin1());
        const QByteArray publicKey = QByteArray::fromBase64(device.publicKey.toLatin1());
        // libsodium takes the key as a bare pointer and reads 32 bytes from it, so the length has
        // to be checked here. A combined message also needs room for the 64-byte signature.
        if (!challenge || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES)
            || signedMessage.size() < int(crypto_sign_BYTES)) {
            return error(403, "bad_device_challenge_response");
        }
        // The opened text is shorter than the signed message, so that size is enough. For a
        // 32-byte challenge, 96 bytes come in and the result is cut to 32 below.
        QByteArray opened(signedMessage.size(), '\0');
        unsigned long long openedLength = 0;
        if (crypto_sign_open(reinterpret_cast<unsigned char*>(opened.data()), &openedLength,
                             reinterpret_cast<const unsigned char*>(signedMessage.constData()),
                             static_cast<unsigned long long>(signedMessage.size()),
                             reinterpret_cast<const unsigned char*>(publicKey.constData()))
            != 0) {
            return error(403, "bad_device_challenge_response");
        }
        opened.truncate(int(openedLength));
        // The signature may be genuine and still cover other bytes, such as an earlier challenge.
        // Only an answer to the open one counts.
        if (opened != challenge->bytes) {
            return error(403, "bad_device_challenge_response");
        }
        // Checked last, so "expired" is told only for a correct signature over the right bytes.
        // The limit is five minutes.
        if (challenge->issuedAt.secsTo(QDateTime::currentDateTimeUtc()) > 300) {
            return error(403, "expired");
        }
        return std::nullopt;
    }
};

FakeOrgServer::FakeOrgServer(QObject* parent)
    : QObject(parent),
      m_urlList(R"([{"name":"Intranet","url":"https://intranet.example.org"}])"),
      m_state(std::make_unique<State>())
{
    // Returns 1 when the library is already initialised, so only a negative result is a failure
    // and a test may create several servers.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    // Set once libsodium and the state are ready, since requests can reach handle() from here on.
    m_http.setHandler([this](const HttpRequest& request) { return handle(request); });
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete State
// type.
FakeOrgServer::~FakeOrgServer() = default;

QString FakeOrgServer::baseUrl() const { return m_http.baseUrl(); }

// Lists the bodies in order of arrival, including requests that were refused or got an injected
// answer. Requests dropped while unreachable and those that matched no "/api2/" POST are not among
// them, as handle() returns before recording them.
QList<QByteArray> FakeOrgServer::bodiesOf(const QString& route) const
{
    QList<QByteArray> out;
    for (const Call& call : m_calls) {
        if (call.route == route) {
            out.append(call.body);
        }
    }
    return out;
}

// Shows which fields the client sent last on a route. No call, or a body that is not a JSON
// object, gives an empty list.
QStringList FakeOrgServer::lastKeysOf(const QString& route) const
{
    const QList<QByteArray> bodies = bodiesOf(route);
    QStringList keys;
    if (!bodies.isEmpty()) {
        // With exceptions turned off, bad JSON gives a discarded value, which is_object() then
        // rejects.
        const J body = J::parse(bodies.last().toStdString(), nullptr, false);
        if (body.is_object()) {
            for (auto it = body.begin(); it != body.end(); ++it) {
                keys.append(q(it.key()));
            }
        }
    }
    return keys;
}

int FakeOrgServer::callCount(const QString& route) const { return int(bodiesOf(route).size()); }

// Answers queue up per route and are used once each, in the order added. A request answered this
// way does not reach serve(), so it changes nothing in the state.
void FakeOrgServer::injectOnce(const QString& route, int status, const QByteArray& body)
{
    m_injections[route].append({status, body});
}

// May be called again for the same address: the entry and its id are then left alone and the
// existing id is returned.
int FakeOrgServer::addAccount(const QString& email)
{
    Account& a = m_state->accounts[email];
    if (a.id == 0) {
        a.id = m_state->nextUserId++;
        a.email = email;
    }
    return a.id;
}

// Puts a device straight into the authorized state, without the request and validation steps. For
// an id already known it overwrites the fields below and keeps the others, such as an open
// challenge.
void FakeOrgServer::enrolDevice(const QString& email, const QString& deviceId, const QString& signingPublicKeyBase64)
{
    addAccount(email);
    Device& d = m_state->accounts[email].devices[deviceId];
    d.publicKey = signingPublicKeyBase64;
    d.status = DeviceStatus::authorized;
    d.deviceName = QStringLiteral("Enrolled device");
    d.deviceType = QStringLiteral("PC");
    d.osFamily = QStringLiteral("linux");
    d.osNameAndVersion = QStringLiteral("Linux");
    d.installType = QStringLiteral("msi");
    d.appVersion = QStringLiteral("1.0.0");
    d.createdAt = QDateTime::currentDateTimeUtc();
}

// Does nothing for an unknown account or device. Any status other than authorized also ends the
// device's sessions, so its next session request gets 401 and not merely a refusal at the next
// login.
void FakeOrgServer::setDeviceStatus(const QString& email, const QString& deviceId, DeviceStatus status)
{
    if (Account* a = m_state->account(email); a && a->devices.count(deviceId)) {
        a->devices[deviceId].status = status;
        if (status != DeviceStatus::authorized) {
            for (auto it = m_state->sessions.begin(); it != m_state->sessions.end();) {
                // erase() returns the following iterator; the erased one can no longer be
                // advanced.
                it = it->second.deviceId == deviceId ? m_state->sessions.erase(it) : std::next(it);
            }
        }
    }
}

// No value means that the server does not know the device, which differs from a known device whose
// status is deleted.
std::optional<FakeOrgServer::DeviceStatus> FakeOrgServer::deviceStatus(const QString& email,
                                                                       const QString& deviceId) const
{
    auto a = m_state->accounts.find(email);
    if (a == m_state->accounts.end() || !a->second.devices.count(deviceId)) {
        return std::nullopt;
    }
    return a->second.devices.at(deviceId).status;
}

// The same fields as get-authorized-devices lists, but for a device of any status. Empty when the
// device is unknown.
QByteArray FakeOrgServer::deviceRecordJson(const QString& email, const QString& deviceId) const
{
    auto a = m_state->accounts.find(email);
    if (a == m_state->accounts.end() || !a->second.devices.count(deviceId)) {
        return {};
    }
    return QByteArray::fromStdString(deviceJson(deviceId, a->second.devices.at(deviceId)).dump());
}

// Empty for an unknown device and also for one that was given no code.
QString FakeOrgServer::validationCode(const QString& email, const QString& deviceId) const
{
    auto a = m_state->accounts.find(email);
    if (a == m_state->accounts.end() || !a->second.devices.count(deviceId)) {
        return {};
    }
    return a->second.devices.at(deviceId).validationCode;
}

// Leaves the code itself in place: check-device then answers expired_code to the right code and
// still bad_code to a wrong one.
void FakeOrgServer::expireValidationCode(const QString& email, const QString& deviceId)
{
    if (Account* a = m_state->account(email); a && a->devices.count(deviceId)) {
        a->devices[deviceId].validationCodeExpired = true;
    }
}

void FakeOrgServer::setNewEmailAddress(const QString& email, const QString& newEmail)
{
    // The account (devices, data, backups) now lives under the new address; the old address only
    // answers where it went.
    addAccount(email);
    // A copy, because the old entry is changed below while the new one has to keep the account as
    // it was.
    Account moved = m_state->accounts[email];
    moved.email = newEmail;
    // The new address must not forward anywhere, even if this account has been moved before.
    moved.newEmail.reset();
    Account& old = m_state->accounts[email];
    old.newEmail = newEmail;
    // The moved account keeps its user id and with it its place in the shared vaults. The old
    // entry takes a fresh id, so that accountById still finds one account per id.
    old.id = m_state->nextUserId++;
    m_state->accounts[newEmail] = moved;
}

// Looks to clients like a write from another device: the new stamp makes an update based on the
// old one outdated.
void FakeOrgServer::setVaultData(const QString& email, const QString& encryptedData)
{
    addAccount(email);
    Account& a = m_state->accounts[email];
    a.vaultData = encryptedData;
    a.lastUpdatedAt = m_state->newStamp();
}

// Empty for an unknown account as well as for one without data.
QString FakeOrgServer::vaultData(const QString& email) const
{
    auto a = m_state->accounts.find(email);
    return a == m_state->accounts.end() ? QString() : a->second.vaultData;
}

QString FakeOrgServer::lastUpdatedAt(const QString& email) const
{
    auto a = m_state->accounts.find(email);
    return a == m_state->accounts.end() ? QString() : a->second.lastUpdatedAt;
}

QString FakeOrgServer::sharingPublicKey(const QString& email) const
{
    auto a = m_state->accounts.find(email);
    return a == m_state->accounts.end() ? QString() : a->second.sharingPublicKey;
}

// Makes an account one that others can share with; get-recipient-public-key refuses an account
// that has no key.
void FakeOrgServer::setSharingPublicKey(const QString& email, const QString& publicKey)
{
    addAccount(email);
    m_state->accounts[email].sharingPublicKey = publicKey;
}

// Builds the nine fields in the order that the rest of the code reads by index: 0 format, 1
// algorithm, 2 and 3 the derivation costs, 4 salt, 5 password challenge, 6 its tag, 7 nonce, 8
// encrypted text. Salt, nonce and challenge are new each time, so the same password and text give
// a different result on each call.
QString FakeOrgServer::makeVaultData(const QString& password, const QString& clearText, bool p002, quint64 opsLimit,
                                     quint64 memLimit)
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    const QByteArray pw = password.toUtf8();
    QByteArray salt(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(salt.data(), size_t(salt.size()));
    // Holds two 32-byte halves. The first is the key that encrypts the text; which half
    // authenticates the challenge depends on the format.
    QByteArray derived(64, '\0');
    // Fails mostly when the memory asked for by memLimit cannot be allocated.
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(derived.data()), 64, pw.constData(), size_t(pw.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), opsLimit, size_t(memLimit),
                      crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        throw std::runtime_error("crypto_pwhash failed");
    }
    const QByteArray clear = clearText.toUtf8();
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    // The encrypted text is longer than the clear one by the 16-byte authentication tag: 10 bytes
    // become 26.
    QByteArray box(clear.size() + int(crypto_secretbox_MACBYTES), '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(clear.constData()), size_t(clear.size()),
                          reinterpret_cast<const unsigned char*>(nonce.constData()),
                          reinterpret_cast<const unsigned char*>(derived.constData()));
    QByteArray challenge(16, '\0');
    randombytes_buf(challenge.data(), size_t(challenge.size()));
    // P003 authenticates the challenge with the second half of the derived bytes, P002 with the first.
    const unsigned char* authKey = reinterpret_cast<const unsigned char*>(derived.constData()) + (p002 ? 0 : 32);
    QByteArray tag(crypto_auth_BYTES, '\0');
    // The tag is the answer expected at login. A client that derives the same bytes from the
    // password computes the same tag, so authenticate can check the password without knowing it.
    crypto_auth(reinterpret_cast<unsigned char*>(tag.data()),
                reinterpret_cast<const unsigned char*>(challenge.constData()), size_t(challenge.size()), authKey);
    // Has to come after crypto_auth, because authKey points into this buffer.
    sodium_memzero(derived.data(), size_t(derived.size()));
    return QStringList{p002 ? QStringLiteral("formatP002") : QStringLiteral("formatP003"),
                       QStringLiteral("argon2id13"),
                       QString::number(opsLimit),
                       QString::number(memLimit),
                       QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(challenge.toBase64()),
                       QString::fromLatin1(tag.toBase64()),
                       QString::fromLatin1(nonce.toBase64()),
                       QString::fromLatin1(box.toBase64())}
        .join(QLatin1Char('-'));
}

// The reverse of makeVaultData. A wrong password, an altered text and a malformed one all give no
// value, so the caller cannot tell them apart.
std::optional<QString> FakeOrgServer::openVaultData(const QString& password, const QString& encryptedData)
{
    const QStringList fields = passwordDataFields(encryptedData);
    if (fields.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray pw = password.toUtf8();
    const QByteArray salt = QByteArray::fromBase64(fields[4].toLatin1());
    const QByteArray nonce = QByteArray::fromBase64(fields[7].toLatin1());
    const QByteArray box = QByteArray::fromBase64(fields[8].toLatin1());
    // libsodium reads fixed lengths from the salt and the nonce. A box shorter than the tag would
    // make the size of the clear buffer negative; one of exactly 16 bytes is valid and opens to an
    // empty text.
    if (salt.size() != int(crypto_pwhash_SALTBYTES) || nonce.size() != int(crypto_secretbox_NONCEBYTES)
        || box.size() < int(crypto_secretbox_MACBYTES)) {
        return std::nullopt;
    }
    // A name other than "argon2i13" is taken as argon2id.
    const int algorithm =
        fields[1] == QLatin1String("argon2i13") ? crypto_pwhash_ALG_ARGON2I13 : crypto_pwhash_ALG_ARGON2ID13;
    QByteArray derived(64, '\0');
    // The costs come from the data itself, so texts made with different limits can be opened. A
    // cost that is not a number becomes 0, which lies below libsodium's minimum and fails.
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(derived.data()), 64, pw.constData(), size_t(pw.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), fields[2].toULongLong(),
                      size_t(fields[3].toULongLong()), algorithm)
        != 0) {
        return std::nullopt;
    }
    QByteArray clear(box.size() - int(crypto_secretbox_MACBYTES), '\0');
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(clear.data()), reinterpret_cast<const unsigned char*>(box.constData()),
        size_t(box.size()), reinterpret_cast<const unsigned char*>(nonce.constData()),
        reinterpret_cast<const unsigned char*>(derived.constData()));
    // Wiped before the result is looked at, so that both outcomes pass through it.
    sodium_memzero(derived.data(), size_t(derived.size()));
    if (opened != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(clear);
}

// Encrypts the same vault under a new password as another device would, keeping the format and the
// costs. On false, for an unknown account or a wrong old password, nothing has changed. On true
// the stamp is new, so updates based on the former one are refused.
bool FakeOrgServer::changeMasterPasswordElsewhere(const QString& email, const QString& oldPassword,
                                                  const QString& newPassword)
{
    Account* account = m_state->account(email);
    if (!account) {
        return false;
    }
    const std::optional<QString> clear = openVaultData(oldPassword, account->vaultData);
    if (!clear) {
        return false;
    }
    // Cannot be empty here, since openVaultData has just read the same nine fields.
    const QStringList fields = passwordDataFields(account->vaultData);
    account->vaultData = makeVaultData(newPassword, *clear, fields[0] == QLatin1String("formatP002"),
                                       fields[2].toULongLong(), fields[3].toULongLong());
    account->lastUpdatedAt = m_state->newStamp();
    return true;
}

// The counters are cleared too; otherwise earlier failures would still count towards the next
// block.
void FakeOrgServer::liftPasswordBlocks()
{
    for (auto& [email, account] : m_state->accounts) {
        account.blockedUntil.reset();
        account.failedPasswordAnswers = 0;
    }
}

// A block whose time has passed counts as none, although blockedUntil stays set until it is lifted
// or replaced.
bool FakeOrgServer::isPasswordBlocked(const QString& email) const
{
    auto a = m_state->accounts.find(email);
    return a != m_state->accounts.end() && a->second.blockedUntil
        && *a->second.blockedUntil > QDateTime::currentDateTimeUtc();
}

// The tokens become unknown, so the next session request of each device is answered with 401.
void FakeOrgServer::expireAllSessions() { m_state->sessions.clear(); }
int FakeOrgServer::sessionCount() const { return int(m_state->sessions.size()); }

// Backdates the open challenges by an hour, well past the five minutes allowed. Challenges issued
// afterwards are not affected.
void FakeOrgServer::expireIssuedChallenges()
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (auto& [email, a] : m_state->accounts) {
        for (auto& [id, d] : a.devices) {
            if (d.challenge) {
                d.challenge->issuedAt = old;
            }
        }
    }
}

// Maps device ids to the stored backups; an unknown account gives an empty object.
QByteArray FakeOrgServer::passwordBackupsJson(const QString& email) const
{
    J out = J::object();
    if (auto a = m_state->accounts.find(email); a != m_state->accounts.end()) {
        for (const auto& [deviceId, backup] : a->second.passwordBackups) {
            out[s(deviceId)] = s(backup);
        }
    }
    return QByteArray::fromStdString(out.dump());
}

QString FakeOrgServer::resetToken(const QString& email) const
{
    auto a = m_state->accounts.find(email);
    return a == m_state->accounts.end() || !a->second.reset ? QString() : a->second.reset->token;
}

// Does nothing unless a request is open, so call it after request-password-reset.
void FakeOrgServer::approveReset(const QString& email)
{
    if (Account* a = m_state->account(email); a && a->reset) {
        a->reset->adminAuthorized = true;
    }
}

// The request stays in place, so a client with the right token is told "expired" and not
// "no_request".
void FakeOrgServer::expireReset(const QString& email)
{
    if (Account* a = m_state->account(email); a && a->reset) {
        a->reset->expired = true;
    }
}

// Without a newUrl the bank-config reply leaves that field out altogether.
void FakeOrgServer::setBankConfig(const QString& bankName, const std::optional<QString>& newUrl,
                                  bool preventUpdatePopup)
{
    m_state->bankName = bankName;
    m_state->newUrl = newUrl;
    m_state->preventUpdatePopup = preventUpdatePopup;
}

// Shows the keys of all members, which the routes do not: they give a caller only its own. Members
// come in ascending order of user id.
QByteArray FakeOrgServer::sharedVaultJson(int sharedVaultId) const
{
    auto it = m_state->sharedVaults.find(sharedVaultId);
    if (it == m_state->sharedVaults.end()) {
        return {};
    }
    J recipients = J::array();
    for (const auto& [userId, r] : it->second.recipients) {
        recipients.push_back(J{{"id", userId}, {"encryptedKey", s(r.encryptedKey)}, {"isManager", r.isManager}});
    }
    return QByteArray::fromStdString(J{
        {"name", s(it->second.name)},
        {"encryptedData", s(it->second.encryptedData)},
        {"lastUpdatedAt", s(it->second.lastUpdatedAt)},
        {"recipients", recipients}}.dump());
}

// An unknown address has id 0. Ids start at 1, so it matches no member and the list is empty.
QList<int> FakeOrgServer::sharedVaultIdsOf(const QString& email) const
{
    QList<int> ids;
    const int id = userId(email);
    for (const auto& [sharedVaultId, v] : m_state->sharedVaults) {
        if (v.recipients.count(id)) {
            ids.append(sharedVaultId);
        }
    }
    return ids;
}

int FakeOrgServer::userId(const QString& email) const
{
    auto a = m_state->accounts.find(email);
    return a == m_state->accounts.end() ? 0 : a->second.id;
}

// Skips the rules of the matching route, so a test can leave a vault without any manager. Unknown
// vaults and users who are not members are ignored.
void FakeOrgServer::setManagerRight(int sharedVaultId, const QString& email, bool isManager)
{
    auto v = m_state->sharedVaults.find(sharedVaultId);
    const int id = userId(email);
    if (v != m_state->sharedVaults.end() && v->second.recipients.count(id)) {
        v->second.recipients[id].isManager = isManager;
    }
}

// ----------------------------------------------------------------------------------------------

HttpResponse FakeOrgServer::handle(const HttpRequest& request)
{
    // Dropped before anything is read or recorded, so such requests do not appear in callCount.
    if (m_unreachable) {
        return HttpResponse::dropConnection();
    }
    // Organisation addresses carry the organisation's path ("/1" by default): routes are served
    // under "<organisation path>/api2/".
    const QString path = QString::fromUtf8(request.path);
    const qsizetype api = path.indexOf(QLatin1String("/api2/"));
    if (api < 0 || request.method != "POST") {
        return HttpResponse::text(404, "not found");
    }
    // Six is the length of "/api2/". For "/1/api2/check-device" the match starts at 2, and the
    // route is what follows from position 8.
    const QString route = path.mid(api + 6);
    HttpResponse response;
    // Comes before the content type is checked and before serve(), so an injected answer replaces
    // all normal handling. A route whose queue has run empty is served normally again.
    if (auto injected = m_injections.find(route); injected != m_injections.end() && !injected->isEmpty()) {
        const auto [status, body] = injected->takeFirst();
        response = body.isEmpty() ? HttpResponse::text(status, QByteArray()) : HttpResponse::json(status, body);
    } else if (!request.header("Content-Type").startsWith("application/json")) {
        response = HttpResponse::json(415, R"({"error":"bad_content_type"})");
    } else {
        response = serve(route, request.body);
    }
    // Recorded before the faults below, so a test can still count a request whose answer got lost.
    // The faults do not undo what serve() has already changed.
    m_calls.append(Call{route, request.body, response.status});
    // Counts down by one per request. With 3, two are answered normally; the third is carried out
    // but its connection is dropped, and the server is unreachable from then on. The counter stays
    // at 0 afterwards, so the cut happens once.
    if (m_cutRemaining && *m_cutRemaining > 0 && --*m_cutRemaining == 0) {
        m_unreachable = true;
        if (m_onCut) {
            // Called after the flag is set, so the callback already finds the server unreachable.
            m_onCut();
        }
        return HttpResponse::dropConnection();
    }
    // The answer to this request still goes out; the ones after it are dropped.
    if (m_unreachableAfter.removeOne(route)) {
        m_unreachable = true;
    }
    if (m_lostReplies.removeOne(route)) {
        // A gateway gave up waiting: the request was carried out, its answer never arrives.
        return HttpResponse::text(504, "<html><body>Gateway Timeout</body></html>");
    }
    // Delays are used up one per delivered answer. A cut or lost reply has returned before this
    // point and leaves the queue as it was.
    if (auto delays = m_delays.find(route); delays != m_delays.end() && !delays->isEmpty()) {
        response.delayMs = delays->takeFirst();
    }
    return response;
}

// Works from the least proof to the most: routes that need no account, the request for access,
// routes proven by a signed challenge, then routes with a session, and last those for members of a
// shared vault. Each block relies on the checks before it, so a route has to stay in its block.
HttpResponse FakeOrgServer::serve(const QString& route, const QByteArray& rawBody)
{
    State& st = *m_state;
    // Bad JSON gives a discarded value in place of an exception and is then refused as not being
    // an object.
    const J body = J::parse(rawBody.toStdString(), nullptr, false);
    auto reply = [](int status, const J& object) {
        return HttpResponse::json(status, QByteArray::fromStdString(object.dump()));
    };
    try {
        if (!body.is_object()) {
            throw BadRequest("body is not an object");
        }
        // Stands before the account fields are read, so a body with nothing but the session is
        // enough. An unknown or missing session is also answered with 200.
        if (route == QLatin1String("disconnect")) {
            // Ends the session it names; the answer carries nothing.
            if (const std::optional<QString> session = optionalText(body, "deviceSession")) {
                st.sessions.erase(*session);
            }
            return reply(200, J::object());
        }
        // Needs neither account nor device, so a client can ask before it has enrolled.
        if (route == QLatin1String("bank-config")) {
            J config{{"bankName", s(st.bankName)}};
            if (st.newUrl) {
                config["newUrl"] = s(*st.newUrl);
            }
            config["preventUpdatePopup"] = st.preventUpdatePopup;
            return reply(200, config);
        }

        // Every other route names the account and the device.
        const QString email = text(body, "userEmail");
        const QString deviceId = text(body, "deviceId");
        Account* account = st.account(email);

        if (route == QLatin1String("request-device-access")) {
            const QString osFamily = text(body, "osFamily");
            const QString publicKey = text(body, "devicePublicKey");
            // An account that already exists passes; an unknown address passes only when
            // m_anyEmailAllowed is set, and its account is then created below.
            if (!account && !m_anyEmailAllowed) {
                throw error(403, "email_address_not_allowed");
            }
            // An empty list allows every system.
            if (!m_allowedOsFamilies.isEmpty() && !m_allowedOsFamilies.contains(osFamily)) {
                throw error(403, "os_not_allowed");
            }
            addAccount(email);
            Device& d = st.accounts[email].devices[deviceId];
            // A repeated request starts the device over: the former key, status, challenge and
            // validation code are all dropped, and the current policy decides the new status.
            d = Device{};
            d.publicKey = publicKey;
            d.deviceName = text(body, "deviceName");
            d.deviceType = text(body, "deviceType");
            d.osFamily = osFamily;
            d.osNameAndVersion = text(body, "osNameAndVersion");
            d.installType = text(body, "installType");
            d.appVersion = text(body, "appVersion");
            d.createdAt = QDateTime::currentDateTimeUtc();
            switch (m_newDevicePolicy) {
            case NewDevicePolicy::authorize:
                d.status = DeviceStatus::authorized;
                break;
            case NewDevicePolicy::pending:
                d.status = DeviceStatus::pending;
                break;
            case NewDevicePolicy::mailSent:
                d.status = DeviceStatus::mailSent;
                // bounded(900000) gives 0 to 899999, so the code runs from 100000 to 999999 and
                // has six digits each time.
                d.validationCode = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
                break;
            }
            return reply(200, J{{"authorizationStatus", s(statusName(d.status))}});
        }

        // Null for an unknown account or device. The count comes first because operator[] would
        // add the device.
        Device* device = account && account->devices.count(deviceId) ? &account->devices[deviceId] : nullptr;
        const std::optional<QString> challengeResponse = optionalText(body, "deviceChallengeResponse");
        // Routes proven by a signed device challenge alone: answer with a challenge until one comes.
        auto requireSignedChallenge = [&]() {
            // Takes two requests: the first, without a response, is refused with 403 and carries
            // the challenge; the second brings the signature. The device is dereferenced here, so
            // callers must have ruled out null.
            if (!challengeResponse) {
                throw Answer{403, J{{"deviceChallenge", s(State::issueChallenge(*device))}}};
            }
            if (auto refusal = State::checkChallengeResponse(*device, *challengeResponse)) {
                throw *refusal;
            }
        };

        if (route == QLatin1String("check-device")) {
            if (!device) {
                throw error(403, "revoked");
            }
            // A known device has to sign before it learns its status.
            requireSignedChallenge();
            if (device->status == DeviceStatus::revoked || device->status == DeviceStatus::deleted) {
                throw error(403, "revoked");
            }
            // An authorized device is done here; no validation code is asked for.
            if (device->status == DeviceStatus::authorized) {
                return HttpResponse::text(200, QByteArray());
            }
            // The code is compared before its age, so expired_code is told only to someone who
            // sent the right one.
            if (device->validationCode != text(body, "deviceValidationCode")) {
                throw error(403, "bad_code");
            }
            if (device->validationCodeExpired) {
                throw error(403, "expired_code");
            }
            // Lets the device through get-authentication-challenges from now on.
            device->status = DeviceStatus::authorized;
            return HttpResponse::text(200, QByteArray());
        }

        // The presence of the field decides, whatever its value. It also chooses between the two
        // forms of revoke-device, one proven by a signature and one by a session.
        const bool withSession = body.contains("deviceSession");
        if (!withSession) {
            if (!device) {
                throw error(403, "revoked");
            }
            if (route == QLatin1String("get-authentication-challenges")) {
                // The status is settled before anything about the account is told, with a separate
                // code for each kind of refusal except revoked and deleted, which share one.
                switch (device->status) {
                case DeviceStatus::revoked:
                case DeviceStatus::deleted:
                    throw error(403, "revoked");
                case DeviceStatus::revokedByAdmin:
                    throw error(403, "revoked_by_admin");
                case DeviceStatus::pending:
                    throw error(403, "pending_admin_authorization");
                case DeviceStatus::mailSent:
                    throw error(403, "other_authorization_status");
                case DeviceStatus::authorized:
                    break;
                }
                // No challenge is issued here, so the client has to ask again under the new
                // address.
                if (account->newEmail) {
                    return reply(200, J{{"newEmailAddress", s(*account->newEmail)}});
                }
                // Issued before the vault data is looked at, because a device facing an empty
                // account needs a challenge to sign for add-new-data. That case is answered with
                // status 200 although it carries an error code.
                const QString challenge = State::issueChallenge(*device);
                const QStringList fields = passwordDataFields(account->vaultData);
                if (fields.isEmpty()) {
                    return reply(200, J{{"error", "empty_data"}, {"deviceChallenge", s(challenge)}});
                }
                // Gives what the client needs to derive its answer from the password. The tag in
                // field 6 is left out, as it is the very answer authenticate expects.
                return reply(200,
                             J{{"deviceChallenge", s(challenge)},
                               {"passwordChallenge", s(fields[5])},
                               {"passwordDerivationSalt", s(fields[4])},
                               {"dataFormat", s(fields[0])},
                               {"derivationAlgorithm", s(fields[1])},
                               {"cpuCost", fields[2].toLongLong()},
                               {"memoryCost", fields[3].toLongLong()},
                               {"hasPasswordBackup", account->passwordBackups.count(deviceId) > 0}});
            }
            if (route == QLatin1String("authenticate")) {
                const QString passwordAnswer = text(body, "passwordChallengeResponse");
                const QString deviceAnswer = text(body, "deviceChallengeResponse");
                const QDateTime now = QDateTime::currentDateTimeUtc();
                // Comes before the signature check, so an attempt during a block does not use up
                // the device challenge.
                if (account->blockedUntil && *account->blockedUntil > now) {
                    throw Answer{403, J{{"error", "blocked"}, {"nextRetryDate", s(iso(*account->blockedUntil))}}};
                }
                if (device->status != DeviceStatus::authorized) {
                    throw error(403, "revoked");
                }
                // Checked before the password, so a bad signature is not counted as a failed
                // password. The challenge is used up here: after a wrong password the client has
                // to fetch a new one.
                if (auto refusal = State::checkChallengeResponse(*device, deviceAnswer)) {
                    throw *refusal;
                }
                const QStringList fields = passwordDataFields(account->vaultData);
                // Without vault data there is nothing to compare with; the empty value is refused
                // below as bad_password.
                const QByteArray expected =
                    fields.isEmpty() ? QByteArray() : QByteArray::fromBase64(fields[6].toLatin1());
                const QByteArray given = QByteArray::fromBase64(passwordAnswer.toLatin1());
                // sodium_memcmp reads the same number of bytes from both sides, so the sizes have
                // to match first.
                if (expected.isEmpty() || given.size() != expected.size()
                    || sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0) {
                    // With a limit of 3, the third failure starts a block of 60 seconds and sets
                    // the count back to 0. That third reply still says bad_password; only the next
                    // attempt is told "blocked".
                    if (++account->failedPasswordAnswers >= m_maxPasswordAttempts) {
                        account->failedPasswordAnswers = 0;
                        account->blockedUntil = now.addSecs(60);
                    }
                    throw error(403, "bad_password");
                }
                account->failedPasswordAnswers = 0;
                const QString session = randomToken();
                st.sessions[session] = Session{email, deviceId};
                ++m_successfulAuthentications;
                return reply(200, J{{"deviceSession", s(session)}});
            }
            if (route == QLatin1String("add-new-data")) {
                if (device->status != DeviceStatus::authorized) {
                    throw error(403, "revoked");
                }
                const QString response = text(body, "deviceChallengeResponse");
                if (auto refusal = State::checkChallengeResponse(*device, response)) {
                    throw *refusal;
                }
                // Only the first data of an account may come this way. A second device that also
                // found the account empty gets 409 and does not overwrite what the first one
                // stored.
                if (!account->vaultData.isEmpty()) {
                    throw error(409, "data_already_exists");
                }
                account->vaultData = text(body, "newEncryptedData");
                account->sharingPublicKey = text(body, "sharingPublicKey");
                account->lastUpdatedAt = st.newStamp();
                // Opens a session at once, as there was no stored password to check. It is not
                // counted in m_successfulAuthentications.
                const QString session = randomToken();
                st.sessions[session] = Session{email, deviceId};
                return reply(200,
                             J{{"lastUpdatedAt", s(account->lastUpdatedAt)},
                               {"deviceSession", s(session)},
                               {"allowedOffline", m_allowedOffline}});
            }
            if (route == QLatin1String("revoke-device")) {
                const QString target = text(body, "deviceToDelete");
                requireSignedChallenge();
                // An unknown target is passed over and answered with 200, whereas the session form
                // of this route answers unknown_device.
                if (account->devices.count(target)) {
                    setDeviceStatus(email, target, DeviceStatus::revoked);
                }
                return HttpResponse::text(200, QByteArray());
            }
            if (route == QLatin1String("request-password-reset")) {
                requireSignedChallenge();
                // Without an admin step the request counts as approved from the start. An earlier
                // request is replaced, so its token no longer works.
                account->reset = ResetRequest{randomToken(8), !m_resetNeedsAdmin, false};
                return reply(200, J{{"resetStatus", m_resetNeedsAdmin ? "pending_admin_check" : "mail_sent"}});
            }
            if (route == QLatin1String("get-password-backup")) {
                const QString token = text(body, "resetToken");
                requireSignedChallenge();
                // The checks run in a fixed order: request, approval, token, age, then the backup
                // itself. The request is not used up, so the same token works again until it
                // expires or is replaced.
                if (!account->reset) {
                    throw error(403, "no_request");
                }
                if (!account->reset->adminAuthorized) {
                    throw error(403, "not_admin_authorized");
                }
                if (account->reset->token != token) {
                    throw error(403, "bad_token");
                }
                if (account->reset->expired) {
                    throw error(403, "expired");
                }
                // Backups belong to one device: another device of the same account is told
                // no_backup even with a good token.
                auto backup = account->passwordBackups.find(deviceId);
                if (backup == account->passwordBackups.end()) {
                    throw error(403, "no_backup");
                }
                return reply(200, J{{"encryptedPasswordBackup", s(backup->second)}});
            }
            if (route == QLatin1String("update-device-metadata")) {
                // Unlike check-device, this route looks at the status first, so a revoked device
                // is refused without being given a challenge.
                if (device->status == DeviceStatus::deleted || device->status == DeviceStatus::revoked) {
                    throw error(403, "device_deleted");
                }
                requireSignedChallenge();
                device->deviceName = text(body, "deviceName");
                device->deviceType = text(body, "deviceType");
                device->osFamily = text(body, "osFamily");
                device->osNameAndVersion = text(body, "osNameAndVersion");
                device->installType = text(body, "installType");
                device->appVersion = text(body, "appVersion");
                return reply(200, J::object());
            }
            // Also reached by routes that exist only with a session when the body does not name
            // one.
            return HttpResponse::text(404, "not found");
        }

        // Session routes: a missing, unknown or foreign session is refused with 401.
        text(body, "appVersion");
        const std::optional<QString> sessionId = optionalText(body, "deviceSession");
        auto session = sessionId ? st.sessions.find(*sessionId) : st.sessions.end();
        // The token must have been issued to this very account and device. Past this point the
        // account pointer cannot be null: sessions are opened only for existing accounts, and
        // accounts are not removed.
        if (session == st.sessions.end() || session->second.email != email || session->second.deviceId != deviceId) {
            return reply(401, J::object());
        }
        if (route == QLatin1String("get-vault-data")) {
            if (account->newEmail) {
                return reply(200, J{{"newEmailAddress", s(*account->newEmail)}});
            }
            J shared = J::array();
            // Lists only the vaults this account is a member of, each with its own key and right
            // and without the other members.
            for (const auto& [id, v] : st.sharedVaults) {
                if (auto r = v.recipients.find(account->id); r != v.recipients.end()) {
                    shared.push_back(J{{"id", id},
                                       {"name", s(v.name)},
                                       {"isManager", r->second.isManager},
                                       {"encryptedData", s(v.encryptedData)},
                                       {"encryptedKey", s(r->second.encryptedKey)},
                                       {"lastUpdatedAt", s(v.lastUpdatedAt)}});
                }
            }
            return reply(200,
                         J{{"encryptedData", s(account->vaultData)},
                           {"lastUpdatedAt", s(account->lastUpdatedAt)},
                           {"sharedVaults", shared},
                           {"allowedToExport", m_allowedToExport},
                           {"allowedOffline", m_allowedOffline},
                           {"needsPasswordBackup", m_needsPasswordBackup}});
        }
        if (route == QLatin1String("update-vault-data")) {
            const QString data = text(body, "newEncryptedData");
            const QString basedOn = text(body, "lastUpdatedAt");
            object(body, "vaultStats");
            // The client has to quote the stamp it last saw. If two devices both hold stamp T1 and
            // the first one writes, the stamp becomes T2 and the second one's T1 is refused, so it
            // has to fetch and merge before trying again.
            if (basedOn != account->lastUpdatedAt) {
                throw error(409, "outdated");
            }
            account->vaultData = data;
            account->lastUpdatedAt = st.newStamp();
            return reply(200, J{{"lastUpdatedAt", s(account->lastUpdatedAt)}});
        }
        if (route == QLatin1String("backup-password")) {
            const J& backups = field(body, "backups");
            if (!backups.is_array()) {
                throw BadRequest("backups");
            }
            // One device may deliver backups for several. An entry for the same device is
            // replaced; those not named stay.
            for (const J& b : backups) {
                account->passwordBackups[text(b, "deviceId")] = text(b, "encryptedPassword");
            }
            return reply(200, J::object());
        }
        if (route == QLatin1String("url-list")) {
            // m_urlList has to hold valid JSON, since this parse throws otherwise.
            return reply(200, J{{"urlList", J::parse(m_urlList.toStdString())}});
        }
        if (route == QLatin1String("get-authorized-devices")) {
            J devices = J::array();
            for (const auto& [id, d] : account->devices) {
                // Devices that are waiting or revoked stay in the account but are not listed.
                if (d.status == DeviceStatus::authorized) {
                    devices.push_back(deviceJson(id, d));
                }
            }
            return reply(200, J{{"devices", devices}});
        }
        if (route == QLatin1String("rename-device")) {
            auto d = account->devices.find(text(body, "deviceToRename"));
            if (d == account->devices.end()) {
                throw error(400, "unknown_device");
            }
            d->second.deviceName = text(body, "newName");
            return reply(200, J::object());
        }
        if (route == QLatin1String("revoke-device")) {
            const QString target = text(body, "deviceToDelete");
            if (!account->devices.count(target)) {
                throw error(400, "unknown_device");
            }
            // Also ends the target's sessions. When a device revokes itself, the session found
            // above is erased, so the iterator must not be used after this call.
            setDeviceStatus(email, target, DeviceStatus::revoked);
            return reply(200, J::object());
        }

        // Shared vaults.
        if (route == QLatin1String("create-shared-vault")) {
            // The counter only goes up, so the id of a deleted vault is not given out again.
            const int id = st.nextSharedVaultId++;
            SharedVault& v = st.sharedVaults[id];
            v.encryptedData = text(body, "encryptedData");
            v.name = text(body, "sharedVaultName");
            // The creator becomes the first member and a manager; without that nobody could add
            // further members.
            v.recipients[account->id] = Recipient{text(body, "encryptedSharedVaultKey"), true};
            v.lastUpdatedAt = st.newStamp();
            return reply(200, J{{"sharedVaultId", id}, {"lastUpdatedAt", s(v.lastUpdatedAt)}});
        }
        if (route == QLatin1String("get-matching-email-addresses-for-sharing")) {
            const QString search = text(body, "emailAddressSearch");
            // Records what the client sent, empty when it sent nothing, so a test can check that
            // it passes back the value from the previous reply.
            m_receivedSearchSessions.append(optionalText(body, "searchSession").value_or(QString()));
            J emails = J::array();
            for (const auto& [other, a] : st.accounts) {
                if (other != email && other.contains(search, Qt::CaseInsensitive)) {
                    emails.push_back(s(other));
                }
            }
            return reply(200, J{{"emails", emails}, {"searchSession", "search-" + std::to_string(++st.searchCounter)}});
        }
        if (route == QLatin1String("get-recipient-public-key")) {
            Account* other = st.account(text(body, "emailAddress"));
            // An account that has not published a key gets the same refusal as an unknown address.
            if (!other || other->sharingPublicKey.isEmpty()) {
                throw error(400, "unknown_email");
            }
            return reply(200, J{{"id", other->id}, {"publicKey", s(other->sharingPublicKey)}});
        }
        auto vault = st.sharedVaults.find(integer(body, "sharedVaultId"));
        // Applies to all the routes below. An unknown vault and one the caller is not a member of
        // give the same answer, so the reply does not reveal whether the vault exists.
        if (vault == st.sharedVaults.end() || !vault->second.recipients.count(account->id)) {
            throw error(403, "not_recipient");
        }
        SharedVault& v = vault->second;
        // operator[] adds nothing here, since membership has just been checked.
        const bool isManager = v.recipients[account->id].isManager;
        auto requireManager = [&] {
            if (!isManager) {
                throw error(403, "not_manager");
            }
        };
        if (route == QLatin1String("get-shared-vault-data")) {
            return reply(200,
                         J{{"sharedVault",
                            J{{"id", vault->first},
                              {"name", s(v.name)},
                              {"isManager", isManager},
                              {"encryptedData", s(v.encryptedData)},
                              {"encryptedKey", s(v.recipients[account->id].encryptedKey)},
                              {"lastUpdatedAt", s(v.lastUpdatedAt)}}}});
        }
        // Open to every member, not just managers. The stamp follows the same rule as for the
        // personal vault.
        if (route == QLatin1String("update-shared-vault-data")) {
            const QString data = text(body, "newEncryptedData");
            const QString basedOn = text(body, "lastUpdatedAt");
            object(body, "vaultStats");
            object(body, "contentDetails");
            if (basedOn != v.lastUpdatedAt) {
                throw error(409, "outdated");
            }
            v.encryptedData = data;
            v.lastUpdatedAt = st.newStamp();
            return reply(200, J{{"lastUpdatedAt", s(v.lastUpdatedAt)}});
        }
        if (route == QLatin1String("delete-shared-vault")) {
            requireManager();
            // Leaves v referring to a destroyed vault, so nothing may use it after this line.
            st.sharedVaults.erase(vault);
            return reply(200, J::object());
        }
        if (route == QLatin1String("rename-shared-vault")) {
            requireManager();
            // The stamp stays as it is, so a data update based on it is still accepted after a
            // rename.
            v.name = text(body, "newName");
            return reply(200, J::object());
        }
        if (route == QLatin1String("get-recipients-for-shared-vault")) {
            J recipients = J::array();
            for (const auto& [userId, r] : v.recipients) {
                Account* member = st.accountById(userId);
                // A member whose account cannot be found is still listed, with an empty address.
                recipients.push_back(
                    J{{"id", userId}, {"email", s(member ? member->email : QString())}, {"isManager", r.isManager}});
            }
            return reply(200, J{{"recipients", recipients}});
        }
        if (route == QLatin1String("add-recipient-to-shared-vault")) {
            requireManager();
            const int recipientId = integer(body, "recipientId");
            const QString key = text(body, "encryptedSharedVaultKey");
            const bool manager = boolean(body, "isManager");
            if (!st.accountById(recipientId)) {
                throw error(400, "unknown_recipient");
            }
            // Adding someone who is already a member replaces both the key and the right.
            v.recipients[recipientId] = Recipient{key, manager};
            return reply(200, J::object());
        }
        if (route == QLatin1String("remove-recipient-from-shared-vault")) {
            // A member may always leave; removing someone else takes the manager right.
            const int recipientId = integer(body, "recipientId");
            if (recipientId != account->id) {
                requireManager();
            }
            // An id that is not a member removes nothing and is still answered with 200.
            v.recipients.erase(recipientId);
            return reply(200, J::object());
        }
        if (route == QLatin1String("update-recipient-rights-on-shared-vault")) {
            requireManager();
            const int recipientId = integer(body, "recipientId");
            const bool willBeManager = boolean(body, "willBeManager");
            auto r = v.recipients.find(recipientId);
            if (r == v.recipients.end()) {
                throw error(400, "unknown_recipient");
            }
            if (!willBeManager && r->second.isManager) {
                // The count includes the member about to lose the right: with two managers the
                // change goes through, with one it is refused, so this route cannot leave the
                // vault without a manager.
                int managers = 0;
                for (const auto& [id, other] : v.recipients) {
                    managers += other.isManager ? 1 : 0;
                }
                if (managers <= 1) {
                    throw error(409, "last_manager_error");
                }
            }
            r->second.isManager = willBeManager;
            return reply(200, J::object());
        }
        return HttpResponse::text(404, "not found");
    } catch (const Answer& answer) {
        // Answers that are not errors in the strict sense arrive here too, such as the challenge
        // sent by requireSignedChallenge. What was changed before the throw is kept, and the
        // challenge just stored has to be, or the next request could not be checked.
        return reply(answer.status, answer.body);
    } catch (const BadRequest& bad) {
        return reply(400, J{{"error", "bad_request"}, {"message", bad.what()}});
    }
}

} // namespace vornalis::test
