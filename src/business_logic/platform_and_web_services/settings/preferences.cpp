/*
 * Maps typed preferences onto SimpleStorage keys. Per-vault settings carry the vault index in
 * their key, while the rating record and the authorised browsers have one key each for the whole
 * application. Scalar and folder getters throw when the stored type is wrong; the browser list
 * logs and skips what it cannot read. Changes to that list go through changeClients, which reads,
 * edits and rebuilds it inside SimpleStorage::update, so that two changes cannot overwrite each
 * other.
 */
#include "business_logic/platform_and_web_services/settings/preferences.h"

#include "business_logic/platform_and_web_services/files/local_data_protection.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/error_reporter.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace vornalis {

namespace {

// Index 2 with HAS_PASSWORD gives "VAULT_2_HAS_PASSWORD".
// SimpleStorage::deleteAllSettingsAssociatedWithVault finds a vault's settings by that prefix, so
// a per-vault key built in another way would outlive its vault.
QString vaultKey(std::int64_t vaultIndex, const QString& name)
{
    return SimpleStorage::buildKeyForVault(vaultIndex, name);
}

// The fallback covers a missing key and a stored null; a value of another type throws
// JsonTypeError instead.
QCoro::Task<bool> boolOr(QString key, bool fallback)
{
    const std::optional<bool> value = co_await SimpleStorage::getBool(key);
    co_return value.value_or(fallback);
}

// SimpleStorage::set compares first, so storing the value already present does not write the file.
QCoro::Task<void> setValue(QString key, Json value) { co_await SimpleStorage::set(key, value); }

} // namespace

QCoro::Task<void> HasPasswordPersistor::setHasPassword(std::int64_t vaultIndex, bool value)
{
    co_await setValue(vaultKey(vaultIndex, settings_keys::hasPassword), Json(value));
}

QCoro::Task<bool> HasPasswordPersistor::hasPassword(std::int64_t vaultIndex)
{
    const bool value = co_await boolOr(vaultKey(vaultIndex, settings_keys::hasPassword), false);
    co_return value;
}

QCoro::Task<void> LockDelayPersistor::setAutolockDelayInSeconds(std::int64_t vaultIndex, std::int64_t seconds)
{
    co_await setValue(vaultKey(vaultIndex, settings_keys::autoLockDelayInSeconds), Json(seconds));
}

QCoro::Task<std::int64_t> LockDelayPersistor::getAutolockDelayInSeconds(std::int64_t vaultIndex)
{
    const std::optional<std::int64_t> value =
        co_await SimpleStorage::getInt(vaultKey(vaultIndex, settings_keys::autoLockDelayInSeconds));
    // Only absence gives the default: a stored 0 is returned as 0.
    co_return value.value_or(kDefaultDelayInSeconds);
}

QCoro::Task<void> LockWithSessionPersistor::setShouldAutolockWithSession(std::int64_t vaultIndex, bool value)
{
    co_await setValue(vaultKey(vaultIndex, settings_keys::autolockWithSession), Json(value));
}

QCoro::Task<bool> LockWithSessionPersistor::getShouldAutolockWithSession(std::int64_t vaultIndex)
{
    const bool value = co_await boolOr(vaultKey(vaultIndex, settings_keys::autolockWithSession), false);
    co_return value;
}

// Stores the given value; it does not flip the stored one.
QCoro::Task<void> SecureClipboardPrefPersistor::toggleSecureClipboard(std::int64_t vaultIndex, bool value)
{
    co_await setValue(vaultKey(vaultIndex, settings_keys::shouldUseSecureClipboard), Json(value));
}

QCoro::Task<bool> SecureClipboardPrefPersistor::isSecureClipboardActivated(std::int64_t vaultIndex)
{
    const bool value = co_await boolOr(vaultKey(vaultIndex, settings_keys::shouldUseSecureClipboard), true);
    co_return value;
}

// Nothing in this class clears the flag again; deleting the vault's settings does.
QCoro::Task<void> ShouldForceBackupUpdates::setForced(std::int64_t vaultIndex)
{
    co_await setValue(vaultKey(vaultIndex, settings_keys::hasForcedBackupUpdates), Json(true));
}

QCoro::Task<bool> ShouldForceBackupUpdates::getForced(std::int64_t vaultIndex)
{
    const bool value = co_await boolOr(vaultKey(vaultIndex, settings_keys::hasForcedBackupUpdates), false);
    co_return value;
}

QCoro::Task<void> FoldingStatePersistor::setFoldingState(std::int64_t vaultIndex, QSet<QString> foldedFolderIds)
{
    Json array = Json::array();
    // QSet has no fixed order, so the same folders may be stored in another order next time.
    // getFoldingState reads them into a set again, where order does not count.
    for (const QString& id : foldedFolderIds) {
        array.push_back(json::write(id));
    }
    co_await setValue(vaultKey(vaultIndex, settings_keys::foldedFolders), array);
}

