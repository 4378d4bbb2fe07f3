#include "business_logic/services/helpers/file_io.h"
#include "business_logic/platform_and_web_services/files/json_repair.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/files/vornalis_files.h"
#include "business_logic/services/helpers/async_mutex.h"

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
    auto guard = co_await vaultListMutex().lock();
    const QString path = VornalisFiles::getFile(kFileName);
    QString text;
    if (QFileInfo::exists(path)) {
        text = file_io::readText(path);
    } else {
        text = json::dumpString(PersistableVaultList::empty().toJson());
        file_io::writeTextAtomically(path, text);
    }
    // The list holds names, e-mail addresses and server addresses, no secret.
    const json_repair::Outcome outcome =
        json_repair::parseWithRepair(text, path, QStringLiteral("Vault list file bad format exception : ") + text);
    if (!outcome.value) {
        co_return PersistableVaultList::empty();
    }
    co_return PersistableVaultList::fromJson(*outcome.value);
}

QCoro::Task<void> RawVaultListPersistor::persist(PersistableVaultList list)
{
    auto guard = co_await vaultListMutex().lock();
    file_io::writeTextAtomically(VornalisFiles::getFile(kFileName), json::dumpString(list.toJson()));
}

} // namespace vornalis
