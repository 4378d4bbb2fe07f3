#include "gui/credentials/add_menu_flows.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "gui/credentials/folder_dialogs.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/sharing.h"
#include "gui/shell/dialogs.h"

namespace vornalis {

namespace {

void sharedFolderCreated(const SaveOutcome& outcome) { showSaved(l10n().shared_vault_created(), outcome); }
// A shared folder exists only once its server made it: a failure says first that there is none,
// then why.
void sharedFolderNotCreated(const QString& why)
{
    VornalisNotifications::clear();
    VornalisNotifications::multiple(QList<QPair<QString, NotificationType>>{
        {l10n().shared_folder_not_created(), NotificationType::error}, {why, NotificationType::error}});
}
void sharedFolderFailed() { sharedFolderNotCreated(l10n().an_error_occured()); }
void sharedFolderRefused(std::exception_ptr failure) { sharedFolderNotCreated(errorSentence(failure)); }

} // namespace

QCoro::Task<void> addFolderFlow(QPointer<QWidget> tab)
{
    // The parent choice only when there is a folder besides the root to choose.
    const bool withParent = flatFolderListState().value().size() > 1;
    auto asking = showFolderCreationDialog(withParent);
    const std::optional<NewFolder> folder = co_await std::move(asking);
    if (!folder || !tab) {
        co_return;
    }
    // A folder kept on this device exists, whatever the server did with it: saying that it could
    // not be created would lead the user to make it a second time.
    auto creating = storyCreateFolder(
        folder->name, folder->parentID, [] { showSaveRefused(l10n().cannot_create_folder()); },
        [](const SaveOutcome& outcome) { showSaved(l10n().folder_created(), outcome); });
    co_await std::move(creating);
}

QCoro::Task<void> createSharedFolderFlow(QPointer<QWidget> tab)
{
    const auto vault = currentVault().value();
    if (vault && vault->isPro) {
        auto asking = showTextEditionDialog(l10n().shared_folder_name());
        const std::optional<QString> name = co_await std::move(asking);
        if (!name || !tab) {
            co_return;
        }
        auto creating =
            storyCreateProSharedVaultFolder(*name, sharedFolderCreated, sharedFolderFailed, sharedFolderRefused);
        co_await std::move(creating);
        co_return;
    }
    if (!tab) {
        co_return;
    }
    auto creating =
        storyCreatePersoSharedVaultFolder([](QString vaultName) { return showPersoSharedVaultCreationForm(vaultName); },
                                          sharedFolderCreated, sharedFolderFailed, sharedFolderRefused);
    co_await std::move(creating);
}

} // namespace vornalis
