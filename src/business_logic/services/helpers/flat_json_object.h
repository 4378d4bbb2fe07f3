#pragma once
// A quick reader for the one shape that makes up most of a vault's stored log: an object whose
// values are strings, nulls, integers or arrays of strings, read straight from its UTF-8 text with
// no document built. It accepts only text that the general parser reads the same way (the same
// escapes, the same strict UTF-8, the same integers, distinct names) and answers "no" to anything
// else, however valid, so that the caller hands that text to the general parser, which decides,
// reports and fails as usual.
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vornalis::json {

// A string value's content between its quotes, as written.
struct FlatString {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool plain = true; // printable ASCII without escapes: the text is the bytes themselves
};

struct FlatMember {
    enum class Kind : std::uint8_t { string, null, integer, stringArray };
    std::string_view name; // written without escapes
    Kind kind = Kind::null;
    FlatString text; // string: the content; integer: the digits with their sign
    std::uint32_t firstItem = 0; // stringArray: the items, in FlatObject::items
    std::uint32_t itemCount = 0;
};

// The members of one object, in text order. Reused from one object to the next so that reading
// thousands of them allocates nothing after the first.
struct FlatObject {
    std::vector<FlatMember> members;
    std::vector<FlatString> items;

    // Readers ask for the members in the order they are written, so the search starts where the
    // last one was found.
    const FlatMember* find(std::string_view name) const;

private:
    mutable std::size_t m_lastFound = 0;
};

// Reads the object that fills [begin, end) (white space around it allowed). False when the text is
// anything else: another value kind, a nested object, a number with a fraction or an exponent, an
// integer beyond 18 digits, a name with an escape, a repeated name, a control character in a string,
// an unknown escape, or bytes after the object.
bool readFlatObject(const char* begin, const char* end, FlatObject& out);

// The text of a string read above; nothing when the general parser would refuse it (malformed
// UTF-8, a lone surrogate escape). A byte-order mark at the start is kept like any other character.
std::optional<QString> flatStringText(const FlatString& text);

// The value of an integer read above.
std::int64_t flatInteger(const FlatString& digits);

} // namespace vornalis::json
