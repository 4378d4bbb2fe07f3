/*
 * Converts a moment to its local calendar day, then formats it with the current language's
 * pattern.
 */
#include "gui/l10n/short_date.h"

#include "business_logic/services/helpers/date_time.h"
#include "gui/l10n/l10n.h"

#include <QDateTime>

namespace vornalis {

QString shortDateText(const DateTime& date)
{
    return QDateTime::fromMSecsSinceEpoch(date.millisecondsSinceEpoch()).date().toString(l10n().short_date_format());
}

} // namespace vornalis
