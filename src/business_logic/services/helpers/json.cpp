#include "business_logic/services/helpers/json.h"
#include "business_logic/services/helpers/json_byte_cursor.h"
#include "business_logic/services/helpers/parallel_chunks.h"
#include "business_logic/services/helpers/string_processing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace vornalis {
namespace {

// Documents nested deeper than this are refused while parsing: nothing we store or receive nests
// beyond a few levels, and recursive walks over hostile input must not exhaust the stack.
constexpr int kMaxDepth = 256;

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

const Json* find(const Json& obj, std::string_view key)
{
    if (!obj.is_object()) {
        throw JsonTypeError(keyText(key), QStringLiteral("object"), json::typeName(obj));
    }
    const auto it = obj.find(std::string(key));
    return it == obj.end() ? nullptr : &*it;
}

const Json& required(const Json& obj, std::string_view key, const char* expected)
{
    const Json* value = find(obj, key);
    if (!value) {
        throw JsonTypeError(keyText(key), QString::fromLatin1(expected), QStringLiteral("missing"));
    }
    return *value;
}

std::int64_t toInt(const Json& value, std::string_view key, bool allowFraction)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return std::int64_t(u);
        }
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        const double t = std::trunc(d);
        if (std::isfinite(d) && (allowFraction || t == d) && t >= -9.2233720368547758e18 && t < 9.2233720368547758e18) {
            return std::int64_t(t);
        }
    }
    throw JsonTypeError(keyText(key), QStringLiteral("int"), json::typeName(value));
}

// The slots of a large object's keys, by hash (open addressing): the keys themselves stay in the
// object, nothing is copied or allocated per key.
class KeyIndex {
public:
    using Entries = Json::object_t::Container;
    static constexpr std::size_t npos = std::size_t(-1);

    explicit KeyIndex(const Entries& entries) { rehash(entries, 64); }

    std::size_t find(const Entries& entries, const std::string& key) const
    {
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t i = std::hash<std::string>{}(key)&mask;; i = (i + 1) & mask) {
            const std::size_t stored = m_table[i];
            if (stored == 0) {
                return npos;
            }
            if (entries[stored - 1].first == key) {
                return stored - 1;
            }
        }
    }

    // Takes in the entry just appended to `entries`.
    void addLast(const Entries& entries)
    {
        if (entries.size() * 2 > m_table.size()) {
            rehash(entries, m_table.size() * 2);
        } else {
            place(entries.back().first, entries.size() - 1);
        }
    }

private:
    void rehash(const Entries& entries, std::size_t size)
    {
        while (size < entries.size() * 2) {
            size *= 2;
        }
        m_table.assign(size, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            place(entries[i].first, i);
        }
    }

    void place(const std::string& key, std::size_t slot)
    {
        const std::size_t mask = m_table.size() - 1;
        std::size_t i = std::hash<std::string>{}(key)&mask;
        while (m_table[i] != 0) {
            i = (i + 1) & mask;
        }
        m_table[i] = slot + 1;
    }

    std::vector<std::size_t> m_table; // slot + 1; 0 is empty
};

// The slot of `key` among the entries (KeyIndex::npos when absent), through the index when there
// is one: small objects are scanned.
std::size_t findObjectKey(const KeyIndex::Entries& entries, const KeyIndex* index, const std::string& key)
{
    if (index) {
        return index->find(entries, key);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == key) {
            return i;
        }
    }
    return KeyIndex::npos;
}

// The entries are pairs with a const key, whose move may throw, so a growing vector would
// deep-copy every value stored so far; growing by hand moves the values instead.
void growIfFull(Json::object_t::Container& entries)
{
    if (entries.size() < entries.capacity()) {
        return;
    }
    Json::object_t::Container grown;
    grown.reserve(std::max<std::size_t>(8, entries.capacity() * 2));
    for (auto& entry : entries) {
        grown.emplace_back(entry.first, std::move(entry.second));
    }
    entries.swap(grown);
}

// Builds the document from parser events. Keys are appended to their object directly; objects that
// grow large get an index of their keys so that a repeated key is still found quickly.
class LinearBuilder {
public:
    static constexpr std::size_t kIndexFrom = 16;

