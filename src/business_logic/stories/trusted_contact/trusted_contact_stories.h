#pragma once
// The trusted-contact screens' and links' use cases on the current personal vault: invitations and
// their acceptance, renaming and revoking a contact, and the data and master-password backups a
// contact holds. Each runs in the story frame (breadcrumb, overlay, the synchronisation indicator
// for those whose operation synchronises the log, report under its name) and never throws. A story
// that changes the vault answers its success with the outcome of that change (saved here, and
// whether and why not synchronised): what the server had to do first is done, and the change is
// written on this device.
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/trusted_contact_state.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace vornalis {

using ContactStoryCallback = std::function<void()>;
using ContactConfirmation = std::function<QCoro::Task<bool>()>;

QCoro::Task<void> storyInviteNewTrustedContact(QString contactName, std::optional<QString> initialName, QString myName,
                                               std::function<void(PhysicalDataTransferDTO, SaveOutcome)> onSuccess,
                                               ContactStoryCallback onError);
QCoro::Task<void> storyReinviteTrustedContact(TrustedContactState contact,
                                              std::function<void(PhysicalDataTransferDTO, QString)> onSuccess,
                                              ContactStoryCallback onError);
// A code of the user's own vault: `onSelfInvitation`; a withdrawn invitation: `onInvitationRevoked`
// (neither reported); anything else is reported and goes to `onBadCode`.
QCoro::Task<void> storyRetrieveContactName(QString code, std::function<void(TrustedContactData)> onSuccess,
                                           ContactStoryCallback onSelfInvitation,
                                           ContactStoryCallback onInvitationRevoked, ContactStoryCallback onBadCode);
QCoro::Task<void> storyChooseNewContactName(TrustedContactData data, QString name, OnSaved onSuccess,
                                            ContactStoryCallback onError);
QCoro::Task<void> storyEditTrustedContactName(TrustedContactState contact, QString newName, OnSaved onSuccess,
                                              ContactStoryCallback onError);
QCoro::Task<void> storyDeleteTrustedContact(TrustedContactState contact, ContactConfirmation confirm, OnSaved onSuccess,
                                            ContactStoryCallback onError);
QCoro::Task<void> storyInitDataBackupWithContact(TrustedContactState contact, ContactConfirmation confirm,
                                                 OnSaved onSuccess, ContactStoryCallback onError);
QCoro::Task<void> storyCancelDataBackupWithContact(TrustedContactState contact, ContactConfirmation confirm,
                                                   OnSaved onSuccess, ContactStoryCallback onError);
QCoro::Task<void> storyGenerateContactDataBackupCode(TrustedContactState contact, ContactConfirmation confirm,
                                                     std::function<void(PhysicalDataTransferDTO)> onSuccess,
                                                     ContactStoryCallback onError);
QCoro::Task<void> storyInitMasterPasswordBackupWithContact(TrustedContactState contact, OnSaved onSuccess,
                                                           ContactStoryCallback onError);
QCoro::Task<void> storyCancelMasterPasswordBackupWithContact(TrustedContactState contact, ContactConfirmation confirm,
                                                             OnSaved onSuccess, ContactStoryCallback onError);
// `acceptsKeyList`: whether the contact's application takes the list of every key received (a
// dismissed question counts as no: only the last key is sent).
QCoro::Task<void> storyGenerateContactMasterPasswordBackupCode(TrustedContactState contact, ContactConfirmation confirm,
                                                               ContactConfirmation acceptsKeyList,
                                                               std::function<void(PhysicalDataTransferDTO)> onSuccess,
                                                               ContactStoryCallback onError);
// Without a current vault both stop before the overlay; the error callback gets the failure of the
// application's family (nothing for any other), before the report.
QCoro::Task<void>
storyActivatForgottenPasswordProcedure(std::function<QCoro::Task<std::optional<QString>>()> pickContact,
                                       OnSaved onSuccess, std::function<void(std::exception_ptr)> onError);
QCoro::Task<void> storyDeactivatForgottenPasswordProcedure(QString relationshipId, ContactConfirmation confirm,
                                                           OnSaved onSuccess,
                                                           std::function<void(std::exception_ptr)> onError);

// A contact-invitation link: the user interface's answers, set once by the application shell. A
// field left unset makes the link fail and be reported.
struct ContactProtocolCallbacks {
    static std::function<QCoro::Task<std::optional<std::int64_t>>()> requestChooseVaultToUnlock;
    static std::function<void(TrustedContactData)> onSuccess;
    static std::function<void()> onBadFormat;
    static std::function<void()> onSelfInvitationError;
    static std::function<void()> onInvitationRevokedError;
    static std::function<void()> badCodeError;
};
QCoro::Task<void> handleContactProtocolLink(QUrl link);

} // namespace vornalis
