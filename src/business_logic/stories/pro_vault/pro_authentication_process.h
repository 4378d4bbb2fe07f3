#pragma once
// One attempt at opening an organisation vault. The server's challenges tell whether the vault
// exists yet: a new vault gets its first master password and content; an existing one is opened
// with the password kept behind biometrics, else with a password prompt, every password being
// checked by the server (signed device challenge and password challenge) before the vault data is
// downloaded. When the server cannot be reached, twice, the offline copy is opened with a password
// checked locally by decrypting it.
#include "business_logic/business_state/neighbours/pro_vault_services.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/pro_server_records.h"
#include "business_logic/stories/story_frame.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornalis {

class ProVaultOrchestrator;

class ProAuthenticationProcess : public std::enable_shared_from_this<ProAuthenticationProcess> {
public:
    // Consecutive address changes followed before giving up.
    static constexpr int kMaxEmailChanges = 3;

    // The vault, the biometric prompt's texts and the user-interface callbacks of the attempt.
    static std::shared_ptr<ProAuthenticationProcess> create(ProVaultUnlockRequest request);

    // True when the vault is open (or newly created and open); false when it stays locked.
    QCoro::Task<bool> createOrUnlockProVault(bool isRetrying = false);

    bool mustUpdateBiometricPassword() const { return m_mustUpdateBiometricPassword; }

private:
    void showOverlay();
    void hideOverlay();
    explicit ProAuthenticationProcess(ProVaultUnlockRequest request);

    std::shared_ptr<ProVaultOrchestrator> vault() const;
    QCoro::Task<AuthenticationChallenges> getProVaultChallenges();
    QCoro::Task<void> updateEmail(QString email);
    QCoro::Task<bool> tryAllAuthMethods(DeviceAndPasswordChallenge challenge);
    QCoro::Task<bool> attemptUnlockingProVaultWithPassword(DeviceAndPasswordChallenge challenge);
    QCoro::Task<CheckPasswordResult> checkMasterPasswordCandidate(QString candidate);
    QCoro::Task<NonFatalErrors> unlockProVaultWithPassword(QString password);
    QCoro::Task<bool> unlockProVaultOffline(bool isNetworkError);
    QCoro::Task<bool> unlockProVaultOfflineWithPassword();
    QCoro::Task<CheckPasswordResult> checkMasterPasswordCandidateOffline(QString candidate);
    QCoro::Task<std::pair<bool, NonFatalErrors>> unlockProVaultWithPasswordOffline(QString password);
    QCoro::Task<bool> showPrompt(bool offline, bool canShowForgotten);
    MasterPasswordDialogRequest passwordPrompt(bool canShowForgotten) const;
    // Once the vault is open: the former master password for the changes set aside, when any wait.
    QCoro::Task<void> askForSetAsideChanges();
    QCoro::Task<CheckPasswordResult> openSetAsideChanges(std::shared_ptr<ProVaultOrchestrator> vault,
                                                         QString formerPassword);
    // A refused candidate is not kept: the vault is locked and must hold no password.
    void forgetRefusedCandidate();
    // Through the request's notice callback; logged when the screen gave none.
    void showErrorNotice(const QString& text) const;

    std::int64_t m_vaultIndex;
    ProVaultUnlockRequest m_request;
    bool m_mustUpdateBiometricPassword = false;
    LoaderHold m_overlay;
};

} // namespace vornalis