QCoro::Task<QSet<QString>> FoldingStatePersistor::getFoldingState(std::int64_t vaultIndex)
{
    const QString key = vaultKey(vaultIndex, settings_keys::foldedFolders);
    const std::optional<Json> value = co_await SimpleStorage::get(key);
    QSet<QString> out;
    if (value) {
        if (!value->is_array()) {
            throw JsonTypeError(key, QStringLiteral("array"), json::typeName(*value));
        }
        for (const Json& item : *value) {
            // One entry of the wrong type fails the whole read; no partial set is returned.
            if (!item.is_string()) {
                throw JsonTypeError(key, QStringLiteral("string"), json::typeName(item));
            }
            out.insert(json::toQString(item));
        }
    }
    co_return out;
}

Json AppRatingPrefs::toMap() const
{
    Json out = Json::object();
    // Dates are stored in whole milliseconds, so any finer part is lost on the way through
    // fromMap.
    out["nbOpenings"] = nbOpenings;
    out["lastRequestDate"] = lastRequestDate.millisecondsSinceEpoch();
    out["firstCheckDate"] = firstCheckDate.millisecondsSinceEpoch();
    return out;
}

AppRatingPrefs AppRatingPrefs::fromMap(const Json& map)
{
    const Json& object = json::requireObject(map, "AppRatingPrefs");
    return AppRatingPrefs{
        json::readIntNoFraction(object, "nbOpenings"),
        DateTime::fromMillisecondsSinceEpoch(json::readIntNoFraction(object, "lastRequestDate"), false),
        DateTime::fromMillisecondsSinceEpoch(json::readIntNoFraction(object, "firstCheckDate"), false)};
}

QCoro::Task<AppRatingPrefs> AppRatingPrefs::getDefault()
{
    const DateTime created = DeviceUUIDPersistor::getUUIDCreationDate();
    // The cast makes the product 64-bit: 86,400,000,000 does not fit in a 32-bit int.
    constexpr std::int64_t kMicrosPerDay = std::int64_t(24) * 3600 * 1000000;
    // Integer division drops the started day: an identifier created 36 hours ago gives
    // 129,600,000,000 / 86,400,000,000 = 1.
    const std::int64_t days =
        (DateTime::now().microsecondsSinceEpoch() - created.microsecondsSinceEpoch()) / kMicrosPerDay;
    // The day count stands in for the number of openings, as if the application had been opened
    // once a day.
    co_return AppRatingPrefs{days, created, created};
}

QString AppRatingPrefs::toString() const
{
    return QStringLiteral("AppRatingPrefs(nbOpenings: %1, lastRequestDate: %2, firstCheckDate: %3)")
        .arg(nbOpenings)
        .arg(lastRequestDate.toString(), firstCheckDate.toString());
}

QCoro::Task<void> AppRatingPersistor::set(AppRatingPrefs prefs)
{
    co_await setValue(settings_keys::appRating, prefs.toMap());
}

QCoro::Task<AppRatingPrefs> AppRatingPersistor::get()
{
    const std::optional<Json> value = co_await SimpleStorage::get(settings_keys::appRating);
    if (!value) {
        // The default is not stored, so until the first set each call computes it anew and its day
        // count grows with time.
        AppRatingPrefs prefs = co_await AppRatingPrefs::getDefault();
        co_return prefs;
    }
    co_return AppRatingPrefs::fromMap(*value);
}

