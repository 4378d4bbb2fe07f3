#pragma once
// The recipients screen's actions on a personal shared vault of the current vault: invite a
// trusted contact, give or withdraw the owner right, exclude a member, leave. Each does nothing
// when no vault is current; otherwise it runs behind the loading overlay with the synchronisation
// indicator, and on failure reports under its own name and calls `onError` with the failure when
// it belongs to the application's family (with nothing otherwise).
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/external_models/perso_server_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

using SharedVaultStoryError = std::function<void(std::exception_ptr)>;

// The trusted contacts of the current (unlocked, personal) vault that are not members of the
// shared vault holding the element; empty otherwise.
QList<TrustedContactCache> invitableContactList(const QString& elementId);

// No invitable contact: `onNoContact`, nothing shown. The picker answering nothing ends the story.
// A contact who has not confirmed the relationship yet: `onUnconfirmedContact`.
QCoro::Task<void> storyPersoSharedVaultAddRecipient(
    SharedVaultStoryError onError, std::function<void()> onNoContact, std::function<void()> onUnconfirmedContact,
    std::function<void()> onSuccess,
    std::function<QCoro::Task<std::optional<QString>>(QList<TrustedContactCache>)> pickContact, QString elementId);
QCoro::Task<void> storyPersoSharedVaultGiveOwnership(SharedVaultStoryError onError, std::function<void()> onSuccess,
                                                     PersoSharedVaultRecipient recipient, QString elementId);
QCoro::Task<void> storyPersoSharedVaultRemoveOwnership(SharedVaultStoryError onError, std::function<void()> onSuccess,
                                                       PersoSharedVaultRecipient recipient, QString elementId);
QCoro::Task<void> storyPersoSharedVaultExcludeRecipient(SharedVaultStoryError onError, std::function<void()> onSuccess,
                                                        PersoSharedVaultRecipient recipient, QString elementId);
QCoro::Task<void> storyPersoSharedVaultLeave(std::optional<std::int64_t> myRecipientIndex,
                                             SharedVaultStoryError onError, std::function<void()> onSuccess,
                                             QString elementId);

// The shared vault's name and members from the current vault's state; nothing unless the current
// personal vault is unlocked and holds that shared vault. Like the two below, never throws.
std::optional<SharedVaultDTO> findPersoSharedVault(const QString& elementId);
// This user's recipient index in the shared vault of the current personal vault.
std::optional<std::int64_t> findMyRecipientIndex(const QString& elementId);
bool storyIsRecipientOwner(const QString& elementId, std::int64_t recipientIndex);

} // namespace vornalis
