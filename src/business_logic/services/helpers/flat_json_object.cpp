/*
 * Reads a flat JSON object in two stages: a scan that only marks where each name and value lies,
 * then a decoding of the values a caller asks for. readFlatObject drives a FlatScanner over the
 * text and fills a FlatObject whose names, strings and digits point into that text, so the text
 * must stay in place and unchanged while the object is used. Callers then look members up with
 * find and pass their text to flatStringText or flatInteger. Those two rely on bounds and shapes
 * the scan has settled, and flatStringText makes the checks the scan put off: escapes, UTF-8 and
 * surrogate pairs.
 */
#include "business_logic/services/helpers/flat_json_object.h"
#include "business_logic/services/helpers/json_byte_cursor.h"

#include <array>
#include <cstring>

namespace vornalis::json {

namespace {

// Bytes a string scan must stop at: the quote, the backslash, control characters (refused) and
// bytes outside ASCII (a text to decode).
constexpr std::array<bool, 256> kStringStops = [] {
    std::array<bool, 256> out{};
    for (int c = 0; c < 256; ++c) {
        out[std::size_t(c)] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
    }
    return out;
}();

// The largest accepted value, 999999999999999999, is below the 64-bit limit of about 9.22e18, so
// flatInteger can add digits up without an overflow check. Some 19-digit numbers would not fit.
constexpr int kMaxIntegerDigits = 18; // always within 64 bits

// Each reading method leaves the cursor just past what it accepted. After a false the cursor may
// stand anywhere, so the whole read has to be given up.
class FlatScanner : public JsonByteCursor {
public:
    FlatScanner(const char* begin, const char* end) : JsonByteCursor(begin, end) {}

    bool atEndAfterSpace()
    {
        skipSpace();
        return m_p == m_end;
    }

    // Skips space and leaves the cursor on the byte it returns. string, integer and stringArray
    // read that byte without a bounds check, so they may be called only after peek has shown a
    // byte they accept. At the end it gives '\0', which no caller takes as a start.
    char peek()
    {
        skipSpace();
        return m_p == m_end ? '\0' : *m_p;
    }

    // At the opening quote: the content up to the closing one.
    bool string(FlatString& out)
    {
        ++m_p;
        out.begin = m_p;
        out.plain = true;
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (!kStringStops[c]) {
                ++m_p;
                continue;
            }
            // `end` is the closing quote itself, left out of the content, while the cursor goes
            // past it. For "" begin and end are equal.
            if (c == '"') {
                out.end = m_p++;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            // A backslash that is the very last byte is stepped over alone: a step of two would
            // carry the cursor past m_end, and the loop's `!=` test would miss it.
            out.plain = false;
            // An escape's next byte is never the end of the string; its meaning is checked when the
            // text is decoded.
            m_p += c == '\\' && m_end - m_p > 1 ? 2 : 1;
        }
        return false;
    }

    // Takes an optional minus and the digits, with the cursor on one of them.
    bool integer(FlatString& out)
    {
        out.begin = m_p;
        out.plain = true;
        if (*m_p == '-') {
            ++m_p;
        }
        const char* digits = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
            ++m_p;
        }
        const auto count = m_p - digits;
        // The zero count is tested first because a lone "-" at the end of the text leaves `digits`
        // at m_end, where it must not be read. "0" and "-0" pass, "007" does not.
        if (count == 0 || count > kMaxIntegerDigits || (*digits == '0' && count > 1)) {
            return false;
        }
        // A fraction or an exponent makes another number; anything else glued on is not JSON.
        if (m_p != m_end
            && !(*m_p == ',' || *m_p == '}' || *m_p == ']' || *m_p == ' ' || *m_p == '\n' || *m_p == '\r'
                 || *m_p == '\t')) {
            return false;
        }
        out.end = m_p;
        return true;
    }

    // Whatever follows the four letters is left to the caller: after "nullx" it finds neither a
    // comma nor a closing brace and refuses the object.
    bool null()
    {
        if (m_end - m_p >= 4 && std::memcmp(m_p, "null", 4) == 0) {
            m_p += 4;
            return true;
        }
        return false;
    }

