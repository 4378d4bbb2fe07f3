/*
 * Each typed reader looks a key up, checks the JSON type and converts the value, throwing
 * BadRequest with the key's name when the check fails. The required readers get their value
 * through field(), and intList() goes through array(), so a missing key is reported in the same
 * words by each. Nothing is coerced between types: the text "5" is not an integer.
 */
#pragma once
// Reading the JSON bodies that the fake servers receive, as a server would: a missing key or a
// value of the wrong JSON type is a bad request (BadRequest), answered 400 by the fake.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace vornalis::test::fake {

using J = nlohmann::ordered_json;

struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string s(const QString& text) { return text.toStdString(); }
inline QString q(const std::string& text) { return QString::fromStdString(text); }

// The reference points into body, so body must outlive it; object() and array() pass the same
// reference on. A body that is not an object finds no key and counts as missing it.
inline const J& field(const J& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end()) {
        throw BadRequest(std::string("missing ") + key);
    }
    return *it;
}

inline QString text(const J& body, const char* key)
{
    const J& v = field(body, key);
    if (!v.is_string()) {
        throw BadRequest(std::string("not a text: ") + key);
    }
    return q(v.get<std::string>());
}

// An absent key and an explicit null both give nullopt, but a value of another type still throws.
inline std::optional<QString> optionalText(const J& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw BadRequest(std::string("not a text: ") + key);
    }
    return q(it->get<std::string>());
}

inline int integer(const J& body, const char* key)
{
    const J& v = field(body, key);
    // A number written with a fraction, such as 3.0, is held as floating point and refused.
    if (!v.is_number_integer()) {
        throw BadRequest(std::string("not an integer: ") + key);
    }
    return v.get<int>();
}

inline bool boolean(const J& body, const char* key)
{
    const J& v = field(body, key);
    if (!v.is_boolean()) {
        throw BadRequest(std::string("not a boolean: ") + key);
    }
    return v.get<bool>();
}

inline const J& object(const J& body, const char* key)
{
    const J& v = field(body, key);
    if (!v.is_object()) {
        throw BadRequest(std::string("not an object: ") + key);
    }
    return v;
}

inline const J& array(const J& body, const char* key)
{
    const J& v = field(body, key);
    if (!v.is_array()) {
        throw BadRequest(std::string("not an array: ") + key);
    }
    return v;
}

inline QList<int> intList(const J& body, const char* key)
{
    QList<int> out;
    // One wrong element refuses the whole list: [1, "2"] throws, while [] gives an empty list.
    for (const J& v : array(body, key)) {
        if (!v.is_number_integer()) {
            throw BadRequest(std::string("not an integer list: ") + key);
        }
        out.append(v.get<int>());
    }
    return out;
}

} // namespace vornalis::test::fake
