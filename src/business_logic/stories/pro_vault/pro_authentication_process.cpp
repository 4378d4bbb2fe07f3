/*
 * Drives one unlock attempt until the vault is open, an error is reported or the user closes the
 * dialog. createOrUnlockProVault fetches the server's challenges, then sets up a new vault or
 * tries biometrics and falls back to the password dialog; a failure that is not a verdict on the
 * device is retried once, then leads to the offline copy. The dialogs call back into the candidate
 * checks, which turn exceptions into results to show. The steps share the request, the overlay
 * hold and the outdated-biometrics flag, and look the orchestrator up by index because an address
 * change replaces it.
 */
#include "business_logic/stories/pro_vault/pro_authentication_process.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_offline_cache.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/failure_notice_text.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include <stdexcept>

namespace vornalis {

namespace {

// These failures came back as values from an unlock that went through, so they are written to the
// log and do not change its outcome.
void logFailures(const QString& prefix, const NonFatalErrors& failures)
{
    for (const std::exception_ptr& failure : failures) {
        LocalLogger::log(prefix + failureNoticeText(failure));
    }
}

} // namespace

void ProAuthenticationProcess::showErrorNotice(const QString& text) const
{
    // The callback is optional, and calling an empty std::function would throw
    // std::bad_function_call.
    if (m_request.showErrorNotice) {
        m_request.showErrorNotice(text);
    } else {
        LocalLogger::log(QStringLiteral("unlock error notice: ") + text);
    }
}

std::shared_ptr<ProAuthenticationProcess> ProAuthenticationProcess::create(ProVaultUnlockRequest request)
{
    // std::make_shared cannot reach the private constructor, hence the plain new. The object must
    // be owned by a shared_ptr from the start, because the coroutines call shared_from_this().
    return std::shared_ptr<ProAuthenticationProcess>(new ProAuthenticationProcess(std::move(request)));
}

// m_vaultIndex is declared before m_request, so it is initialised first and reads the index before
// the request is moved from. Keep that order in the class.
ProAuthenticationProcess::ProAuthenticationProcess(ProVaultUnlockRequest request)
    : m_vaultIndex(request.vaultIndex), m_request(std::move(request))
{
}

std::shared_ptr<ProVaultOrchestrator> ProAuthenticationProcess::vault() const
{
    // Looked up each time: an address change replaces the orchestrator of the index.
    std::shared_ptr<ProVaultOrchestrator> found = vaultListServices().proVault(m_vaultIndex);
    if (!found) {
        throw std::logic_error("No organisation vault has this index");
    }
    return found;
}

// Looks the vault up directly rather than through vault(), which would throw if the entry is gone.
// An unlocked vault keeps its password: a step that follows the unlock, such as fetching the
// devices, can fail too, and the open vault still needs it.
void ProAuthenticationProcess::forgetRefusedCandidate()
{
    const std::shared_ptr<ProVaultOrchestrator> current = vaultListServices().proVault(m_vaultIndex);
    if (current && !current->isUnlocked()) {
        current->clearMasterPassword();
    }
}

// The process holds the overlay as a story does (LoaderHold): shown at most once at a time, so
// that a retry or a fallback nested in another step never leaves it over the password dialog, and
// hidden at the latest when the process ends.
void ProAuthenticationProcess::showOverlay() { m_overlay.show(); }

void ProAuthenticationProcess::hideOverlay() { m_overlay.hide(); }

// Runs the whole attempt, and calls itself at most once with isRetrying set. False covers both a
// dialog the user closed and a failure already passed to a callback or notice.
QCoro::Task<bool> ProAuthenticationProcess::createOrUnlockProVault(bool isRetrying)
{
    // Held in the coroutine frame so that the process outlives every suspension, even if the
    // caller drops its own pointer. The other coroutines here do the same.
    auto self = shared_from_this();
    AppStateServices& app = appStateServices();
    addLog(QStringLiteral("ProAuthenticationProcess.createOrUnlockProVault"));
    showOverlay();
    std::exception_ptr failure;
    bool opened = false;
    try {
        const AuthenticationChallenges challenges = co_await getProVaultChallenges();
        // The server has answered, so a cache mode left on by an earlier offline attempt ends
        // here.
        app.setProCacheMode(false);
        // A password challenge means the vault already exists. A device challenge alone means
        // there is no content yet, so the user chooses the first master password.
        if (const auto* both = std::get_if<DeviceAndPasswordChallenge>(&challenges)) {
            opened = co_await tryAllAuthMethods(*both);
        } else {
            const DeviceChallenge deviceOnly = std::get<DeviceChallenge>(challenges);
            hideOverlay();
            const std::optional<QString> password = co_await m_request.askNewMasterPassword(true);
            // Without a password nothing is created: opened stays false and the attempt ends with
            // no error message.
            if (password) {
                showOverlay();
                co_await vault()->setupVirginData(deviceOnly, *password);
                co_await app.fetchProDevices();
                hideOverlay();
                opened = true;
            }
        }
    } catch (...) {
        // Only stored here, because C++ forbids co_await inside a catch handler and the handling
        // below has to wait for other tasks.
        failure = std::current_exception();
    }
    if (!failure) {
        if (opened) {
            co_await askForSetAsideChanges();
        }
        co_return opened;
    }
    // The four outcomes tested first are verdicts on this device. Neither a retry nor the offline
    // copy follows them, so a device that was refused or revoked is not let in through its cached
    // data.
    if (isA<PendingAdminAuthorizationException>(failure)) {
        m_request.onError(UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization);
    } else if (isA<PendingAuthorizationException>(failure)) {
        m_request.onPendingAuthorization(m_vaultIndex);
    } else if (isA<RevokedByAdminException>(failure)) {
        m_request.onError(UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin);
    } else if (isA<ProDeviceRevokedException>(failure)) {
        co_await subStoryDeleteProVaultFromVaultListAndLocalData(m_vaultIndex);
        m_request.onError(UiStoryOnSelectVaultForUnlockErrors::deviceRevoked);
    } else {
        reportExceptionInBackground(failure, QStringLiteral("ProAuthenticationProcess.createOrUnlockProVault"));
        // Two rounds at most: a first failure refreshes the configuration and calls again with
        // true; a second failure skips this block and goes on to the offline copy.
        if (!isRetrying) {
            // Once more after asking the server's configuration again (it may have moved).
            co_await vaultListServices().updateProVaultConfig(m_vaultIndex);
            co_return co_await createOrUnlockProVault(true);
        }
        // Only the type of the last failure counts. A transport failure is reported by
        // unlockProVaultOffline, and only if there is no offline copy; any other failure gets a
        // notice below, even when the offline copy did open.
        const bool isNetworkError = isA<HttpTransportException>(failure);
        opened = co_await unlockProVaultOffline(isNetworkError);
        if (!isNetworkError) {
            // The user reads the failure's sentence in their language, not its technical form.
            showErrorNotice(userFailureText(failure));
        }
    }
    hideOverlay();
    if (opened) {
        co_await askForSetAsideChanges();
    }
    co_return opened;
}

// Runs after the vault is open and cannot undo that: the caller returns its own result whatever
// the user answers here.
QCoro::Task<void> ProAuthenticationProcess::askForSetAsideChanges()
{
    auto self = shared_from_this();
    const std::shared_ptr<ProVaultOrchestrator> opened = vault();
    if (!m_request.askFormerMasterPassword || !opened->isUnlocked() || !opened->holdsSetAsideUnsentChanges()) {
        co_return;
    }
    addLog(QStringLiteral("ask the former master password for the changes set aside"));
    MasterPasswordDialogRequest prompt = passwordPrompt(false);
    // Weak pointers, so that a dialog still holding this callback keeps neither the process nor
    // the vault alive.
    std::weak_ptr<ProAuthenticationProcess> weak = self;
    std::weak_ptr<ProVaultOrchestrator> weakVault = opened;
    prompt.onCheckPassword = [weak, weakVault](QString candidate) -> QCoro::Task<CheckPasswordResult> {
        // Both are locked into locals before the first suspension. The coroutine frame then owns
        // them, whatever happens to the lambda and its captures.
        const auto process = weak.lock();
        const auto vault = weakVault.lock();
        // The vault may have been locked or replaced while the dialog was open. The error carries
        // no exception, as there is no failure to describe.
        if (!process || !vault || !vault->isUnlocked()) {
            co_return CheckPasswordResult(CheckPasswordError{});
        }
        co_return co_await process->openSetAsideChanges(vault, candidate);
    };
    // Closed, the changes stay aside until the next unlock asks again.
    auto asking = m_request.askFormerMasterPassword(prompt);
    co_await std::move(asking);
}

QCoro::Task<CheckPasswordResult>
ProAuthenticationProcess::openSetAsideChanges(std::shared_ptr<ProVaultOrchestrator> vault, QString formerPassword)
{
    auto self = shared_from_this();
    showOverlay();
    std::exception_ptr failure;
    bool opened = false;
    try {
        opened = co_await vault->openSetAsideUnsentChanges(formerPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    hideOverlay();
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("ProAuthenticationProcess.openSetAsideChanges"));
        // Only the application's own exceptions travel to the dialog; others are reported above
        // and arrive as a null pointer, which the reader of the result must expect.
        co_return CheckPasswordResult(CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr});
    }
    if (const std::exception_ptr refused = vault->takeUnsaidUnshareRefusal()) {
        // An un-share these changes held is taken back: the user reads why.
        showErrorNotice(userFailureText(refused));
    }
    // False without an exception means the former password did not open the changes, so the dialog
    // gets a refusal rather than an error.
    co_return opened ? CheckPasswordResult(CheckPasswordSuccess{}) : CheckPasswordResult(CheckPasswordFailed{});
}