    explicit LinearBuilder(Json& root, int enclosingDepth = 0) : m_root(root), m_enclosingDepth(enclosingDepth) {}

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool v) { return place(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return place(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return place(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return place(Json(v)); }
    bool string(std::string& v) { return place(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k)
    {
        Frame& frame = m_stack.back();
        auto& entries = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
        const std::size_t found = findObjectKey(entries, frame.index.get(), k);
        const std::size_t slot = found == KeyIndex::npos ? entries.size() : found;
        if (found == KeyIndex::npos) {
            growIfFull(entries);
            entries.emplace_back(k, Json());
            if (frame.index) {
                frame.index->addLast(entries);
            } else if (entries.size() >= kIndexFrom) {
                frame.index = std::make_unique<KeyIndex>(entries);
            }
        }
        frame.pendingSlot = slot;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex)
    {
        throw JsonParseError(ex.what());
    }

private:
    struct Frame {
        Json* value;
        std::size_t pendingSlot = 0;
        std::unique_ptr<KeyIndex> index;
    };

    // Where the next value goes: the root, the end of the current array, or the current key's slot.
    Json* target()
    {
        if (m_stack.empty()) {
            return &m_root;
        }
        Frame& frame = m_stack.back();
        if (frame.value->is_array()) {
            auto& items = frame.value->get_ref<Json::array_t&>();
            items.emplace_back();
            return &items.back();
        }
        auto& entries = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
        return &entries[frame.pendingSlot].second;
    }

    bool place(Json&& value)
    {
        *target() = std::move(value);
        return true;
    }

    bool open(Json&& container)
    {
        if (m_stack.size() + std::size_t(m_enclosingDepth) >= std::size_t(kMaxDepth)) {
            throw JsonParseError("JSON nested too deeply");
        }
        Json* slot = target();
        *slot = std::move(container);
        m_stack.push_back(Frame{slot, 0, nullptr});
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    Json& m_root;
    int m_enclosingDepth;
    std::vector<Frame> m_stack;
};

// Walks the structure of a document without building anything. Values are skipped by matching
// brackets outside strings; whether they are valid JSON is left to the parser.
class StructureScanner : public JsonByteCursor {
public:
    StructureScanner(const char* begin, const char* end) : JsonByteCursor(begin, end) {}

    qsizetype offset() const { return qsizetype(m_p - m_begin); }
    void seek(qsizetype offset) { m_p = m_begin + offset; }
    bool atEnd() const { return m_p == m_end; }

    bool peek(char c)
    {
        skipSpace();
        return m_p != m_end && *m_p == c;
    }

    // A member name and its colon; the name is decoded by the parser when it is not plain text.
    std::optional<std::string> name()
    {
        skipSpace();
        const char* start = m_p;
        bool plain = true;
        if (!skipString(plain)) {
            return std::nullopt;
        }
        const char* stop = m_p;
        if (!take(':')) {
            return std::nullopt;
        }
        if (plain) {
            return std::string(start + 1, stop - 1);
        }
        try {
            const QByteArray token(start, qsizetype(stop - start));
            Json decoded;
            LinearBuilder builder(decoded);
            Json::sax_parse(token.constData(), token.constData() + token.size(), &builder);
            return decoded.get<std::string>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    bool skipValue()
    {
        skipSpace();
        if (m_p == m_end) {
            return false;
        }
        const char first = *m_p;
        if (first == '"') {
            return skipStringQuickly();
        }
        if (first == '{' || first == '[') {
            std::size_t depth = 0;
            while (m_p != m_end) {
                const char c = *m_p;
                if (c == '"') {
                    if (!skipStringQuickly()) {
                        return false;
                    }
                    continue;
                }
                ++m_p;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return true;
                }
            }
            return false;
        }
        const char* start = m_p;
        while (m_p != m_end && !isDelimiter(*m_p)) {
            ++m_p;
        }
        return m_p != start;
    }

    // Past the literal or the longest number that starts here; false when none does.
    bool skipScalar()
    {
        for (const std::string_view literal :
             {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (std::size_t(m_end - m_p) >= literal.size() && std::memcmp(m_p, literal.data(), literal.size()) == 0) {
                m_p += literal.size();
                return true;
            }
        }
        const auto isDigit = [this](const char* p) { return p != m_end && *p >= '0' && *p <= '9'; };
        const auto skipDigits = [&](const char* p) {
            while (isDigit(p)) {
                ++p;
            }
            return p;
        };
        const char* p = m_p;
        if (p != m_end && *p == '-') {
            ++p;
        }
        if (!isDigit(p)) {
            return false;
        }
        p = *p == '0' ? p + 1 : skipDigits(p);
        if (p != m_end && *p == '.' && isDigit(p + 1)) {
            p = skipDigits(p + 1);
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            const char* exponent = p + 1;
            if (exponent != m_end && (*exponent == '+' || *exponent == '-')) {
                ++exponent;
            }
            if (isDigit(exponent)) {
                p = skipDigits(exponent);
            }
        }
        m_p = p;
        return true;
    }

private:
    static bool isDelimiter(char c)
    {
        return c == ',' || c == '}' || c == ']' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r'
            || c == '"' || c == '{' || c == '[';
    }

    // From the opening quote to past the closing one. `plain` turns false on an escape, a control
    // character or a non-ASCII byte (text that the parser must read).
    bool skipString(bool& plain)
    {
        if (m_p == m_end || *m_p != '"') {
            return false;
        }
        ++m_p;
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p++);
            if (c == '"') {
                return true;
            }
            if (c == '\\') {
                plain = false;
                if (m_p == m_end) {
                    return false;
                }
                ++m_p;
            } else if (c < 0x20 || c >= 0x80) {
                plain = false;
            }
        }
        return false;
    }

    // The same end as skipString, found with memchr: a quote closes the string unless an odd run of
    // backslashes comes before it.
    bool skipStringQuickly()
    {
        ++m_p;
        const char* const contentStart = m_p;
        while (m_p != m_end) {
            const auto* quote = static_cast<const char*>(std::memchr(m_p, '"', std::size_t(m_end - m_p)));
            if (!quote) {
                break;
            }
            const char* run = quote;
            while (run != contentStart && *(run - 1) == '\\') {
                --run;
            }
            m_p = quote + 1;
            if ((quote - run) % 2 == 0) {
                return true;
            }
        }
        m_p = m_end;
        return false;
    }
};

std::size_t combine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

JsonTypeError::JsonTypeError(QString key, QString expected, QString found)
    : std::runtime_error(QStringLiteral("Key \"%1\": expected %2, found %3").arg(key, expected, found).toStdString()),
      m_key(std::move(key)),
      m_expected(std::move(expected)),
      m_found(std::move(found))
{
}

QString JsonTypeError::toString() const { return QString::fromUtf8(what()); }

JsonFormatError::JsonFormatError(QString key, QString className, QString message)
    : std::runtime_error(QStringLiteral("Could not create `%1`. There is a problem with \"%2\". %3")
                             .arg(className, key, message)
                             .toStdString()),
      m_key(std::move(key)),
      m_className(std::move(className)),
      m_message(std::move(message))
{
}

QString JsonFormatError::toString() const { return QString::fromUtf8(what()); }

namespace json {

Json parse(const QByteArray& utf8)
{
    // ordered_json looks every key up linearly while parsing, which is quadratic on the large
    // objects a vault file holds (events by index); the builder keeps that linear.
    Json root;
    LinearBuilder builder(root);
    try {
        Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &builder);
    } catch (const nlohmann::json::exception& e) {
        throw JsonParseError(e.what());
    }
    return root;
}

Json parse(const QString& text) { return parse(text.toUtf8()); }

Json parseSpan(const QByteArray& utf8, qsizetype begin, qsizetype end, int enclosingDepth)
{
    Json root;
    LinearBuilder builder(root, enclosingDepth);
    try {
        Json::sax_parse(utf8.constData() + begin, utf8.constData() + end, &builder);
    } catch (const nlohmann::json::exception& e) {
        throw JsonParseError(e.what());
    }
    return root;
}

namespace {

enum class MembersScan { closed, reachedStop, passedStop, broken };

// Reads the members of an object from the name at the scanner's position on, up to its closing
// brace, or up to `stopAt` when the name of a member starts exactly there (-1: no stop).
MembersScan scanMembers(StructureScanner& scan, std::vector<SplitObjectMember::Member>& out, qsizetype stopAt)
{
    for (;;) {
        std::optional<std::string> name = scan.name();
        if (!name) {
            return MembersScan::broken;
        }
        scan.skipSpace();
        const qsizetype begin = scan.offset();
        if (!scan.skipValue()) {
            return MembersScan::broken;
        }
        out.push_back({std::move(*name), begin, scan.offset()});
        if (scan.take(',')) {
            scan.skipSpace();
            if (stopAt >= 0 && scan.offset() >= stopAt) {
                return scan.offset() == stopAt ? MembersScan::reachedStop : MembersScan::passedStop;
            }
            continue;
        }
        return scan.take('}') ? MembersScan::closed : MembersScan::broken;
    }
}

// The members of a large object are looked for in pieces of about this many bytes of text, several
// pieces at once; each piece is handed on as soon as it is searched.
constexpr qsizetype kPieceBytes = 64 * 1024;

// Places where a member of the object whose first name starts at `first` probably starts, cutting
// the rest of the text into `pieces`: after each cut, the next `},"` followed by a digit (where an
// object value ends and a numeric name begins). A guess only: pieces read from a wrong place never
// line up.
std::vector<qsizetype> likelyMemberStarts(const QByteArray& utf8, qsizetype first, std::size_t pieces)
{
    std::vector<qsizetype> starts{first};
    const char* const text = utf8.constData();
    const qsizetype size = utf8.size();
    for (std::size_t piece = 1; piece < pieces; ++piece) {
        qsizetype from = std::max(first + (size - first) * qsizetype(piece) / qsizetype(pieces), starts.back() + 1);
        for (;;) {
            const qsizetype found = utf8.indexOf("},\"", from);
            if (found < 0 || found + 3 >= size) {
                return starts;
            }
            if (text[found + 3] >= '0' && text[found + 3] <= '9') {
                starts.push_back(found + 2);
                break;
            }
            from = found + 1;
        }
    }
    return starts;
}

// Whether a name is written as a plain decimal integer: digits only, no sign, no leading zero
// (other than "0" itself), at most 18 digits. Two such names are equal exactly when their numbers are.
std::optional<std::uint64_t> plainDecimalName(const std::string& name)
{
    if (name.empty() || name.size() > 18 || (name.size() > 1 && name[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

bool namesAreDistinct(const SplitObjectMember::MemberList& members)
{
    // The usual shape, an event list written in ascending index order, is told distinct in one
    // pass: plain decimal names, each larger than the one before.
    bool ascending = true;
    bool first = true;
    std::uint64_t previous = 0;
    for (auto member = members.begin(); member != members.end() && ascending; ++member) {
        const std::optional<std::uint64_t> number = plainDecimalName(member->name);
        ascending = number && (first || *number > previous);
        previous = number.value_or(0);
        first = false;
    }
    if (ascending) {
        return true;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(members.size());
    for (const auto& member : members) {
        if (!seen.insert(member.name).second) {
            return false;
        }
    }
    return true;
}

} // namespace

SplitObjectMember::MemberList::const_iterator& SplitObjectMember::MemberList::const_iterator::operator++()
{
    if (++m_index == (*m_pieces)[m_piece].size()) {
        ++m_piece;
        m_index = 0;
    }
    return *this;
}

const SplitObjectMember::Member& SplitObjectMember::MemberList::operator[](std::size_t i) const
{
    // A handful of pieces: the last one starting at or before i holds it.
    std::size_t piece = m_firsts.size() - 1;
    while (m_firsts[piece] > i) {
        --piece;
    }
    return m_pieces[piece][i - m_firsts[piece]];
}

const SplitObjectMember::Member& SplitObjectMember::MemberList::at(std::size_t i) const
{
    if (i >= m_size) {
        throw std::out_of_range("SplitObjectMember::MemberList::at");
    }
    return (*this)[i];
}

void SplitObjectMember::MemberList::append(std::vector<Member> piece)
{
    if (piece.empty()) {
        return;
    }
    m_firsts.push_back(m_size);
    m_size += piece.size();
    m_pieces.push_back(std::move(piece));
}

void SplitObjectMember::MemberList::clear()
{
    m_pieces.clear();
    m_firsts.clear();
    m_size = 0;
}

namespace {

// A piece of a large object: the members found from a guessed start up to the next guess.
struct MemberPiece {
    std::vector<SplitObjectMember::Member> members;
    MembersScan outcome = MembersScan::broken;
    qsizetype end = 0;
    bool ascending = false; // plain decimal names, each larger than the one before
    bool membersDropped = false;
    std::uint64_t firstNumber = 0;
    std::uint64_t lastNumber = 0;
    std::exception_ptr readFailure; // what the reader threw, rethrown only for a piece of the object
};

void searchPiece(const QByteArray& utf8, qsizetype start, qsizetype stopAt, MemberPiece& piece)
{
    StructureScanner scan(utf8.constData(), utf8.constData() + utf8.size());
    scan.seek(start);
    // Sized from the text so that the list seldom grows: stored events take about a hundred bytes
    // each, so room for one every 64 bytes leaves some to spare.
    const qsizetype pieceEnd = stopAt >= 0 ? stopAt : utf8.size();
    piece.members.reserve(std::size_t((pieceEnd - start) / 64 + 16));
    piece.outcome = scanMembers(scan, piece.members, stopAt);
    piece.end = scan.offset();
    piece.ascending = !piece.members.empty();
    bool first = true;
    for (const auto& member : piece.members) {
        const std::optional<std::uint64_t> number = plainDecimalName(member.name);
        if (!number || (!first && *number <= piece.lastNumber)) {
            piece.ascending = false;
            break;
        }
        if (first) {
            piece.firstNumber = *number;
            first = false;
        }
        piece.lastNumber = *number;
    }
}

struct PiecesDoNotLineUp {};

// The members of the object whose first name starts at `first`, searched in pieces on several
// threads and handed on as ObjectMemberPieceHandlers says; the offset past the object's closing
// brace, or nothing when the pieces do not make the object (its structure is broken, or a guessed
// start was wrong) or a name repeats. The first piece starts at a true member, and a piece is taken
// only when the one before ended exactly where it begins: every piece taken started at a true
// member, and the pieces taken are what one reading in order gives.
std::optional<qsizetype> readMembersInPieces(const QByteArray& utf8, qsizetype first, std::size_t pieceCount,
                                             const ObjectMemberPieceHandlers& handlers)
{
    const std::vector<qsizetype> starts = likelyMemberStarts(utf8, first, pieceCount);
    std::vector<MemberPiece> pieces(starts.size());
    handlers.pieces(starts.size());
    // Written by the consuming thread; each piece's flag is read by the one aside after it.
    std::vector<char> taken(starts.size(), 0);
    std::optional<std::size_t> closingPiece;
    bool ascending = true;
    const auto work = [&](std::size_t piece, std::size_t, std::size_t) {
        searchPiece(utf8, starts[piece], piece + 1 < starts.size() ? starts[piece + 1] : -1, pieces[piece]);
        if (pieces[piece].outcome == MembersScan::broken || pieces[piece].outcome == MembersScan::passedStop) {
            return; // never taken
        }
        try {
            handlers.read(piece, pieces[piece].members);
        } catch (...) {
            pieces[piece].readFailure = std::current_exception();
        }
        // Names that ascend are distinct, and the handlers had the members: they go now, where the
        // next piece read on this thread takes their memory again, rather than once the whole
        // object is read (a vault of a hundred thousand elements has 300,000 of them, 14 MB).
        if (pieces[piece].ascending) {
            std::vector<SplitObjectMember::Member>().swap(pieces[piece].members);
            pieces[piece].membersDropped = true;
        }
    };
    const auto consume = [&](std::size_t piece) {
        if (closingPiece) {
            return; // past the object: what was found there are no members of it
        }
        const MemberPiece& found = pieces[piece];
        if (found.outcome == MembersScan::broken || found.outcome == MembersScan::passedStop) {
            throw PiecesDoNotLineUp{};
        }
        if (found.readFailure) {
            std::rethrow_exception(found.readFailure);
        }
        ascending = ascending && found.ascending && (piece == 0 || found.firstNumber > pieces[piece - 1].lastNumber);
        handlers.consume(piece);
        taken[piece] = 1;
        if (found.outcome == MembersScan::closed) {
            closingPiece = piece;
        }
    };
    const auto consumeAside = [&](std::size_t piece) {
        if (taken[piece] != 0) {
            handlers.consumeAside(piece);
        }
    };
    try {
        if (handlers.consumeAside) {
            runChunksInParallelConsumingInOrder(starts.size(), starts.size(), work, consume, consumeAside);
        } else {
            runChunksInParallelConsumingInOrder(starts.size(), starts.size(), work, consume);
        }
    } catch (const PiecesDoNotLineUp&) {
        // A guess was wrong (or the object is broken): searched again in one piece, in order.
        if (starts.size() > 1) {
            return readMembersInPieces(utf8, first, 1, handlers);
        }
        return std::nullopt;
    }
    if (!closingPiece) {
        return std::nullopt;
    }
    if (!ascending) {
        // A repeated name keeps its first place and its last value in the parsed tree; rather
        // than imitate that, such a document is parsed the usual way. So is one whose names
        // ascend in some pieces only: their members are gone, and could not be checked.
        SplitObjectMember::MemberList members;
        for (std::size_t piece = 0; piece <= *closingPiece; ++piece) {
            if (pieces[piece].membersDropped) {
                return std::nullopt;
            }
            members.append(std::move(pieces[piece].members));
        }
        if (!namesAreDistinct(members)) {
            return std::nullopt;
        }
    }
    return pieces[*closingPiece].end;
}

} // namespace

std::optional<QByteArray> readObjectMemberInPieces(const QByteArray& utf8, std::string_view key,
                                                   const ObjectMemberPieceHandlers& handlers)
{
    StructureScanner scan(utf8.constData(), utf8.constData() + utf8.size());
    qsizetype objectBegin = -1;
    qsizetype objectEnd = -1;
    if (!scan.take('{')) {
        return std::nullopt;
    }
    bool more = !scan.take('}');
    while (more) {
        const std::optional<std::string> rootName = scan.name();
        if (!rootName) {
            return std::nullopt;
        }
        if (*rootName != key) {
            if (!scan.skipValue()) {
                return std::nullopt;
            }
        } else {
            if (objectBegin >= 0 || !scan.peek('{')) {
                return std::nullopt;
            }
            objectBegin = scan.offset();
            scan.take('{');
            if (scan.take('}')) {
                handlers.pieces(0);
            } else {
                scan.skipSpace();
                const qsizetype first = scan.offset();
                const std::optional<qsizetype> end = readMembersInPieces(
                    utf8, first, std::size_t(std::max<qsizetype>(1, (utf8.size() - first) / kPieceBytes)), handlers);
                if (!end) {
                    return std::nullopt;
                }
                scan.seek(*end);
            }
            objectEnd = scan.offset();
        }
        if (scan.take(',')) {
            continue;
        }
        if (!scan.take('}')) {
            return std::nullopt;
        }
        more = false;
    }
    scan.skipSpace();
    if (!scan.atEnd() || objectBegin < 0) {
        return std::nullopt;
    }
    QByteArray skeleton;
    skeleton.reserve(utf8.size() - (objectEnd - objectBegin) + 2);
    skeleton.append(utf8.constData(), objectBegin);
    skeleton.append("{}", 2);
    skeleton.append(utf8.constData() + objectEnd, utf8.size() - objectEnd);
    return skeleton;
}

std::optional<SplitObjectMember> splitObjectMember(const QByteArray& utf8, std::string_view key)
{
    SplitObjectMember out;
    std::vector<std::vector<SplitObjectMember::Member>> found;
    ObjectMemberPieceHandlers handlers;
    handlers.pieces = [&](std::size_t count) {
        found.assign(count, {});
        out.members.clear();
    };
    handlers.read = [&](std::size_t piece, const std::vector<SplitObjectMember::Member>& members) {
        found[piece] = members;
    };
    handlers.consume = [&](std::size_t piece) { out.members.append(std::move(found[piece])); };
    std::optional<QByteArray> skeleton = readObjectMemberInPieces(utf8, key, handlers);
    if (!skeleton) {
        return std::nullopt;
    }
    out.skeleton = std::move(*skeleton);
    return out;
}

qsizetype endOfFirstValue(const QByteArray& utf8)
{
    const qsizetype start = utf8.startsWith("\xef\xbb\xbf") ? 3 : 0;
    StructureScanner scan(utf8.constData() + start, utf8.constData() + utf8.size());
    if (scan.peek('"') || scan.peek('{') || scan.peek('[') ? scan.skipValue() : scan.skipScalar()) {
        return start + scan.offset();
    }
    return -1;
}

std::optional<Json> tryParse(const QByteArray& utf8)
{
    try {
        return parse(utf8);
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

QByteArray dump(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpString(const Json& value) { return QString::fromUtf8(dump(value)); }

Json fromString(const QString& text) { return Json(text.toStdString()); }

QString toQString(const Json& stringValue)
{
    const auto& s = stringValue.get_ref<const std::string&>();
    return textFromUtf8(s.data(), qsizetype(s.size()));
}

Json fromStringList(const QStringList& list)
{
    Json out = Json::array();
    for (const auto& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

bool isInt64(const Json& value)
{
    return value.is_number_integer()
        && (!value.is_number_unsigned()
            || value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
}

void appendMember(Json& object, std::string key, Json value)
{
    if (!object.is_object()) {
        object = Json::object();
    }
    auto& entries = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    growIfFull(entries);
    entries.emplace_back(std::move(key), std::move(value));
}

QString typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return QStringLiteral("string");
    case Json::value_t::boolean:
        return QStringLiteral("bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("int");
    case Json::value_t::number_float:
        return QStringLiteral("double");
    case Json::value_t::array:
        return QStringLiteral("list");
    case Json::value_t::object:
        return QStringLiteral("map");
    default:
        return QStringLiteral("unknown");
    }
}

const Json& requireObject(const Json& value, std::string_view what)
{
    if (!value.is_object()) {
        throw JsonTypeError(keyText(what), QStringLiteral("map"), typeName(value));
    }
    return value;
}

QString readString(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key, "string");
    if (!v.is_string()) {
        throw JsonTypeError(keyText(key), QStringLiteral("string"), typeName(v));
    }
    return toQString(v);
}

std::optional<QString> readOptionalString(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throw JsonTypeError(keyText(key), QStringLiteral("string"), typeName(*v));
    }
    return toQString(*v);
}

std::int64_t readInt(const Json& obj, std::string_view key) { return toInt(required(obj, key, "int"), key, true); }

std::optional<std::int64_t> readOptionalInt(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    return toInt(*v, key, true);
}

std::int64_t readIntNoFraction(const Json& obj, std::string_view key)
{
    return toInt(required(obj, key, "int"), key, false);
}

double readDouble(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key, "double");
    if (!v.is_number()) {
        throw JsonTypeError(keyText(key), QStringLiteral("double"), typeName(v));
    }
    return v.get<double>();
}

bool readBool(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key, "bool");
    if (!v.is_boolean()) {
        throw JsonTypeError(keyText(key), QStringLiteral("bool"), typeName(v));
    }
    return v.get<bool>();
}

std::optional<bool> readOptionalBool(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        throw JsonTypeError(keyText(key), QStringLiteral("bool"), typeName(*v));
    }
    return v->get<bool>();
}

DateTime readDateTime(const Json& obj, std::string_view key, std::string_view className)
{
    const QString text = readString(obj, key);
    if (auto value = DateTime::tryParse(text)) {
        return *value;
    }
    // The failure names the field and the record but not the text: records hold secrets (card
    // expiry dates, decrypted events), and read failures are reported.
    throw JsonFormatError(keyText(key), keyText(className), QStringLiteral("Invalid date format"));
}

QStringList readStringList(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key, "list");
    if (!v.is_array()) {
        throw JsonTypeError(keyText(key), QStringLiteral("list"), typeName(v));
    }
    QStringList out;
    out.reserve(qsizetype(v.size()));
    for (const auto& item : v) {
        if (!item.is_string()) {
            throw JsonTypeError(keyText(key), QStringLiteral("string"), typeName(item));
        }
        out.push_back(toQString(item));
    }
    return out;
}

const Json& readObjectList(const Json& obj, std::string_view key)
{
    const Json& v = readArray(obj, key);
    for (const auto& item : v) {
        if (!item.is_object()) {
            throw JsonTypeError(keyText(key), QStringLiteral("map"), typeName(item));
        }
    }
    return v;
}

const Json& readObject(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key, "map");
    if (!v.is_object()) {
        throw JsonTypeError(keyText(key), QStringLiteral("map"), typeName(v));
    }
    return v;
}

const Json* readOptionalObject(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (!v || v->is_null()) {
        return nullptr;
    }
    if (!v->is_object()) {
        throw JsonTypeError(keyText(key), QStringLiteral("map"), typeName(*v));
    }
    return v;
}

const Json& readArray(const Json& obj, std::string_view key)
{
    const Json& v = required(obj, key, "list");
    if (!v.is_array()) {
        throw JsonTypeError(keyText(key), QStringLiteral("list"), typeName(v));
    }
    return v;
}

Json write(const std::optional<QString>& value) { return value ? fromString(*value) : Json(nullptr); }
Json write(const QString& value) { return fromString(value); }
Json write(const DateTime& value) { return fromString(value.toIso8601String()); }
Json write(const std::optional<DateTime>& value) { return value ? write(*value) : Json(nullptr); }
Json write(const QStringList& value) { return fromStringList(value); }
Json write(const std::optional<bool>& value) { return value ? Json(*value) : Json(nullptr); }

bool deepEquals(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number()) {
        if (!a.is_number_float() && !b.is_number_float()) {
            if (a.is_number_unsigned() != b.is_number_unsigned()) {
                const Json& s = a.is_number_unsigned() ? b : a;
                const Json& u = a.is_number_unsigned() ? a : b;
                return s.get<std::int64_t>() >= 0 && std::uint64_t(s.get<std::int64_t>()) == u.get<std::uint64_t>();
            }
            return a == b;
        }
        return a.get<double>() == b.get<double>();
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        // The ordered map finds a key by scanning, so a large object gets an index of its keys:
        // objects from other devices and contacts may carry any number of them.
        const auto& mine = static_cast<const Json::object_t::Container&>(a.get_ref<const Json::object_t&>());
        const auto& theirs = static_cast<const Json::object_t::Container&>(b.get_ref<const Json::object_t&>());
        std::optional<KeyIndex> index;
        if (theirs.size() >= LinearBuilder::kIndexFrom) {
            index.emplace(theirs);
        }
        for (const auto& [key, value] : mine) {
            const std::size_t found = findObjectKey(theirs, index ? &*index : nullptr, key);
            if (found == KeyIndex::npos || !deepEquals(value, theirs[found].second)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!deepEquals(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

std::size_t deepHash(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        // Entry hashes are added up so that key order does not matter.
        std::size_t sum = 0x51ed270b;
        for (auto it = value.begin(); it != value.end(); ++it) {
            sum += combine(std::hash<std::string>{}(it.key()), deepHash(it.value()));
        }
        return sum;
    }
    case Json::value_t::array: {
        std::size_t seed = 0xa11a7;
        for (const auto& item : value) {
            seed = combine(seed, deepHash(item));
        }
        return seed;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        // Numbers equal by value hash alike (1 and 1.0).
        const double d = value.get<double>();
        if (std::trunc(d) == d && std::abs(d) < 9.0e18) {
            return std::hash<std::int64_t>{}(value.is_number_float()          ? std::int64_t(d)
                                                 : value.is_number_unsigned() ? std::int64_t(value.get<std::uint64_t>())
                                                                              : value.get<std::int64_t>());
        }
        return std::hash<double>{}(d);
    }
    case Json::value_t::string:
        return std::hash<std::string>{}(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? 0x7 : 0x3;
    default:
        return 0x9;
    }
}

} // namespace json
} // namespace vornalis
