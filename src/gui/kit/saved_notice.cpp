#include "gui/kit/saved_notice.h"

#include "gui/kit/notifications.h"
#include "gui/l10n/exception_messages.h"

namespace vornalis {

void showSaved(const QString& savedText, const SaveOutcome& outcome, NotificationType type)
{
    // Together, the success first: neither replaces the other.
    VornalisNotifications::clear();
    if (!outcome.notSynchronisedBecause) {
        VornalisNotifications::multiple({{savedText, type}});
        return;
    }
    VornalisNotifications::multiple(
        {{savedText, type}, {errorSentence(outcome.notSynchronisedBecause), NotificationType::error}});
}

void addNotSynchronisedReason(const SaveOutcome& outcome)
{
    if (outcome.notSynchronisedBecause) {
        VornalisNotifications::multiple({{errorSentence(outcome.notSynchronisedBecause), NotificationType::error}});
    }
}

void showSaveRefused(const std::optional<QString>& ownWords)
{
    VornalisNotifications::error(ownWords && !storyFailureRefusedAWrite() ? *ownWords : storyFailureSentence());
}

} // namespace vornalis
