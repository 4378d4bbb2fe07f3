#pragma once
// Every question the window asks, under a key of its own: each confirmation (`showConfirmationDialog`
// and the dialogs built on it) and each dialog that asks the user to choose between actions. A
// question is named at one place of the code only, where it is asked; what its confirming choice
// puts at stake decides which choice the keyboard starts on and how the confirming choice is drawn,
// so that a hasty Return or Space never deletes, revokes, grants or discloses anything.
#include <QString>

#include <optional>
#include <vector>

namespace vornalis {

// What confirming a question does.
enum class Stake {
    // Nothing is deleted, revoked, granted or disclosed: the keyboard starts on confirming.
    none,
    // It stops a procedure under way and loses nothing: the keyboard starts on the choice that
    // stays; confirming is drawn as any other choice.
    stops,
    // It hands something over, discloses it or changes someone's rights, which cannot be taken
    // back at once: the keyboard starts on cancelling; confirming is drawn orange.
    changesAccess,
    // It deletes, revokes or loses something: the keyboard starts on cancelling; confirming is
    // drawn red.
    destroys,
};

// The questions, each with its stake. The key of a question is its name here.
#define VORNALIS_QUESTIONS(X)                                                                                          \
    X(leaveChangedForm, destroys)                                                                                      \
    X(lockLosingUnsentChanges, destroys)                                                                               \
    X(quitLosingUnsentChanges, destroys)                                                                               \
    X(closeLosingUnsentChanges, destroys)                                                                              \
    X(useOneTimePasswordLink, none)                                                                                    \
    X(shareCredential, none)                                                                                           \
    X(shareFolder, none)                                                                                               \
    X(continueDespiteOutdatedDevices, destroys)                                                                        \
    X(deleteCredential, destroys)                                                                                      \
    X(deleteSharedCredential, destroys)                                                                                \
    X(deleteFolder, destroys)                                                                                          \
    X(deleteSharedFolder, destroys)                                                                                    \
    X(unshareCredential, destroys)                                                                                     \
    X(leaveSharedCredential, destroys)                                                                                 \
    X(leaveSharedFolder, destroys)                                                                                     \
    X(deleteOneTimePasswordKey, destroys)                                                                              \
    X(deleteSelection, destroys)                                                                                       \
    X(moveToFolder, none)                                                                                              \
    X(openInsecureLink, changesAccess)                                                                                 \
    X(leaveBrowserSetup, stops)                                                                                        \
    X(revokeBrowser, destroys)                                                                                         \
    X(deleteImportedFile, destroys)                                                                                    \
    X(exportFormat, none)                                                                                              \
    X(entrustDataBackup, changesAccess)                                                                                \
    X(revokeDataBackup, destroys)                                                                                      \
    X(giveMasterPasswordBackup, changesAccess)                                                                         \
    X(revokeMasterPasswordBackup, destroys)                                                                            \
    X(confirmContactIdentity, changesAccess)                                                                           \
    X(contactAppVersion, none)                                                                                         \
    X(deleteContact, destroys)                                                                                         \
    X(removeVaultPassword, destroys)                                                                                   \
    X(deactivateForgottenPasswordProcedure, destroys)                                                                  \
    X(deleteVault, destroys)                                                                                           \
    X(suggestVaultPassword, none)                                                                                      \
    X(removeVaultFromList, destroys)                                                                                   \
    X(removeOrganisationVaultFromList, destroys)                                                                       \
    X(deletePaymentItem, destroys)                                                                                     \
    X(quitPairing, stops)                                                                                              \
    X(revokePersonalDevice, destroys)                                                                                  \
    X(revokeOrganisationDevice, destroys)                                                                              \
    X(removeOwnership, changesAccess)                                                                                  \
    X(makeOwner, changesAccess)                                                                                        \
    X(excludeMember, destroys)                                                                                         \
    X(leaveSharedVault, destroys)                                                                                      \
    X(removeOrganisationOwnership, changesAccess)                                                                      \
    X(makeOrganisationOwner, changesAccess)                                                                            \
    X(excludeOrganisationMember, destroys)                                                                             \
    X(leaveOrganisationSharedVault, destroys)                                                                          \
    X(giveOrganisationAccess, changesAccess)                                                                           \
    X(appUpdate, none)                                                                                                 \
    X(appRating, none)

enum class Question {
#define VORNALIS_QUESTION_ENUMERATOR(name, stake) name,
    VORNALIS_QUESTIONS(VORNALIS_QUESTION_ENUMERATOR)
#undef VORNALIS_QUESTION_ENUMERATOR
};

struct QuestionInfo {
    Question question;
    QString key;
    Stake stake;
};

// Every question, in the order above.
const std::vector<QuestionInfo>& everyQuestion();
QString questionKey(Question question);
Stake stakeOf(Question question);

} // namespace vornalis
