/*
 * Pins down how vault content is read from JSON and written back, from the whole content with its
 * event list, queue and metadata down to the two-line data file, element identifiers and the JSON
 * parser underneath. Most checks compare exact text, so key order and number format are part of
 * the contract. Large contents are read twice, once from a parsed Json as the reference and once
 * from the raw bytes, and must agree in content, failure and reports. Reports are caught by a
 * ScopedRecordingReporter, which has to exist before the read that makes them.
 */
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/model_errors.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "model_test_util.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace vornalis;
using vornalis::test::dumped;
using vornalis::test::failureOf;
using vornalis::test::parsed;

namespace {

// Both are spliced into larger texts and later compared with dumped output, so they must be
// spelled just as the writer does it: elId before T and no spaces.
const char* kE1 = R"({"elId":"1_0","T":"deleteFolder"})";
const char* kE2 = R"({"elId":"1_1","T":"deleteIban"})";

TEST(PersoVaultContent, EmptyObjectReadsAsVirginAndVirginWritesEveryKey)
{
    // A member that is absent takes its virgin value, so old or partial contents still read. An
    // explicit null is another matter and is refused, as BadShapesFailTheRead shows.
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(QStringLiteral("{}")), RawPersoVaultContent::virgin());
    EXPECT_EQ(
        RawPersoVaultContent::virgin().toJsonString(),
        QStringLiteral(
            R"({"eventList":{},"eventQueue":[],"metadata":{"currentDeviceIndex":-1,"syncID":"","syncAuthCode":"","syncKey":"","lastElementIndex":-1}})"));
    // The shared variant keeps lastElementIndex at the top level and has no metadata object.
    EXPECT_EQ(dumped(RawPersoSharedVaultContent::virgin().toJson()),
              QStringLiteral(R"({"eventList":{},"eventQueue":[],"lastElementIndex":-1})"));
    EXPECT_EQ(RawPersoSharedVaultContent::fromJson(parsed("{}")), RawPersoSharedVaultContent::virgin());
}

TEST(PersoVaultContent, FullContentIsWrittenBackExactly)
{
    const QString text = QStringLiteral(
        R"({"eventList":{"1":{"deviceIndex":1,"name":"pc","appVersion":"1.0","date":"2024-01-01T10:00:00.000","T":"addDevice"},"2":{"T":"fromTheFuture","x":[1]}},)"
        R"("eventQueue":[{"elId":"1_0","name":"F","parentID":"0_0","T":"createFolder"},{"T":"alsoFromTheFuture"}],)"
        R"("metadata":{"currentDeviceIndex":1,"syncID":"sid","syncAuthCode":"auth","syncKey":"key","lastElementIndex":0}})");
    test::ScopedRecordingReporter reporter;
    const auto content = RawPersoVaultContent::fromJsonString(text);
    EXPECT_EQ(content.eventList.size(), 2u);
    // The events of unknown type stay in place, one under index 2 and one in the queue, instead of
    // being dropped; the exact text check below shows that their extra members, such as "x":[1],
    // survive too.
    EXPECT_TRUE(content.eventList.at(2).is<UnknownEvent>());
    EXPECT_EQ(content.eventQueue.size(), 2);
    EXPECT_EQ(content.metadata.syncID, QStringLiteral("sid"));
    EXPECT_EQ(content.toJsonString(), text);
    // One report for each of the two unknown events; the known ones are read silently.
    EXPECT_EQ(reporter->reports.size(), 2u);
}

// The file's content is written event by event; it stays the text of the content's JSON, whatever
// the events hold (texts beyond ASCII, a lone surrogate that UTF-8 cannot hold, nothing at all).
TEST(PersoVaultContent, WrittenTextIsTheTextOfItsJson)
{
    // A high surrogate without its low half has no UTF-8 form, so the encoder must put something
    // else in its place. Both ways of writing must make the same choice.
    const QString lone(QChar(0xD800));
    // No events tests the empty list and queue, one event tests quotes and multi-byte characters,
    // and two events test the separator between members.
    const QList<QList<VornalisEvent>> cases{
        {},
        {FolderCreationEvent{
            .elId = QStringLiteral("1_0"), .name = QStringLiteral("Été \"€\" 🔑"), .parentID = kRootFolderId}},
        {FolderCreationEvent{.elId = QStringLiteral("1_1"), .name = lone, .parentID = kRootFolderId},
         FolderDeletionEvent{.elId = QStringLiteral("1_1")}},
    };
    for (const QList<VornalisEvent>& events : cases) {
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        // Indexes start at 3, so the two-event case gets the names "3" and "4". A writer that used
        // positions in place of the map's keys would be caught.
        for (qsizetype i = 0; i < events.size(); ++i) {
            content.eventList.insert_or_assign(std::int64_t(i + 3), events[i]);
        }
        content.eventQueue = events;
        content.metadata.syncID = QStringLiteral("sid");
        // toUtf8 writes the bytes without a Json of the whole content, so dumping toJson serves as
        // the reference.
        EXPECT_EQ(content.toUtf8(), json::dump(content.toJson())) << events.size() << " events";
    }
}

