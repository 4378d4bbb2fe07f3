/*
 * Reads, writes, compares, hashes and prints events of every kind, driven by one table of kinds
 * and fields. The table expands into a forEachField for each kind, which hands every field with
 * its key to a visitor; reading, writing, hashing and printing are such visitors. Reading first
 * turns the tag "T" into an EventKind, whose number then picks the reader from an array, so the
 * tags and both reader arrays must keep the order of the enumeration. The quick path over a flat
 * object answers nothing whenever it is not sure, and the caller then needs the strict fromJson.
 * The safe variants keep an unreadable object whole and write it back as it was.
 */
#include "business_logic/external_models/vornalis_event.h"

#include "business_logic/external_models/record_text.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/flat_json_object.h"

#include <QHash>
#include <nlohmann/json.hpp>

#include <unordered_map>

namespace vornalis {

namespace {

using OptText = std::optional<QString>;
using OptTotp = std::optional<TotpUrlDescriptor>;

// ----- the fields of each kind, in declaration order, derived from the table ------------------

#define VORNALIS_VISIT_FIELD(type, name) visitor(std::string_view(#name), self.name);
// Makes one overload for a kind. Self may be the kind or its const form, so the same template lets
// a reader fill the fields and a writer look at them. The casts to void keep a kind without fields
// from leaving its parameters unused.
#define VORNALIS_DEFINE_FOR_EACH(Class, tag, fields)                                                                   \
    template <class Self, class Visitor>                                                                               \
    requires std::is_same_v<std::remove_const_t<Self>, Class>                                                          \
    void forEachField(Self& self, Visitor&& visitor)                                                                   \
    {                                                                                                                  \
        (void)self;                                                                                                    \
        (void)visitor;                                                                                                 \
        fields                                                                                                         \
    }
// Each field becomes a call such as visitor("elId", self.elId): the JSON key is the member's own
// name. Renaming a member in the table thus changes the stored format, and events written before
// would no longer be read.
VORNALIS_EVENT_KINDS(VORNALIS_DEFINE_FOR_EACH, VORNALIS_VISIT_FIELD)
#undef VORNALIS_DEFINE_FOR_EACH
#undef VORNALIS_VISIT_FIELD

template <class Self, class Visitor>
requires std::is_same_v<std::remove_const_t<Self>, UnknownEvent>
void forEachField(Self& self, Visitor&& visitor) { visitor(std::string_view("content"), self.content); }

// ----- reading one field -----------------------------------------------------------------------

void readField(const Json& o, std::string_view key, QString& out, std::string_view) { out = json::readString(o, key); }
void readField(const Json& o, std::string_view key, OptText& out, std::string_view)
{
    out = json::readOptionalString(o, key);
}
void readField(const Json& o, std::string_view key, std::int64_t& out, std::string_view)
{
    out = json::readInt(o, key);
}
void readField(const Json& o, std::string_view key, QStringList& out, std::string_view)
{
    out = json::readStringList(o, key);
}
void readField(const Json& o, std::string_view key, JsonObjectList& out, std::string_view)
{
    out = model::readJsonObjectList(o, key);
}
void readField(const Json& o, std::string_view key, OptTotp& out, std::string_view)
{
    out = model::readOptionalTotp(o, key);
}
void readField(const Json& o, std::string_view key, JsonObject& out, std::string_view)
{
    out = JsonObject(json::readObject(o, key));
}

// The one overload that uses the class name, which it hands to the date reader. The others take it
// unnamed so that readKind can call them all in the same way.
void readField(const Json& o, std::string_view key, DateTime& out, std::string_view className)
{
    out = json::readDateTime(o, key, className);
}

// ----- writing, hashing and showing one field --------------------------------------------------

Json writeField(const QString& v) { return json::write(v); }
Json writeField(const OptText& v) { return json::write(v); }
Json writeField(std::int64_t v) { return Json(v); }
Json writeField(const DateTime& v) { return json::write(v); }
Json writeField(const QStringList& v) { return json::write(v); }
Json writeField(const JsonObjectList& v) { return model::writeJsonObjectList(v); }
Json writeField(const OptTotp& v) { return model::writeOptionalTotp(v); }
Json writeField(const JsonObject& v) { return v.json(); }

std::size_t hashField(const QString& v) { return qHash(v); }
// The added 1 keeps "no text" apart from a text whose hash is 0: the first gives 0, the second 1.
std::size_t hashField(const OptText& v) { return v ? qHash(*v) + 1 : 0; }
std::size_t hashField(std::int64_t v) { return std::hash<std::int64_t>{}(v); }
std::size_t hashField(const DateTime& v) { return qHash(v); }
// Hashed as a sequence, so the order of the items counts, as it does when two lists are compared.
std::size_t hashField(const QStringList& v) { return qHashRange(v.begin(), v.end()); }
std::size_t hashField(const JsonObjectList& v) { return qHashRange(v.begin(), v.end()); }
std::size_t hashField(const OptTotp& v) { return v ? qHash(*v) + 1 : 0; }
std::size_t hashField(const JsonObject& v) { return qHash(v); }

// ----- the operations on one kind ------------------------------------------------------------

template <class K>
VornalisEvent readKind(const Json& object)
{
    K out;
    // Overload resolution on the field's type picks the right readField. Fields are read in
    // declaration order, so when several are bad, the first in that order is the one that throws.
    forEachField(out, [&](std::string_view key, auto& field) { readField(object, key, field, K::kClassName); });
    return VornalisEvent(std::move(out));
}

using Reader = VornalisEvent (*)(const Json&);

// Indexed by the number of the EventKind. The table supplies the other kinds, each with a trailing
// comma, and UnknownEvent closes the list, so it has to be the last of the enumeration. The `&`
// before it is the address operator, not a bitwise "and". The empty field macro drops the fields,
// which are not needed here.
constexpr std::array<Reader, kEventKindCount> kReaders = {
#define VORNALIS_READER(Class, tag, fields) &readKind<Class>,
#define VORNALIS_NO_FIELD(type, name)
    VORNALIS_EVENT_KINDS(VORNALIS_READER, VORNALIS_NO_FIELD) & readKind<UnknownEvent>
#undef VORNALIS_READER
#undef VORNALIS_NO_FIELD
};

// Built at the first call and kept; C++ makes that first initialisation safe between threads. The
// keys are views of the texts in kEventTags, not copies.
const std::unordered_map<std::string_view, EventKind>& kindsByTag()
{
    static const auto map = [] {
        std::unordered_map<std::string_view, EventKind> out;
        out.reserve(kEventKindCount * 2);
        for (int i = 0; i < kEventKindCount; ++i) {
            // The position in kEventTags is the kind's number. emplace keeps the first entry, so a
            // tag listed twice would lead to the earlier kind.
            out.emplace(kEventTags[std::size_t(i)], EventKind(i));
        }
        return out;
    }();
    return map;
}

// ----- the quick reader over a flat object: false wherever the strict reader must decide --------

using json::FlatMember;

// A required text: absent, null or of another type gives false. `out` is written only on success.
bool readFlatField(const json::FlatObject& o, std::string_view key, QString& out)
{
    const FlatMember* member = o.find(key);
    if (member == nullptr || member->kind != FlatMember::Kind::string) {
        return false;
    }
    std::optional<QString> text = json::flatStringText(member->text);
    if (!text) {
        return false;
    }
    out = std::move(*text);
    return true;
}

// An absent member and a null one both mean "no text" and count as read. Anything else must pass
// as a required text, so a number here gives false.
bool readFlatField(const json::FlatObject& o, std::string_view key, OptText& out)
{
    const FlatMember* member = o.find(key);
    if (member == nullptr || member->kind == FlatMember::Kind::null) {
        out.reset();
        return true;
    }
    QString text;
    if (!readFlatField(o, key, text)) {
        return false;
    }
    out = std::move(text);
    return true;
}

// Only a member the flat parser marked as an integer is converted; any other number is left to the
// strict reader.
bool readFlatField(const json::FlatObject& o, std::string_view key, std::int64_t& out)
{
    const FlatMember* member = o.find(key);
    if (member == nullptr || member->kind != FlatMember::Kind::integer) {
        return false;
    }
    out = json::flatInteger(member->text);
    return true;
}

bool readFlatField(const json::FlatObject& o, std::string_view key, QStringList& out)
{
    const FlatMember* member = o.find(key);
    if (member == nullptr || member->kind != FlatMember::Kind::stringArray) {
        return false;
    }
    out.reserve(qsizetype(member->itemCount));
    for (std::uint32_t i = 0; i < member->itemCount; ++i) {
        // The items lie in one array of the flat object, and a member knows its stretch of it:
        // with firstItem 4 and itemCount 3 its texts are items 4, 5 and 6. When one cannot be
        // decoded, `out` keeps those already added; readFlatKind then drops the whole event.
        std::optional<QString> text = json::flatStringText(o.items[member->firstItem + i]);
        if (!text) {
            return false;
        }
        out.push_back(std::move(*text));
    }
    return true;
}

bool readFlatField(const json::FlatObject& o, std::string_view key, DateTime& out)
{
    const FlatMember* member = o.find(key);
    if (member == nullptr || member->kind != FlatMember::Kind::string) {
        return false;
    }
    // A date is a short plain text: read from a buffer on the stack, without a text of its own.
    constexpr qsizetype kShort = 64;
    const auto size = qsizetype(member->text.end - member->text.begin);
    std::optional<DateTime> date;
    // Only a text marked plain may be widened byte by byte, as no decoding takes place. A text of
    // exactly 64 bytes still fits the buffer; one of 65 takes the other branch.
    if (member->text.plain && size <= kShort) {
        char16_t wide[kShort];
        for (qsizetype i = 0; i < size; ++i) {
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // where char is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
            wide[i] = char16_t(static_cast<unsigned char>(member->text.begin[i]));
        }
        // fromRawData copies nothing: the text points into `wide`, which ends with this block, so
        // only the parsed date may leave it.
        date = DateTime::tryParse(QString::fromRawData(reinterpret_cast<const QChar*>(wide), size));
    } else {
        std::optional<QString> text = json::flatStringText(member->text);
        if (!text) {
            return false;
        }
        date = DateTime::tryParse(*text);
    }
    // A text that is no date is not an error yet: the strict reader meets it again and decides.
    if (!date) {
        return false;
    }
    out = *date;
    return true;
}

bool readFlatField(const json::FlatObject& o, std::string_view key, OptTotp& out)
{
    // A descriptor is a nested object, which the strict reader reads.
    const FlatMember* member = o.find(key);
    // Absent or null is a complete answer, "no descriptor"; any other value makes the return below
    // false.
    out.reset();
    return member == nullptr || member->kind == FlatMember::Kind::null;
}

// False even when the member is absent, so a kind with such a field goes through the strict reader
// every time.
bool readFlatField(const json::FlatObject&, std::string_view, JsonObjectList&) { return false; }

template <class K>
std::optional<VornalisEvent> readFlatKind(const json::FlatObject& object)
{
    // The branch has to be chosen at compile time: UnknownEvent holds a JsonObject, for which
    // there is no readFlatField, and the other branch would not compile for it.
    if constexpr (std::is_same_v<K, UnknownEvent>) {
        return std::nullopt;
    } else {
        K out;
        bool read = true;
        // Counts the members accounted for, starting with the tag that fromFlatObject has already
        // found. A kind with the fields elId and date reaches 3 on an object of three members and
        // is accepted; a fourth, unknown member makes the size 4 and the answer empty. An optional
        // field left out is missing from both numbers, so it does not disturb the comparison.
        std::size_t known = 1; // "T"
        forEachField(out, [&](std::string_view key, auto& field) {
            // Once a field has failed, the short circuit skips the reading of those that follow.
            read = read && readFlatField(object, key, field);
            known += object.find(key) != nullptr ? 1 : 0;
        });
        // A member the kind does not have is left to the strict reader, which checks its value.
        if (!read || known != object.members.size()) {
            return std::nullopt;
        }
        return VornalisEvent(std::move(out));
    }
}

using FlatReader = std::optional<VornalisEvent> (*)(const json::FlatObject&);

// Same order and same closing entry as kReaders, since it is indexed by the same number. The entry
// for UnknownEvent answers nothing for any object.
constexpr std::array<FlatReader, kEventKindCount> kFlatReaders = {
#define VORNALIS_FLAT_READER(Class, tag, fields) &readFlatKind<Class>,
#define VORNALIS_NO_FIELD(type, name)
    VORNALIS_EVENT_KINDS(VORNALIS_FLAT_READER, VORNALIS_NO_FIELD) & readFlatKind<UnknownEvent>
#undef VORNALIS_FLAT_READER
#undef VORNALIS_NO_FIELD
};

// A null pointer stands for an object without "T". As this never returns, fromJson can go on after
// each call as if the check had passed.
[[noreturn]] void throwUnionTypeError(const Json* tag)
{
    const QString found = tag ? model::jsonText(*tag) : QStringLiteral("null");
    throw JsonFormatError(QStringLiteral("T"), QStringLiteral("VornalisEvent"),
                          QStringLiteral("Invalid union type \"%1\"!").arg(found));
}

} // namespace

// ---------------------------------------------------------------------------------------------

VornalisEvent::VornalisEvent() : VornalisEvent(UnknownEvent{}) {}

VornalisEvent VornalisEvent::fromJson(const Json& object)
{
    json::requireObject(object, "VornalisEvent");
    const auto it = object.find("T");
    if (it == object.end()) {
        throwUnionTypeError(nullptr);
    }
    if (!it->is_string()) {
        throwUnionTypeError(&*it);
    }
    // The type check above must come first: get_ref throws the JSON library's own type error on a
    // value that is not a string. The reference avoids copying the tag.
    const auto& tag = it->get_ref<const std::string&>();
    const auto& kinds = kindsByTag();
    const auto found = kinds.find(std::string_view(tag));
    if (found == kinds.end()) {
        throwUnionTypeError(&*it);
    }
    return kReaders[std::size_t(found->second)](object);
}

// An empty result does not mean the event is invalid, only that fromJson has to read it. The tag
// is compared as raw bytes, hence the demand that it be plain: one written with escapes is left to
// fromJson, even if it names a known kind.
std::optional<VornalisEvent> VornalisEvent::fromFlatObject(const json::FlatObject& object)
{
    const json::FlatMember* tag = object.find("T");
    if (tag == nullptr || tag->kind != json::FlatMember::Kind::string || !tag->text.plain) {
        return std::nullopt;
    }
    const auto& kinds = kindsByTag();
    const auto found = kinds.find(std::string_view(tag->text.begin, std::size_t(tag->text.end - tag->text.begin)));
    if (found == kinds.end()) {
        return std::nullopt;
    }
    return kFlatReaders[std::size_t(found->second)](object);
}

VornalisEvent VornalisEvent::fromJsonSafe(const Json& object)
{
    try {
        return fromJson(object);
    } catch (...) {
        // The exception must be fetched inside the handler, while it is still the current one. The
        // caller sees no failure: it gets an UnknownEvent holding the whole object, "T" included.
        reportExceptionInBackground(std::current_exception(), QStringLiteral("VornalisEvent.fromJsonSafe"));
        return VornalisEvent(UnknownEvent{JsonObject(object)});
    }
}

VornalisEvent VornalisEvent::fromJsonSafe(Json&& object)
{
    try {
        // Passed on as a const reference, so a failed read leaves the object intact, and only the
        // handler moves it into the UnknownEvent. Moving it earlier would lose what has to be
        // kept.
        return fromJson(object);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("VornalisEvent.fromJsonSafe"));
        return VornalisEvent(UnknownEvent{JsonObject(std::move(object))});
    }
}

