#include "gui/kit/saved_notice.h"

#include "business_logic/business_state/neighbours/change_fate.h"
#include "gui/kit/notifications.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"

namespace vornalis {

QList<QPair<QString, NotificationType>> notSynchronisedNotices(const SaveOutcome& outcome)
{
    QList<QPair<QString, NotificationType>> notices;
    if (outcome.notSynchronisedBecause) {
        notices.append({errorSentence(outcome.notSynchronisedBecause), NotificationType::error});
    }
    if (outcome.lostAtLock) {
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

void addNotSynchronisedReason(const SaveOutcome& outcome)
{
    const QList<QPair<QString, NotificationType>> notices = notSynchronisedNotices(outcome);
    if (!notices.isEmpty()) {
        VornalisNotifications::multiple(notices);
    }
}

void showSaveRefused(const std::optional<QString>& ownWords)
{
    VornalisNotifications::error(ownWords && !storyFailureRefusedAWrite() ? *ownWords : storyFailureSentence());
}

void showFailedWithReason(const QString& ownWords)
{
    const std::exception_ptr failure = storyFailureBeingHandled();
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
