#pragma once
// The order in which people expect numbered names: "folder 9" before "folder 10".
#include <QString>
#include <QStringView>

namespace vornalis {

// Compares code unit by code unit, except that runs of ASCII digits are compared by their numeric
// value; equal values written with different numbers of leading zeros put the shorter run first;
// a text that is a prefix of another comes first. Negative, zero or positive, as a before b, equal
// or after. Case is significant: lower-case both sides first for a case-insensitive order.
int compareNatural(QStringView a, QStringView b);

// A key whose plain code-unit order is the natural order of the texts: each digit run becomes its
// significant digit count, its significant digits and its full length, all written with digits,
// so that lists sorted often can compare keys computed once.
QString naturalSortKey(QStringView text);
// The key of the lower-cased text.
QString naturalSortKeyIgnoringCase(const QString& text);

} // namespace vornalis