// Asks for the challenges and follows address changes on the way. Failures that concern this
// device first have their local consequences applied, then are thrown again so that
// createOrUnlockProVault can choose the message.
QCoro::Task<AuthenticationChallenges> ProAuthenticationProcess::getProVaultChallenges()
{
    auto self = shared_from_this();
    // A device without its key cannot prove itself. It is not revoked for that: the vault stays
    // (only the server's answer removes it) and the failure reaches the user.
    if (!(co_await ProDeviceAuthenticationKeyPairPersistor::get(m_vaultIndex))) {
        throw DeviceKeyUnavailableException();
    }
    // With a limit of 3, address changes are followed at counts 0, 1 and 2; a fourth in a row, at
    // count 3, is rethrown. That makes four requests at most and stops two addresses pointing at
    // each other from looping forever.
    for (int emailChanges = 0;; ++emailChanges) {
        std::exception_ptr failure;
        AuthenticationChallenges challenges = DeviceChallenge{};
        try {
            // Fetched anew in each round: after updateEmail the index leads to another
            // orchestrator, and the previous API object belongs to the former address.
            const std::shared_ptr<VornalisProApi> api = vault()->proApi();
            challenges = co_await api->getAuthenticationChallenges();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            co_return challenges;
        }
        if (const auto* moved = exceptionAs<NewEmailAddressException>(failure);
            moved && emailChanges < kMaxEmailChanges) {
            co_await updateEmail(moved->newEmailAddress());
            continue;
        }
        // A deactivated device loses its offline data but the vault stays in the list, while a
        // revoked device loses the vault entry as well.
        if (isA<RevokedByAdminException>(failure)) {
            co_await ProVaultOrchestrator::dropOfflineDataOfDeactivatedDevice(m_vaultIndex, false);
        } else if (isA<ProDeviceRevokedException>(failure)) {
            co_await subStoryDeleteProVaultFromVaultListAndLocalData(m_vaultIndex);
        }
        std::rethrow_exception(failure);
    }
}