TEST(PersoVaultContent, MetadataRules)
{
    // Metadata numbers may be written as floating point and lose their fraction: 2.0 gives 2, and
    // 5.7 gives 5 where rounding would give 6. The missing syncID is allowed and is written back
    // as null.
    const auto metadata = PersoVaultMetadata::fromJson(
        parsed(R"({"currentDeviceIndex":2.0,"syncAuthCode":"a","syncKey":"k","lastElementIndex":5.7})"));
    EXPECT_EQ(metadata.currentDeviceIndex, 2);
    EXPECT_EQ(metadata.lastElementIndex, 5);
    EXPECT_FALSE(metadata.syncID.has_value());
    EXPECT_EQ(dumped(metadata.toJson()),
              QStringLiteral(
                  R"({"currentDeviceIndex":2,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":5})"));
    // The printed form must not show the sync key, whose value here is k.
    EXPECT_FALSE(metadata.toString().contains(QStringLiteral("k,")));
}

TEST(PersoVaultContent, BadShapesFailTheRead)
{
    // Three rules show here. A member that is present must have the right type, null included. A
    // queue entry that is no object fails the whole read, while such a member of eventList is
    // skipped and reported. In the metadata, syncKey must be there and a number may not be given
    // as a string, though syncID may be missing.
    const char* failing[] = {
        "[]",
        "5",
        "not json",
        R"({"eventList":null})",
        R"({"eventQueue":null})",
        R"({"metadata":null})",
        R"({"eventList":[]})",
        R"({"eventQueue":{}})",
        R"({"eventQueue":[1]})",
        R"({"metadata":{"currentDeviceIndex":"1","syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})",
        R"({"metadata":{"currentDeviceIndex":1,"syncAuthCode":"a","lastElementIndex":1}})",
        R"({"metadata":{"currentDeviceIndex":1,"syncID":3,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})",
    };
    for (const char* text : failing) {
        EXPECT_ANY_THROW(RawPersoVaultContent::fromJsonString(QString::fromUtf8(text))) << text;
    }
    // Unlike the metadata field of the same name, this index takes integers alone: 4.0 is refused,
    // not cut to 4.
    EXPECT_THROW(RawPersoSharedVaultContent::fromJson(parsed(R"({"lastElementIndex":4.0})")), JsonTypeError);
    EXPECT_THROW(RawPersoSharedVaultContent::fromJson(parsed(R"({"lastElementIndex":null})")), JsonTypeError);
    EXPECT_EQ(RawPersoSharedVaultContent::fromJson(parsed(R"({"lastElementIndex":4})")).lastElementIndex, 4);
}

TEST(EventListSerializer, ReadsInIndexOrderAndWritesAscending)
{
    // The text lists "2" before "1", so the order checked below must come from the map and not
    // from the document.
    const Json object = parsed((std::string(R"({"2":)") + kE2 + R"(,"1":)" + kE1 + "}").c_str());
    const EventMap map = EventListSerializer::fromJson(object);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, 1);
    EXPECT_EQ(dumped(EventListSerializer::toJson(map)),
              QStringLiteral(R"({"1":%1,"2":%2})").arg(QString::fromUtf8(kE1), QString::fromUtf8(kE2)));

    // "07" and "7" are the same index: the later member wins. Signs are accepted.
    const EventMap same = EventListSerializer::fromJson(
        parsed((std::string(R"({"7":)") + kE1 + R"(,"07":)" + kE2 + R"(,"-1":)" + kE1 + "}").c_str()));
    // Three members leave two entries, -1 and 7, because names are compared as numbers.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same.at(7), VornalisEvent::fromJson(parsed(kE2)));
    EXPECT_TRUE(same.contains(-1));
}

