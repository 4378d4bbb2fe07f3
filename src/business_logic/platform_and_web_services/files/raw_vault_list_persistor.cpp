#include "business_logic/services/helpers/file_io.h"
#include "business_logic/platform_and_web_services/files/json_repair.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/helpers/pending_writes.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/string_processing.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {
AsyncMutex& vaultListMutex()
{
    static AsyncMutex mutex;
    return mutex;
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
    if (QFileInfo::exists(path)) {
        text = file_io::readText(path);
    } else {
        text = json::dumpString(PersistableVaultList::empty().toJson());
        file_io::writeTextAtomically(path, text);
    }
    // The list holds names, e-mail addresses and server addresses, no secret; still, a damaged
    // file of any size only leaves an excerpt in the log.
    json_repair::Outcome outcome = json_repair::parseWithRepair(
        text, path, QStringLiteral("Vault list file bad format exception : ") + excerptForLog(text));
    Reading reading;
    reading.list = outcome.value ? PersistableVaultList::fromJson(*outcome.value) : PersistableVaultList::empty();
    reading.repair = std::move(outcome.repair);
    co_return reading;
}

QCoro::Task<void> RawVaultListPersistor::persist(PersistableVaultList list)
{
    const PendingWrites::Token writing = PendingWrites::start();
    auto guard = co_await vaultListMutex().lock();
    file_io::writeTextAtomically(VornalisFiles::getFile(kFileName), json::dumpString(list.toJson()));
}

} // namespace vornalis