// Records the new address in the stored vault list, then swaps the orchestrator for one built from
// the updated description. A pointer taken from vault() before this call still refers to the
// former one.
QCoro::Task<void> ProAuthenticationProcess::updateEmail(QString email)
{
    auto self = shared_from_this();
    VaultListServices& list = vaultListServices();
    // A copy is edited, and takes effect only through setRawVaultList below.
    QList<ProVaultPublicDescription> descriptions = list.rawVaultList().proVaultList;
    for (ProVaultPublicDescription& description : descriptions) {
        if (description.index == m_vaultIndex) {
            description = description.withEmail(email);
        }
    }
    list.setRawVaultList(list.rawVaultList().withProVaultList(descriptions));
    // Saved before the orchestrator is replaced: if saving throws, the former one stays
    // registered.
    co_await list.persistRawVaultList();
    list.registerProVault(ProVaultOrchestrator::create(vault()->description().withEmail(email)));
    list.recomputeState();
}

// Tries the password kept behind biometrics first. Everything short of a successful unlock ends at
// the password dialog, so a biometric problem alone never closes the attempt.
QCoro::Task<bool> ProAuthenticationProcess::tryAllAuthMethods(DeviceAndPasswordChallenge challenge)
{
    auto self = shared_from_this();
    showOverlay();
    std::exception_ptr failure;
    std::optional<BiometryAuthResult> biometry;
    try {
        biometry =
            co_await vault()->proAuthenticateWithBiometry(m_request.biometryPromptTitle, m_request.biometryCancelLabel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("_tryAllAuthMethods"));
        hideOverlay();
        co_return co_await attemptUnlockingProVaultWithPassword(challenge);
    }
    if (const auto* success = std::get_if<BiometryAuthSuccess>(&*biometry)) {
        LocalLogger::log(QStringLiteral("Biometry authorization success"));
        // The stored password goes through the same server check as a typed one, since the master
        // password may have changed since it was stored.
        const CheckPasswordResult checked = co_await checkMasterPasswordCandidate(success->password);
        hideOverlay();
        if (std::holds_alternative<CheckPasswordSuccess>(checked)) {
            co_return true;
        }
        if (std::holds_alternative<CheckPasswordFailed>(checked)) {
            // Set before the dialog opens: the next password the server accepts then replaces the
            // stored one in unlockProVaultWithPassword.
            m_mustUpdateBiometricPassword = true;
            m_request.onError(UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPassword);
        } else if (std::holds_alternative<CheckPasswordTemporized>(checked)) {
            m_mustUpdateBiometricPassword = true;
            m_request.onError(UiStoryOnSelectVaultForUnlockErrors::outdatedBiometricPasswordTemporized);
        } else {
            // The pointer is null when the failure was not one of the application's own
            // exceptions, so it is tested before a text is made from it.
            const std::exception_ptr error = std::get<CheckPasswordError>(checked).exception;
            showErrorNotice(error ? userFailureText(error) : QStringLiteral("Unknown error"));
        }
    } else if (const auto* failed = std::get_if<BiometryAuthFail>(&*biometry)) {
        LocalLogger::log(QStringLiteral("Biometry authorization failed with status ") + toString(failed->status));
    }
    co_return co_await attemptUnlockingProVaultWithPassword(challenge);
}

