#include "business_logic/platform_and_web_services/files/json_repair.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/platform_and_web_services/files/write_refusal.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/pending_writes.h"
#include "business_logic/services/helpers/string_processing.h"

#include "business_logic/platform_and_web_services/logging/local_logger.h"

#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace vornalis {

std::function<QString(std::int64_t)> RawVaultListPersistor::recoveredVaultName = [](std::int64_t vaultIndex) {
    return QStringLiteral("Vault %1").arg(vaultIndex);
};

namespace {
AsyncMutex& vaultListMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

struct VaultFilesFound {
    std::set<std::int64_t> personal; // indexes with a personal vault file
    std::set<std::int64_t> organisation; // indexes with an organisation vault's own files
    std::int64_t highestIndex = 0; // of any vault file, personal or not
};

bool isOrganisationVaultFile(const QString& rest)
{
    static const QRegularExpression setAside(QStringLiteral(R"(^UNSENT_CHANGES_SET_ASIDE(-\d{1,9})?\.txt$)"));
    return rest == QStringLiteral("OFFLINE_CACHE.json") || rest == QStringLiteral("UNSENT_CHANGES.txt")
        || rest == QStringLiteral("SHARES_TO_PLACE.json") || setAside.match(rest).hasMatch()
        || rest == QStringLiteral("deviceAuthenticationKeyPair.txt")
        || rest == QStringLiteral("devicePasswordBackupKeyPair.txt");
}

VaultFilesFound vaultFilesFound()
{
    static const QRegularExpression vaultFile(QStringLiteral(R"(^v6-vault(\d{1,15})\.(.*)$)"));
    VaultFilesFound found;
    for (const file_io::Entry& entry : VornalisFiles::listDirectoryContent()) {
        const QRegularExpressionMatch match = vaultFile.match(entry.name);
        if (!entry.isFile() || !match.hasMatch()) {
            continue;
        }
        const std::int64_t index = match.captured(1).toLongLong();
        found.highestIndex = std::max(found.highestIndex, index);
        if (match.captured(2) == QStringLiteral("DATA.txt")) {
            found.personal.insert(index);
        } else if (isOrganisationVaultFile(match.captured(2))) {
            found.organisation.insert(index);
        }
    }
    return found;
}

QString unusedName(const PersistableVaultList& list, const QString& wanted)
{
    const auto taken = [&list](const QString& name) {
        return std::any_of(list.persoVaultList.begin(), list.persoVaultList.end(),
                           [&name](const PersoVaultPublicDescription& d) { return d.name == name; });
    };
    QString name = wanted;
    for (int n = 2; taken(name); ++n) {
        name = QStringLiteral("%1 (%2)").arg(wanted).arg(n);
    }
    return name;
}

// Puts back an entry for each personal vault file no entry names, and the next index above every
// vault file; tells the reading which vaults were listed again and, for a list that was damaged
// (`damaged`), which could not be.
void relistVaultsFoundOnDisk(RawVaultListPersistor::Reading& reading, bool damaged)
{
    PersistableVaultList& list = reading.list;
    const VaultFilesFound found = vaultFilesFound();
    std::set<std::int64_t> listed;
    for (const PersoVaultPublicDescription& d : list.persoVaultList) {
        listed.insert(d.index);
    }
    for (const ProVaultPublicDescription& d : list.proVaultList) {
        listed.insert(d.index);
    }
    QList<std::int64_t>& recovered = reading.recoveredVaults;
    auto personal = list.persoVaultList;
    for (const std::int64_t index : found.personal) {
        if (listed.count(index) == 0) {
            personal.append(PersoVaultPublicDescription{
                index,
                unusedName(list.withPersoVaultList(personal), RawVaultListPersistor::recoveredVaultName(index))});
            recovered.append(index);
        }
    }
    // Left over from an organisation vault that a sound list no longer names: nothing to tell at
    // every start, since it cannot be listed again.
    for (const std::int64_t index : found.organisation) {
        if (damaged && listed.count(index) == 0 && found.personal.count(index) == 0) {
            reading.unlistedOrganisationVaults.append(index);
        }
    }
    list = list.withPersoVaultList(std::move(personal))
               .withNextVaultIndex(std::max(list.nextVaultIndex, found.highestIndex + 1));
}
} // namespace

QCoro::Task<PersistableVaultList> RawVaultListPersistor::read()
{
    Reading reading = co_await readWithRepairOutcome();
    co_return std::move(reading.list);
}

QCoro::Task<RawVaultListPersistor::Reading> RawVaultListPersistor::readWithRepairOutcome()
{
    auto guard = co_await vaultListMutex().lock();
    const QString path = VornalisFiles::getFile(kFileName);
    QString text;
    const bool missing = !file_io::exists(path);
    if (!missing) {
        text = write_refusal::readText(path);
    } else {
        text = json::dumpString(PersistableVaultList::empty().toJson());
        write_refusal::writeTextAtomically(path, text);
    }
    // The list holds names, e-mail addresses and server addresses, no secret; still, a damaged
    // file of any size only leaves an excerpt in the log.
    json_repair::Outcome outcome = json_repair::parseWithRepair(
        text, path, QStringLiteral("Vault list file bad format exception : ") + excerptForLog(text));
    Reading reading;
    reading.list = outcome.value ? PersistableVaultList::fromJson(*outcome.value) : PersistableVaultList::empty();
    reading.repair = std::move(outcome.repair);
    // Missing, too short or damaged: what the list held is not known, the vault files are. A sound
    // list that no longer names a vault file hides that vault just as much: it is listed again too.
    const bool damaged = missing || !outcome.value || reading.repair;
    {
        const PersistableVaultList before = reading.list;
        relistVaultsFoundOnDisk(reading, damaged);
        if (!(reading.list == before)) {
            LocalLogger::log(
                QStringLiteral("Vault list rebuilt from the vault files found: %1 vault(s) listed again, next index %2")
                    .arg(reading.recoveredVaults.size())
                    .arg(reading.list.nextVaultIndex));
            write_refusal::writeTextAtomically(path, json::dumpString(reading.list.toJson()));
        }
    }
    co_return reading;
}

QCoro::Task<void> RawVaultListPersistor::persist(PersistableVaultList list)
{
    const PendingWrites::Token writing = PendingWrites::start();
    auto guard = co_await vaultListMutex().lock();
    write_refusal::writeTextAtomically(VornalisFiles::getFile(kFileName), json::dumpString(list.toJson()));
}

} // namespace vornalis
