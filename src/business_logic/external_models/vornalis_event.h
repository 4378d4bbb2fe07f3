#pragma once
// One change to a vault: an immutable value of one of 64 kinds, or an event this version cannot
// read (UnknownEvent), which keeps the very object it was read from and writes it back unchanged so
// that events written by newer versions survive. The kinds and their fields are described once, in
// vornalis_event_kinds.h; everything here is derived from that table.
//
// Build an event from its kind's struct with designated initialisers:
//     VornalisEvent e = SecureCodeNameEditionEvent{.elId = id, .name = name, .date = DateTime::now()};
// Dispatch with visit()/when() over the kind structs, or test one kind with as<Kind>().
#include "business_logic/external_models/event_groupings.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/external_models/vornalis_event_kinds.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/json.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace vornalis {

namespace json {
struct FlatObject;
}

// One enumerator per kind, named by its tag, in table order; unknownEvent last.
enum class EventKind : std::uint8_t {
#define VORNALIS_EVENT_ENUM(Class, tag, fields) tag,
#define VORNALIS_EVENT_NO_FIELD(type, name)
    VORNALIS_EVENT_KINDS(VORNALIS_EVENT_ENUM, VORNALIS_EVENT_NO_FIELD)
#undef VORNALIS_EVENT_ENUM
        unknownEvent
};

inline constexpr int kEventKindCount = int(EventKind::unknownEvent) + 1;

// The kind structs. Each carries its kind, tag and class name, and its fields in declaration order.
#define VORNALIS_EVENT_FIELD(type, name) type name{};
#define VORNALIS_EVENT_STRUCT(Class, tag, fields)                                                                      \
    struct Class {                                                                                                     \
        using Int = std::int64_t;                                                                                      \
        using OptText = std::optional<QString>;                                                                        \
        using OptTotp = std::optional<TotpUrlDescriptor>;                                                              \
        static constexpr EventKind kKind = EventKind::tag;                                                             \
        static constexpr std::string_view kTag = #tag;                                                                 \
        static constexpr std::string_view kClassName = #Class;                                                         \
        fields bool operator==(const Class&) const = default;                                                          \
    };
VORNALIS_EVENT_KINDS(VORNALIS_EVENT_STRUCT, VORNALIS_EVENT_FIELD)
#undef VORNALIS_EVENT_STRUCT
#undef VORNALIS_EVENT_FIELD

// An event that the strict reader could not read: `content` is the object as received, "T" included.
struct UnknownEvent {
    static constexpr EventKind kKind = EventKind::unknownEvent;
    static constexpr std::string_view kTag = "unknownEvent";
    static constexpr std::string_view kClassName = "UnknownEvent";
    JsonObject content;
    bool operator==(const UnknownEvent&) const = default;
};

namespace event_detail {
#define VORNALIS_EVENT_TYPE(Class, tag, fields) Class,
using Variant = std::variant<VORNALIS_EVENT_KINDS(VORNALIS_EVENT_TYPE, VORNALIS_EVENT_NO_FIELD) UnknownEvent>;
#undef VORNALIS_EVENT_TYPE

template <class K>
concept EventKindStruct = requires
{
    K::kKind;
}
&&(std::variant_size_v<Variant> > std::size_t(K::kKind))
    && std::is_same_v<std::variant_alternative_t<std::size_t(K::kKind), Variant>, K>;

// One event as it is kept: its kind, then the kind's struct, in one allocation the size of that
// kind (the largest kinds are several times the size of most events, which are small edits).
struct Node {
    EventKind kind;
};
template <class K>
struct NodeOf final : Node {
    explicit NodeOf(K kindStruct) : Node{K::kKind}, value(std::move(kindStruct)) {}
    K value;
};

// Calls f with the kind struct of `node`, through one table per visitor type.
template <class F, std::size_t... I>
decltype(auto) visitNode(const Node& node, F& f, std::index_sequence<I...>)
{
    using Result = std::invoke_result_t<F&, const std::variant_alternative_t<0, Variant>&>;
    using Call = Result (*)(const Node&, F&);
    static constexpr Call kCalls[] = {+[](const Node& n, F& g) -> Result {
        return g(static_cast<const NodeOf<std::variant_alternative_t<I, Variant>>&>(n).value);
    }...};
    return kCalls[std::size_t(node.kind)](node, f);
}

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;
} // namespace event_detail

inline constexpr std::array<std::string_view, kEventKindCount> kEventTags = {
#define VORNALIS_EVENT_TAG(Class, tag, fields) std::string_view(#tag),
    VORNALIS_EVENT_KINDS(VORNALIS_EVENT_TAG, VORNALIS_EVENT_NO_FIELD) std::string_view("unknownEvent")
#undef VORNALIS_EVENT_TAG
};
#undef VORNALIS_EVENT_NO_FIELD

class VornalisEvent {
public:
    // An unknownEvent holding {}; exists so that containers can hold events.
    VornalisEvent();
    template <event_detail::EventKindStruct K>
    VornalisEvent(K kind) // NOLINT(google-explicit-constructor): every kind is an event
        : m_data(std::make_shared<const event_detail::NodeOf<K>>(std::move(kind)))
    {
    }