MasterPasswordDialogRequest ProAuthenticationProcess::passwordPrompt(bool canShowForgotten) const
{
    const ProVaultPublicDescription description = vault()->description();
    MasterPasswordDialogRequest prompt;
    prompt.vaultDescriptors = QStringList{description.config.bankName, description.email};
    prompt.vaultIndex = m_vaultIndex;
    prompt.isPro = true;
    prompt.canShowForgotten = canShowForgotten;
    return prompt;
}

// Shows the dialog and checks each candidate through the callback, online or offline as the flag
// says. The unlock itself happens inside that callback; the dialog's answer only tells whether a
// candidate was accepted.
QCoro::Task<bool> ProAuthenticationProcess::showPrompt(bool offline, bool canShowForgotten)
{
    auto self = shared_from_this();
    MasterPasswordDialogRequest prompt = passwordPrompt(canShowForgotten);
    std::weak_ptr<ProAuthenticationProcess> weak = self;
    prompt.onCheckPassword = [weak, offline](QString candidate) -> QCoro::Task<CheckPasswordResult> {
        const auto process = weak.lock();
        if (!process) {
            co_return CheckPasswordResult(CheckPasswordError{});
        }
        if (offline) {
            co_return co_await process->checkMasterPasswordCandidateOffline(candidate);
        }
        co_return co_await process->checkMasterPasswordCandidate(candidate);
    };
    // The dialog answers the accepted password, or nothing when the user closed it.
    auto showing = m_request.askMasterPassword(prompt);
    const std::optional<QString> accepted = co_await std::move(showing);
    co_return accepted.has_value();
}

