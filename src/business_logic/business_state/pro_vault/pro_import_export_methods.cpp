// What an organisation vault takes from the import and hands to the export: imported elements
// become creation events of the vault itself (never of a shared vault); the export lists the
// vault's accounts and codes and those of the shared vaults the user manages, when the
// organisation allows it.
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

namespace vornalis {

QCoro::Task<ChangeFate> ProVaultOrchestrator::importDataFromFile(QByteArray bytes, ImportType importType,
                                                                 std::shared_ptr<ImportReport> imported)
{
    auto self = shared_from_this();
    requireUnlocked();
    // Synchronous, before the first wait: the imported events follow one another in the queue and
    // take consecutive identifiers.
    const std::function<void(VornalisEvent)> add = [this](VornalisEvent event) { queueEvent(std::move(event)); };
    const std::function<QList<FolderState>()> folders = [this] {
        const auto state = unlockedState();
        return state ? state->folders : QList<FolderState>{};
    };
    const std::function<QString()> nextId = [this] { return m_content->nextElementID(); };
    const ImportReport report = dataImportRoutine().importDataHelper(bytes, add, folders, nextId, importType);
    if (imported) {
        *imported = report;
    }
    // The import is made once its elements are queued: the upload is the push of a change.
    auto pushing = pushingChange([self] { return self->launchProVaultSynchro(false); });
    auto rebuilt = rebuiltAfter(std::move(pushing));
    co_return co_await std::move(rebuilt);
}

namespace {

void appendExportOf(QList<ExportStructure>& out, const InternetAccountDTO& account, const QString& folder)
{
    QStringList urls;
    for (const QString& url : account.urls) {
        if (!url.isEmpty()) {
            urls.append(url);
        }
    }
    out.append(
        ExportStructure{account.name, urls, account.login, account.password, account.note.value_or(QString()), folder});
}

} // namespace

QList<ExportStructure> ProVaultOrchestrator::generateExport() const
{
    const std::shared_ptr<const ProVaultStateUnlocked> state = unlockedState();
    if (!state || !m_content) {
        throw VaultLockedException();
    }
    // The organisation decides: the export is refused here too, not only by the screens.
    if (!m_allowedToExport) {
        throw ExportNotAllowedException();
    }
    const QList<FolderState>& folders = state->folders;
    QList<ExportStructure> out;
    for (const InternetAccountDTO& account : m_content->internetAccountList) {
        appendExportOf(out, account, generatePath(account.parentID, folders));
    }
    for (const SecureCodeDTO& code : m_content->secureCodeList) {
        out.append(ExportStructure{
            code.name, {}, QString(), code.code, code.note.value_or(QString()), generatePath(code.parentID, folders)});
    }
    for (const auto& [id, shared] : m_sharedVaultOrchestrators) {
        if (!shared->isManager()) {
            continue;
        }
        const ProSharedVaultState sharedState = shared->buildState();
        // A shared vault of one element shows it where the vault was placed. The key is copied to
        // a variable of its own: clang 14 does not let a lambda capture a structured binding.
        const auto vaultId = id;
        const auto placedParent = [&](const QString& ownParent) {
            if (!sharedState.isOneElementVault) {
                return ownParent;
            }
            const auto& map = m_content->sharedVaultParentMap;
            const auto placed =
                map ? map->find(QString::number(vaultId)) : std::map<QString, QString>::const_iterator();
            return map && placed != map->end() ? placed->second : kRootFolderId;
        };
        for (const InternetAccountState& account : sharedState.internetAccounts) {
            QStringList urls;
            for (const QString& url : account.urls) {
                if (!url.isEmpty()) {
                    urls.append(url);
                }
            }
            out.append(ExportStructure{account.name, urls, account.login, account.password,
                                       account.note.value_or(QString()),
                                       generatePath(placedParent(account.parentID), folders)});
        }
        for (const SecureCodeState& code : sharedState.secureCodes) {
            out.append(ExportStructure{code.name,
                                       {},
                                       QString(),
                                       code.code,
                                       code.note.value_or(QString()),
                                       generatePath(placedParent(code.parentID), folders)});
        }
    }
    return out;
}

} // namespace vornalis