    // The items of all arrays share object.items, and a member keeps an index and a count because
    // the vector may move as it grows. With three items already stored, ["a","b"] gives firstItem
    // 3 and itemCount 2.
    bool stringArray(FlatObject& object, FlatMember& member)
    {
        ++m_p;
        member.firstItem = std::uint32_t(object.items.size());
        if (take(']')) {
            return true;
        }
        do {
            // Also refuses a trailing comma: in ["a",] the byte after the comma is the bracket.
            if (peek() != '"') {
                return false;
            }
            FlatString item;
            if (!string(item)) {
                return false;
            }
            object.items.push_back(item);
            ++member.itemCount;
        } while (take(','));
        return take(']');
    }

    // The first byte alone decides the kind. true, false and a nested object fall to the default
    // and end the read.
    bool value(FlatObject& object, FlatMember& member)
    {
        switch (peek()) {
        case '"':
            member.kind = FlatMember::Kind::string;
            return string(member.text);
        case 'n':
            member.kind = FlatMember::Kind::null;
            return null();
        case '[':
            member.kind = FlatMember::Kind::stringArray;
            return stringArray(object, member);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            member.kind = FlatMember::Kind::integer;
            return integer(member.text);
        default:
            return false;
        }
    }
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The four hex digits of a \u escape at `p` (past the "\u"); -1 when they are not.
int hexUnit(const char* p, const char* end)
{
    if (end - p < 4) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(p[i]);
        if (digit < 0) {
            return -1;
        }
        // For "00E9" the value runs 0, 0, 14, 233.
        value = value * 16 + digit;
    }
    return value;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One UTF-8 sequence at `p`, checked as strictly as the parser does (no overlong form, no encoded
// surrogate, nothing past U+10FFFF); its length, or 0 when malformed.
int utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t& codePoint)
{
    const unsigned char lead = p[0];
    const auto left = end - p;
    auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
    // Leads 0xC0 and 0xC1 are left out since they could only spell code points below 0x80 in
    // overlong form. The bytes C3 A9 give 3 << 6 | 0x29, which is U+00E9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !isContinuation(p[1])) {
            return 0;
        }
        codePoint = char32_t(lead & 0x1F) << 6 | char32_t(p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3) {
            return 0;
        }
        // After 0xE0 a second byte below 0xA0 would be an overlong form of something under U+0800;
        // after 0xED one above 0x9F would encode a surrogate.
        const bool second = lead == 0xE0 ? in(p[1], 0xA0, 0xBF)
            : lead == 0xED               ? in(p[1], 0x80, 0x9F)
                                         : isContinuation(p[1]);
        if (!second || !isContinuation(p[2])) {
            return 0;
        }
        codePoint = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4) {
            return 0;
        }
        // After 0xF0 a second byte below 0x90 would be overlong (under U+10000); after 0xF4 one
        // above 0x8F would pass U+10FFFF.
        const bool second = lead == 0xF0 ? in(p[1], 0x90, 0xBF)
            : lead == 0xF4               ? in(p[1], 0x80, 0x8F)
                                         : isContinuation(p[1]);
        if (!second || !isContinuation(p[2]) || !isContinuation(p[3])) {
            return 0;
        }
        codePoint = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
            | char32_t(p[3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace

// Goes once round the members from the last hit, so a miss compares every name. The names are
// distinct, so the starting place changes the speed and not the result. This const method writes
// m_lastFound, so threads must not search one object at the same time.
const FlatMember* FlatObject::find(std::string_view name) const
{
    const std::size_t count = members.size();
    // The remembered place may come from an earlier, longer object read into the same FlatObject.
    std::size_t at = m_lastFound < count ? m_lastFound : 0;
    for (std::size_t seen = 0; seen < count; ++seen) {
        if (members[at].name == name) {
            m_lastFound = at;
            return &members[at];
        }
        at = at + 1 == count ? 0 : at + 1;
    }
    return nullptr;
}

bool readFlatObject(const char* begin, const char* end, FlatObject& out)
{
    // clear keeps the vectors' capacity for the next object. After a false, `out` may hold the
    // members read before the failure and must not be used.
    out.members.clear();
    out.items.clear();
    FlatScanner scan(begin, end);
    if (!scan.take('{')) {
        return false;
    }
    if (!scan.take('}')) {
        do {
            if (scan.peek() != '"') {
                return false;
            }
            FlatString name;
            // Only a plain name may be compared byte by byte: with an escape, two different
            // spellings could be the same name.
            if (!scan.string(name) || !name.plain || !scan.take(':')) {
                return false;
            }
            FlatMember member;
            member.name = std::string_view(name.begin, std::size_t(name.end - name.begin));
            // A repeated name is left to the parser, which keeps the last value.
            if (out.find(member.name) != nullptr || !scan.value(out, member)) {
                return false;
            }
            out.members.push_back(member);
        } while (scan.take(','));
        if (!scan.take('}')) {
            return false;
        }
    }
    return scan.atEndAfterSpace();
}

std::optional<QString> flatStringText(const FlatString& text)
{
    const auto size = qsizetype(text.end - text.begin);
    if (text.plain) {
        return QString::fromLatin1(text.begin, size);
    }
    // Each byte gives at most one UTF-16 unit (a four-byte sequence gives two).
    QString out(size, Qt::Uninitialized);
    // Writes go through a bare pointer with no bounds check and rest on the size reserved above.
    char16_t* written = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = written;
    const auto* p = reinterpret_cast<const unsigned char*>(text.begin);
    const auto* const end = reinterpret_cast<const unsigned char*>(text.end);
    while (p != end) {
        const unsigned char c = *p;
        if (c < 0x80 && c != '\\') {
            *written++ = char16_t(c);
            ++p;
            continue;
        }
        if (c >= 0x80) {
            char32_t codePoint = 0;
            const int length = utf8Sequence(p, end, codePoint);
            if (length == 0) {
                return std::nullopt;
            }
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten,
            // 0x200, give 0xDE00.
            if (codePoint >= 0x10000) {
                *written++ = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
                *written++ = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            } else {
                *written++ = char16_t(codePoint);
            }
            p += length;
            continue;
        }
        if (end - p < 2) {
            return std::nullopt;
        }
        const char escaped = char(p[1]);
        p += 2;
        switch (escaped) {
        case '"':
            *written++ = u'"';
            break;
        case '\\':
            *written++ = u'\\';
            break;
        case '/':
            *written++ = u'/';
            break;
        case 'b':
            *written++ = u'\b';
            break;
        case 'f':
            *written++ = u'\f';
            break;
        case 'n':
            *written++ = u'\n';
            break;
        case 'r':
            *written++ = u'\r';
            break;
        case 't':
            *written++ = u'\t';
            break;
        case 'u': {
            const int unit = hexUnit(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
            // A low surrogate may not come first; it is accepted only as the second half of a
            // pair, below.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                return std::nullopt;
            }
            p += 4;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // Only a high surrogate followed by an escaped low one makes a character.
                if (end - p < 6 || p[0] != '\\' || p[1] != 'u') {
                    return std::nullopt;
                }
                const int low = hexUnit(reinterpret_cast<const char*>(p + 2), reinterpret_cast<const char*>(end));
                // hexUnit's -1 for bad digits is also below 0xDC00, so this one test covers it.
                if (low < 0xDC00 || low > 0xDFFF) {
                    return std::nullopt;
                }
                p += 6;
                *written++ = char16_t(unit);
                *written++ = char16_t(low);
            } else {
                *written++ = char16_t(unit);
            }
            break;
        }
        default:
            // string() steps over an escape without judging it, so an unknown one is refused here.
            return std::nullopt;
        }
    }
    out.truncate(qsizetype(written - start));
    return out;
}

// Takes only text that integer() accepted; nothing is checked again here. "-42" runs 4, 42 and is
// then negated.
std::int64_t flatInteger(const FlatString& digits)
{
    const char* p = digits.begin;
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    std::int64_t value = 0;
    for (; p != digits.end; ++p) {
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

} // namespace vornalis::json