Json VornalisEvent::toJson() const
{
    return visit([](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        Json out = Json::object();
        forEachField(k, [&](std::string_view key, const auto& field) { model::append(out, key, writeField(field)); });
        // The tag comes after the fields. An UnknownEvent gets its own tag here, with the kept
        // object nested under "content".
        model::append(out, "T", Json(std::string(K::kTag)));
        return out;
    });
}

Json VornalisEvent::toJsonSafe() const
{
    // Undoes fromJsonSafe: an object {"T": "x", "a": 1} with an unknown tag "x" comes back in that
    // form, where toJson would wrap it under "content".
    if (const auto* unknown = as<UnknownEvent>()) {
        return unknown->content.json();
    }
    return toJson();
}

bool VornalisEvent::operator==(const VornalisEvent& other) const
{
    // Two events holding the same data are equal without a look at their fields.
    if (m_data == other.m_data) {
        return true;
    }
    // The kinds must be compared first: as<K>() gives null for an event of another kind, and it is
    // dereferenced in the visit.
    return kind() == other.kind() && visit([&](const auto& k) {
               using K = std::decay_t<decltype(k)>;
               return k == *other.as<K>();
           });
}

std::size_t VornalisEvent::hash() const
{
    return visit([](const auto& k) {
        // Starts from the kind's number, so that two kinds with the same field values get
        // different starting points. The fields then come from the table, so one added there
        // enters the hash by itself.
        std::size_t seed = std::size_t(k.kKind) * 0x9e3779b1u + 0x1234;
        forEachField(k,
                     [&](std::string_view, const auto& field) { seed = model::hashCombine(seed, hashField(field)); });
        return seed;
    });
}