namespace {

const char* const kSecretKey = "secretKeyBase64";

// Throws when the entry is damaged or its key cannot be unsealed; readClients relies on this to
// sort the entry into the unreadable ones.
AuthorizedSocketClient readClient(const Json& stored)
{
    const Json& object = json::requireObject(stored, "AuthorizedSocketClient");
    const QString key = json::readString(object, kSecretKey);
    return AuthorizedSocketClient::fromMap(
        object, LocalDataProtection::isProtected(key) ? LocalDataProtection::unprotect(key) : key);
}

// The stored form: the client's map with its key sealed.
Json storedForm(const AuthorizedSocketClient& client)
{
    Json map = client.toMap();
    map[kSecretKey] = json::write(LocalDataProtection::protect(client.secretKeyBase64));
    return map;
}

// The stored list: the clients that can be read, and the stored entries that cannot (a key sealed
// on another installation, a damaged entry), kept as they are so that no change of the list
// loses them. Unreadable entries are logged, never thrown: one of them must not cost the user
// every other browser.
struct StoredClients {
    // These hold their secret keys unsealed, so they must pass through storedForm before being
    // written.
    QList<AuthorizedSocketClient> clients;
    std::vector<Json> unreadable;
};

StoredClients readClients(const std::optional<Json>& value)
{
    StoredClients stored;
    if (!value) {
        return stored;
    }
    // Unlike getFoldingState, a wrong type does not throw here: the caller gets an empty list.
    if (!value->is_array()) {
        addLog(QStringLiteral("AUTHORIZED_SOCKET_CLIENTS is not a list of browsers (%1): no browser read")
                   .arg(json::typeName(*value)));
        return stored;
    }
    int position = 0;
    for (const Json& item : *value) {
        try {
            // readClient throws before anything is appended, so an entry ends up in exactly one of
            // the two lists.
            stored.clients.append(readClient(item));
        } catch (const std::exception& error) {
            addLog(QStringLiteral("Authorized browser number %1 cannot be read and is skipped: %2")
                       .arg(position + 1)
                       .arg(QString::fromUtf8(error.what())));
            stored.unreadable.push_back(item);
        }
        // Counts unreadable entries too, so the logged number is the place in the stored array:
        // with the second of three damaged, the log says 2.
        ++position;
    }
    return stored;
}

// Whether a stored entry that cannot be read whole holds the expected value under the key.
bool storedEntryMatches(const Json& item, const char* key, const Json& expected)
{
    // The order of the tests matters: reading an absent key of a const Json with [] is undefined
    // behaviour, so contains must come first.
    return item.is_object() && item.contains(key) && item[key] == expected;
}

// Readable clients come first, so a rewrite can move entries: a stored A, damaged, B becomes A, B,
// damaged.
Json storedList(const StoredClients& stored)
{
    Json array = Json::array();
    for (const AuthorizedSocketClient& client : stored.clients) {
        array.push_back(storedForm(client));
    }
    for (const Json& item : stored.unreadable) {
        array.push_back(item);
    }
    return array;
}

// One read-change-write under one hold of the settings lock. `change` returns false when it left
// the list as it was; the file is then not written.
QCoro::Task<void> changeClients(std::function<bool(StoredClients&)> change)
{
    std::function<std::optional<Json>(std::optional<Json>)> update =
        [change](std::optional<Json> current) -> std::optional<Json> {
        StoredClients stored = readClients(current);
        if (!change(stored)) {
            // Handing back the value as it came lets SimpleStorage::update see no difference and
            // skip the write. A rebuilt list could differ by its order or by newly sealed keys,
            // and would be written.
            return current;
        }
        // Removing the last client stores an empty array; the key itself stays.
        return storedList(stored);
    };
    co_await SimpleStorage::update(settings_keys::authorizedSocketClients, update);
}

} // namespace

QCoro::Task<QList<AuthorizedSocketClient>> AuthorizedSocketClientsPersistor::getClients()
{
    const std::optional<Json> value = co_await SimpleStorage::get(settings_keys::authorizedSocketClients);
    // Unreadable entries are left out of the result but stay in the store.
    co_return readClients(value).clients;
}

QCoro::Task<void> AuthorizedSocketClientsPersistor::addClient(AuthorizedSocketClient client)
{
    auto change = [client](StoredClients& stored) {
        // No check for an entry with the same authorizationId: both are then kept, and
        // removeClient removes both.
        stored.clients.append(client);
        return true;
    };
    co_await changeClients(change);
}

QCoro::Task<void> AuthorizedSocketClientsPersistor::removeClient(QString authorizationId)
{
    auto change = [authorizationId](StoredClients& stored) {
        const Json id = json::write(authorizationId);
        // Only the secret key is sealed, so an entry whose key cannot be opened can still be found
        // by its id and removed. The erasure runs before the return expression, where the
        // short-circuiting || could otherwise skip it.
        const auto removedUnreadable = std::erase_if(
            stored.unreadable, [&](const Json& item) { return storedEntryMatches(item, "authorizationId", id); });
        return stored.clients.removeIf([&](const AuthorizedSocketClient& c) {
            return c.authorizationId == authorizationId;
        }) > 0
            || removedUnreadable > 0;
    };
    co_await changeClients(change);
}

// The browser list's key has no vault prefix, so deleting a vault's settings by prefix leaves its
// browsers in place; this removes them.
QCoro::Task<void> AuthorizedSocketClientsPersistor::removeForVaultIndex(std::int64_t vaultIndex)
{
    auto change = [vaultIndex](StoredClients& stored) {
        // As a Json number it matches a stored 2 but not a stored text "2".
        const Json index = vaultIndex;
        const auto removedUnreadable = std::erase_if(stored.unreadable, [&](const Json& item) {
            return storedEntryMatches(item, "authorizerVaultIndex", index);
        });
        return stored.clients.removeIf([&](const AuthorizedSocketClient& c) {
            return c.authorizerVaultIndex == vaultIndex;
        }) > 0
            || removedUnreadable > 0;
    };
    co_await changeClients(change);
}

} // namespace vornalis