QCoro::Task<bool> ProAuthenticationProcess::attemptUnlockingProVaultWithPassword(DeviceAndPasswordChallenge challenge)
{
    auto self = shared_from_this();
    // The overlay would otherwise cover the dialog. Each candidate check shows it again while it
    // works.
    hideOverlay();
    addLog(QStringLiteral("show master password prompt"));
    // The forgotten-password choice depends on the server holding a password backup.
    co_return co_await showPrompt(false, challenge.hasPasswordBackup);
}

// Unlocks with the candidate and translates the outcome for the dialog: success, wrong password,
// blocked until a date, or error. The exceptions of the unlock are caught here, so the dialog
// stays usable for another try.
QCoro::Task<CheckPasswordResult> ProAuthenticationProcess::checkMasterPasswordCandidate(QString candidate)
{
    auto self = shared_from_this();
    AppStateServices& app = appStateServices();
    showOverlay();
    std::exception_ptr failure;
    try {
        const NonFatalErrors failures = co_await unlockProVaultWithPassword(candidate);
        logFailures(QStringLiteral("unlockProVaultWithPassword error: "), failures);
        co_await app.fetchProDevices();
    } catch (...) {
        failure = std::current_exception();
    }
    hideOverlay();
    if (!failure) {
        co_return CheckPasswordResult(CheckPasswordSuccess{});
    }
    // Comes before the cases are told apart, so that no kind of refusal leaves the candidate in a
    // locked vault.
    forgetRefusedCandidate();
    if (isA<WrongMasterPasswordException>(failure)) {
        LocalLogger::log(QStringLiteral("_checkMasterPasswordCandidate WrongMasterPassword"));
        co_return CheckPasswordResult(CheckPasswordFailed{});
    }
    if (const auto* blocked = exceptionAs<AuthBlockedException>(failure)) {
        LocalLogger::log(QStringLiteral("_checkMasterPasswordCandidate AuthBlocked"));
        // Carries the date of the next permitted try, so the dialog can tell a wait from a wrong
        // password.
        co_return CheckPasswordResult(CheckPasswordTemporized{blocked->nextRetryDate()});
    }
    if (isA<ProDeviceRevokedException>(failure)) {
        LocalLogger::log(QStringLiteral("_checkMasterPasswordCandidate Revoked"));
        co_await subStoryDeleteProVaultFromVaultListAndLocalData(m_vaultIndex);
        co_return CheckPasswordResult(CheckPasswordError{failure});
    }
    reportExceptionInBackground(failure, QStringLiteral("_checkMasterPasswordCandidate"));
    co_return CheckPasswordResult(CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr});
}

// The order matters: the password is set first because the authentication needs it, and the server
// must accept it before it is stored for biometrics or any vault data is loaded. A refusal leaves
// as an exception.
QCoro::Task<NonFatalErrors> ProAuthenticationProcess::unlockProVaultWithPassword(QString password)
{
    auto self = shared_from_this();
    const std::shared_ptr<ProVaultOrchestrator> opening = vault();
    opening->setMasterPassword(password);
    const std::shared_ptr<VornalisProApi> api = opening->proApi();
    co_await api->fullReauth();
    if (m_mustUpdateBiometricPassword) {
        co_await opening->setupAuthenticationWithBiometrics();
        // Cleared only after the new password is stored; if that step throws, the next accepted
        // candidate tries again.
        m_mustUpdateBiometricPassword = false;
    }
    NonFatalErrors failures = co_await opening->initVaultData(true);
    if (const std::exception_ptr refused = opening->takeUnsaidUnshareRefusal()) {
        // An un-share kept since an earlier session is taken back: the user reads why.
        showErrorNotice(userFailureText(refused));
    }
    co_return failures;
}

