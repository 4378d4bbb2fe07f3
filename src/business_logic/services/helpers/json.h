#pragma once
// Wire and storage JSON: nlohmann::ordered_json keeps keys in the order they were written or read.
// The strict field readers below are the one place where JSON types are checked, so every record
// fails the same way on a missing key, a null, a wrong type or a fractional integer.
#include "business_logic/services/helpers/date_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vornalis {

using Json = nlohmann::ordered_json;

// A required value that is missing, null or of another JSON type. Framework failure, not part of
// the Vornalis family.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(QString key, QString expected, QString found);
    const QString& key() const { return m_key; }
    const QString& expected() const { return m_expected; }
    const QString& found() const { return m_found; }
    QString toString() const;

private:
    QString m_key, m_expected, m_found;
};

// A value of the right JSON type whose content cannot be read (an unknown union tag, a bad date,
// an unknown enumeration name). Names the key, the record's class and the message.
class JsonFormatError : public std::runtime_error {
public:
    JsonFormatError(QString key, QString className, QString message);
    const QString& key() const { return m_key; }
    const QString& className() const { return m_className; }
    const QString& message() const { return m_message; }
    QString toString() const;

private:
    QString m_key, m_className, m_message;
};

// Text that is not JSON at all.
class JsonParseError : public std::runtime_error {
public:
    explicit JsonParseError(const std::string& what) : std::runtime_error(what) {}
};

namespace json {

// Parsing and writing. Written JSON is compact UTF-8.
Json parse(const QByteArray& utf8); // throws JsonParseError
Json parse(const QString& text); // throws JsonParseError
std::optional<Json> tryParse(const QByteArray& utf8);
QByteArray dump(const Json& value); // compact
QString dumpString(const Json& value); // compact, as text

// One object member of a large document taken apart without parsing its values, so that the values
// can be parsed on several threads. Only structure is checked here; the skeleton and every value
// still go through the parser, which checks everything else.
struct SplitObjectMember {
    struct Member {
        std::string name; // decoded
        qsizetype begin = 0; // the value's text in the original document: [begin, end)
        qsizetype end = 0;
    };
    // The members in document order, kept in the pieces they were found in: a large object is read
    // on several threads, and gathering the pieces into one list would copy every member into fresh
    // memory on the unlock's path.
    class MemberList {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Member;
            using difference_type = std::ptrdiff_t;
            using pointer = const Member*;
            using reference = const Member&;

            const_iterator() = default;
            reference operator*() const { return (*m_pieces)[m_piece][m_index]; }
            pointer operator->() const { return &**this; }
            const_iterator& operator++();
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const const_iterator& other) const
            {
                return m_piece == other.m_piece && m_index == other.m_index;
            }

        private:
            friend class MemberList;
            const_iterator(const std::vector<std::vector<Member>>* pieces, std::size_t piece)
                : m_pieces(pieces), m_piece(piece)
            {
            }
            const std::vector<std::vector<Member>>* m_pieces = nullptr;
            std::size_t m_piece = 0;
            std::size_t m_index = 0;
        };

        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const Member& operator[](std::size_t i) const;
        const Member& at(std::size_t i) const; // throws std::out_of_range
        const_iterator begin() const { return {&m_pieces, 0}; }
        const_iterator end() const { return {&m_pieces, m_pieces.size()}; }
        // Adds the members of the next piece after those already held; an empty piece adds nothing.
        void append(std::vector<Member> piece);
        void clear();

    private:
        std::vector<std::vector<Member>> m_pieces; // none empty
        std::vector<std::size_t> m_firsts; // the position of each piece's first member
        std::size_t m_size = 0;
    };
    QByteArray skeleton; // the document with that member's value emptied to {}
    MemberList members; // in document order, names all distinct
    static constexpr int kMemberDepth = 2; // containers around each value: the root and the member
};
// The members of the object under `key` in a root object. Nothing (the caller parses the usual way)
// when the text has another shape, the key is missing, repeated or not an object, a name repeats
// or the structure is broken, and for a large object whose names are plain ascending numbers in
// some of its pieces only (the members of those pieces are let go as soon as they are read, so
// that names repeated elsewhere could not be found).
std::optional<SplitObjectMember> splitObjectMember(const QByteArray& utf8, std::string_view key);
// What readObjectMemberInPieces does with the members it finds. `pieces(count)` is told how many
// pieces there will be before any is read, and told again when the search starts over in one piece
// (a guessed start was wrong): what was handed on before is then of no use. `read(piece, members)`
// runs on the thread that searched the piece, several pieces at once, and may see pieces that turn
// out not to be the object's; `consume(piece)`, then `consumeAside(piece)` (if given, on a thread of
// its own), take only the object's pieces, in order, as runChunksInParallelConsumingInOrder does.
struct ObjectMemberPieceHandlers {
    std::function<void(std::size_t count)> pieces;
    std::function<void(std::size_t piece, const std::vector<SplitObjectMember::Member>& members)> read;
    std::function<void(std::size_t piece)> consume;
    std::function<void(std::size_t piece)> consumeAside;
};
// splitObjectMember with the members handed on while the object is still being searched: the text
// after the object's first name is cut at likely member starts into pieces searched on several
// threads, each handed on as soon as it is searched. Returns the skeleton (the document with that
// member's value emptied to {}), or nothing on the same shapes as splitObjectMember (whatever was
// handed on is then of no use). What a handler throws comes out as it was thrown, a reader's only
// for a piece of the object.
std::optional<QByteArray> readObjectMemberInPieces(const QByteArray& utf8, std::string_view key,
                                                   const ObjectMemberPieceHandlers& handlers);
