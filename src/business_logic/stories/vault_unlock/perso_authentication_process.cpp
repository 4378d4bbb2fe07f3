#include "business_logic/stories/vault_unlock/perso_authentication_process.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

#include <stdexcept>

namespace vornalis {

PersoAuthenticationProcess::PersoAuthenticationProcess(std::int64_t vaultIndex, QString biometryPromptTitle,
                                                       QString biometryCancelLabel, AskMasterPassword askMasterPassword)
    : m_vaultIndex(vaultIndex),
      m_biometryPromptTitle(std::move(biometryPromptTitle)),
      m_biometryCancelLabel(std::move(biometryCancelLabel)),
      m_askMasterPassword(std::move(askMasterPassword))
{
}

QCoro::Task<bool> PersoAuthenticationProcess::tryAllAuthMethods()
{
    addLog(QStringLiteral("PersoAuthenticationProcess.tryAllAuthMethods"));
    // Held as a story holds it: hidden at the latest when this attempt ends, whatever it throws.
    LoaderHold overlay;
    overlay.show();
    std::exception_ptr failure;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    try {
        vault = requirePersonalVault(m_vaultIndex);
        co_await vault->authWithoutPassword();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    if (!isA<WrongMasterPasswordException>(failure)) {
        std::rethrow_exception(failure);
    }

    // The vault has a password of its own: biometrics first, without showing why they failed,
    // still behind the overlay.
    bool unlockedWithBiometry = false;
    try {
        co_await vault->authenticateWithBiometry(m_biometryPromptTitle, m_biometryCancelLabel);
        unlockedWithBiometry = true;
    } catch (...) {
    }
    overlay.hide();
    if (unlockedWithBiometry) {
        co_return true;
    }
    // A vault that never had a password of its own, whose file the built-in one does not open:
    // its data may be damaged, and the user is told so; a password may still be typed (the
    // settings may have lost the password's mark).
    std::exception_ptr notice;
    if (vault->builtInPasswordRefused()) {
        notice = std::make_exception_ptr(CorruptedVaultDataException());
    }
    auto dialog = unlockWithPasswordDialog(vault, notice);
    co_return co_await std::move(dialog);
}

QCoro::Task<bool> PersoAuthenticationProcess::unlockWithPasswordDialog(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                       std::exception_ptr notice)
{
    MasterPasswordDialogRequest request;
    request.vaultIndex = m_vaultIndex;
    request.isPro = false;
    request.vaultDescriptors = QStringList{vault->description().name};
    const std::int64_t vaultIndex = m_vaultIndex;
    request.onCheckPassword = [vaultIndex](QString password) { return checkPasswordForUnlock(vaultIndex, password); };
    request.canShowForgotten = true;
    request.notice = notice;
    auto dialog = m_askMasterPassword(std::move(request));
    const std::optional<QString> accepted = co_await std::move(dialog);
    co_return accepted.has_value();
}

QCoro::Task<CheckPasswordResult> PersoAuthenticationProcess::checkPasswordForUnlock(std::int64_t vaultIndex,
                                                                                    QString password)
{
    auto result = std::make_shared<CheckPasswordResult>(CheckPasswordSuccess{});
    StoryFrameOptions options = backgroundStoryOptions(false);
    options.reportContext = QStringLiteral("_unlockPersoVaultWithPassword");
    // A wrong password is the dialog's answer, not a fault.
    options.reportsFailure = [](const std::exception_ptr& failure) {
        return !isA<WrongMasterPasswordException>(failure);
    };
    auto attempt = runStory(
        QStringLiteral("checkPasswordForUnlock"),
        [vaultIndex, password](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            auto vault = requirePersonalVault(vaultIndex);
            co_await vault->authWithPassword(password);
        },
        [result](std::exception_ptr failure) {
            if (isA<WrongMasterPasswordException>(failure)) {
                *result = CheckPasswordFailed{};
            } else {
                *result = CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr};
            }
        },
        std::move(options));
    co_await std::move(attempt);
    co_return *result;
}

} // namespace vornalis
