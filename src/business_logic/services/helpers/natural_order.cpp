#include "business_logic/services/helpers/natural_order.h"

#include "business_logic/services/helpers/string_processing.h"
#include <QString>
#include <QVarLengthArray>

namespace vornalis {

namespace {

// The end of the digit run starting at `from`.
qsizetype runEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isAsciiDigit(text[from].unicode())) {
        ++from;
    }
    return from;
}

// The first position of the run that is not a leading zero (the run's end when all are zeros).
qsizetype significantStart(QStringView text, qsizetype from, qsizetype end)
{
    while (from < end && text[from] == u'0') {
        ++from;
    }
    return from;
}

// Compares the digit runs a[ia, ea) and b[ib, eb) by value, then by length.
int compareRuns(QStringView a, qsizetype ia, qsizetype ea, QStringView b, qsizetype ib, qsizetype eb)
{
    const qsizetype sa = significantStart(a, ia, ea);
    const qsizetype sb = significantStart(b, ib, eb);
    // No run is ever converted to a number: runs longer than any integer still compare right.
    if (ea - sa != eb - sb) {
        return ea - sa < eb - sb ? -1 : 1;
    }
    for (qsizetype k = 0; k < ea - sa; ++k) {
        const char16_t da = a[sa + k].unicode();
        const char16_t db = b[sb + k].unicode();
        if (da != db) {
            return da < db ? -1 : 1;
        }
    }
    if (ea - ia != eb - ib) {
        return ea - ia < eb - ib ? -1 : 1;
    }
    return 0;
}

// A length written with digits so that longer lengths sort after shorter ones: one "9" per nine,
// then the remainder.
char16_t* writeLength(char16_t* out, qsizetype length)
{
    for (; length >= 9; length -= 9) {
        *out++ = u'9';
    }
    *out++ = char16_t(u'0' + length);
    return out;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

} // namespace

QString naturalSortKey(QStringView text)
{
    // A run of n digits gives at most n + 2 * (n / 9 + 1) characters: three times the text bounds it.
    QVarLengthArray<char16_t, 256> key(text.size() * 3);
    char16_t* out = key.data();
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isAsciiDigit(text[i].unicode())) {
            *out++ = text[i++].unicode();
            continue;
        }
        // Every character of a run's key is a digit, so a run still sorts against the letters
        // around it as its first digit would.
        const qsizetype end = runEnd(text, i);
        const qsizetype significant = significantStart(text, i, end);
        out = writeLength(out, end - significant);
        for (qsizetype k = significant; k < end; ++k) {
            *out++ = text[k].unicode();
        }
        out = writeLength(out, end - i);
        i = end;
    }
    return QString(reinterpret_cast<const QChar*>(key.data()), out - key.data());
}

QString naturalSortKeyIgnoringCase(const QString& text)
{
    if (!isAscii(text)) {
        return naturalSortKey(text.toLower());
    }
    QVarLengthArray<char16_t, 128> lowered(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        lowered[i] = lowerAscii(text[i].unicode());
    }
    return naturalSortKey(QStringView(lowered.data(), lowered.size()));
}

int compareNatural(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[j].unicode();
        if (isAsciiDigit(ca) && isAsciiDigit(cb)) {
            const qsizetype ea = runEnd(a, i);
            const qsizetype eb = runEnd(b, j);
            if (const int order = compareRuns(a, i, ea, b, j, eb)) {
                return order;
            }
            i = ea;
            j = eb;
            continue;
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    const qsizetype restA = a.size() - i;
    const qsizetype restB = b.size() - j;
    return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

} // namespace vornalis
