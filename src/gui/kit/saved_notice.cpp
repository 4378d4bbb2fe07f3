/*
 * Chooses the toasts that tell the user how a save ended, from a SaveOutcome when the change was
 * kept or from the story failure being handled when it was not. The functions for a kept change
 * take their extra toasts from notSynchronisedNotices, which asks diskRefusalReason for the words
 * of a disk refusal. The last two functions receive no failure and look up the current one, so
 * they belong inside a story's failure answer.
 */
#include "gui/kit/saved_notice.h"

#include "business_logic/business_state/neighbours/change_fate.h"
#include "gui/kit/notifications.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/system_reasons.h"

namespace vornalis {

namespace {

// Why this device did not write the change, in a few words that stand in a sentence.
QString diskRefusalReason(const std::exception_ptr& refusal)
{
    const AppLocalizations& texts = l10n();
    if (isA<DiskFullException>(refusal)) {
        return texts.system_reason_no_space();
    }
    // An error number of 0 gives no system reason to quote, so such a refusal falls through to the
    // general permission words below.
    if (const auto* notWritable = exceptionAs<FolderNotWritableException>(refusal);
        notWritable && notWritable->errorNumber() != 0) {
        return systemReasonWords(notWritable->errorNumber());
    }
    if (isA<FolderNotWritableException>(refusal)) {
        return texts.system_reason_permission();
    }
    return texts.kept_in_memory_reason_refused();
}

} // namespace

QList<QPair<QString, NotificationType>> notSynchronisedNotices(const SaveOutcome& outcome)
{
    // The server's notice and the memory notice are decided separately, so the list ends with
    // none, one or two entries, the server's first.
    QList<QPair<QString, NotificationType>> notices;
    if (isA<WrongMasterPasswordException>(outcome.notSynchronisedBecause)) {
        // The vault is open, so the password it holds was right: another device changed it.
        notices.append({l10n().kept_changes_password_changed_elsewhere(), NotificationType::error});
    } else if (outcome.notSynchronisedBecause) {
        notices.append({errorSentence(outcome.notSynchronisedBecause), NotificationType::error});
    }
    // The disk's refusal says as well that a lock or a quit before the server is reached loses it.
    if (outcome.notKeptOnDiskBecause) {
        notices.append({l10n().kept_in_memory_disk_refused(diskRefusalReason(outcome.notKeptOnDiskBecause)),
                        NotificationType::error});
    } else if (outcome.lostAtLock) {
        notices.append({l10n().saved_until_server_reached(), NotificationType::error});
    }
    return notices;
}

void showSaved(const QString& savedText, const SaveOutcome& outcome, NotificationType type)
{
    // Together, the success first: neither replaces the other.
    VornalisNotifications::clear();
    VornalisNotifications::multiple(QList<QPair<QString, NotificationType>>{{savedText, type}}
                                    + notSynchronisedNotices(outcome));
}

void showSavedUntilSynchronised(const QString& savedText, const QString& untilSynchronised, const SaveOutcome& outcome)
{
    QList<QPair<QString, NotificationType>> toasts{{savedText, NotificationType::success}};
    // A change that is not synchronised, was refused by the server and is lost at lock gives four
    // toasts: the success, this one, then the two notices.
    if (!outcome.synchronised) {
        toasts.append({untilSynchronised, NotificationType::error});
    }
    VornalisNotifications::clear();
    VornalisNotifications::multiple(toasts + notSynchronisedNotices(outcome));
}

void addNotSynchronisedReason(const SaveOutcome& outcome)
{
    const QList<QPair<QString, NotificationType>> notices = notSynchronisedNotices(outcome);
    if (!notices.isEmpty()) {
        VornalisNotifications::multiple(notices);
    }
}

void showSaveRefused(const std::optional<QString>& ownWords)
{
    // The caller's words need both conditions: when they are missing, or when a write was refused,
    // the failure's own sentence shows.
    VornalisNotifications::error(ownWords && !storyFailureRefusedAWrite() ? *ownWords : storyFailureSentence());
}

void showFailedWithReason(const QString& ownWords)
{
    const std::exception_ptr failure = storyFailureBeingHandled();
    // Tested before the server's refusal, so that a refused write shows its sentence without the
    // screen's words.
    if (storyFailureRefusedAWrite()) {
        VornalisNotifications::error(storyFailureSentence());
    } else if (isRefusedByServer(failure)) {
        VornalisNotifications::multiple(QList<QPair<QString, NotificationType>>{
            {ownWords, NotificationType::error}, {storyFailureSentence(), NotificationType::error}});
    } else {
        VornalisNotifications::error(ownWords);
    }
}

} // namespace vornalis
