#include "business_logic/platform_and_web_services/settings/preferences.h"

#include "business_logic/platform_and_web_services/files/local_data_protection.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

QString vaultKey(std::int64_t vaultIndex, const QString& name)
{
    return SimpleStorage::buildKeyForVault(vaultIndex, name);
}

QCoro::Task<bool> boolOr(QString key, bool fallback)
{
    const std::optional<bool> value = co_await SimpleStorage::getBool(key);
    co_return value.value_or(fallback);
}

QCoro::Task<void> setValue(QString key, Json value)
{
    co_await SimpleStorage::set(key, value);
}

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

QCoro::Task<void> SecureClipboardPrefPersistor::toggleSecureClipboard(std::int64_t vaultIndex, bool value)
{
    co_await setValue(vaultKey(vaultIndex, settings_keys::shouldUseSecureClipboard), Json(value));
}

QCoro::Task<bool> SecureClipboardPrefPersistor::isSecureClipboardActivated(std::int64_t vaultIndex)
{
    const bool value = co_await boolOr(vaultKey(vaultIndex, settings_keys::shouldUseSecureClipboard), true);
    co_return value;
}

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
    out["nbOpenings"] = nbOpenings;
    out["lastRequestDate"] = lastRequestDate.millisecondsSinceEpoch();
    out["firstCheckDate"] = firstCheckDate.millisecondsSinceEpoch();
    return out;
}

AppRatingPrefs AppRatingPrefs::fromMap(const Json& map)
{
    const Json& object = json::requireObject(map, "AppRatingPrefs");
    return AppRatingPrefs{json::readIntNoFraction(object, "nbOpenings"),
                          DateTime::fromMillisecondsSinceEpoch(json::readIntNoFraction(object, "lastRequestDate"), false),
                          DateTime::fromMillisecondsSinceEpoch(json::readIntNoFraction(object, "firstCheckDate"), false)};
}

QCoro::Task<AppRatingPrefs> AppRatingPrefs::getDefault()
{
    const DateTime created = DeviceUUIDPersistor::getUUIDCreationDate();
    constexpr std::int64_t kMicrosPerDay = std::int64_t(24) * 3600 * 1000000;
    const std::int64_t days = (DateTime::now().microsecondsSinceEpoch() - created.microsecondsSinceEpoch()) / kMicrosPerDay;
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
        AppRatingPrefs prefs = co_await AppRatingPrefs::getDefault();
        co_return prefs;
    }
    co_return AppRatingPrefs::fromMap(*value);
}

namespace {

const char* const kSecretKey = "secretKeyBase64";

AuthorizedSocketClient readClient(const Json& stored)
{
    const Json& object = json::requireObject(stored, "AuthorizedSocketClient");
    const QString key = json::readString(object, kSecretKey);
    return AuthorizedSocketClient::fromMap(object, LocalDataProtection::isProtected(key)
                                                       ? LocalDataProtection::unprotect(key)
                                                       : key);
}

// The stored form: the client's map with its key sealed.
Json storedForm(const AuthorizedSocketClient& client)
{
    Json map = client.toMap();
    map[kSecretKey] = json::write(LocalDataProtection::protect(client.secretKeyBase64));
    return map;
}

QList<AuthorizedSocketClient> readClients(const std::optional<Json>& value)
{
    QList<AuthorizedSocketClient> clients;
    if (!value) {
        return clients;
    }
    if (!value->is_array()) {
        throw JsonTypeError(settings_keys::authorizedSocketClients, QStringLiteral("array"), json::typeName(*value));
    }
    for (const Json& item : *value) {
        clients.append(readClient(item));
    }
    return clients;
}

Json storedList(const QList<AuthorizedSocketClient>& clients)
{
    Json array = Json::array();
    for (const AuthorizedSocketClient& client : clients) {
        array.push_back(storedForm(client));
    }
    return array;
}

// One read-change-write under one hold of the settings lock. `change` returns false when it left
// the list as it was; the file is then not written.
QCoro::Task<void> changeClients(std::function<bool(QList<AuthorizedSocketClient>&)> change)
{
    std::function<std::optional<Json>(std::optional<Json>)> update =
        [change](std::optional<Json> current) -> std::optional<Json> {
        QList<AuthorizedSocketClient> clients = readClients(current);
        if (!change(clients)) {
            return current;
        }
        return storedList(clients);
    };
    co_await SimpleStorage::update(settings_keys::authorizedSocketClients, update);
}

} // namespace

QCoro::Task<QList<AuthorizedSocketClient>> AuthorizedSocketClientsPersistor::getClients()
{
    const std::optional<Json> value = co_await SimpleStorage::get(settings_keys::authorizedSocketClients);
    co_return readClients(value);
}

QCoro::Task<void> AuthorizedSocketClientsPersistor::addClient(AuthorizedSocketClient client)
{
    auto change = [client](QList<AuthorizedSocketClient>& clients) {
        clients.append(client);
        return true;
    };
    co_await changeClients(change);
}

QCoro::Task<void> AuthorizedSocketClientsPersistor::removeClient(QString authorizationId)
{
    auto change = [authorizationId](QList<AuthorizedSocketClient>& clients) {
        return clients.removeIf([&](const AuthorizedSocketClient& c) { return c.authorizationId == authorizationId; })
            > 0;
    };
    co_await changeClients(change);
}

QCoro::Task<void> AuthorizedSocketClientsPersistor::removeForVaultIndex(std::int64_t vaultIndex)
{
    auto change = [vaultIndex](QList<AuthorizedSocketClient>& clients) {
        return clients.removeIf([&](const AuthorizedSocketClient& c) { return c.authorizerVaultIndex == vaultIndex; })
            > 0;
    };
    co_await changeClients(change);
}

} // namespace vornalis