QString VornalisEvent::toString() const
{
    return visit([](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        // The tag is a view and is passed with its length, without counting on a closing zero. The
        // result reads like VornalisEvent.tag(elId: ..., date: ...); a kind without fields ends in
        // "()".
        QString out = QStringLiteral("VornalisEvent.") + QLatin1String(K::kTag.data(), qsizetype(K::kTag.size()))
            + QLatin1Char('(');
        bool first = true;
        forEachField(k, [&](std::string_view key, const auto& field) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += QLatin1String(key.data(), qsizetype(key.size())) + QStringLiteral(": ") + model::text(field);
        });
        return out + QLatin1Char(')');
    });
}

std::optional<CreationEvent> VornalisEvent::asCreationEvent() const
{
    return visit([](const auto& k) -> std::optional<CreationEvent> {
        using K = std::decay_t<decltype(k)>;
        // Decided at compile time because kinds without an elId would not compile in this branch.
        // In return, each kind that isCreationKind accepts must have that field.
        if constexpr (isCreationKind(K::kKind)) {
            return CreationEvent{k.elId};
        } else {
            return std::nullopt;
        }
    });
}

std::optional<EditionEvent> VornalisEvent::asEditionEvent() const
{
    return visit([](const auto& k) -> std::optional<EditionEvent> {
        using K = std::decay_t<decltype(k)>;
        // Here a kind that isEditionKind accepts must have both elId and date.
        if constexpr (isEditionKind(K::kKind)) {
            return EditionEvent{k.elId, k.date};
        } else {
            return std::nullopt;
        }
    });
}

