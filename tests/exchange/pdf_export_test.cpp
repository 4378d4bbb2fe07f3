// The PDF export, read back as text by poppler's pdftotext.
#include "business_logic/services/import_export/export_pdf.h"
#include "gui/exchange/exchange.h"
#include "gui/exchange/pdf_export_writer.h"
#include "support/coro_test.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vornalis {
namespace {

// The text of a PDF document, page by page (pdftotext separates pages with a form feed).
QStringList pdfPages(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing flushes the bytes to disk before the other process opens the file. The directory is
    // removed when the function returns.
    file.close();
    QProcess process;
    // With -layout the cells of one table row stay side by side on a line, and the final dash
    // sends the text to standard output.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // waitForFinished() also returns false when the program could not be started. The empty list
    // returned then stops the callers at their page count assertions.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext (poppler-utils, installed by scripts/setup.sh) failed: "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // A form feed also follows the last page, so two pages split into three pieces. Without
    // dropping the blank piece the page counts would be one too high.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// The date as the footer writes it, with month and day padded to two digits: 2026/03/05.
QString today()
{
    const DateTime::Fields f = DateTime::now().fields();
    return QStringLiteral("%1/%2/%3")
        .arg(f.year)
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

// Installs the Qt writer before each test and removes it afterwards, so that it does not stay in
// place for tests outside this fixture. The column tests below only compute values and do without
// it.
class PdfExport : public ::testing::Test {
protected:
    void SetUp() override { installQtPdfExportWriter(); }
    void TearDown() override { PdfExportWriter::install(nullptr); }
};

TEST_F(PdfExport, ShowsTheTableWithUrlOriginsAndTheFooter)
{
    // The fields are name, addresses, login, password, note and folder. The second element leaves
    // all but name and password empty.
    const QList<ExportStructure> list{
        {"Mail",
         {"https://mail.example:8443/login?user=ann", "not a url"},
         "ann",
         "S3cret!",
         "first\nsecond",
         "Work/Mail"},
        {"Door", {}, "", "1234", "", ""},
    };
    const QStringList pages = pdfPages(test::await(generatePdf(list)));
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages.first();
    for (const QString& expected :
         QStringList{"Folder", "Name", "Username", "Password", "Urls", "Note", "Work/Mail", "Mail", "ann", "S3cret!",
                     "https://mail.example:8443", "not a url", "first", "second", "Door", "1234"}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing from\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("/login"))); // an address shows its origin only
    EXPECT_TRUE(text.contains(QStringLiteral("1/1 - Vornalis - ") + today())) << text.toStdString();

    // No element: the header row and the footer.
    const QStringList empty = pdfPages(test::await(generatePdf({})));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty.first().contains(QStringLiteral("Password")));
    EXPECT_TRUE(empty.first().contains(QStringLiteral("1/1 - Vornalis")));
}

// 120 short rows and one note of 90 lines make the table break both between rows and inside a row.
TEST_F(PdfExport, BreaksTheTableOverAsManyPagesAsItNeedsWithoutLosingText)
{
    QList<ExportStructure> list;
    for (int i = 0; i < 120; ++i) {
        list.append(
            {QStringLiteral("Account %1").arg(i), {}, QStringLiteral("user%1").arg(i), QStringLiteral("pw"), "", ""});
    }
    // A note taller than a page goes on over the next one.
    QStringList lines;
    for (int i = 0; i < 90; ++i) {
        lines.append(QStringLiteral("note line %1").arg(i));
    }
    list.append({"Long", {}, "", "x", lines.join(QLatin1Char('\n')), ""});
    const QStringList pages = pdfPages(test::await(generatePdf(list)));
    ASSERT_GE(pages.size(), 3);
    const QString all = pages.join(QLatin1Char('\n'));
    for (int i = 0; i < 120; ++i) {
        // The space or line break after the number matters: "user1" alone would also be found in
        // "user10", and a lost row would go unnoticed.
        EXPECT_TRUE(all.contains(QStringLiteral("user%1 ").arg(i)) || all.contains(QStringLiteral("user%1\n").arg(i)))
            << i;
    }
    for (int i = 0; i < 90; ++i) {
        EXPECT_TRUE(all.contains(QStringLiteral("note line %1\n").arg(i))
                    || all.contains(QStringLiteral("note line %1 ").arg(i)))
            << i;
    }
    for (int page = 0; page < pages.size(); ++page) {
        // The total stands in the footer of the first page too, so the page count has to be known
        // before that footer is drawn.
        EXPECT_TRUE(pages.at(page).contains(QStringLiteral("%1/%2 - Vornalis - ").arg(page + 1).arg(pages.size())))
            << pages.at(page).toStdString();
    }
}

TEST(PdfColumns, ShortColumnsTakeTheirContentWidthAndLongOnesShareTheRest)
{
    const QString thirty(30, QLatin1Char('a'));
    // 30 code points but 45 UTF-16 units, because each emoji takes a surrogate pair. A length
    // taken with QString::size() would give 45 and make the column flexible.
    const QString emoji =
        QString(15, QLatin1Char('b')) + QString::fromUtf8("\U0001F600").repeated(15); // 30 code points
    const QList<ExportStructure> list{
        {thirty,
         {"https://short.example", thirty + QLatin1Char('x')},
         emoji,
         QString(51, QLatin1Char('p')),
         thirty + QStringLiteral("\n") + thirty,
         QStringLiteral("Folder")},
    };
    const MaxLineLengths lengths = MaxLineLengths::from(list);
    // The order is folder, name, username, password, urls, note. A cell counts by its longest
    // line: the note has two lines of 30 and gives 30, and the longer of the two addresses gives
    // 31.
    EXPECT_EQ(lengths.lengths, (std::array<int, kPdfColumnCount>{6, 30, 30, 51, 31, 30}));
    using W = PdfColumnWidth;
    // A column keeps its content width up to 30 characters, the password column up to 50. So 30 is
    // content and 31 flexible, while the password is flexible at 51 and content at 50, as the next
    // check shows.
    EXPECT_EQ(
        lengths.toColumnWidths(),
        (std::array<W, kPdfColumnCount>{W::content, W::content, W::content, W::flexible, W::flexible, W::content}));
    EXPECT_EQ(
        (MaxLineLengths{{31, 0, 0, 50, 0, 0}}.toColumnWidths()),
        (std::array<W, kPdfColumnCount>{W::flexible, W::content, W::content, W::content, W::content, W::content}));
}

TEST(PdfColumns, UrlsShowTheirOriginOnly)
{
    // An explicit port is part of the origin and stays. Texts without a scheme and the empty text
    // pass through unchanged, so the list keeps its length and order.
    const QList<ExportStructure> out =
        withUrlOrigins({{"n",
                         {"https://a.example/path?q=1", "http://b.example:8080/x", "example.com", "not a url", ""},
                         "",
                         "",
                         "",
                         ""}});
    EXPECT_EQ(out.first().urls,
              (QStringList{"https://a.example", "http://b.example:8080", "example.com", "not a url", ""}));
}

} // namespace
} // namespace vornalis
