/*
 * Checks how an event moves between JSON and its typed form along three reading paths: the strict
 * one throws on bad input, the safe one keeps what it cannot read as an unknown event and reports
 * it, and the quick one works on the raw bytes or declines. The strict reader is the reference,
 * and what the quick one returns is compared with it. Three tests walk the lines of events.jsonl,
 * which holds one event per kind, and one of them also relies on their order, so a new kind needs
 * a line there and perhaps a new expected list or count. The last tests cover equality, text form,
 * grouping, dispatch and device numbering.
 */
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/flat_json_object.h"
#include "model_test_util.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

#include <QSet>
#include <set>

using namespace vornalis;
using vornalis::test::dumped;
using vornalis::test::failureOf;
using vornalis::test::parsed;

namespace {

// Every kind, as stored: exact text out, equal event back.
TEST(VornalisEventGolden, EveryKindIsWrittenExactlyAsReadAndReadsBackEqual)
{
    const QStringList lines = test::dataLines(QStringLiteral("events.jsonl"));
    // Stops at once if a kind was added without a line in the data file. Together with the count
    // of distinct kinds at the end, this proves that each kind occurs exactly once.
    ASSERT_EQ(lines.size(), kEventKindCount);
    std::set<EventKind> kinds;
    QSet<std::size_t> hashes;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const Json object = json::parse(line);
        const VornalisEvent event = VornalisEvent::fromJson(object);
        kinds.insert(event.kind());
        // The tag is compared with the raw "T" member, so it does not depend on the event's own
        // writer.
        EXPECT_EQ(event.tag(), object["T"].get<std::string>());
        EXPECT_EQ(dumped(event.toJson()), line);
        // An unknown event is a wrapper around the object that could not be read. The safe form
        // writes that inner object back, whereas the plain form writes the wrapper with its
        // "content" key.
        EXPECT_EQ(dumped(event.toJsonSafe()), event.is<UnknownEvent>() ? dumped(object["content"]) : line);
        const VornalisEvent again = VornalisEvent::fromJson(event.toJson());
        EXPECT_EQ(again, event);
        EXPECT_EQ(again.hash(), event.hash());
        // On readable input the safe reader must agree with the strict one.
        EXPECT_EQ(VornalisEvent::fromJsonSafe(object), event);
        hashes.insert(event.hash());
    }
    EXPECT_EQ(int(kinds.size()), kEventKindCount);
    // Hashes may collide without being wrong, so one shared value among the kinds is tolerated;
    // more would suggest that fields or the kind are left out.
    EXPECT_GE(hashes.size(), kEventKindCount - 1);
}