TEST(EventListSerializer, BadMembersAreSkippedAndReportedWithoutTheirContent)
{
    test::ScopedRecordingReporter reporter;
    // One member is good and four are bad, each in its own way: "x" is no number, "3" and "4" hold
    // a number and a string where an event belongs, and "1e3" is refused as an index although its
    // event is complete.
    const Json object = parsed(
        R"({"1":{"elId":"1_0","T":"deleteFolder"},"x":{"pwd":"hunter2","T":"editInternetAccountPassword"},"3":5,"4":"card 4111 1111","1e3":{"T":"deleteFolder","elId":"a"}})");
    const EventMap map = EventListSerializer::fromJson(object);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.contains(1));
    ASSERT_EQ(reporter->reports.size(), 4u);
    QStringList names;
    for (const auto& report : reporter->reports) {
        EXPECT_EQ(report.context, QStringLiteral("EventListSerializer.fromJson"));
        EXPECT_TRUE(report.message.startsWith(QStringLiteral("Event parsing failed for member")))
            << report.message.toStdString();
        // A report names the member so that it can be found, but the value may hold a password or
        // a card number and must stay out of the message.
        EXPECT_FALSE(report.message.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(report.message.contains(QStringLiteral("4111")));
        EXPECT_FALSE(report.message.contains(QStringLiteral("5,")));
    }
    // Reports follow the order of the document, so the member named "x" comes first.
    EXPECT_TRUE(reporter->reports[0].message.contains(QStringLiteral("\"x\"")));
    EXPECT_TRUE(reporter->reports[1].message.contains(QStringLiteral("\"3\"")));
}

// A large vault's events are read on several threads. Whatever the content, the result, the
// reports (and their order) and the failure must be those of reading it in one piece.
QByteArray largeContent(const QByteArray& oddMembers, const QByteArray& rest)
{
    QByteArray text = "{\"eventList\":{";
    // Each member takes about 130 bytes, which makes the text roughly half a megabyte. The names
    // hold escaped quotes and braces, so code that looks for event boundaries in the raw bytes
    // must not count those inside strings. The remainders keep the dates valid: i = 10 gives
    // 2024-03-02T10:00:00.000.
    for (int i = 0; i < 4000; ++i) {
        text += "\"" + QByteArray::number(i) + "\":{\"elId\":\"1_" + QByteArray::number(i)
            + "\",\"name\":\"Account n\\u00b0" + QByteArray::number(i) + " \\\"quoted\\\" {x}\",\"date\":\"2024-03-0"
            + QByteArray::number(1 + i % 9) + "T10:00:0" + QByteArray::number(i % 10)
            + ".000\",\"T\":\"editInternetAccountName\"},";
        // The odd members land in the middle of the list, far from either end. They must end with
        // a comma, since member 1501 follows directly.
        if (i == 1500) {
            text += oddMembers;
        }
    }
    // The closing member carries no comma and brings the regular count to 4001, indexes 0 to 4000.
    // The rest is either empty or starts with its own comma.
    text += "\"4000\":{\"elId\":\"1_0\",\"T\":\"deleteFolder\"}}" + rest + "}";
    return text;
}

// Everything a caller can observe of one read. After a failure the content is empty and failure
// holds the exception's text; the reports are kept in both cases.
struct ReadOutcome {
    std::optional<RawPersoVaultContent> content;
    QString failure;
    std::vector<test::RecordingReporter::Report> reports;
};

template <typename Read>
ReadOutcome readRecording(Read&& read)
{
    // Each read gets a recorder of its own, so the reports of two compared reads cannot mix.
    test::ScopedRecordingReporter reporter;
    ReadOutcome out;
    try {
        out.content = read();
    } catch (const std::exception& e) {
        out.failure = QString::fromUtf8(e.what());
    }
    // Copied before the recorder goes out of scope, and outside the try block so that reports made
    // ahead of a failure are kept too.
    out.reports = reporter->reports;
    return out;
}

