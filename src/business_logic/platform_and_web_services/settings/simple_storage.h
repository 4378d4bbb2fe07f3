#pragma once
// The settings store: one JSON object in "settings.json", cached after the first access and
// rewritten whole (atomically, owner-only) after each change, every operation under one lock.
// Keys of a vault are "VAULT_<index>_<NAME>" and are purged together with the vault.
#include "business_logic/platform_and_web_services/files/file_repair.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/json.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace vornalis {

class SimpleStorage {
public:
    SimpleStorage() = delete;

    static inline const QString kFileName = QStringLiteral("settings.json");

    // The stored value, or nothing when the key is absent (null counts as absent).
    static QCoro::Task<std::optional<Json>> get(QString key);
    // Typed reads: a stored value of another JSON type throws JsonTypeError.
    static QCoro::Task<std::optional<bool>> getBool(QString key);
    static QCoro::Task<std::optional<std::int64_t>> getInt(QString key);
    static QCoro::Task<std::optional<QString>> getString(QString key);

    // Replaces the value in place, or appends the key; then writes the file.
    static QCoro::Task<void> set(QString key, Json value);
    // Reads, changes and writes one key in a single lock hold: `change` gets the current value
    // (nothing when absent) and returns the new one (nothing removes the key). Concurrent changes
    // of the same key cannot overwrite each other. An unchanged value writes nothing.
    static QCoro::Task<void> update(QString key, std::function<std::optional<Json>(std::optional<Json>)> change);
    // Removes every key starting with "VAULT_<index>_", keeps the others in order, writes the file.
    static QCoro::Task<void> deleteAllSettingsAssociatedWithVault(std::int64_t index);

    static QString buildKeyForVault(std::int64_t index, const QString& name);

    // Loads the settings when that is not done yet, and tells the start-up code whether the file
    // had to be repaired on loading (nothing when it read as it stood or did not exist).
    static QCoro::Task<std::optional<FileRepair>> loadRepairOutcome();

    // Forgets the cached object (tests that replace the file behind the store's back).
    static void resetCacheForTests();
};

} // namespace vornalis
