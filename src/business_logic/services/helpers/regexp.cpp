/*
 * Builds the regular expressions of the input forms and the whole-value checks based on them. Each
 * expression is a static inside its function, compiled on first use and then handed out by
 * reference. The checks match against an anchored copy of the search pattern, also compiled once,
 * so that a match must span the entire text. One set of special characters feeds both the
 * strong-password pattern and the pattern for unallowed characters, which keeps the two in
 * agreement.
 */
#include "business_logic/services/helpers/regexp.h"

#include "business_logic/services/helpers/string_processing.h"

namespace vornalis {

namespace {

// "." of the patterns excludes every line break, not only the line feed.
const QString kAnyButLineBreak = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");

// Returns the special characters ready to stand between square brackets. The five characters with
// a meaning there get a backslash: without it, the "]" of the set would close the class early, and
// ")-#" would be read as a range running backwards, which makes the pattern invalid.
QString specialCharacterClassBody()
{
    QString body;
    for (const QChar c : passwordSpecialCharacters()) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(']') || c == QLatin1Char('[') || c == QLatin1Char('^')
            || c == QLatin1Char('-')) {
            body.append(QLatin1Char('\\'));
        }
        body.append(c);
    }
    return body;
}

// \A(?:...)\z: unlike "$", a final line feed does not count as the end of the text.
QRegularExpression anchored(const QRegularExpression& expression)
{
    // The options are not part of the pattern text, so they are carried over separately.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression.pattern()), expression.patternOptions());
}

} // namespace

const QString& passwordSpecialCharacters()
{
    static const QString characters = QStringLiteral(" @&(§!)-#°_\\$*€%£=+:/;.,?<>\"~•{¡}—≠÷…∞[]|µ^¨≤≥¿¥‰±"
                                                     "àâªæáäãåāéèêëęėēÿûùüúūîïìíįīôœºöòóõøōçćčñń"
                                                     "ÀÂÆÁÄÃÅĀÉÈÊËĘĖĒŸÛÙÜÚŪÎÏÌÍĮĪÔŒÖÒÓÕØŌÑŃÇĆČ");
    return characters;
}

const QRegularExpression& expiryDatePattern()
{
    static const QRegularExpression expression(QStringLiteral("[0-9/]"));
    return expression;
}

const QRegularExpression& cvvRegExp()
{
    static const QRegularExpression expression(QStringLiteral("\\d{3}\\d?\\d?"));
    return expression;
}

const QRegularExpression& expiryDateRegExp()
{
    static const QRegularExpression expression(QStringLiteral("^(0[1-9]|1[0-2])\\/([0-9]{2})$"));
    return expression;
}

const QRegularExpression& cardNumberRegExp()
{
    static const QRegularExpression expression(QStringLiteral("^\\d{12,19}$"));
    return expression;
}

const QRegularExpression& bicRegExp()
{
    // A whole value holds 8 letters and digits, or 11 with the optional last group, but not 9 or
    // 10.
    static const QRegularExpression expression(
        QStringLiteral("([a-zA-Z]{4} ?[a-zA-Z]{2}[a-zA-Z0-9]{2} ?([a-zA-Z0-9]{3})?)"));
    return expression;
}

const QRegularExpression& ibanCharacterSetRegExp()
{
    static const QRegularExpression expression(QStringLiteral("[A-Z]{2}[0-9 ]+"));
    return expression;
}

const QRegularExpression& unallowedCharactersRegExp()
{
    static const QRegularExpression expression(QStringLiteral("[^a-zA-Z0-9") + specialCharacterClassBody()
                                               + QStringLiteral("]"));
    return expression;
}

const QRegularExpression& strongPasswordRegExp()
{
    // Each lookahead scans from the start of the text for one kind of character, so the four kinds
    // may come in any order. The last part then asks for 12 characters in a row without a line
    // break. "Abcdefghij1!" has exactly 12 and all four kinds, so it matches; without the "!" it
    // fails on both counts.
    static const QRegularExpression expression = [] {
        const QString any = kAnyButLineBreak + QLatin1Char('*');
        return QRegularExpression(QStringLiteral("^(?=") + any + QStringLiteral("[a-z])(?=") + any
                                  + QStringLiteral("[A-Z])(?=") + any + QStringLiteral("\\d)(?=") + any
                                  + QLatin1Char('[') + specialCharacterClassBody() + QStringLiteral("])")
                                  + kAnyButLineBreak + QStringLiteral("{12,}"));
    }();
    return expression;
}

const QRegularExpression& emailRegExp()
{
    static const QRegularExpression expression(
        QStringLiteral("[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"));
    return expression;
}

bool isValidCvv(const QString& text)
{
    static const QRegularExpression whole = anchored(cvvRegExp());
    return whole.match(text).hasMatch();
}

bool isValidExpiryDate(const QString& text)
{
    // The pattern's own "$" would accept "12/30" followed by a line feed; the anchored copy
    // refuses it.
    static const QRegularExpression whole = anchored(expiryDateRegExp());
    return whole.match(text).hasMatch();
}

bool isValidCardNumber(const QString& text)
{
    static const QRegularExpression whole = anchored(cardNumberRegExp());
    // "1234-5678 9012" becomes "123456789012", whose 12 digits are the fewest accepted. Only the
    // number of digits is tested, not a check digit.
    return whole.match(removeNonNumericCharacters(text)).hasMatch();
}

bool isValidBic(const QString& text)
{
    static const QRegularExpression whole = anchored(bicRegExp());
    return whole.match(text).hasMatch();
}

bool hasIbanCharacterSet(const QString& text)
{
    static const QRegularExpression whole = anchored(ibanCharacterSetRegExp());
    // Tests the characters only, not the length or the check digits.
    return whole.match(text).hasMatch();
}

bool isValidEmail(const QString& text)
{
    // The pattern describes addresses in lower case; capitals typed by the user are accepted.
    static const QRegularExpression whole = anchored(emailRegExp());
    return whole.match(text.toLower()).hasMatch();
}

} // namespace vornalis
