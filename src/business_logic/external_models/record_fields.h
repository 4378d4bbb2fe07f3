#pragma once
// Reading, writing, the text form and the hash of a record, all from its one list of fields. The
// record's file defines, in namespace vornalis,
//     template <class Self, class Visitor> requires <Self is the record, const or not>
//     void forEachField(Self& self, Visitor&& visit);
// which calls visit(key, member) for each field in key order: the key is the field's JSON key and
// its name in the text form. Every key is written, absent values as null; reading requires every
// key but those of optional values, and a flag that is missing or null reads as false.
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/record_text.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace vornalis::model {

// ----- one field ---------------------------------------------------------------------------------

inline void readField(const Json& o, std::string_view key, QString& out, std::string_view)
{
    out = json::readString(o, key);
}
inline void readField(const Json& o, std::string_view key, std::optional<QString>& out, std::string_view)
{
    out = json::readOptionalString(o, key);
}
inline void readField(const Json& o, std::string_view key, QStringList& out, std::string_view)
{
    out = json::readStringList(o, key);
}
inline void readField(const Json& o, std::string_view key, DateTime& out, std::string_view className)
{
    out = json::readDateTime(o, key, className);
}
inline void readField(const Json& o, std::string_view key, std::optional<TotpUrlDescriptor>& out, std::string_view)
{
    out = readOptionalTotp(o, key);
}
inline void readField(const Json& o, std::string_view key, JsonObjectList& out, std::string_view)
{
    out = readJsonObjectList(o, key);
}
inline void readField(const Json& o, std::string_view key, bool& out, std::string_view)
{
    out = json::readOptionalBool(o, key).value_or(false);
}

inline Json writeField(const QString& v) { return json::write(v); }
inline Json writeField(const std::optional<QString>& v) { return json::write(v); }
inline Json writeField(const QStringList& v) { return json::write(v); }
inline Json writeField(const DateTime& v) { return json::write(v); }
inline Json writeField(const std::optional<TotpUrlDescriptor>& v) { return writeOptionalTotp(v); }
inline Json writeField(const JsonObjectList& v) { return writeJsonObjectList(v); }
inline Json writeField(bool v) { return Json(v); }

inline std::size_t hashField(const QString& v) { return qHash(v); }
inline std::size_t hashField(const std::optional<QString>& v) { return v ? qHash(*v) + 1 : 0; }
inline std::size_t hashField(const QStringList& v) { return qHashRange(v.begin(), v.end()); }
inline std::size_t hashField(const DateTime& v) { return qHash(v); }
inline std::size_t hashField(const std::optional<TotpUrlDescriptor>& v) { return v ? qHash(*v) + 1 : 0; }
inline std::size_t hashField(const JsonObjectList& v) { return qHashRange(v.begin(), v.end()); }
inline std::size_t hashField(bool v) { return v ? 0x51 : 0x17; }

// ----- the whole record --------------------------------------------------------------------------

template <class Record>
Record readRecord(const Json& object, std::string_view className)
{
    json::requireObject(object, className);
    Record out;
    forEachField(out, [&](const char* key, auto& field) { readField(object, key, field, className); });
    return out;
}

template <class Record>
Json writeRecord(const Record& record)
{
    Json out = Json::object();
    forEachField(record, [&](const char* key, const auto& field) { append(out, key, writeField(field)); });
    return out;
}

template <class Record>
QString recordText(const Record& record, QString className)
{
    TextForm form(std::move(className));
    forEachField(record, [&](const char* key, const auto& field) { form.add(key, field); });
    return form.str();
}

template <class Record>
std::size_t recordHash(const Record& record, std::size_t seed)
{
    std::size_t out = seed;
    forEachField(record, [&](const char*, const auto& field) { out = hashCombine(out, hashField(field)); });
    return out;
}

} // namespace vornalis::model