TEST(PersoVaultContent, LargeContentReadOnSeveralThreadsAsInOnePiece)
{
    const QByteArray metadata =
        R"(,"metadata":{"currentDeviceIndex":1,"syncID":"s","syncAuthCode":"a","syncKey":"k","lastElementIndex":3})";
    struct Case {
        const char* what;
        QByteArray text;
    };
    // The cases mix results that succeed with ones that fail. "00017" and the regular "17" are one
    // index under two names, the escaped name spells 998, which the list already holds, and "12"
    // is repeated literally. In all three the second member stands far from the first, so the
    // readers must settle duplicates across pieces. The broken event, the metadata array and the
    // trailing 1 have to fail with the same message on both ways.
    const Case cases[] = {
        {"plain", largeContent("", metadata)},
        {"bad members, unknown and failing events, one index under two names",
         largeContent(R"("x":{"T":"deleteFolder","elId":"1_0"},"9999":5,"00017":{"T":"deleteFolder","elId":"1_1"},)"
                      R"("9000":{"T":"fromTheFuture"},"9001":{"T":"deleteFolder"},)",
                      R"(,"eventQueue":[{"T":"deleteIban","elId":"1_2"},{"T":"later"}])" + metadata)},
        {"escaped names and white space",
         largeContent(R"( "\u0039\u0039\u0038" : { "T" : "deleteFolder" , "elId" : "1_3" } ,)", "")},
        {"a broken event", largeContent(R"("9002":{"T":"deleteFolder","elId":},)", metadata)},
        {"a repeated name", largeContent(R"("12":{"T":"deleteFolder","elId":"1_4"},)", metadata)},
        {"metadata of the wrong type", largeContent("", R"(,"metadata":[])")},
        {"something after the document", largeContent("", metadata) + " 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A shorter text might not be split at all, and the comparison would then say nothing
        // about reading on several threads.
        ASSERT_GT(c.text.size(), 256 * 1024);
        // Parsing happens inside the lambda so that a syntax error becomes part of the outcome as
        // well.
        const ReadOutcome whole = readRecording([&] { return RawPersoVaultContent::fromJson(json::parse(c.text)); });
        const ReadOutcome threads = readRecording([&] { return RawPersoVaultContent::fromUtf8(c.text); });
        EXPECT_EQ(threads.failure, whole.failure);
        EXPECT_EQ(threads.content, whole.content);
        // The sizes must match before the loop below indexes both lists.
        ASSERT_EQ(threads.reports.size(), whole.reports.size());
        for (std::size_t i = 0; i < whole.reports.size(); ++i) {
            EXPECT_EQ(threads.reports[i].context, whole.reports[i].context) << i;
            EXPECT_EQ(threads.reports[i].message, whole.reports[i].message) << i;
        }
    }
    // The cases above do reach the several-thread reading and its failures.
    const ReadOutcome odd = readRecording([&] { return RawPersoVaultContent::fromUtf8(cases[1].text); });
    ASSERT_TRUE(odd.content.has_value());
    // The 4001 regular events gain 9000 and 9001, while "00017" replaces 17 and "x" and "9999" are
    // skipped, which makes 4003.
    EXPECT_EQ(odd.content->eventList.size(), 4000u + 3u);
    // Two reports come from the skipped members "x" and "9999", two from 9000 with its unknown
    // type and 9001 without an elId, and one from the unknown event in the queue.
    EXPECT_EQ(odd.reports.size(), 5u);
    EXPECT_FALSE(readRecording([&] { return RawPersoVaultContent::fromUtf8(cases[3].text); }).failure.isEmpty());
}

// The events handed ahead while a large content is read are its own events, the same instances in
// log order, whether its event list is cut where the guesses say or must be searched again in order
// (an event holding an object followed by a numeric name); the content read is the same either way.
TEST(PersoVaultContent, EventsHandedAheadAreTheContentsOwnInOrder)
{
    // Every event of the second text holds an object followed by a numeric name, where a guessed
    // start may land.
    const auto content = [](bool misleading) {
        QByteArray text = "{\"eventList\":{";
        // For i = 10 the misleading text adds "x":{"a":{}},"3":{} inside the event. The part
        // },"3":{ looks just like the step from one event to the next, so a search that starts in
        // the middle of the bytes can mistake it for a boundary.
        for (int i = 0; i < 6000; ++i) {
            text += (i > 0 ? "," : "") + ("\"" + QByteArray::number(i) + "\":{\"elId\":\"1_" + QByteArray::number(i))
                + "\",\"name\":\"Account " + QByteArray::number(i) + "\",\"date\":\"2024-03-01T10:00:00.000\","
                + (misleading ? "\"x\":{\"a\":{}},\"" + QByteArray::number(i % 7) + "\":{}," : QByteArray())
                + "\"T\":\"editInternetAccountName\"}";
        }
        return text + "}}";
    };
    for (const bool misleading : {false, true}) {
        SCOPED_TRACE(misleading);
        const QByteArray text = content(misleading);
        ASSERT_GT(text.size(), 256 * 1024);
        test::ScopedRecordingReporter reporter;
        std::vector<VornalisEvent> ahead;
        // The callback stores copies, and a copy still counts as the same instance, which the
        // check below depends on. The vector has no lock, so the test also relies on the calls not
        // overlapping.
        const RawPersoVaultContent read =
            RawPersoVaultContent::fromUtf8(text, [&](const VornalisEvent& event) { ahead.push_back(event); });
        EXPECT_EQ(read, RawPersoVaultContent::fromJson(json::parse(text)));
        // Searched again in order, the events handed first are of no use: the last ones are the log.
        ASSERT_GE(ahead.size(), read.eventList.size());
        // Only the tail is compared: if 7500 events were handed over for a list of 6000, the
        // comparison would start at position 1500. The size check above keeps this subtraction
        // inside the vector.
        auto handed = ahead.end() - std::ptrdiff_t(read.eventList.size());
        // The map runs by ascending index and the text lists its events the same way, so the map's
        // order is the log order here.
        for (const auto& [index, event] : read.eventList) {
            ASSERT_TRUE(event.isSameInstance(*handed++)) << index;
        }
    }
}

// Off the interface thread the reports wait in a collector and are sent from there afterwards.
TEST(PersoVaultContent, ReportsMadeOnAWorkerAreHandedBack)
{
    const QByteArray text = largeContent(R"("x":{"T":"deleteFolder","elId":"1_0"},"9000":{"T":"fromTheFuture"},)", "");
    test::ScopedRecordingReporter reporter;
    std::vector<CollectedReport> collected;
    std::size_t events = 0;
    std::thread worker([&] {
        // The collector is made on the worker's own thread and must outlive the read; its reports
        // are taken out before it is destroyed at the end of the lambda.
        ReportCollector collector;
        events = RawPersoVaultContent::fromUtf8(text).eventList.size();
        collected = collector.take();
    });
    // Both results are written by the worker, so they may be looked at only after the join.
    worker.join();
    // The 4001 regular events plus 9000; the member "x" is skipped.
    EXPECT_EQ(events, 4002u);
    // Nothing may reach the reporter until reportCollected is called on this thread.
    EXPECT_TRUE(reporter->reports.empty());
    ASSERT_EQ(collected.size(), 2u);
    reportCollected(std::move(collected));
    ASSERT_EQ(reporter->reports.size(), 2u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("EventListSerializer.fromJson"));
    EXPECT_EQ(reporter->reports[1].context, QStringLiteral("VornalisEvent.fromJsonSafe"));
}

TEST(PersoDataFile, ExactlyTwoLines)
{
    const PersoDataFileContent file{"line1", "line2"};
    EXPECT_EQ(file.toString(), QStringLiteral("line1\nline2"));
    EXPECT_EQ(PersoDataFileContent::fromString(file.toString()), file);
    // The second line may be empty, but the line break before it is required.
    EXPECT_EQ(PersoDataFileContent::fromString(QStringLiteral("only\n")), (PersoDataFileContent{"only", ""}));
    // Exactly one line break is accepted, so a trailing one after the second line is refused as
    // well.
    for (const char* bad : {"one", "a\nb\n", "a\nb\nc", ""}) {
        EXPECT_EQ(failureOf([&] { PersoDataFileContent::fromString(QString::fromUtf8(bad)); }),
                  QStringLiteral("Pattern matching error"))
            << bad;
    }
}

// An unlock splits the file's bytes in place; the lines must be those the text reading gives.
TEST(PersoDataFile, BytesSplitLikeTheText)
{
    // The literals are split after \xbf because f and b are hex digits and would be taken into the
    // escape. A byte order mark at the very start is dropped when the text is decoded, while one
    // that opens the second line lies inside the text and is kept, so decoding that line by itself
    // must not lose it. The bytes \xff\xfe are not valid UTF-8.
    const QByteArray texts[] = {"line1\nline2",
                                "only\n",
                                "\xef\xbb\xbf"
                                "formatP003-x\nbackup",
                                "a\n\xef\xbb\xbf"
                                "b",
                                "a\nb\xff\xfe",
                                "\nb"};
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const PersoDataFileContent expected = PersoDataFileContent::fromString(QString::fromUtf8(text));
        // takeSecondLine changes its argument: it returns the second line and leaves the first one
        // in the array, hence the copy.
        QByteArray bytes = text;
        const QString second = PersoDataFileContent::takeSecondLine(bytes);
        EXPECT_EQ(QString::fromUtf8(bytes), expected.encryptedVaultContent);
        EXPECT_EQ(second, expected.encryptedMasterPasswordBackup);
    }
    for (const char* bad : {"one", "a\nb\n", "a\nb\nc", ""}) {
        QByteArray bytes(bad);
        EXPECT_EQ(failureOf([&] { PersoDataFileContent::takeSecondLine(bytes); }),
                  QStringLiteral("Pattern matching error"))
            << bad;
    }
}

