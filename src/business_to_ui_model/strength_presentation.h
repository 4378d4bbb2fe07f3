#pragma once
// How the screens present each password strength rating: its colours and its advice.
#include "business_logic/services/strength/strength.h"

#include <QString>
#include <QtGlobal>

namespace vornalis {

// Colours as 0xAARRGGBB, so that view models need no GUI type.
struct StrengthPresentation {
    quint32 textColor;
    quint32 bgColor;
};

StrengthPresentation strengthPresentation(Strength strength);

// The advice shown for a rating, in French for "fr" and in English for any other language.
QString strengthDescription(Strength strength, const QString& language);

} // namespace vornalis
