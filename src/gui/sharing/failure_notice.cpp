#include "gui/sharing/failure_notice.h"

#include "gui/kit/notifications.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"

namespace vornalis {

void showMembershipFailure(const QString& ownWords, const std::exception_ptr& failure)
{
    QList<QPair<QString, NotificationType>> said{{ownWords, NotificationType::error}};
    const QString why = errorSentence(failure);
    // A failure without a sentence of its own adds nothing to the screen's words.
    if (why != l10n().an_error_occured()) {
        said.append({why, NotificationType::error});
    }
    VornalisNotifications::multiple(said);
}

} // namespace vornalis
