/*
 * Gives the vault code one set of functions for what is stored under a vault index, forwarding to
 * the persistors and the settings store. Outside three places they pass straight through, and
 * failures travel to the caller. Those places are the stored list of shared vault ids, edited
 * inside a single settings update; the removal of browser clients, which goes through the running
 * server when there is one; and the full erasure, which chains four of the other functions. No
 * state is kept here, so a read asks the layer below.
 */
#include "business_logic/business_state/perso_vault/perso_storage.h"

#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/service_locator.h"

#include <nlohmann/json.hpp>

namespace vornalis::perso_storage {

QCoro::Task<void> writeVaultFile(std::int64_t vaultIndex, QString text)
{
    co_await PersoVaultPersistor::write(vaultIndex, std::move(text));
}

QCoro::Task<std::optional<QString>> readVaultFile(std::int64_t vaultIndex)
{
    co_return co_await PersoVaultPersistor::read(vaultIndex);
}

QCoro::Task<std::optional<QByteArray>> readVaultFileBytes(std::int64_t vaultIndex)
{
    co_return co_await PersoVaultPersistor::readBytes(vaultIndex);
}

QCoro::Task<std::optional<PersoVaultPersistor::Opened>> openVaultFile(std::int64_t vaultIndex, qsizetype headBytes)
{
    co_return co_await PersoVaultPersistor::open(vaultIndex, headBytes);
}

QCoro::Task<void> setHasPassword(std::int64_t vaultIndex, bool value)
{
    co_await HasPasswordPersistor::setHasPassword(vaultIndex, value);
}

QCoro::Task<bool> hasPassword(std::int64_t vaultIndex)
{
    co_return co_await HasPasswordPersistor::hasPassword(vaultIndex);
}

QCoro::Task<bool> hasForcedBackupUpdates(std::int64_t vaultIndex)
{
    co_return co_await ShouldForceBackupUpdates::getForced(vaultIndex);
}

QCoro::Task<void> setForcedBackupUpdates(std::int64_t vaultIndex)
{
    co_await ShouldForceBackupUpdates::setForced(vaultIndex);
}

namespace {

// The reader and the updater below both take their key from here, so they meet on the same entry
// of the vault.
QString sharedVaultsToEmptyKey(std::int64_t vaultIndex)
{
    return SimpleStorage::buildKeyForVault(vaultIndex, QStringLiteral("SHARED_VAULTS_TO_EMPTY"));
}

} // namespace

QCoro::Task<QStringList> sharedVaultsToEmpty(std::int64_t vaultIndex)
{
    const std::optional<Json> stored = co_await SimpleStorage::get(sharedVaultsToEmptyKey(vaultIndex));
    QStringList ids;
    // A missing entry, or one that is not an array, reads as an empty list. Elements that are not
    // strings are skipped: ["a", 5, "b"] gives a and b, in that order.
    if (stored && stored->is_array()) {
        for (const Json& id : *stored) {
            if (id.is_string()) {
                ids.append(QString::fromStdString(id.get<std::string>()));
            }
        }
    }
    co_return ids;
}

QCoro::Task<void> setSharedVaultToEmpty(std::int64_t vaultIndex, QString sharedVaultElementId, bool toEmpty)
{
    const std::string id = sharedVaultElementId.toStdString();
    // The edit is handed over as a function of the stored value, so it works on what the store
    // passes in and not on an earlier read. It holds its own copies of the id and the flag.
    std::function<std::optional<Json>(std::optional<Json>)> change =
        [id, toEmpty](std::optional<Json> stored) -> std::optional<Json> {
        Json kept = Json::array();
        if (stored && stored->is_array()) {
            for (const Json& listed : *stored) {
                // The id is taken out before it may be added again, so it is never listed twice:
                // for "a", ["a", "b"] becomes ["b", "a"] when toEmpty is true and ["b"] when it is
                // false. Elements that are not strings are kept as they are.
                if (!(listed.is_string() && listed.get<std::string>() == id)) {
                    kept.push_back(listed);
                }
            }
        }
        if (toEmpty) {
            kept.push_back(id);
        }
        // A list left without elements is handed back as no value, which the reader above treats
        // like an empty array.
        if (kept.empty()) {
            return std::nullopt;
        }
        return kept;
    };
    // Named before the co_await: GCC 12 destroys a temporary of the awaited expression twice.
    auto updating = SimpleStorage::update(sharedVaultsToEmptyKey(vaultIndex), std::move(change));
    co_await std::move(updating);
}

QCoro::Task<void> deleteAllSettingsOfVault(std::int64_t vaultIndex)
{
    co_await SimpleStorage::deleteAllSettingsAssociatedWithVault(vaultIndex);
}

QCoro::Task<void> unsetupBiometry(std::int64_t vaultIndex) { co_await BiometryPersistor::unsetupBiometry(vaultIndex); }

QCoro::Task<void> deleteAllFilesOfVault(std::int64_t vaultIndex)
{
    const QString prefix = VornalisFiles::vaultFilesPrefix(vaultIndex);
    co_await VornalisFiles::deleteAllFilesStartingWith(prefix);
}

QCoro::Task<void> removeBrowserClientsOfVault(std::int64_t vaultIndex)
{
    // The running server forgets them too, so that they lose access at once.
    if (auto server = ServiceLocator::instance().shared<VornalisSocketServer>()) {
        auto removing = server->removeClientsOfVault(vaultIndex);
        co_await std::move(removing);
        co_return;
    }
    // Reached when there is no server instance: the persistor is then called directly.
    co_await AuthorizedSocketClientsPersistor::removeForVaultIndex(vaultIndex);
}

// Uses the same prefix as deleteAllFilesOfVault, so both look at the same set of files.
bool hasFilesOfVault(std::int64_t vaultIndex)
{
    return VornalisFiles::hasFileStartingWith(VornalisFiles::vaultFilesPrefix(vaultIndex));
}

QCoro::Task<PersistableVaultList> readVaultList() { co_return co_await RawVaultListPersistor::read(); }

QCoro::Task<void> persistVaultList(PersistableVaultList list)
{
    co_await RawVaultListPersistor::persist(std::move(list));
}

QCoro::Task<void> clearAllLocalVaultData(std::int64_t vaultIndex)
{
    // If deleting the files throws, for example, the settings and the biometric item are already
    // gone while the browser clients remain; another call starts again from the settings.
    co_await deleteAllSettingsOfVault(vaultIndex);
    co_await unsetupBiometry(vaultIndex);
    co_await deleteAllFilesOfVault(vaultIndex);
    co_await removeBrowserClientsOfVault(vaultIndex);
}

} // namespace vornalis::perso_storage