// Last resort after the online rounds failed. It follows the same path, biometrics and then the
// dialog, but checks the password against the offline copy.
QCoro::Task<bool> ProAuthenticationProcess::unlockProVaultOffline(bool isNetworkError)
{
    auto self = shared_from_this();
    AppStateServices& app = appStateServices();
    LocalLogger::log(QStringLiteral("trying _unlockProVaultOffline"));
    // Without a copy there is nothing to check a password against, so no prompt appears. Only a
    // network failure is reported here; the caller shows the notice for the others.
    if (!ProVaultOfflineCache::hasOfflineCache(m_vaultIndex)) {
        if (isNetworkError) {
            m_request.onError(UiStoryOnSelectVaultForUnlockErrors::connectionIssue);
        }
        co_return false;
    }
    // Stays on after this method returns; the next challenges obtained from the server switch it
    // off.
    app.setProCacheMode(true);
    showOverlay();
    std::exception_ptr failure;
    try {
        const BiometryAuthResult biometry =
            co_await vault()->proAuthenticateWithBiometry(m_request.biometryPromptTitle, m_request.biometryCancelLabel);
        if (const auto* success = std::get_if<BiometryAuthSuccess>(&biometry)) {
            const std::pair<bool, NonFatalErrors> outcome =
                co_await unlockProVaultWithPasswordOffline(success->password);
            logFailures(QStringLiteral("unlockProVaultWithPassword error: "), outcome.second);
            hideOverlay();
            markSynchronisationFailed();
            co_return outcome.first;
        }
        if (const auto* failed = std::get_if<BiometryAuthFail>(&biometry)) {
            LocalLogger::log(QStringLiteral("Biometry auth failed with status ") + toString(failed->status));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A stored password that does not open the copy arrives here as an exception. It is dropped
    // from the vault, and the user can still type one below.
    if (failure) {
        forgetRefusedCandidate();
        reportExceptionInBackground(failure, QStringLiteral("_unlockProVaultOffline"));
    }
    co_return co_await unlockProVaultOfflineWithPassword();
}

QCoro::Task<bool> ProAuthenticationProcess::unlockProVaultOfflineWithPassword()
{
    auto self = shared_from_this();
    hideOverlay();
    // The forgotten-password choice is not offered offline, whatever the server had said about a
    // backup.
    co_return co_await showPrompt(true, false);
}

// Offline counterpart of checkMasterPasswordCandidate, with the same results for the dialog but no
// device list fetch and no revocation case.
QCoro::Task<CheckPasswordResult> ProAuthenticationProcess::checkMasterPasswordCandidateOffline(QString candidate)
{
    auto self = shared_from_this();
    showOverlay();
    std::exception_ptr failure;
    bool opened = false;
    try {
        const std::pair<bool, NonFatalErrors> outcome = co_await unlockProVaultWithPasswordOffline(candidate);
        logFailures(QStringLiteral("unlockProVaultWithPasswordOffline error: "), outcome.second);
        opened = outcome.first;
    } catch (...) {
        failure = std::current_exception();
    }
    hideOverlay();
    if (!failure) {
        if (opened) {
            co_return CheckPasswordResult(CheckPasswordSuccess{});
        }
        forgetRefusedCandidate();
        // Not a wrong password: the offline copy could not be obtained, so the result is an error
        // without an exception.
        co_return CheckPasswordResult(CheckPasswordError{});
    }
    forgetRefusedCandidate();
    if (isA<WrongMasterPasswordException>(failure)) {
        co_return CheckPasswordResult(CheckPasswordFailed{});
    }
    if (const auto* blocked = exceptionAs<AuthBlockedException>(failure)) {
        co_return CheckPasswordResult(CheckPasswordTemporized{blocked->nextRetryDate()});
    }
    reportExceptionInBackground(failure, QStringLiteral("_checkMasterPasswordCandidateOffline"));
    co_return CheckPasswordResult(CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr});
}

// The flag in the pair tells only whether an offline copy was there to open. A wrong password is
// not reported as false: it leaves as an exception.
QCoro::Task<std::pair<bool, NonFatalErrors>>
ProAuthenticationProcess::unlockProVaultWithPasswordOffline(QString password)
{
    auto self = shared_from_this();
    const std::shared_ptr<ProVaultOrchestrator> opening = vault();
    // Set before the copy is opened, because decrypting the copy is what checks the password.
    // Callers must clear it again when this fails.
    opening->setMasterPassword(password);
    std::optional<RawProVaultOfflineCacheContent> cache = co_await ProVaultOfflineCache::readOfflineCache(m_vaultIndex);
    if (!cache) {
        co_return std::pair<bool, NonFatalErrors>(false, {});
    }
    auto initialising = opening->initVaultDataOffline(*cache);
    NonFatalErrors failures = co_await std::move(initialising);
    co_return std::pair<bool, NonFatalErrors>(true, std::move(failures));
}

} // namespace vornalis