std::optional<InternetAccountHistoryEvent> VornalisEvent::asInternetAccountHistoryEvent() const
{
    // A creation and a password edition give the same shape, so a caller can follow an element's
    // passwords without telling the two apart.
    if (const auto* created = as<InternetAccountCreationEvent>()) {
        return InternetAccountHistoryEvent{created->elId, created->pwd, created->date};
    }
    if (const auto* edited = as<InternetAccountPasswordEditionEvent>()) {
        return InternetAccountHistoryEvent{edited->elId, edited->pwd, edited->date};
    }
    return std::nullopt;
}

std::optional<ContactPasswordBackupEvent> VornalisEvent::asContactPasswordBackupEvent() const
{
    // A backup and its cancellation give equal results: they say which relationship is concerned,
    // and only the event's kind tells which of the two happened.
    if (const auto* backup = as<ContactPasswordBackup>()) {
        return ContactPasswordBackupEvent{backup->contactRelationshipID};
    }
    if (const auto* cancel = as<ContactPasswordBackupCancellation>()) {
        return ContactPasswordBackupEvent{cancel->contactRelationshipID};
    }
    return std::nullopt;
}

VornalisEvent VornalisEvent::withCreationElId(const QString& elId) const
{
    return visit([&](const auto& k) -> VornalisEvent {
        using K = std::decay_t<decltype(k)>;
        if constexpr (isCreationKind(K::kKind)) {
            // The change is made on a copy, so this event keeps its identifier. Only elId is
            // replaced; the other fields go over unchanged, even one that holds another element's
            // identifier.
            K copy = k;
            copy.elId = elId;
            return VornalisEvent(std::move(copy));
        } else {
            // Not an error: an event that creates nothing comes back as it is, so a whole queue
            // can be passed through without sorting it first.
            return *this;
        }
    });
}

} // namespace vornalis
