#include "business_logic/platform_and_web_services/settings/simple_storage.h"

#include "business_logic/platform_and_web_services/files/json_repair.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/pending_writes.h"

#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

struct Cache {
    QString path; // the file the cached object belongs to
    std::optional<Json> object;
    std::optional<FileRepair> repair; // what loading the file needed
};

Cache& storageCache()
{
    static Cache c;
    return c;
}

AsyncMutex& settingsMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

// Under the lock. Loads the file at the first access (or when the files directory changed).
Json& loaded()
{
    const QString path = VornalisFiles::getFile(SimpleStorage::kFileName);
    Cache& c = storageCache();
    if (c.object && c.path == path) {
        return *c.object;
    }
    Json object = Json::object();
    std::optional<FileRepair> repair;
    if (file_io::exists(path)) {
        // Nothing of the file's content goes to the log: settings may hold protected keys.
        json_repair::Outcome outcome = json_repair::parseObjectWithRepair(
            write_refusal::readText(path), path, QStringLiteral("Settings file bad format exception : "));
        if (outcome.value) {
            json::requireObject(*outcome.value, "settings");
            object = std::move(*outcome.value);
        }
        repair = std::move(outcome.repair);
        if (repair && repair->damagedCopyPath) {
            // What was read is stored at once (the damaged bytes are kept aside), so that the loss
            // is told at this start and not again at every start until some setting changes.
            try {
                write_refusal::writeAtomically(path, json::dump(object));
            } catch (const std::exception& e) {
                LocalLogger::log(
                    QStringLiteral("The repaired settings could not be stored: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    c.path = path;
    c.object = std::move(object);
    c.repair = std::move(repair);
    return *c.object;
}

// Writes `object` and, once it is on disk, makes it the loaded settings: a refused write leaves
// nothing of the change in memory, for a later write to store unasked.
void store(Json object)
{
    write_refusal::writeAtomically(storageCache().path, json::dump(object));
    *storageCache().object = std::move(object);
}

std::optional<Json> valueOf(const Json& object, const QString& key)
{
    const auto it = object.find(key.toStdString());
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return *it;
}

} // namespace

QCoro::Task<std::optional<Json>> SimpleStorage::get(QString key)
{
    auto guard = co_await settingsMutex().lock();
    co_return valueOf(loaded(), key);
}

QCoro::Task<std::optional<bool>> SimpleStorage::getBool(QString key)
{
    const std::optional<Json> value = co_await get(key);
    if (!value) {
        co_return std::nullopt;
    }
    if (!value->is_boolean()) {
        throw JsonTypeError(key, QStringLiteral("boolean"), json::typeName(*value));
    }
    co_return value->get<bool>();
}

QCoro::Task<std::optional<std::int64_t>> SimpleStorage::getInt(QString key)
{
    const std::optional<Json> value = co_await get(key);
    if (!value) {
        co_return std::nullopt;
    }
    if (!json::isInt64(*value)) {
        throw JsonTypeError(key, QStringLiteral("integer"), json::typeName(*value));
    }
    co_return value->get<std::int64_t>();
}

QCoro::Task<std::optional<QString>> SimpleStorage::getString(QString key)
{
    const std::optional<Json> value = co_await get(key);
    if (!value) {
        co_return std::nullopt;
    }
    if (!value->is_string()) {
        throw JsonTypeError(key, QStringLiteral("string"), json::typeName(*value));
    }
    co_return json::toQString(*value);
}

QCoro::Task<void> SimpleStorage::set(QString key, Json value)
{
    const PendingWrites::Token writing = PendingWrites::start();
    auto guard = co_await settingsMutex().lock();
    Json object = loaded();
    const std::optional<Json> current = valueOf(object, key);
    if (current && json::deepEquals(*current, value)) {
        co_return; // nothing to write: every vault save sets its password flag again
    }
    object[key.toStdString()] = value; // ordered_json keeps an existing key in place
    store(std::move(object));
}

QCoro::Task<void> SimpleStorage::update(QString key, std::function<std::optional<Json>(std::optional<Json>)> change)
{
    const PendingWrites::Token writing = PendingWrites::start();
    auto guard = co_await settingsMutex().lock();
    Json object = loaded();
    const std::string k = key.toStdString();
    const std::optional<Json> current = valueOf(object, key);
    std::optional<Json> next = change(current);
    const bool unchanged = next.has_value() == current.has_value() && (!next || json::deepEquals(*next, *current));
    if (unchanged) {
        co_return; // nothing to write
    }
    if (next) {
        object[k] = std::move(*next);
    } else {
        object.erase(k);
    }
    store(std::move(object));
}

QCoro::Task<void> SimpleStorage::deleteAllSettingsAssociatedWithVault(std::int64_t index)
{
    auto guard = co_await settingsMutex().lock();
    const Json& object = loaded();
    const std::string prefix = buildKeyForVault(index, QString()).toStdString();
    Json kept = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().rfind(prefix, 0) != 0) {
            kept[it.key()] = it.value();
        }
    }
    store(std::move(kept));
}

QString SimpleStorage::buildKeyForVault(std::int64_t index, const QString& name)
{
    return QStringLiteral("VAULT_") + QString::number(index) + QLatin1Char('_') + name;
}

QCoro::Task<std::optional<FileRepair>> SimpleStorage::loadRepairOutcome()
{
    auto guard = co_await settingsMutex().lock();
    loaded();
    co_return storageCache().repair;
}

void SimpleStorage::resetCacheForTests() { storageCache() = Cache{}; }

} // namespace vornalis