// Parses utf8[begin, end) as a value found `enclosingDepth` containers deep, so that the nesting
// limit counts as for the whole document. Throws JsonParseError.
Json parseSpan(const QByteArray& utf8, qsizetype begin, qsizetype end, int enclosingDepth);

// Where the text's first value ends, found from its structure alone: past the quote or bracket
// that closes a string, object or array (brackets counted outside strings; what lies between is
// not checked), past the longest number or the literal that starts it. A byte-order mark and white
// space before it are skipped. -1 when the value does not close or no value starts there.
qsizetype endOfFirstValue(const QByteArray& utf8);

Json fromString(const QString& text);
QString toQString(const Json& stringValue); // the value must be a string
Json fromStringList(const QStringList& list);

// Appends a member whose key is known not to be there yet (a non-object becomes an empty object
// first), without the ordered map's linear duplicate search. The members already there are moved,
// never deep-copied, when the storage grows: a vault's event list is one of them.
void appendMember(Json& object, std::string key, Json value);

// A JSON integer that fits in 64 signed bits (a larger unsigned one would wrap to a negative value).
bool isInt64(const Json& value);

// A JSON type's name for messages: "null", "string", "number", "boolean", "array", "object".
QString typeName(const Json& value);

// Requires `object` to be a JSON object; throws JsonTypeError naming `what` otherwise.
const Json& requireObject(const Json& value, std::string_view what);

// Field readers on a JSON object. Required readers throw JsonTypeError on missing, null or wrong
// type; optional readers take missing and null as absent and throw on another type.
QString readString(const Json& obj, std::string_view key);
std::optional<QString> readOptionalString(const Json& obj, std::string_view key);
// Any JSON number; a fraction is truncated toward zero.
std::int64_t readInt(const Json& obj, std::string_view key);
std::optional<std::int64_t> readOptionalInt(const Json& obj, std::string_view key);
// Integers only: a number with a fraction is a type error (for records that do not accept them).
std::int64_t readIntNoFraction(const Json& obj, std::string_view key);
double readDouble(const Json& obj, std::string_view key);
bool readBool(const Json& obj, std::string_view key);
std::optional<bool> readOptionalBool(const Json& obj, std::string_view key);
// ISO-8601 text; a bad text throws JsonFormatError naming the key and `className`.
DateTime readDateTime(const Json& obj, std::string_view key, std::string_view className = {});
QStringList readStringList(const Json& obj, std::string_view key);
// The array itself, once every item is checked to be an object (no copy: pulls hold thousands).
const Json& readObjectList(const Json& obj, std::string_view key);
const Json& readObjectList(Json&& obj, std::string_view key) = delete; // would dangle in a range-for
const Json& readObject(const Json& obj, std::string_view key);
const Json* readOptionalObject(const Json& obj, std::string_view key); // nullptr when missing or null
const Json& readArray(const Json& obj, std::string_view key);

// Writers for the shapes above: absent values are written as null.
Json write(const std::optional<QString>& value);
Json write(const QString& value);
Json write(const DateTime& value);
Json write(const std::optional<DateTime>& value);
Json write(const QStringList& value);
Json write(const std::optional<bool>& value);

// Equality and hashing that ignore the order of object keys (ordered_json's operator== does not).
// Numbers compare by value whatever their JSON representation (1 equals 1.0).
bool deepEquals(const Json& a, const Json& b);
std::size_t deepHash(const Json& value);

} // namespace json
} // namespace vornalis
