/*
 * Maps a strength rating to a pair of colours and to a sentence of advice, each through a switch
 * and without any state. Neither switch has a default label, so a rating added to the enumeration
 * would reach the return after the switch until it gets a case of its own.
 */
#include "business_to_ui_model/strength_presentation.h"

namespace vornalis {

namespace {
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kTransparent = 0x00000000;
constexpr quint32 kDarkBlue = 0xFF2C5384;
} // namespace

StrengthPresentation strengthPresentation(Strength strength)
{
    switch (strength) {
    case Strength::weak:
        // The first byte is the opacity: 0xFFB00020 is fully opaque, with red B0, green 00 and
        // blue 20.
        return {kWhite, 0xFFB00020};
    case Strength::medium:
        return {kWhite, 0xFFF6A400};
    // Strong and unknown share dark blue on a transparent background; only the advice text tells
    // them apart.
    case Strength::strong:
    case Strength::unknown:
        break;
    }
    return {kDarkBlue, kTransparent};
}

QString strengthDescription(Strength strength, const QString& language)
{
    // The match is exact: "fr" gives French, while "fr_FR" or "FR" gives English.
    const bool french = language == QLatin1String("fr");
    switch (strength) {
    case Strength::weak:
        return french
            ? QStringLiteral("Le mot de passe associé à ce compte est très faible ou utilisé dans de nombreux "
                             "autres comptes de votre coffre-fort. Nous vous conseillons de le changer au plus vite.")
            : QStringLiteral("The password associated with this account is very weak or used in many other "
                             "accounts in your vault. We advise you to change it as soon as possible.");
    case Strength::medium:
        return french
            ? QStringLiteral("Le mot de passe associé à ce compte n'est pas très fort ou pas unique. Il serait "
                             "préférable de le changer.")
            : QStringLiteral("The password associated with this account is not very strong or not unique. It "
                             "would be better to change it.");
    case Strength::strong:
        return french
            ? QStringLiteral("Le mot de passe associé à ce compte est fort et unique. C'est parfait !")
            : QStringLiteral("The password associated with this account is strong and unique. That's perfect!");
    case Strength::unknown:
        break;
    }
    return french ? QStringLiteral("La force du mot de passe n'a pas pu être évaluée. Veuillez nous contacter.")
                  : QStringLiteral("The password strength could not be evaluated. Please contact us.");
}

} // namespace vornalis
