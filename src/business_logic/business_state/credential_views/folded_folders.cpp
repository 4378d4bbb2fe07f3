#include "business_logic/business_state/credential_views/folded_folders.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "business_logic/services/error_reporter.h"

#include <exception>

namespace vornalis {

namespace {

const QString kPersistContext = QStringLiteral("FoldedFolders.doPersist");

QCoro::Task<void> persistFoldingState(std::int64_t vaultIndex, QSet<QString> folderIds)
{
    try {
        co_await FoldingStatePersistor::setFoldingState(vaultIndex, std::move(folderIds));
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kPersistContext);
    }
}

} // namespace

CascadeValueNotifier<QStringList>& FoldedFolders::valueNotifier()
{
    static CascadeValueNotifier<QStringList> notifier{{}};
    return notifier;
}

QSet<QString> FoldedFolders::currentSet()
{
    const QStringList& ids = valueNotifier().value();
    return QSet<QString>(ids.begin(), ids.end());
}

QCoro::Task<void> FoldedFolders::initForCurrentVault()
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        valueNotifier().setValue({});
        co_return;
    }
    QSet<QString> stored;
    try {
        stored = co_await FoldingStatePersistor::getFoldingState(vault->index);
    } catch (...) {
        // A damaged stored value only costs the user the folds: the list opens unfolded.
        reportExceptionInBackground(std::current_exception(), QStringLiteral("FoldedFolders.initForCurrentVault"));
    }
    // Another vault may have been opened while the settings were read: its own opening loads it.
    if (currentVault().value() != vault) {
        co_return;
    }
    QStringList kept;
    for (const auto& folder : folderListState().value()) {
        if (stored.contains(folder->id) && !kept.contains(folder->id)) {
            kept.append(folder->id);
        }
    }
    valueNotifier().setValue(kept);
    if (kept.size() < stored.size()) {
        persistNewState();
    }
}

void FoldedFolders::switchFolderState(const QString& folderId)
{
    QStringList next = valueNotifier().value();
    if (!next.removeOne(folderId)) {
        next.append(folderId);
    }
    valueNotifier().setValue(std::move(next));
    persistNewState();
}

void FoldedFolders::bulkSetFoldingState(QStringList folderIds)
{
    folderIds.removeDuplicates();
    valueNotifier().setValue(std::move(folderIds));
    persistNewState();
}

void FoldedFolders::persistNewState()
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        return;
    }
    // Started without waiting: the settings store writes in the order writes start, so the last
    // published set is the one stored.
    auto task = persistFoldingState(vault->index, currentSet());
    Q_UNUSED(task);
}

} // namespace vornalis