TEST(ElementIdentifiers, BuiltAndSplit)
{
    EXPECT_EQ(kRootFolderId, QStringLiteral("0_0"));
    EXPECT_EQ(ElementIDX::personal(1, 0), QStringLiteral("1_0"));
    EXPECT_EQ(ElementIDX::inPersoSharedVault(2, 3, 14), QStringLiteral("2_3_14"));
    EXPECT_EQ(ElementIDX::organisation(1), QStringLiteral("1"));
    EXPECT_EQ(ElementIDX::persoSharedElementInParent("1_5", "2_1_3"), QStringLiteral("1_5/2_1_3"));
    EXPECT_EQ(stateID(7, "12"), QStringLiteral("sv7/12"));
    EXPECT_EQ(stateID(7, kRootFolderId), QStringLiteral("sv7/0_0"));

    // A slash makes an identifier shared; without one, both parts are the identifier itself. With
    // more than one slash the first and last pieces count, so a/b/c gives a and c. The letters sv
    // are removed from the parent wherever they stand, not just in front, which is why xsvy/1
    // gives xy.
    const struct {
        const char* id;
        bool shared;
        const char* parent;
        const char* inner;
    } cases[] = {
        {"sv7/12", true, "7", "12"},  {"1_5/2_1_3", true, "1_5", "2_1_3"}, {"sv12/0_0", true, "12", "0_0"},
        {"3_4", false, "3_4", "3_4"}, {"42", false, "42", "42"},           {"a/b/c", true, "a", "c"},
        {"xsvy/1", true, "xy", "1"},
    };
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(ElementIDX::isShared(id), c.shared) << c.id;
        EXPECT_EQ(ElementIDX::parentSharedVaultID(id), QString::fromUtf8(c.parent)) << c.id;
        EXPECT_EQ(ElementIDX::elementIDInSharedVault(id), QString::fromUtf8(c.inner)) << c.id;
    }
}

} // namespace

