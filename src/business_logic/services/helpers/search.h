#pragma once
// The normalisation applied on both sides of every search comparison.
#include <QString>

namespace vornalis {

// Lower-cases the text, folds the accented letters of French and nearby languages to their
// base letter (a ligature such as "æ" or "œ" becoming one letter), then keeps only a-z, 0-9 and
// "@".
QString prepareForSearchMatch(const QString& text);

} // namespace vornalis
