#pragma once
// A day as the user's language writes it in short, with the whole year ("3/7/2026" in English,
// "07/03/2026" in French), in local time.
#include <QString>

namespace vornalis {

class DateTime;

QString shortDateText(const DateTime& date);

} // namespace vornalis
