/*
 * Reports the failure of a save from inside a story's error callback, choosing between an error
 * alone and a success shown with its error.
 */
#include "gui/kit/save_failure.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"
#include "gui/l10n/exception_messages.h"
#include "gui/kit/notifications.h"

namespace vornalis {

bool showSaveFailure(const QString& savedText)
{
    // Fetched once, so the kept-or-not test and the sentence shown concern the same failure.
    const std::exception_ptr failure = storyFailureBeingHandled();
    if (!changesKeptDespite(failure)) {
        VornalisNotifications::error(errorSentence(failure));
        return false;
    }
    showKeptChange(savedText, failure);
    return true;
}

void showKeptChange(const QString& savedText, const std::exception_ptr& failure)
{
    // Together, the success first: neither replaces the other.
    VornalisNotifications::clear();
    VornalisNotifications::multiple({{savedText, NotificationType::success}, {errorSentence(failure), NotificationType::error}});
}

} // namespace vornalis
