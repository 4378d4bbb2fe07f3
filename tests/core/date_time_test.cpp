/*
 * Checks reading, writing and comparing dates with microsecond precision, each either UTC or
 * local. A text with Z or an offset becomes a UTC value, and one without either stays local. Local
 * results depend on the process's time zone, so the fixture pins Paris before each test and puts
 * the old zone back afterwards. DateTime remembers local offsets, so each change of TZ must be
 * followed by tzset and then localZoneChanged.
 */
#include "business_logic/services/helpers/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vornalis::DateFormatError;
using vornalis::DateTime;

namespace {

// Local times depend on the zone; these tests pin one with a daylight-saving change.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        m_savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/Paris", 1);
        ::tzset();
        // Without this call, offsets remembered under the previous zone could still be used.
        DateTime::localZoneChanged();
    }
    void TearDown() override
    {
        // A variable that was absent is removed again rather than set to empty, since an empty TZ
        // has a meaning of its own.
        if (m_savedTz) {
            ::setenv("TZ", m_savedTz->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        DateTime::localZoneChanged();
    }

private:
    std::optional<std::string> m_savedTz;
};

// One input with both texts expected from it; the two differ in the separator and in how years
// beyond four digits are written.
struct RoundTrip {
    const char* input;
    const char* iso; // toIso8601String
    const char* text; // toString
    bool utc;
};

TEST_F(DateTimeTest, ReadsIsoFormsAndWritesCanonicalText)
{
    // Offsets are subtracted to reach UTC: 13:07:09+02:00 becomes 11:07:09Z, and 01:07-0530
    // becomes 06:37Z. Digits past the sixth are cut, not rounded, so .1234569 gives .123456. Three
    // decimals are written unless there are microseconds to show. 24:00:00 is midnight of the next
    // day, and a year beyond four digits gets a sign and six digits in the ISO form only.
    const RoundTrip cases[] = {
        {"2024-03-05", "2024-03-05T00:00:00.000", "2024-03-05 00:00:00.000", false},
        {"2024-03-05T13:07:09", "2024-03-05T13:07:09.000", "2024-03-05 13:07:09.000", false},
        {"2024-03-05 13:07:09.5", "2024-03-05T13:07:09.500", "2024-03-05 13:07:09.500", false},
        {"2024-03-05T13:07:09.123456", "2024-03-05T13:07:09.123456", "2024-03-05 13:07:09.123456", false},
        {"2024-03-05T13:07:09.1234569", "2024-03-05T13:07:09.123456", "2024-03-05 13:07:09.123456", false},
        {"2024-03-05T13:07:09,25Z", "2024-03-05T13:07:09.250Z", "2024-03-05 13:07:09.250Z", true},
        {"2024-03-05T13:07:09.000001z", "2024-03-05T13:07:09.000001Z", "2024-03-05 13:07:09.000001Z", true},
        {"2024-03-05T13:07:09+02:00", "2024-03-05T11:07:09.000Z", "2024-03-05 11:07:09.000Z", true},
        {"2024-03-05T01:07-0530", "2024-03-05T06:37:00.000Z", "2024-03-05 06:37:00.000Z", true},
        {"2024-03-05T13+01", "2024-03-05T12:00:00.000Z", "2024-03-05 12:00:00.000Z", true},
        {"20240305T130709Z", "2024-03-05T13:07:09.000Z", "2024-03-05 13:07:09.000Z", true},
        {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z", "2024-02-29 23:59:59.999Z", true},
        {"-0001-12-31T00:00:00Z", "-0001-12-31T00:00:00.000Z", "-0001-12-31 00:00:00.000Z", true},
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z", "0000-01-01 00:00:00.000Z", true},
        {"+012345-06-07T08:09:10Z", "+012345-06-07T08:09:10.000Z", "12345-06-07 08:09:10.000Z", true},
        {"-012345-06-07T08:09:10Z", "-012345-06-07T08:09:10.000Z", "-12345-06-07 08:09:10.000Z", true},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59.000Z", "9999-12-31 23:59:59.000Z", true},
        {"2024-03-05T24:00:00Z", "2024-03-06T00:00:00.000Z", "2024-03-06 00:00:00.000Z", true},
        // Forms beside the usual one, and the usual one with every optional part.
        {"2024-03-05T13:07:09 +01:00", "2024-03-05T12:07:09.000Z", "2024-03-05 12:07:09.000Z", true},
        {"2024-03-05T13:07:09 Z", "2024-03-05T13:07:09.000Z", "2024-03-05 13:07:09.000Z", true},
        {"+2024-03-05T13:07:09.1-00:30", "2024-03-05T13:37:09.100Z", "2024-03-05 13:37:09.100Z", true},
        {"-2024-03-05 13:07:09.000000900Z", "-2024-03-05T13:07:09.000Z", "-2024-03-05 13:07:09.000Z", true},
        // Local summer time in the pinned zone: the wall clock is kept.
        {"2024-07-14T10:00:00", "2024-07-14T10:00:00.000", "2024-07-14 10:00:00.000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const DateTime value = DateTime::parse(QString::fromUtf8(c.input));
        EXPECT_EQ(value.isUtc(), c.utc);
        EXPECT_EQ(value.toIso8601String().toStdString(), c.iso);
        EXPECT_EQ(value.toString().toStdString(), c.text);
        // Equality covers the zone flag as well as the instant, so the ISO text must preserve
        // both.
        EXPECT_EQ(DateTime::parse(value.toIso8601String()), value);
    }
}

TEST_F(DateTimeTest, RejectsTextsThatAreNotDates)
{
    // Several entries sit just beside an accepted form: 24:00:00 is read but 24:00:01 is not, an
    // hour alone is enough but a bare T is not, and an offset's minutes stop at 59.
    // "+999999-01-01" has the same shape as the accepted "+012345-06-07", so it is refused for its
    // range. Spaces around the text are not trimmed.
    const char* bad[] = {
        "",
        "2024",
        "2024-03",
        "24-03-05",
        "2024-13-01",
        "2024-00-10",
        "2024-02-30",
        "2023-02-29",
        "2024-03-05T25:00",
        "2024-03-05T12:60",
        "2024-03-05T12:00:61",
        "2024-03-05T",
        "2024-03-05X12:00",
        "2024-03-05T12:00:00+25:00",
        "2024-03-05T12:00:00 ZZ",
        " 2024-03-05",
        "2024-03-05 ",
        "2024-03-05T12:00:00.",
        "2024/03/05",
        "2024-03-05T24:00:01",
        "+999999-01-01",
        "abc",
        "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-03-05", // Arabic-Indic digits are not ISO digits
        "2024-03-05T12:00:00+01:60",
        "2024-03-05T12:00:00.+01:00",
        "2024-03-05T12:00:00Zjunk",
        "2024-03-05T12:00:00+01:00:00",
        "1234567-01-01T00:00:00Z",
        "2024-03-05T12:00:00.123x",
        "2024-03-05T12:0:00",
        "2024-03-05T12:00:00+1:00",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Both entry points must agree on each text: one returns no value, the other throws.
        EXPECT_FALSE(DateTime::tryParse(QString::fromUtf8(text)).has_value());
        EXPECT_THROW(DateTime::parse(QString::fromUtf8(text)), DateFormatError);
    }
}

TEST_F(DateTimeTest, EqualityNeedsSameInstantAndSameZoneFlag)
{
    const DateTime utc = DateTime::parse(QStringLiteral("2024-03-05T12:00:00Z"));
    const DateTime local = DateTime::parse(QStringLiteral("2024-03-05T13:00:00")); // Paris, UTC+1
    // In March Paris is one hour ahead, so 13:00 there and 12:00 UTC are one instant. The values
    // still differ, because one is flagged UTC and the other local.
    EXPECT_EQ(utc.microsecondsSinceEpoch(), local.microsecondsSinceEpoch());
    EXPECT_NE(utc, local);
    EXPECT_EQ(utc.toLocal(), local);
    EXPECT_EQ(local.toUtc(), utc);
    // Equal values must hash alike, or a hash table would miss one of them.
    EXPECT_EQ(qHash(utc.toLocal()), qHash(local));
}

TEST_F(DateTimeTest, MillisecondsRoundTowardsMinusInfinity)
{
    // One microsecond before the epoch belongs to millisecond -1; plain integer division would
    // give 0. Above zero both ways agree, so 1999 gives 1.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, true).millisecondsSinceEpoch(), -1);
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(1999, true).millisecondsSinceEpoch(), 1);
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, true).toIso8601String(),
              QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

TEST_F(DateTimeTest, FromPartsRollsOverAndKeepsLocalWallClock)
{
    // Month 13 of 2024 carries over into January 2025.
    EXPECT_EQ(DateTime::fromParts(2024, 13, 1, 0, 0, 0, 0, 0, true).toIso8601String(),
              QStringLiteral("2025-01-01T00:00:00.000Z"));
    // On this day Paris clocks jump from 02:00 to 03:00, so 01:30 is still winter time and must be
    // written back unchanged.
    const DateTime local = DateTime::fromParts(2024, 3, 31, 1, 30);
    EXPECT_EQ(local.toIso8601String(), QStringLiteral("2024-03-31T01:30:00.000"));
    // That day is a Sunday, which counts as 7 and not 0.
    EXPECT_EQ(local.fields().weekday, 7);
}

// Local offsets are remembered by day: a day with a change of offset is still read to the second,
// and a change of the process's zone is followed once announced.
TEST_F(DateTimeTest, LocalTimesAroundAChangeOfOffsetAndOfZone)
{
    // On 31 March, 01:59:59 is read at +1 and 03:00:00 at +2, so the two are one second apart in
    // UTC: 00:59:59 and 01:00:00. On 27 October, 02:30 happens twice; the later one, at +1, is
    // chosen, which gives 01:30Z and not 00:30Z.
    const struct {
        const char* local;
        const char* utc;
    } cases[] = {
        {"2024-03-30T12:00:00", "2024-03-30T11:00:00.000Z"}, {"2024-03-31T01:59:59", "2024-03-31T00:59:59.000Z"},
        {"2024-03-31T03:00:00", "2024-03-31T01:00:00.000Z"}, {"2024-03-31T12:00:00", "2024-03-31T10:00:00.000Z"},
        {"2024-10-27T02:30:00", "2024-10-27T01:30:00.000Z"}, {"2024-10-27T03:00:00", "2024-10-27T02:00:00.000Z"},
        {"2024-04-01T12:00:00", "2024-04-01T10:00:00.000Z"},
    };
    for (int round = 0; round < 2; ++round) { // the second round reads what the first remembered
        for (const auto& c : cases) {
            SCOPED_TRACE(c.local);
            const DateTime local = DateTime::parse(QString::fromUtf8(c.local));
            EXPECT_EQ(local.toUtc().toIso8601String().toStdString(), c.utc);
            EXPECT_EQ(local.toIso8601String().toStdString(), std::string(c.local) + ".000");
        }
    }
    // The same change seen from UTC: one millisecond separates the two instants, yet the local
    // clock goes from 01:59:59.999 to 03:00.
    EXPECT_EQ(DateTime::parse(QStringLiteral("2024-03-31T00:59:59.999Z")).toLocal().toIso8601String(),
              QStringLiteral("2024-03-31T01:59:59.999"));
    EXPECT_EQ(DateTime::parse(QStringLiteral("2024-03-31T01:00:00Z")).toLocal().toIso8601String(),
              QStringLiteral("2024-03-31T03:00:00.000"));

    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    DateTime::localZoneChanged();
    // New York is already on summer time, four hours behind, so noon is 16:00Z. A remembered Paris
    // offset would give 11:00Z.
    EXPECT_EQ(DateTime::parse(QStringLiteral("2024-03-30T12:00:00")).toUtc().toIso8601String(),
              QStringLiteral("2024-03-30T16:00:00.000Z"));
}

} // namespace