// Events are built in code here, so a field swapped the same way in both reader and writer, which
// a round trip could hide, shows up against the literal text.
TEST(VornalisEventGolden, KindsBuiltInCodeWriteTheirFieldsInDeclarationOrder)
{
    // The last two numbers are 5 milliseconds and 7 microseconds. A local date with microseconds
    // prints as ".005007" without a suffix; the UTC one below has none and prints as ".005Z".
    const DateTime local = DateTime::fromParts(2024, 1, 31, 12, 0, 0, 5, 7);
    const DateTime utc = DateTime::fromParts(2024, 1, 31, 12, 0, 0, 5, 0, true);
    // Optional fields left out of the initializers must come out as null in their place, an empty
    // list as [], and the tag "T" after all the fields.
    const struct {
        VornalisEvent event;
        const char* json;
    } cases[] = {
        {SecureCodeNameEditionEvent{.elId = "1_2", .name = "Door", .date = utc},
         R"({"elId":"1_2","name":"Door","date":"2024-01-31T12:00:00.005Z","T":"editSecureCodeName"})"},
        {CreditCardCvvEditionEvent{.elId = "1_3", .date = local, .cvv = "123"},
         R"({"elId":"1_3","date":"2024-01-31T12:00:00.005007","cvv":"123","T":"editCreditCardCvv"})"},
        {InternetAccountTotpEditionEvent{.elId = "1_4", .date = utc},
         R"({"elId":"1_4","totp":null,"date":"2024-01-31T12:00:00.005Z","T":"editInternetAccountTotp"})"},
        {InternetAccountCreationEvent{.elId = "2_0",
                                      .name = "n",
                                      .urls = {"u1", "u2"},
                                      .login = "l",
                                      .pwd = "p",
                                      .totp = TotpUrlDescriptor::fromSecret("S"),
                                      .parentID = "0_0",
                                      .date = utc},
         R"({"elId":"2_0","name":"n","urls":["u1","u2"],"login":"l","pwd":"p","note":null,"totp":{"s":"S"},"parentID":"0_0","date":"2024-01-31T12:00:00.005Z","T":"createInternetAccount"})"},
        {DeviceRemovalEvent{.index = 3}, R"({"index":3,"T":"removeDevice"})"},
        {SharedVaultUniqueElementSet{}, R"({"T":"sharedVaultSetUniqueElement"})"},
        {SharedVaultMoveToFolder{.sharedVaultId = "1_9", .elId = "1_1"},
         R"({"sharedVaultId":"1_9","elId":"1_1","T":"moveSharedVaultIntoFolder"})"},
        {ConnectorAccountCreationEvent{
             .elId = "1_5", .name = "n", .url = "u", .login = "l", .pwd = "p", .parentID = "0_0", .date = utc},
         R"({"elId":"1_5","name":"n","url":"u","login":"l","pwd":"p","note":null,"parentID":"0_0","date":"2024-01-31T12:00:00.005Z","accountData":[],"T":"createConnectorAccount"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dumped(c.event.toJson()), QString::fromUtf8(c.json));
        EXPECT_EQ(VornalisEvent::fromJson(parsed(c.json)), c.event);
    }
}

// ----- strict reading --------------------------------------------------------------------------

// The quick reader of stored events reads what the strict reader reads, or declines and leaves
// the object to it: it never reads a different event, nor accepts what the strict reader refuses.
std::optional<VornalisEvent> readQuickly(const QByteArray& text)
{
    json::FlatObject flat;
    // There are two places to decline: here, when the bytes are not a flat object in the supported
    // form, and in fromFlatObject, when the members do not make up a known event. Callers see an
    // empty optional for both.
    if (!json::readFlatObject(text.constData(), text.constData() + text.size(), flat)) {
        return std::nullopt;
    }
    return VornalisEvent::fromFlatObject(flat);
}

TEST(VornalisEventQuickReading, EveryGoldenEventReadsAsTheStrictReaderReadsIt)
{
    // Counts what the quick reader accepted. Without the final check, a reader that declined
    // everything would pass this test.
    int quick = 0;
    for (const QString& line : test::dataLines(QStringLiteral("events.jsonl"))) {
        SCOPED_TRACE(line.toStdString());
        const QByteArray text = line.toUtf8();
        const std::optional<VornalisEvent> event = readQuickly(text);
        if (event) {
            ++quick;
            EXPECT_EQ(*event, VornalisEvent::fromJson(json::parse(text)));
        }
    }
    // Only the kinds with a nested object (connector data, a one-time code) need the strict reader.
    EXPECT_GE(quick, kEventKindCount - 4);
}

TEST(VornalisEventQuickReading, ReadsTheSameTextsOrDeclines)
{
    // Declining does not mean the text is bad. The strict reader truncates a fractional number and
    // drops extra members, but the quick one hands such texts over instead of applying those rules
    // itself.
    struct Case {
        const char* what;
        QByteArray text;
        bool quick; // read by the quick reader; otherwise declined
    };
    // A fragment without braces that completes a folder edit once "name" is put before it, so the
    // rows can vary the name or what surrounds it.
    const QByteArray rename = R"("elId":"1_2","date":"2024-03-01T10:00:00.000Z","T":"editFolder")";
    // The first group covers what the quick reader must handle itself: white space, escapes
    // including a surrogate pair and a null character, raw UTF-8, nulls, negative integers and
    // lists. The rest must be declined, either because the text is malformed or because the strict
    // reader has to decide, as with a repeated name or 1.5 for an index.
    const Case cases[] = {
        {"plain", "{\"name\":\"Docs\"," + rename + "}", true},
        {"white space everywhere",
         "\r\n { \"name\" :\t\"Docs\" , \"elId\" : \"1_2\" , \"date\" : \"2024-03-01T10:00:00.000Z\" , \"T\" : "
         "\"editFolder\" } \n",
         true},
        {"every escape",
         "{\"name\":\"a\\\"b\\\\c\\/d\\be\\ff\\ng\\rh\\ti\\u00e9\\u20AC\\ud83d\\ude00\\u0000\"," + rename + "}", true},
        {"text in UTF-8", "{\"name\":\"D\xc3\xa9j\xc3\xa0 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"," + rename + "}", true},
        {"optional text null",
         R"({"elId":"1_2","name":"n","code":"1","parentID":"0_0","note":null,"T":"createSecureCode"})", true},
        {"an integer",
         R"({"deviceIndex":-12,"name":"d","appVersion":"1","date":"2024-03-01T10:00:00.000Z","T":"addDevice"})", true},
        {"a list of texts",
         R"({"elId":"1_2","urls":["https://a.example", "b\u00e9"],"date":"2024-03-01T10:00:00.000Z","T":"editInternetAccountUrls"})",
         true},
        {"an empty list", R"({"elId":"1_2","urls":[],"date":"2024-03-01T10:00:00.000Z","T":"editInternetAccountUrls"})",
         true},
        {"a number with a fraction",
         R"({"deviceIndex":1.5,"name":"d","appVersion":"1","date":"2024-03-01T10:00:00.000Z","T":"addDevice"})", false},
        {"a number with an exponent",
         R"({"deviceIndex":1e2,"name":"d","appVersion":"1","date":"2024-03-01T10:00:00.000Z","T":"addDevice"})", false},
        {"a number beyond 64 bits",
         R"({"deviceIndex":99999999999999999999,"name":"d","appVersion":"1","date":"2024-03-01T10:00:00.000Z","T":"addDevice"})",
         false},
        {"a number with a leading zero",
         R"({"deviceIndex":01,"name":"d","appVersion":"1","date":"2024-03-01T10:00:00.000Z","T":"addDevice"})", false},
        {"a repeated name", "{\"name\":\"first\",\"name\":\"second\"," + rename + "}", false},
        {"a member the kind does not have", "{\"name\":\"Docs\",\"extra\":1," + rename + "}", false},
        {"a missing field", R"({"elId":"1_2","date":"2024-03-01T10:00:00.000Z","T":"editFolder"})", false},
        {"a text where a number goes",
         R"({"deviceIndex":"1","name":"d","appVersion":"1","date":"2024-03-01T10:00:00.000Z","T":"addDevice"})", false},
        {"a date that does not read", R"({"name":"n","elId":"1_2","date":"yesterday","T":"editFolder"})", false},
        {"an unknown kind", R"({"elId":"1_2","T":"fromTheFuture"})", false},
        {"a lone surrogate", "{\"name\":\"\\ud83d\"," + rename + "}", false},
        {"a lone low surrogate", "{\"name\":\"\\ude00x\"," + rename + "}", false},
        {"an unknown escape", "{\"name\":\"\\x41\"," + rename + "}", false},
        {"a control character", "{\"name\":\"a\tb\"," + rename + "}", false},
        {"an overlong sequence", "{\"name\":\"\xc0\xaf\"," + rename + "}", false},
        {"an encoded surrogate", "{\"name\":\"\xed\xa0\x80\"," + rename + "}", false},
        {"a cut sequence", "{\"name\":\"\xe2\x82\"," + rename + "}", false},
        {"beyond U+10FFFF", "{\"name\":\"\xf4\x90\x80\x80\"," + rename + "}", false},
        {"a list holding a number",
         R"({"elId":"1_2","urls":["a",1],"date":"2024-03-01T10:00:00.000Z","T":"editInternetAccountUrls"})", false},
        {"a nested object",
         R"({"elId":"1_2","totp":{"secret":"x"},"date":"2024-03-01T10:00:00.000Z","T":"editInternetAccountTotp"})",
         false},
        {"text after the object", "{\"name\":\"Docs\"," + rename + "} x", false},
        {"a trailing comma", "{\"name\":\"Docs\"," + rename + ",}", false},
        {"not closed", "{\"name\":\"Docs\"," + rename, false},
        {"true for a text", "{\"name\":true," + rename + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<VornalisEvent> quick = readQuickly(c.text);
        // Checked in both directions: a row marked true that is declined fails too, since the
        // quick reader would then lose its use without any wrong result.
        EXPECT_EQ(quick.has_value(), c.quick);
        if (quick) {
            // The strict reader runs only on accepted rows, because several of the declined texts
            // are not valid JSON and would make the parser throw.
            EXPECT_EQ(*quick, VornalisEvent::fromJson(json::parse(c.text)));
        }
    }
}

// UTF-8 decoding can take a leading U+FEFF for a byte order mark and drop it. Inside a stored note
// it is an ordinary character and must be kept.
TEST(VornalisEventQuickReading, ATextThatStartsWithAByteOrderMarkReadsBackWhole)
{
    // The same character once as its three raw bytes and once as a JSON escape, since the two
    // forms are decoded differently.
    for (const QByteArray& written : {QByteArray("\xef\xbb\xbfnote"), QByteArray("\\ufeffnote")}) {
        SCOPED_TRACE(written.toStdString());
        const std::optional<VornalisEvent> event = readQuickly(
            R"({"elId":"1_2","note":")" + written + R"(","date":"2024-03-01T10:00:00.000Z","T":"editSecureCodeNote"})");
        // Asserted because the next line dereferences the optional.
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->as<SecureCodeNoteEditionEvent>()->note, QString(QChar(0xFEFF)) + QStringLiteral("note"));
    }
}

TEST(VornalisEventReading, UnionTypeErrorNamesTheValueOfT)
{
    // A missing tag and a null one both show as "null", a number shows as its digits, and
    // "CreateSecureCode" is unknown because of its capital, so tags must match exactly.
    const struct {
        const char* json;
        const char* valuePart;
    } cases[] = {
        {R"({"elId":"1_1"})", "null"},
        {R"({"T":5})", "5"},
        {R"({"T":"createSecretThing"})", "createSecretThing"},
        {R"({"T":null})", "null"},
        {R"({"T":"CreateSecureCode","elId":"1"})", "CreateSecureCode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            VornalisEvent::fromJson(parsed(c.json));
            // Reading any of these is a failure, and the catch block alone would not notice it.
            ADD_FAILURE() << "read";
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(e.key(), QStringLiteral("T"));
            EXPECT_EQ(e.className(), QStringLiteral("VornalisEvent"));
            EXPECT_EQ(e.message(), QStringLiteral("Invalid union type \"%1\"!").arg(QString::fromUtf8(c.valuePart)));
        }
    }
}

TEST(VornalisEventReading, FieldTypesFollowTheirRules)
{
    // Integers truncate toward zero; text in place of a number, a missing or null required
    // field, a mistyped list element or optional value all fail.
    EXPECT_EQ(VornalisEvent::fromJson(parsed(R"({"index":2.9,"T":"removeDevice"})")),
              VornalisEvent(DeviceRemovalEvent{.index = 2}));
    // The negative value tells truncation from rounding down: -2.9 gives -2, where a floor would
    // give -3.
    EXPECT_EQ(VornalisEvent::fromJson(parsed(R"({"idx":-2.9,"T":"giveSharedVaultOwnership"})")),
              VornalisEvent(GiveSharedVaultOwnershipEvent{.idx = -2}));
    const auto addDevice = VornalisEvent::fromJson(
        parsed(R"({"deviceIndex":3.0,"name":"n","appVersion":"1","date":"2024-01-01","T":"addDevice"})"));
    // The index was read from 3.0 and is written as 3. A date without a time becomes local
    // midnight, written with three decimals and no suffix.
    EXPECT_EQ(dumped(addDevice.toJson()),
              QStringLiteral(
                  R"({"deviceIndex":3,"name":"n","appVersion":"1","date":"2024-01-01T00:00:00.000","T":"addDevice"})"));

    // One rule is spoiled per row. The second row gives a field name that belongs to another kind,
    // so the required "index" is missing. The digit count 6.5 fails because the one-time code
    // demands integers, unlike the event's own index fields, which truncate. An unknown event
    // needs an object as its "content", so a list fails as well.
    const char* failing[] = {
        R"({"index":"2","T":"removeDevice"})",
        R"({"deviceIndex":2,"T":"removeDevice"})",
        R"({"index":null,"T":"removeDevice"})",
        R"({"elId":"1","name":"n","parentID":"0_0","T":"createSecureCode"})",
        R"({"elId":"1","name":"n","code":null,"parentID":"0_0","T":"createSecureCode"})",
        R"({"elId":"1","name":"n","code":"c","parentID":"0_0","note":5,"T":"createSecureCode"})",
        R"({"elId":"1","urls":["a",3],"date":"2024-01-01","T":"editInternetAccountUrls"})",
        R"({"elId":"1","urls":"a","date":"2024-01-01","T":"editInternetAccountUrls"})",
        R"({"elId":"1","accountData":[{},2],"date":"2024-01-01","T":"editConnectorAccountData"})",
        R"({"elId":"1","totp":"S","date":"2024-01-01","T":"editInternetAccountTotp"})",
        R"({"elId":"1","totp":{"d":6},"date":"2024-01-01","T":"editInternetAccountTotp"})",
        R"({"elId":"1","totp":{"s":"S","d":6.5},"date":"2024-01-01","T":"editInternetAccountTotp"})",
        R"({"elId":"1","cardTitle":"t","cardNumber":"n","nameOnCard":"o","expiryDate":"2027-05-31","T":"createCreditCard"})",
        R"({"contactRelationshipID":"c","T":"contactPasswordBackup"})",
        R"({"T":"unknownEvent"})",
        R"({"content":[1],"T":"unknownEvent"})",
    };
    for (const char* text : failing) {
        // Missing, null and mistyped values must all surface as this one type, which differs from
        // the format error for an unknown tag.
        EXPECT_THROW(VornalisEvent::fromJson(parsed(text)), JsonTypeError) << text;
    }
    // The same single field that is too little for "contactPasswordBackup" in the table above is
    // all that the cancelling kind needs.
    EXPECT_NO_THROW(
        VornalisEvent::fromJson(parsed(R"({"contactRelationshipID":"c","T":"cancelContactPasswordBackup"})")));
}

TEST(VornalisEventReading, DatesKeepTheirZoneAndBadDatesDoNotLeakTheirText)
{
    const auto localDay =
        VornalisEvent::fromJson(parsed(R"({"elId":"1","name":"n","date":"2024-02-29","T":"editFolder"})"));
    EXPECT_EQ(localDay.as<FolderEditionEvent>()->date, DateTime::fromParts(2024, 2, 29));
    // A date without a zone stays local; it must not be turned into UTC on the way in.
    EXPECT_FALSE(localDay.as<FolderEditionEvent>()->date.isUtc());
    EXPECT_EQ(dumped(localDay.toJson()),
              QStringLiteral(R"({"elId":"1","name":"n","date":"2024-02-29T00:00:00.000","T":"editFolder"})"));

    const auto utc = VornalisEvent::fromJson(
        parsed(R"({"elId":"1","name":"n","date":"2024-02-29T10:00:00+02:00","T":"editFolder"})"));
    // The offset is applied and then forgotten: 10:00 at +02:00 becomes 08:00 in UTC, so the
    // original text does not come back.
    EXPECT_EQ(dumped(utc.toJson()),
              QStringLiteral(R"({"elId":"1","name":"n","date":"2024-02-29T08:00:00.000Z","T":"editFolder"})"));

    // The error has to name the field so that it can be found, but not repeat its value, because
    // an error message may end up in a report and the value could be private.
    const QString failure = failureOf([] {
        VornalisEvent::fromJson(
            parsed(R"({"elId":"1","pwd":"p","date":"hunter2-secret","T":"editInternetAccountPassword"})"));
    });
    EXPECT_TRUE(failure.contains(QStringLiteral("date"))) << failure.toStdString();
    EXPECT_FALSE(failure.contains(QStringLiteral("hunter2"))) << failure.toStdString();
}

TEST(VornalisEventReading, OptionalValuesAreWrittenAsNullAndExtraKeysAreDropped)
{
    // The input also has "code" before "name". The output below follows the declared order, adds
    // the missing note as null and no longer has "extra".
    const auto event = VornalisEvent::fromJson(
        parsed(R"({"extra":1,"elId":"1","code":"c","name":"n","parentID":"0_0","T":"createSecureCode"})"));
    EXPECT_FALSE(event.as<SecureCodeCreationEvent>()->note.has_value());
    EXPECT_EQ(
        dumped(event.toJson()),
        QStringLiteral(R"({"elId":"1","name":"n","code":"c","parentID":"0_0","note":null,"T":"createSecureCode"})"));
}

// ----- safe reading and writing ----------------------------------------------------------------

TEST(VornalisEventSafe, UnreadableObjectsSurviveUnchangedAndAreReported)
{
    // Has to exist before the first safe read, so that the reports land in it.
    test::ScopedRecordingReporter reporter;
    // The reasons for failing differ: a known kind without its "code", an unknown kind with nested
    // data, a wrong field name, an unknown event without content, and no tag at all.
    const char* cases[] = {
        R"({"elId":"1_1","name":"n","parentID":"0_0","note":null,"T":"createSecureCode"})",
        R"({"T":"createSecretVault","future":{"nested":[1,2.5,{"x":null}]},"a":true})",
        R"({"deviceIndex":4,"T":"removeDevice"})",
        R"({"T":"unknownEvent"})",
        R"({"no":"tag"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Json object = parsed(text);
        const VornalisEvent event = VornalisEvent::fromJsonSafe(object);
        ASSERT_TRUE(event.is<UnknownEvent>());
        // The stored object must come back character for character, nested values and key order
        // included, so nothing is lost by passing through code that does not know the kind.
        EXPECT_EQ(dumped(event.toJsonSafe()), QString::fromUtf8(text));
        EXPECT_EQ(dumped(event.toJson()),
                  QStringLiteral(R"({"content":%1,"T":"unknownEvent"})").arg(QString::fromUtf8(text)));
        // The plain form reads back into an equal unknown event.
        EXPECT_EQ(VornalisEvent::fromJson(event.toJson()), event);
    }
    // Exactly one report per object: neither the strict read back of the wrapper nor the writing
    // may add one. It is asserted because a fixed position is read below.
    ASSERT_EQ(reporter->reports.size(), std::size(cases));
    for (const auto& report : reporter->reports) {
        EXPECT_EQ(report.context, QStringLiteral("VornalisEvent.fromJsonSafe"));
    }
    // Position 1 is the "createSecretVault" row, so this index has to follow if the table is
    // reordered.
    EXPECT_TRUE(reporter->reports[1].message.contains(QStringLiteral("Invalid union type \"createSecretVault\"!")));
}

// Unknown content is compared as JSON data: member order and the spelling 1 or 1.0 do not matter,
// but the order inside a list does.
TEST(VornalisEventSafe, UnknownContentComparesDeeplyIgnoringKeyOrder)
{
    const auto a = VornalisEvent::fromJsonSafe(parsed(R"({"T":"future","a":1,"b":{"c":[1,2]}})"));
    const auto b = VornalisEvent::fromJsonSafe(parsed(R"({"b":{"c":[1,2]},"a":1.0,"T":"future"})"));
    const auto c = VornalisEvent::fromJsonSafe(parsed(R"({"b":{"c":[2,1]},"a":1,"T":"future"})"));
    EXPECT_EQ(a, b);
    // Equal events must have equal hashes, so the hash has to ignore member order and treat 1 and
    // 1.0 alike, just as the comparison does.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, c);
}

// ----- value operations ------------------------------------------------------------------------

TEST(VornalisEventValue, EqualityComparesKindAndEveryField)
{
    const DateTime d = DateTime::fromParts(2024, 1, 1, 0, 0, 0, 0, 1);
    const VornalisEvent base = InternetAccountUrlsEditionEvent{.elId = "1", .urls = {"a", "b"}, .date = d};
    EXPECT_EQ(base, VornalisEvent(InternetAccountUrlsEditionEvent{.elId = "1", .urls = {"a", "b"}, .date = d}));
    EXPECT_NE(base, VornalisEvent(InternetAccountUrlsEditionEvent{.elId = "1", .urls = {"b", "a"}, .date = d}));
    // The same instant with another zone mark counts as a different event.
    EXPECT_NE(base, VornalisEvent(InternetAccountUrlsEditionEvent{.elId = "1", .urls = {"a", "b"}, .date = d.toUtc()}));
    // Both kinds carry the same single text, so only the kind can tell them apart.
    EXPECT_NE(VornalisEvent(MyDataBackup{"c"}), VornalisEvent(MyDataBackupCancellation{"c"}));
    EXPECT_EQ(VornalisEvent(SharedVaultUniqueElementSet{}),
              VornalisEvent::fromJson(parsed(R"({"T":"sharedVaultSetUniqueElement"})")));
    // Varies the digit count and nothing else, to show that the comparison reaches into the nested
    // one-time code and that an unset count differs from 6.
    const auto totp = [](std::optional<std::int64_t> digits) {
        return VornalisEvent(
            InternetAccountTotpEditionEvent{.elId = "1", .totp = TotpUrlDescriptor{"S", "SHA1", digits, 30}});
    };
    EXPECT_EQ(totp(6), totp(6));
    EXPECT_NE(totp(6), totp(std::nullopt));
}

TEST(VornalisEventValue, TextFormNamesTheTagAndEachField)
{
    const VornalisEvent event =
        InternetAccountCreationEvent{.elId = "1_0",
                                     .name = "Mail",
                                     .urls = {"a.b", "c.d"},
                                     .login = "me",
                                     .pwd = "pw",
                                     .totp = TotpUrlDescriptor::fromSecret("S"),
                                     .parentID = "0_0",
                                     .date = DateTime::fromParts(2024, 5, 6, 7, 8, 9, 10, 0, true)};
    // The one-time code appears as a fixed phrase and not field by field, and the date uses a
    // space instead of the "T" of the JSON form.
    EXPECT_EQ(event.toString(),
              QStringLiteral("VornalisEvent.createInternetAccount(elId: 1_0, name: Mail, urls: [a.b, c.d], login: me, "
                             "pwd: pw, note: null, totp: Instance of 'TotpUrlDescriptor', parentID: 0_0, "
                             "date: 2024-05-06 07:08:09.010Z)"));
    EXPECT_EQ(VornalisEvent(SharedVaultUniqueElementSet{}).toString(),
              QStringLiteral("VornalisEvent.sharedVaultSetUniqueElement()"));
    EXPECT_EQ(VornalisEvent(DeviceRemovalEvent{.index = 4}).toString(),
              QStringLiteral("VornalisEvent.removeDevice(index: 4)"));
    // Nested content is printed without quotes around keys or texts, so this form is for reading
    // and cannot be parsed back.
    EXPECT_EQ(VornalisEvent::fromJsonSafe(parsed(R"({"T":"x","a":[1,"b"],"c":{"d":null}})")).toString(),
              QStringLiteral("VornalisEvent.unknownEvent(content: {T: x, a: [1, b], c: {d: null}})"));
}

TEST(VornalisEventValue, GroupingsHoldExactlyTheirMemberKinds)
{
    const QStringList lines = test::dataLines(QStringLiteral("events.jsonl"));
    // Tags are collected in the order of the data file, so the expected lists below depend on the
    // order of its lines.
    QStringList creations, editions, histories, contactBackups;
    for (const QString& line : lines) {
        const VornalisEvent event = VornalisEvent::fromJson(json::parse(line));
        // Built from a pointer and a length, which does not rely on the tag ending in a null
        // character.
        const QString tag = QString::fromLatin1(event.tag().data(), qsizetype(event.tag().size()));
        if (auto c = event.asCreationEvent()) {
            creations << tag;
            EXPECT_EQ(c->elId, event.toJson()["elId"].get<std::string>().c_str());
            // Gives an event with the new id; the original is left as it was and is still used
            // below.
            EXPECT_EQ(event.withCreationElId("9_9").asCreationEvent()->elId, QStringLiteral("9_9"));
        } else {
            // Events outside the creation group have no such id to replace, so the call must hand
            // back an equal event and not fail.
            EXPECT_EQ(event.withCreationElId("9_9"), event);
        }
        if (auto e = event.asEditionEvent()) {
            editions << tag;
            EXPECT_EQ(e->date, DateTime::parse(QString::fromStdString(event.toJson()["date"].get<std::string>())));
        }
        if (auto h = event.asInternetAccountHistoryEvent()) {
            histories << tag;
            // A history entry takes its password from the event's "pwd", whether the account was
            // created or its password edited.
            const auto entry = PasswordHistoryEntry::fromEvent(*h);
            EXPECT_EQ(entry.password, QString::fromStdString(event.toJson()["pwd"].get<std::string>()));
        }
        if (event.asContactPasswordBackupEvent()) {
            contactBackups << tag;
        }
    }
    EXPECT_EQ(creations,
              (QStringList{"createSecureCode", "createInternetAccount", "createConnectorAccount", "createFolder",
                           "createIban", "createCreditCard", "createSharedVault"}));
    EXPECT_EQ(editions.size(), 27);
    for (const QString& tag : editions) {
        EXPECT_TRUE(tag.startsWith(QStringLiteral("edit")) || tag.startsWith(QStringLiteral("move")))
            << tag.toStdString();
    }
    // The prefix alone does not make an edition event: these two tags begin with "edit" and "move"
    // but stay outside the group, so membership cannot be derived from the name.
    EXPECT_FALSE(editions.contains(QStringLiteral("editTrustedContactName")));
    EXPECT_FALSE(editions.contains(QStringLiteral("moveSharedVaultIntoFolder")));
    // Creating an account belongs to the history too, because it sets the first password.
    EXPECT_EQ(histories, (QStringList{"createInternetAccount", "editInternetAccountPassword"}));
    EXPECT_EQ(contactBackups, (QStringList{"contactPasswordBackup", "cancelContactPasswordBackup"}));
}

TEST(VornalisEventValue, DispatchCallsTheHandlerOfTheKind)
{
    const VornalisEvent event = DeviceAdditionEvent{.deviceIndex = 7, .name = "pc"};
    QString seen;
    // Overload resolution picks the handler for the exact type. The generic one takes the
    // remaining kinds and must compile for each of them, so it may use only members they all have.
    event.when([&](const DeviceAdditionEvent& e) { seen = QStringLiteral("add %1 %2").arg(e.deviceIndex).arg(e.name); },
               [&](const DeviceRemovalEvent&) { seen = QStringLiteral("remove"); },
               [&](const auto& other) { seen = QString::fromLatin1(other.kTag.data()); });
    EXPECT_EQ(seen, QStringLiteral("add 7 pc"));
    // The visitor must return the same type for each kind, hence the explicit conversion to
    // std::string.
    EXPECT_EQ(VornalisEvent(FolderDeletionEvent{"1"}).visit([](const auto& e) { return std::string(e.kClassName); }),
              "FolderDeletionEvent");
}

TEST(VornalisEventValue, NextDeviceIndexCountsOnlyAddedDevices)
{
    const QList<VornalisEvent> none;
    EXPECT_EQ(VornalisEventListX::nextDeviceIndex(none), 1);
    // The highest added index is 4, so the next is 5. The 9 and the 12 belong to other kinds and
    // are ignored, and the last entry holds 2, so taking the latest addition would wrongly give 3.
    const QList<VornalisEvent> events = {DeviceAdditionEvent{.deviceIndex = 1}, MasterPasswordUpdate{.deviceIndex = 9},
                                         DeviceRemovalEvent{.index = 12}, DeviceAdditionEvent{.deviceIndex = 4},
                                         DeviceAdditionEvent{.deviceIndex = 2}};
    EXPECT_EQ(VornalisEventListX::nextDeviceIndex(events), 5);
    // The map has the addition with index 4 under key 3, and the password update under key 8. The
    // answer stays 5, so the keys play no part.
    const EventMap map = {{3, events[3]}, {8, events[1]}};
    EXPECT_EQ(VornalisEventListX::nextDeviceIndex(map), 5);
}

} // namespace
