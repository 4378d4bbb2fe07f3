#include "business_logic/stories/vault_unlock/perso_authentication_process.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <stdexcept>

namespace vornalis {

PersoAuthenticationProcess::PersoAuthenticationProcess(std::int64_t vaultIndex, QString biometryPromptTitle,
                                                       QString biometryCancelLabel, AskMasterPassword askMasterPassword)
    : m_vaultIndex(vaultIndex)
    , m_biometryPromptTitle(std::move(biometryPromptTitle))
    , m_biometryCancelLabel(std::move(biometryCancelLabel))
    , m_askMasterPassword(std::move(askMasterPassword))
{
}

QCoro::Task<bool> PersoAuthenticationProcess::tryAllAuthMethods()
{
    addLog(QStringLiteral("PersoAuthenticationProcess.tryAllAuthMethods"));
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    try {
        vault = requirePersonalVault(m_vaultIndex);
        co_await vault->authWithoutPassword();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        app.hideLoader();
        co_return true;
    }
    if (!isA<WrongMasterPasswordException>(failure)) {
        app.hideLoader();
        std::rethrow_exception(failure);
    }

    // The vault has a password of its own: biometrics first, without showing why they failed. The
    // overlay shown above still covers this attempt (it is counted: one hide per show).
    bool unlockedWithBiometry = false;
    try {
        co_await vault->authenticateWithBiometry(m_biometryPromptTitle, m_biometryCancelLabel);
        unlockedWithBiometry = true;
    } catch (...) {
    }
    app.hideLoader();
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
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    try {
        auto vault = requirePersonalVault(vaultIndex);
        co_await vault->authWithPassword(std::move(password));
    } catch (...) {
        failure = std::current_exception();
    }
    // Built in a named value: returning a kind straight into the result variant miscompiles.
    CheckPasswordResult result = CheckPasswordSuccess{};
    if (failure && isA<WrongMasterPasswordException>(failure)) {
        result = CheckPasswordFailed{};
    } else if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("_unlockPersoVaultWithPassword"));
        result = CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr};
    }
    app.hideLoader();
    co_return result;
}

} // namespace vornalis
