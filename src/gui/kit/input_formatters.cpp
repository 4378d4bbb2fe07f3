/*
 * Rewrites typed text and works out where the cursor goes in the result. The card and expiry
 * formatters first filter the characters, then lay out what is left; the mask formatters do both
 * in one pass. A formatter keeps no state of its own: the installer remembers the field's previous
 * text, calls the formatter on each edit and writes the result back.
 */
#include "gui/kit/input_formatters.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace vornalis {

namespace {

bool isMaskAccepted(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

QString keepOnly(const QString& text, const std::function<bool(QChar)>& keep)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (keep(c)) {
            out.append(c);
        }
    }
    return out;
}

TextEditingValue keptCharacters(const TextEditingValue& value, const std::function<bool(QChar)>& keep)
{
    // The cursor keeps its place among the characters kept before it.
    const QString before = keepOnly(value.text.left(value.cursor), keep);
    // With the cursor after the "a" of "12a3", keeping digits gives "123" and cursor 2.
    return {keepOnly(value.text, keep), int(before.size())};
}

bool isFormatterDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

} // namespace

QString VornalisFormatters::totpKeyMask()
{
    QStringList groups;
    for (int i = 0; i < 36; ++i) {
        groups.append(QStringLiteral("XXXX"));
    }
    return groups.join(QLatin1Char(' '));
}

TextEditingValue blankSpaceEveryFourDigits(const TextEditingValue&, const TextEditingValue& newValue)
{
    if (newValue.cursor == 0) {
        return newValue;
    }
    QString out;
    const QString& text = newValue.text;
    for (int i = 0; i < text.size(); ++i) {
        out.append(text.at(i));
        if ((i + 1) % 4 == 0 && i + 1 != text.size()) {
            out.append(QLatin1Char(' '));
        }
    }
    return {out, int(out.size())};
}

TextEditingValue formatCardNumberInput(const TextEditingValue& oldValue, const TextEditingValue& newValue)
{
    // The blanks of the last grouping have to go first: "1234 5" grouped as it stands would get a
    // second blank.
    return blankSpaceEveryFourDigits(oldValue, keptCharacters(newValue, isFormatterDigit));
}

TextEditingValue upperCaseText(const TextEditingValue&, const TextEditingValue& newValue)
{
    return {newValue.text.toUpper(), newValue.cursor};
}

TextEditingValue expiryDateText(const TextEditingValue& oldValue, const TextEditingValue& newValue)
{
    const QString& text = newValue.text;
    // A change that keeps the length counts as deleting too, which matters only when the text ends
    // at its second character.
    const bool deleting = oldValue.text.size() >= text.size();
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('/')) {
            out.append(text.at(i));
        }
        // `i` counts the incoming text, slashes included: in "1/2" the slash at index 1 is dropped
        // and put back at once, so the text stays "1/2".
        if (i == 1 && !out.contains(QLatin1Char('/')) && !(deleting && i == text.size() - 1)) {
            out.append(QLatin1Char('/'));
        }
    }
    return {out, int(out.size())};
}

TextEditingValue formatExpiryDateInput(const TextEditingValue& oldValue, const TextEditingValue& newValue)
{
    return expiryDateText(
        oldValue, keptCharacters(newValue, [](QChar c) { return isFormatterDigit(c) || c == QLatin1Char('/'); }));
}

// With the mask "XX-XX", "a b!cde" gives "ab-cd": the blank and "!" are skipped, "-" is written
// once "c" arrives, and "e" finds no place left.
QString applyInputMask(const QString& mask, const QString& input)
{
    QString out;
    int position = 0;
    for (const QChar c : input) {
        if (position >= mask.size()) {
            break;
        }
        if (!isMaskAccepted(c)) {
            continue;
        }
        // The separators before the next place are the mask's own.
        while (position < mask.size() && mask.at(position) != QLatin1Char('X')) {
            out.append(mask.at(position));
            ++position;
        }
        // When the mask ends in separators, they have just been written but the character itself
        // has no place.
        if (position >= mask.size()) {
            break;
        }
        out.append(c);
        ++position;
    }
    return out;
}

TextFormatter maskFormatter(QString mask)
{
    return [mask](const TextEditingValue&, const TextEditingValue& newValue) {
        const QString before = applyInputMask(mask, newValue.text.left(newValue.cursor));
        const QString all = applyInputMask(mask, newValue.text);
        // The text before the cursor is masked alone to find the new cursor: under the key mask,
        // "abcde" with the cursor at its end becomes "abcd e" and cursor 6.
        return TextEditingValue{all, int(qMin(before.size(), all.size()))};
    };
}

TextFormatter totpKeyInputFormatter()
{
    const TextFormatter masked = maskFormatter(VornalisFormatters::totpKeyMask());
    return [masked](const TextEditingValue& oldValue, const TextEditingValue& newValue) {
        QString compact = newValue.text;
        compact.remove(QLatin1Char(' '));
        // Compared without blanks because the mask has already grouped the start of a link typed
        // by hand: the ":" arrives as "otpa uth:", which becomes "otpauth:" with the cursor moved
        // from 9 to 8.
        if (!compact.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive)) {
            return masked(oldValue, newValue);
        }
        const int blanksBeforeCursor = int(newValue.text.left(newValue.cursor).count(QLatin1Char(' ')));
        return TextEditingValue{compact, newValue.cursor - blanksBeforeCursor};
    };
}

void installTextFormatter(QLineEdit* field, TextFormatter formatter)
{
    // The text before the user's change, whichever of the two signals of a change comes first.
    struct History {
        QString prior;
        QString current;
    };
    // Shared by the two connections below, and freed with the last of them.
    auto history = std::make_shared<History>(History{field->text(), field->text()});
    QObject::connect(field, &QLineEdit::textChanged, field, [history](const QString& text) {
        history->prior = history->current;
        history->current = text;
    });
    QPointer<QLineEdit> guarded(field);
    QObject::connect(field, &QLineEdit::textEdited, field, [guarded, formatter, history](const QString& text) {
        if (!guarded) {
            return;
        }
        // If textChanged came first, `current` is already the new text and the old one is in
        // `prior`; otherwise `current` is still the old one.
        const QString old = history->current == text ? history->prior : history->current;
        const TextEditingValue result = formatter({old, int(old.size())}, {text, guarded->cursorPosition()});
        if (result.text != text) {
            // setText() emits textChanged but not textEdited, so the formatter does not run on its
            // own result, while the history still records it.
            guarded->setText(result.text);
        }
        // Set even when the text stayed as typed, since a formatter may move the cursor alone.
        guarded->setCursorPosition(result.cursor);
    });
}

} // namespace vornalis
