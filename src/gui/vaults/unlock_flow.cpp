// The screens side of unlocking a vault: the unlock story gets the password dialog, the screen that
// chooses a new master password (shell/create_master_password_screen.h) and the error toasts it may
// need.
#include "gui/vaults/unlock_flow.h"
#include "gui/vaults/vaults.h"

#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/master_password/master_password_stories.h"
#include "business_logic/stories/vault_unlock/select_vault_for_unlock_story.h"
#include "gui/contacts/contacts.h"
#include "gui/kit/notifications.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/organisation/organisation.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/navigator.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_unlock.h"
#include "gui/vaults/choose_vault_to_unlock.h"

namespace vornalis {

namespace {

QString unlockErrorText(UiStoryOnSelectVaultForUnlockErrors error)
{
    const AppLocalizations& texts = l10n();
    switch (error) {
    case UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization:
        return texts.unlock_pending_admin();
    case UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin:
        return texts.unlock_deactivated();
    case UiStoryOnSelectVaultForUnlockErrors::deviceRevoked:
        return texts.unlock_revoked();
    case UiStoryOnSelectVaultForUnlockErrors::connectionIssue:
        return texts.unlock_no_connection();
    case UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPassword:
        return texts.unlock_outdated_biometry();
    case UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPasswordTemporized:
        return texts.unlock_outdated_biometry_blocked();
    }
    return texts.an_error_occured();
}

bool isAboutTheVaultFile(const std::exception_ptr& error)
{
    return isA<CorruptedVaultDataException>(error) || isA<EmptyVaultDataException>(error)
        || isA<BadCryptoFormatException>(error) || isA<FileNotReadableException>(error)
        || isA<NotAFileException>(error);
}

QCoro::Task<std::optional<QString>> askUnlockPassword(MasterPasswordDialogRequest request)
{
    // A forgotten password: a personal vault's is recovered through a trusted contact, an
    // organisation vault's is reset through its organisation.
    std::function<void()> onForgot;
    if (request.canShowForgotten) {
        const std::int64_t index = request.vaultIndex;
        if (request.isPro) {
            onForgot = [index] { openProVaultPasswordReset(index); };
        } else {
            onForgot = [index] { openForgottenPassword(index); };
        }
    }
    // What was found before any password was typed (the vault's data may be damaged) stays in the
    // dialog beside the question, not in a toast that leaves before the user has answered.
    const QString notice = request.notice ? errorSentence(request.notice) : QString();
    auto asking = showPasswordDialog(l10n().type_master_password(), request.onCheckPassword, std::move(onForgot),
                                     request.vaultDescriptors, notice);
    co_return co_await std::move(asking);
}

// Changes made on this device wait aside, written under the master password that was changed on
// another device: the former one opens them. Closed, the question comes back at the next unlock.
QCoro::Task<std::optional<QString>> askFormerPassword(MasterPasswordDialogRequest request)
{
    const AppLocalizations& texts = l10n();
    auto asking = showPasswordDialog(texts.kept_changes_former_password_title(), request.onCheckPassword, {},
                                     request.vaultDescriptors, texts.kept_changes_former_password_notice());
    std::optional<QString> accepted = co_await std::move(asking);
    if (accepted) {
        VornalisNotifications::success(l10n().kept_changes_opened());
    }
    co_return accepted;
}

// Said once, when a deactivated device drops the changes it kept: they were never sent.
void tellUnsentChangesDropped(std::optional<int> count)
{
    const AppLocalizations& texts = l10n();
    const QString text = !count ? texts.kept_changes_dropped_unknown()
        : *count == 1           ? texts.kept_changes_dropped_one()
                                : texts.kept_changes_dropped_other(QString::number(*count));
    auto telling = showInformationDialog(text, texts.kept_changes_dropped_title());
    Q_UNUSED(telling);
}

} // namespace

QCoro::Task<void> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked)
{
    const AppLocalizations& texts = l10n();
    SelectVaultForUnlockCallbacks callbacks;
    callbacks.askMasterPassword = askUnlockPassword;
    callbacks.askNewMasterPassword = askNewMasterPassword;
    callbacks.askFormerMasterPassword = askFormerPassword;
    callbacks.onPendingAuthorization = [](std::int64_t index) { openEmailConfirmation(index); };
    callbacks.onError = [](UiStoryOnSelectVaultForUnlockErrors error) {
        VornalisNotifications::error(unlockErrorText(error));
    };
    // An organisation vault's unexpected failure, once its offline copy was tried, in its sentence.
    callbacks.showErrorNotice = [](QString text) { VornalisNotifications::error(text); };
    // A personal unlock that fails is not left silent. What is wrong with the vault's file (damaged,
    // missing, not readable) stays on screen until the user has read it, as the password dialog
    // keeps it for a vault with a password; anything else is a toast.
    callbacks.onUnlockFailure = [](std::exception_ptr error) {
        if (isAboutTheVaultFile(error)) {
            auto telling = showInformationDialog(errorSentence(error), l10n().vault_not_opened_title());
            Q_UNUSED(telling);
        } else {
            VornalisNotifications::error(errorSentence(error));
        }
    };
    callbacks.onUnlocked = std::move(onUnlocked);
    auto unlocking =
        storyOnSelectVaultForUnlock(description, texts.biometry_cancel(), texts.biometry_title(), std::move(callbacks));
    co_await std::move(unlocking);
}

void useVaultUnlocking()
{
    ProVaultOrchestrator::onUnsentChangesDropped = [](std::int64_t, std::optional<int> count) {
        tellUnsentChangesDropped(count);
    };
    installVaultUnlocking(VaultUnlocking{
        .unlock =
            [](VaultPublicDescription description, std::function<void()> onUnlocked) {
                return selectVaultToUnlock(std::move(description), std::move(onUnlocked));
            },
        .choose =
            [](std::function<void()> onCancel, OnVaultUnlocked onUnlocked, bool personalVaultsOnly, QString title) {
                return showChooseVaultToUnlockPage(std::move(onCancel), std::move(onUnlocked), personalVaultsOnly,
                                                   std::move(title));
            },
    });
}

} // namespace vornalis