namespace {

TEST(LinearJsonParse, AgreesWithTheStandardParser)
{
    QString big = QStringLiteral("{");
    // Both placeholders get the same number, so i = 33 writes "k3":3 a second time. The parser has
    // to fold such a repeat into the earlier member even in an object this large.
    for (int i = 0; i < 40; ++i) {
        big += QStringLiteral(R"("k%1":%1,)").arg(i % 30); // keys 0..9 repeat after the index exists
    }
    big += QStringLiteral(R"("last":{"a":1,"a":2,"b":[1,{"c":null}]}})");
    // Besides the large object there are a small one whose repeated name changes its value,
    // 18446744073709551615 as the largest unsigned 64-bit integer, a bare string as the whole
    // document, and white space around the tokens.
    const QString samples[] = {
        big,
        QStringLiteral(R"({"b":1,"a":2,"b":3})"),
        QStringLiteral(R"([1,2.5,-3,18446744073709551615,"é\n",true,null,{},[]])"),
        QStringLiteral(R"("text")"),
        QStringLiteral("  {\"x\" : [ ] }  "),
    };
    for (const QString& text : samples) {
        const Json expected = Json::parse(text.toStdString()); // the library's own parser
        const Json actual = json::parse(text);
        EXPECT_EQ(dumped(actual), dumped(expected)) << text.toStdString();
    }
    // In turn: no input, an unclosed object, a trailing comma, a second value after the document,
    // a cut literal and a missing colon.
    for (const char* bad : {"", "{", "{\"a\":1,}", "[1] 2", "nul", "{\"a\" 1}"}) {
        EXPECT_THROW(json::parse(QString::fromUtf8(bad)), JsonParseError) << bad;
    }
    // The depth limit is exact: 256 open arrays are read and 257 are refused.
    EXPECT_NO_THROW(json::parse(QString(256, QLatin1Char('[')) + QString(256, QLatin1Char(']'))));
    EXPECT_THROW(json::parse(QString(257, QLatin1Char('[')) + QString(257, QLatin1Char(']'))), JsonParseError);
}

} // namespace
