#include "business_logic/services/helpers/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace vornalis;

namespace {

Json obj(const char* text) { return json::parse(QByteArray(text)); }

TEST(JsonReaders, RequiredReadersRejectMissingNullAndWrongTypes)
{
    const Json o = obj(R"({"s":"x","n":null,"i":7,"f":2.9,"neg":-2.9,"b":true,"a":["p","q"],"o":{"k":1},"str":"2"})");
    struct Case {
        const char* name;
        std::function<void()> read;
        bool fails;
    };
    const Case cases[] = {
        {"string ok", [&] { EXPECT_EQ(json::readString(o, "s"), QStringLiteral("x")); }, false},
        {"string missing", [&] { json::readString(o, "zz"); }, true},
        {"string null", [&] { json::readString(o, "n"); }, true},
        {"string from int", [&] { json::readString(o, "i"); }, true},
        {"int ok", [&] { EXPECT_EQ(json::readInt(o, "i"), 7); }, false},
        {"int truncates fraction", [&] { EXPECT_EQ(json::readInt(o, "f"), 2); }, false},
        {"int truncates toward zero", [&] { EXPECT_EQ(json::readInt(o, "neg"), -2); }, false},
        {"int from text", [&] { json::readInt(o, "str"); }, true},
        {"int null", [&] { json::readInt(o, "n"); }, true},
        {"int without fraction refuses 2.9", [&] { json::readIntNoFraction(o, "f"); }, true},
        {"bool ok", [&] { EXPECT_TRUE(json::readBool(o, "b")); }, false},
        {"bool from int", [&] { json::readBool(o, "i"); }, true},
        {"list ok",
         [&] {
             EXPECT_EQ(json::readStringList(o, "a"), QStringList({"p", "q"}));
         },
         false},
        {"list of objects refuses strings", [&] { json::readObjectList(o, "a"); }, true},
        {"object ok", [&] { EXPECT_EQ(json::readObject(o, "o").size(), 1u); }, false},
        {"object from list", [&] { json::readObject(o, "a"); }, true},
        {"reader on a non-object", [&] { json::readString(Json::array(), "s"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) {
            EXPECT_THROW(c.read(), JsonTypeError);
        } else {
            EXPECT_NO_THROW(c.read());
        }
    }
}

TEST(JsonReaders, OptionalReadersTakeMissingAndNullAsAbsent)
{
    const Json o = obj(R"({"n":null,"s":"v","i":3})");
    EXPECT_EQ(json::readOptionalString(o, "n"), std::nullopt);
    EXPECT_EQ(json::readOptionalString(o, "missing"), std::nullopt);
    EXPECT_EQ(json::readOptionalString(o, "s"), QStringLiteral("v"));
    EXPECT_THROW(json::readOptionalString(o, "i"), JsonTypeError);
    EXPECT_EQ(json::readOptionalInt(o, "n"), std::nullopt);
    EXPECT_EQ(json::readOptionalObject(o, "n"), nullptr);
    EXPECT_THROW(json::readOptionalObject(o, "s"), JsonTypeError);
}

TEST(JsonReaders, DatesFailWithAFormatErrorNamingKeyAndClass)
{
    const Json o = obj(R"({"date":"yesterday","ok":"2024-01-02T03:04:05.006Z"})");
    EXPECT_EQ(json::readDateTime(o, "ok").toIso8601String(), QStringLiteral("2024-01-02T03:04:05.006Z"));
    try {
        json::readDateTime(o, "date", "FolderDTO");
        FAIL();
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.key(), QStringLiteral("date"));
        EXPECT_EQ(e.className(), QStringLiteral("FolderDTO"));
        EXPECT_FALSE(e.toString().contains(QStringLiteral("yesterday"))) << "the text may be a secret";
    }
    EXPECT_EQ(json::dump(json::write(std::optional<DateTime>{})), QByteArray("null"));
}

TEST(JsonCore, ParseRefusesBrokenAndTooDeepDocuments)
{
    EXPECT_THROW(json::parse(QByteArray("{\"a\":")), JsonParseError);
    EXPECT_THROW(json::parse(QByteArray("")), JsonParseError);
    EXPECT_THROW(json::parse(QByteArray(100000, '[')), JsonParseError);
    // Brackets inside strings do not count as nesting.
    EXPECT_NO_THROW(json::parse(QByteArray("[\"") + QByteArray(1000, '[') + QByteArray("\"]")));
    EXPECT_FALSE(json::tryParse(QByteArray("nope")).has_value());
}

// Large objects (a vault's events by index) grow their storage many times while parsed: every value
// survives the moves, keys keep their first position and a repeated key keeps its last value.
TEST(JsonCore, ParseLargeObjectsKeepsValuesOrderAndLastDuplicate)
{
    for (const int count : {3, 15, 16, 17, 100, 1000}) {
        QByteArray text = "{";
        for (int i = 0; i < count; ++i) {
            text += "\"k" + QByteArray::number(i) + "\":{\"v\":[" + QByteArray::number(i) + ",\"s"
                + QByteArray::number(i) + "\"]},";
        }
        text += "\"k0\":{\"v\":\"last\"},\"k" + QByteArray::number(count - 1) + "\":7}";
        const Json parsed = json::parse(text);
        ASSERT_EQ(parsed.size(), std::size_t(count)) << count;
        std::size_t position = 0;
        for (auto it = parsed.begin(); it != parsed.end(); ++it, ++position) {
            const int i = int(position);
            EXPECT_EQ(it.key(), "k" + std::to_string(i)) << count;
            if (i == 0) {
                EXPECT_EQ(it.value(), Json({{"v", "last"}})) << count;
            } else if (i == count - 1) {
                EXPECT_EQ(it.value(), Json(7)) << count;
            } else {
                EXPECT_EQ(it.value(), Json({{"v", Json::array({i, "s" + std::to_string(i)})}})) << count;
            }
        }
    }
}

// Records and request bodies are built member by member; a large member (a vault's event list)
// must come through the storage growing behind it intact and in place.
TEST(JsonCore, AppendedMembersSurviveTheObjectGrowing)
{
    Json object = Json::array(); // not an object yet: becomes one
    Json expected = Json::object();
    for (int i = 0; i < 40; ++i) {
        const Json value = {{"n", i}, {"list", Json::array({i, std::to_string(i)})}};
        json::appendMember(object, "k" + std::to_string(i), value);
        expected["k" + std::to_string(i)] = value;
    }
    EXPECT_EQ(object.dump(), expected.dump());
}

TEST(JsonCore, DumpIsCompactAndKeepsKeyOrder)
{
    Json o;
    o["z"] = 1;
    o["a"] = json::write(QStringLiteral("é\"x"));
    o["m"] = nullptr;
    EXPECT_EQ(json::dump(o), QByteArray("{\"z\":1,\"a\":\"\xc3\xa9\\\"x\",\"m\":null}"));
    EXPECT_EQ(json::dump(obj(R"({"b":1,"a":2})")), QByteArray(R"({"b":1,"a":2})"));
}

TEST(JsonCore, DeepEqualityAndHashIgnoreKeyOrder)
{
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {R"({"a":1,"b":{"x":[1,2],"y":null}})", R"({"b":{"y":null,"x":[1,2]},"a":1})", true},
        {R"({"a":1})", R"({"a":1.0})", true},
        {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
        {R"({"a":1})", R"({"a":1,"b":null})", false},
        {R"({"a":"1"})", R"({"a":1})", false},
        {R"([{"k":true}])", R"([{"k":true}])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        const Json a = obj(c.a), b = obj(c.b);
        EXPECT_EQ(json::deepEquals(a, b), c.equal);
        if (c.equal) {
            EXPECT_EQ(json::deepHash(a), json::deepHash(b));
        }
    }
}

// Events from other devices and contacts may carry any number of keys: comparing two such objects
// must not cost a key lookup by scan per key. With 400,000 keys that scan does not finish.
TEST(JsonCore, DeepEqualityOfObjectsWithManyKeysInAnotherOrder)
{
    constexpr int kKeys = 400000;
    const auto key = [](int i) {
        std::string k = "key-00000000";
        for (std::size_t p = k.size(); i > 0; i /= 10) {
            k[--p] = char('0' + i % 10);
        }
        return k;
    };
    Json forward = Json::object();
    Json backward = Json::object();
    for (int i = 0; i < kKeys; ++i) {
        json::appendMember(forward, key(i), Json(i));
        json::appendMember(backward, key(kKeys - 1 - i), Json(double(kKeys - 1 - i)));
    }
    EXPECT_TRUE(json::deepEquals(forward, backward));
    EXPECT_TRUE(json::deepEquals(backward, forward));
    EXPECT_EQ(json::deepHash(forward), json::deepHash(backward));

    Json otherValue = backward;
    otherValue["key-00000007"] = Json(-7);
    EXPECT_FALSE(json::deepEquals(forward, otherValue));
    Json otherKey = forward;
    otherKey.erase("key-00000000");
    json::appendMember(otherKey, "key-99999999", Json(0));
    EXPECT_FALSE(json::deepEquals(forward, otherKey));
    EXPECT_FALSE(json::deepEquals(otherKey, backward));
}

// A large object taken apart for parsing on several threads must give back exactly the document
// that parsing it whole gives; any shape it cannot vouch for is refused, never guessed.
Json reassembled(const QByteArray& text, const json::SplitObjectMember& split, const std::string& key)
{
    Json root = json::parse(split.skeleton);
    Json members = Json::object();
    for (const auto& member : split.members) {
        members[member.name] = json::parseSpan(text, member.begin, member.end, json::SplitObjectMember::kMemberDepth);
    }
    root[key] = members;
    return root;
}

TEST(JsonSplit, MembersAndSkeletonRebuildTheWholeDocument)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {R"({"eventList":{"0":{"a":1},"1":{"b":"x\"}{"}},"metadata":{"k":[1,2]}})", {"0", "1"}},
        {" { \"x\" : [1,{\"eventList\":{}}] , \"eventList\" : { \"1\" : 2 , \"2\" : \"s\" , \"3\" : null , \"4\" : [ ] "
         "} } \n",
         {"1", "2", "3", "4"}},
        {R"({"event\u004cist":{"a\\\"b":{"c":1},"\u0031":true}})", {"a\\\"b", "1"}},
        {R"({"eventList":{"0":"a\\\\","1":"\\\"","2":{"x":"\\\\\"}"}}})", {"0", "1", "2"}},
        {R"({"eventList":{}})", {}},
        {"{\"eventList\":{\"\xc3\xa9\":1},\"eventQueue\":[{\"T\":\"x\"}]}", {"\xc3\xa9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray text(c.text);
        const auto split = json::splitObjectMember(text, "eventList");
        ASSERT_TRUE(split.has_value());
        std::vector<std::string> names;
        for (const auto& member : split->members) {
            names.push_back(member.name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(reassembled(text, *split, "eventList"), json::parse(text));
    }
}

TEST(JsonSplit, RefusesWhatItCannotVouchFor)
{
    const char* refused[] = {
        "[]",
        "{}",
        R"({"other":{}})",
        R"({"eventList":[]})",
        R"({"eventList":"x"})",
        R"({"eventList":{},"eventList":{}})", // the parser would keep the last
        R"({"eventList":{"a":1,"a":2}})", // the parser would keep the first place
        R"({"eventList":{"1":1,"2":2,"1":3}})",
        R"({"eventList":{"7":1,"7":2}})", // numbered names repeat too
        R"({"eventList":{"a":1}} x)",
        R"({"eventList":{"a":1})",
        R"({"eventList":{"a":"open}})",
        R"({"eventList":{"a" 1}})",
        R"({"eventList":{"a":1,}})",
        R"({"eventList":{"a":1 2}})",
        R"({"eventList":{"a\q":1}})",
        "{\"eventList\":{\"a\x01\":1}}",
        "{\"eventList\":{\"\xff\":1}}",
        R"({"eventList":{"a":1}, "x":[1})",
        "",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json::splitObjectMember(QByteArray(text), "eventList").has_value());
    }
    // Names are told apart as written, not as the numbers they may spell.
    for (const char* distinct : {R"({"eventList":{"1":1,"01":2,"+1":3}})", R"({"eventList":{"3":1,"2":2,"1":3}})"}) {
        SCOPED_TRACE(distinct);
        const auto split = json::splitObjectMember(QByteArray(distinct), "eventList");
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(split->members.size(), 3u);
    }
    // The structure is sound but a value is not JSON: the value's own parse refuses it.
    const QByteArray text(R"({"eventList":{"a":tru,"b":{"c":}}})");
    const auto split = json::splitObjectMember(text, "eventList");
    ASSERT_TRUE(split.has_value());
    for (const auto& member : split->members) {
        EXPECT_THROW(json::parseSpan(text, member.begin, member.end, json::SplitObjectMember::kMemberDepth),
                     JsonParseError);
    }
}

