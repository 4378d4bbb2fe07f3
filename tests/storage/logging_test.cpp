/*
 * Checks the day logs by reading back the files the logger leaves in the fixture's folder: how a
 * line is laid out, which file it lands in, which old files go when a day begins, and how the
 * files are joined for reading. The tests that log set the logger's clock first, so expected names
 * and times can be written out. dayFile rebuilds the name a date's file must have, both to seed
 * files and to find them.
 */
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "storage/storage_fixture.h"

#include <QDate>

using namespace vornalis;
using vornalis::test::await;

namespace {

class LoggingTest : public vornalis::test::StorageTest {};

QString dayFile(const QDate& date)
{
    return QStringLiteral("v6-local-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

} // namespace

TEST_F(LoggingTest, LinesCarryVersionAndLocalTimeInTheDayFile)
{
    const QDateTime at(QDate(2024, 5, 4), QTime(9, 5, 3, 7));
    LocalLogger::setClockForTests([at] { return at; });
    LocalLogger::log(QStringLiteral("first"));
    await(LocalLogger::write(QStringLiteral("second \u00e9")));
    EXPECT_EQ(QString::fromUtf8(readRaw(dayFile(at.date()))),
              QStringLiteral("9.8.7 - 09:05:03.007 - first\n9.8.7 - 09:05:03.007 - second \u00e9\n"));
}

TEST_F(LoggingTest, EachDayGetsItsOwnFile)
{
    // The clock lambda holds a reference, so moving `at` moves the logger's time: 23:59:59.999
    // plus 2 ms is 00:00:00.001 of the next day, which must open a second file.
    QDateTime at(QDate::currentDate(), QTime(23, 59, 59, 999));
    LocalLogger::setClockForTests([&at] { return at; });
    LocalLogger::log(QStringLiteral("late"));
    at = at.addMSecs(2);
    LocalLogger::log(QStringLiteral("early"));
    EXPECT_TRUE(QString::fromUtf8(readRaw(dayFile(QDate::currentDate()))).endsWith(QStringLiteral(" - late\n")));
    EXPECT_EQ(QString::fromUtf8(readRaw(dayFile(QDate::currentDate().addDays(1)))),
              QStringLiteral("9.8.7 - 00:00:00.001 - early\n"));
}

TEST_F(LoggingTest, FirstLineOfADayKeepsSevenDaysOfFiles)
{
    const QDate today = QDate::currentDate();
    for (int i = 1; i <= 8; ++i) {
        writeRaw(dayFile(today.addDays(-i)), "old\n");
    }
    // Shares the v6-local- prefix without being a day file, so the clean-up must spare it, while
    // v6-local.log, seeded below, must go.
    const QString autofill = QStringLiteral("v6-local-android-autofill-")
        + today.addDays(-2).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    writeRaw(autofill, "x");
    writeRaw(QStringLiteral("v6-local.log"), "older release");
    writeRaw(QStringLiteral("v6-vaults.json"), "{}");
    LocalLogger::setClockForTests([today] { return QDateTime(today, QTime(12, 0)); });
    LocalLogger::log(QStringLiteral("today"));
    QStringList expected;
    // Today's new file and the six days before it make seven; those of 7 and 8 days ago are gone.
    for (int i = 0; i <= 6; ++i) {
        expected << dayFile(today.addDays(-i));
    }
    expected << autofill << QStringLiteral("v6-vaults.json");
    expected.sort();
    EXPECT_EQ(entries(), expected);
}

TEST_F(LoggingTest, GetLogsGivesNewestFileFirst)
{
    // Seeded oldest first, so the order of writing cannot pass for newest first.
    writeRaw(QStringLiteral("v6-local-2024-05-03.log"), "third of May\n");
    writeRaw(QStringLiteral("v6-local-2024-05-04.log"), "fourth of May\n");
    writeRaw(QStringLiteral("v6-vaults.json"), "{}");
    EXPECT_EQ(await(LocalLogger::getLogs()),
              QStringLiteral("==========\nv6-local-2024-05-04.log\n----------\nfourth of May\n\n\n\n\n"
                             "==========\nv6-local-2024-05-03.log\n----------\nthird of May\n\n\n\n\n"));
}
