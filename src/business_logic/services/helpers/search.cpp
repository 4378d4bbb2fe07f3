/*
 * Reduces a text to a plain key, so that texts differing only in case, listed accents, spaces or
 * punctuation compare equal. After lower-casing, each character goes through the folding table and
 * then through a filter.
 */
#include "business_logic/services/helpers/search.h"

namespace vornalis {

namespace {

// The folded letter of a lower-case character, or 0 when it is kept as it is.
char16_t foldedLetter(char16_t c)
{
    // Only lower-case forms are listed, so the caller has to lower-case the text first.
    switch (c) {
    case u'à':
    case u'â':
    case u'ª':
    case u'æ':
    case u'á':
    case u'ä':
    case u'ã':
    case u'å':
    case u'ā':
        return u'a';
    case u'é':
    case u'è':
    case u'ê':
    case u'ë':
    case u'ę':
    case u'ė':
    case u'ē':
        return u'e';
    case u'î':
    case u'ï':
    case u'ì':
    case u'í':
    case u'į':
    case u'ī':
        return u'i';
    case u'ô':
    case u'œ':
    case u'º':
    case u'ö':
    case u'ò':
    case u'ó':
    case u'õ':
    case u'ø':
    case u'ō':
        return u'o';
    case u'û':
    case u'ù':
    case u'ü':
    case u'ú':
    case u'ū':
        return u'u';
    case u'ÿ':
        return u'y';
    case u'ç':
    case u'ć':
    case u'č':
        return u'c';
    case u'ñ':
    case u'ń':
        return u'n';
    default:
        return 0;
    }
}

// Applied after folding, so a letter missing from the table, such as "ß", is dropped.
bool isKept(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'@'; }

} // namespace

QString prepareForSearchMatch(const QString& text)
{
    // For example, "Crème Brûlée n°5" becomes "cremebruleen5". A text with no kept character gives
    // an empty result.
    const QString lower = text.toLower();
    QString result;
    result.reserve(lower.size());
    for (const QChar ch : lower) {
        char16_t c = ch.unicode();
        if (const char16_t folded = foldedLetter(c)) {
            c = folded;
        }
        if (isKept(c)) {
            result.append(QChar(c));
        }
    }
    return result;
}

} // namespace vornalis
