// What the personal vault hands to the export, and takes from the import: the import routine reads
// the file and adds its creation events to the queue; the export reads the published state.
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

QCoro::Task<ChangeFate> PersoVaultOrchestrator::importDataFromFile(QByteArray bytes, ImportType importType,
                                                                   std::shared_ptr<ImportReport> imported)
{
    auto self = shared_from_this();
    if (!m_content || !isUnlocked()) {
        throw VaultLockedException();
    }
    // The keys of the import's write and of the synchronisation's after it are derived before the
    // rows are read: a derivation takes a block of 64 MiB, and taken later it would sit on top of
    // the rows, their thousands of new elements and the copies of the upload.
    co_await prepareWriteKeys(2);
    if (!m_content || !isUnlocked()) {
        throw VaultLockedException();
    }
    // Synchronous, after the last wait before the events are added: no event of another operation
    // falls between the imported ones, and the identifiers follow one another.
    const std::function<void(VornalisEvent)> add = [this](VornalisEvent event) { addEvent(std::move(event)); };
    const std::function<QList<FolderState>()> folders = [this] {
        const auto state = unlockedState();
        return state ? state->folders : QList<FolderState>{};
    };
    const std::function<QString()> nextId = [this] { return nextElementID(); };
    const ImportReport report = dataImportRoutine().importDataHelper(bytes, add, folders, nextId, importType);
    if (imported) {
        *imported = report;
    }
    // The import is done once its events are in the file; the upload may follow later. Its
    // elements show once the synchronisation is over (or failed): folded before, thousands of new
    // elements would stay in memory on top of the write's key derivation and the upload's copies.
    auto kept = keepingChangesThrough([self] { return self->launchDeviceSynchroThenRefreshState(); }, false);
    co_return co_await std::move(kept);
}

QList<ExportStructure> PersoVaultOrchestrator::generateExport() const
{
    const auto state = unlockedState();
    if (!state) {
        throw VaultLockedException();
    }
    const QList<FolderState>& folders = state->folders;
    QList<ExportStructure> out;
    for (const InternetAccountState& account : state->internetAccounts) {
        if (!amIOwner(account.id)) {
            continue;
        }
        QStringList urls;
        for (const QString& url : account.urls) {
            if (!url.isEmpty()) {
                urls.append(url);
            }
        }
        out.append(ExportStructure{account.name, urls, account.login, account.password,
                                   account.note.value_or(QString()), generatePath(account.parentID, folders)});
    }
    for (const SecureCodeState& code : state->secureCodes) {
        if (amIOwner(code.id)) {
            out.append(ExportStructure{code.name,
                                       {},
                                       QString(),
                                       code.code,
                                       code.note.value_or(QString()),
                                       generatePath(code.parentID, folders)});
        }
    }
    for (const ConnectorAccountState& account : state->connectorAccounts) {
        if (amIOwner(account.id)) {
            out.append(ExportStructure{account.name,
                                       {account.url},
                                       account.userId,
                                       account.password,
                                       account.note.value_or(QString()),
                                       generatePath(account.parentID, folders)});
        }
    }
    return out;
}

} // namespace vornalis
