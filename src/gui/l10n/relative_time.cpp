/*
 * Measures the gap between two millisecond timestamps and walks up a ladder of thresholds, from
 * seconds to years, returning the sentence of the first one it stays under.
 */
#include "gui/l10n/relative_time.h"

#include "gui/l10n/l10n.h"

#include <cmath>

namespace vornalis {

QString relativeTimeText(std::int64_t thenMs, std::int64_t nowMs)
{
    const AppLocalizations& texts = l10n();
    // A date in the future gives a negative gap, which is raised to 0.
    const double seconds = double(std::max<std::int64_t>(0, nowMs - thenMs)) / 1000.0;
    const double minutes = seconds / 60;
    const double hours = minutes / 60;
    const double days = hours / 24;
    const double months = days / 30;
    const double years = days / 365;
    // Counts round to the nearest whole: 100 seconds is 1.67 minutes and reads as 2. The singular
    // ranges end at 1.5 or 2 units, so a plural starts at 2.
    const auto count = [](double value) { return QString::number(std::llround(value)); };
    if (seconds < 45) {
        return texts.ago_moment();
    }
    if (seconds < 90) {
        return texts.ago_minute();
    }
    if (minutes < 45) {
        return texts.ago_minutes(count(minutes));
    }
    if (minutes < 90) {
        return texts.ago_hour();
    }
    if (hours < 24) {
        return texts.ago_hours(count(hours));
    }
    if (hours < 48) {
        return texts.ago_day();
    }
    if (days < 30) {
        return texts.ago_days(count(days));
    }
    if (days < 60) {
        return texts.ago_month();
    }
    if (days < 365) {
        return texts.ago_months(count(months));
    }
    if (years < 2) {
        return texts.ago_year();
    }
    return texts.ago_years(count(years));
}

} // namespace vornalis