    EventKind kind() const { return m_data->kind; }
    std::string_view tag() const { return kEventTags[std::size_t(kind())]; }

    template <event_detail::EventKindStruct K>
    bool is() const
    {
        return m_data->kind == K::kKind;
    }
    template <event_detail::EventKindStruct K>
    const K* as() const
    {
        return is<K>() ? &static_cast<const event_detail::NodeOf<K>&>(*m_data).value : nullptr;
    }

    // Calls `f` with the kind struct (const K&); returns what it returns.
    template <class F>
    decltype(auto) visit(F&& f) const
    {
        return event_detail::visitNode(*m_data, f,
                                       std::make_index_sequence<std::variant_size_v<event_detail::Variant>>{});
    }
    // Dispatch by kind: one handler per kind struct, every kind covered (checked at compile time).
    template <class... Handlers>
    void when(Handlers&&... handlers) const
    {
        event_detail::Overloaded overloaded{std::forward<Handlers>(handlers)...};
        visit(overloaded);
    }

    // The strict reader: throws JsonFormatError for an unknown or missing "T" (`Invalid union type
    // "<T>"!`), JsonTypeError for a missing or mistyped field, JsonFormatError for a bad date.
    static VornalisEvent fromJson(const Json& object);
    // Never throws: what the strict reader refuses becomes an unknownEvent holding `object`, and
    // the failure is reported in the background.
    static VornalisEvent fromJsonSafe(const Json& object);
    static VornalisEvent fromJsonSafe(Json&& object);
    // The quick reader for a stored event already taken apart by json::readFlatObject: the event
    // fromJson would read, or nothing when fromJson must judge the object (an unknown kind, a
    // missing, mistyped or unexpected member, a date that does not read, a field of a nested kind).
    static std::optional<VornalisEvent> fromFlatObject(const json::FlatObject& object);

    // The plain writer: the fields in declaration order, then "T".
    Json toJson() const;
    // The writer for files and servers: an unknownEvent as the object it was read from.
    Json toJsonSafe() const;

    bool operator==(const VornalisEvent& other) const;
    // Whether both are copies of one event (not merely equal events): what a log holds is recognised
    // this way without comparing contents.
    bool isSameInstance(const VornalisEvent& other) const { return m_data == other.m_data; }
    std::size_t hash() const;
    // "VornalisEvent.<tag>(field: value, ...)"; diagnostics only (it shows secrets: never log it).
    QString toString() const;

    // Groupings; each answers nothing for events outside it.
    std::optional<CreationEvent> asCreationEvent() const;
    std::optional<EditionEvent> asEditionEvent() const;
    std::optional<InternetAccountHistoryEvent> asInternetAccountHistoryEvent() const;
    std::optional<ContactPasswordBackupEvent> asContactPasswordBackupEvent() const;
    static constexpr bool isCreationKind(EventKind kind);
    static constexpr bool isEditionKind(EventKind kind);

    // A creation event with another element id (a replay of pending changes numbers its creations
    // afresh); any other event unchanged.
    VornalisEvent withCreationElId(const QString& elId) const;

private:
    std::shared_ptr<const event_detail::Node> m_data;
};

constexpr bool VornalisEvent::isCreationKind(EventKind kind)
{
    switch (kind) {
    case EventKind::createSecureCode:
    case EventKind::createInternetAccount:
    case EventKind::createConnectorAccount:
    case EventKind::createFolder:
    case EventKind::createIban:
    case EventKind::createCreditCard:
    case EventKind::createSharedVault:
        return true;
    default:
        return false;
    }
}

constexpr bool VornalisEvent::isEditionKind(EventKind kind)
{
    // The element kinds whose tag begins with "edit" or "move".
    const auto index = std::size_t(kind);
    return index < VORNALIS_ELEMENT_EVENT_KIND_COUNT
        && (kEventTags[index].starts_with("edit") || kEventTags[index].starts_with("move"));
}

inline std::size_t qHash(const VornalisEvent& event, std::size_t seed = 0) noexcept { return seed ^ event.hash(); }

// Events by their server index, iterated in ascending order.
using EventMap = std::map<std::int64_t, VornalisEvent>;

namespace VornalisEventListX {
// One more than the largest device index of the addDevice events (0 when there is none).
template <class Range>
std::int64_t nextDeviceIndex(const Range& events)
{
    std::int64_t highest = 0;
    for (const auto& item : events) {
        const VornalisEvent* event;
        if constexpr (requires { item.second; }) {
            event = &item.second;
        } else {
            event = &item;
        }
        if (const auto* added = event->template as<DeviceAdditionEvent>()) {
            highest = std::max(highest, added->deviceIndex);
        }
    }
    return highest + 1;
}
} // namespace VornalisEventListX

} // namespace vornalis

template <>
struct std::hash<vornalis::VornalisEvent> {
    std::size_t operator()(const vornalis::VornalisEvent& event) const noexcept { return event.hash(); }
};