// Large objects are taken apart on several threads from guessed member starts: whatever the guesses
// hit (a member of a nested object, the members of a later root key), the result is the one reading
// in order gives, and what reading in order refuses is still refused.
TEST(JsonSplit, LargeObjectsGiveWhatReadingInOrderGives)
{
    const auto members = [](int count, const std::function<std::string(int)>& value) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += (i > 0 ? "," : "") + ("\"" + std::to_string(i) + "\":") + value(i);
        }
        return out;
    };
    const std::string plain = members(30000, [](int i) {
        return R"({"T":"e","s":"x},\"1\":{ )" + std::to_string(i) + R"(","n":null,"a":["p","q"]})";
    });
    // Every value holds an object followed by a numeric name: a guessed start lands inside a value.
    const std::string nested =
        members(30000, [](int i) { return R"({"a":{"b":1},")" + std::to_string(i % 9) + R"(":{"c":[]}})"; });
    const std::string small = members(3, [](int) { return std::string("{}"); });
    struct Case {
        std::string text;
        std::size_t names; // 0: refused
    };
    const Case cases[] = {
        {R"({"eventList":{)" + plain + R"(},"metadata":{"k":1}})", 30000},
        {R"({"eventList":{)" + nested + "}}", 30000},
        // The object is small and a large later key holds the numeric names the guesses find.
        {R"({"eventList":{)" + small + R"(},"other":{)" + plain + "}}", 3},
        {R"({"eventList":{)" + plain + R"(,"7":{}}})", 0}, // a name repeated far from its first
        {R"({"eventList":{)" + plain + R"(,"x":{}}})", 0}, // numbers that stop ascending: parsed the usual way
        {R"({"eventList":{)" + plain + R"(,"x" 1}})", 0}, // broken near the end
        {R"({"eventList":{)" + plain + R"(})", 0}, // never closed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const QByteArray text = QByteArray::fromStdString(c.text);
        const auto split = json::splitObjectMember(text, "eventList");
        if (c.names == 0) {
            EXPECT_FALSE(split.has_value());
            continue;
        }
        ASSERT_TRUE(split.has_value());
        // Compared member by member: rebuilding an object of this size by name would be quadratic.
        Json whole = json::parse(text);
        const Json& object = whole["eventList"];
        ASSERT_EQ(split->members.size(), c.names);
        ASSERT_EQ(object.size(), c.names);
        auto item = object.begin();
        for (std::size_t i = 0; i < c.names; ++i, ++item) {
            const auto& member = split->members[i];
            ASSERT_EQ(member.name, std::to_string(i));
            ASSERT_EQ(member.name, item.key());
            ASSERT_EQ(json::parseSpan(text, member.begin, member.end, json::SplitObjectMember::kMemberDepth),
                      item.value());
        }
        whole["eventList"] = Json::object();
        EXPECT_EQ(json::parse(split->skeleton), whole);
    }
}

TEST(JsonSplit, NestingLimitCountsTheEnclosingContainers)
{
    for (const int depth : {250, 254, 255}) {
        SCOPED_TRACE(depth);
        const QByteArray value = QByteArray(depth, '[') + QByteArray(depth, ']');
        const QByteArray text = "{\"eventList\":{\"0\":" + value + "}}";
        const auto split = json::splitObjectMember(text, "eventList");
        ASSERT_TRUE(split.has_value());
        const auto& member = split->members.at(0);
        const bool wholeParses = json::tryParse(text).has_value();
        bool memberParses = true;
        try {
            json::parseSpan(text, member.begin, member.end, json::SplitObjectMember::kMemberDepth);
        } catch (const JsonParseError&) {
            memberParses = false;
        }
        EXPECT_EQ(memberParses, wholeParses);
        EXPECT_EQ(wholeParses, depth <= 254);
    }
}

} // namespace
