// Reading spreadsheets: workbooks made here with libxlsxwriter, as other programs write them.
#include "business_logic/services/import_export/xlsx_import.h"
#include "import_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <string>
#include <variant>
#include <vector>

namespace vornalis {
namespace {

// A cell that is left unwritten: makeWorkbook has no branch for it, so the column is skipped and
// the following cells keep their places.
struct Blank {};
// A number shown through a number format: a written one, or a built-in one by its index.
struct Formatted {
    // When `format` is set it wins, and `builtin` is used only when it is null.
    double number;
    const char* format = nullptr;
    int builtin = 0;
};
using SheetCellValue = std::variant<std::string, double, bool, Blank, Formatted>;
// One sheet: its rows may differ in length, and an empty row writes no cell but still takes up a
// row number.
struct SheetFixture {
    std::string name;
    std::vector<std::vector<SheetCellValue>> rows;
};

// The bytes of a workbook holding `sheets`, written by libxlsxwriter into `dir`.
QByteArray makeWorkbook(const QTemporaryDir& dir, const std::vector<SheetFixture>& sheets)
{
    // The file name is fixed, so a second workbook made in the same directory replaces the first.
    // Callers hold the returned bytes, not the file, and are not affected.
    const QByteArray path = dir.filePath(QStringLiteral("book.xlsx")).toUtf8();
    lxw_workbook* workbook = workbook_new(path.constData());
    for (const SheetFixture& fixture : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, fixture.name.c_str());
        for (lxw_row_t r = 0; r < fixture.rows.size(); ++r) {
            for (lxw_col_t c = 0; c < fixture.rows[r].size(); ++c) {
                const SheetCellValue& value = fixture.rows[r][c];
                if (const auto* text = std::get_if<std::string>(&value)) {
                    worksheet_write_string(sheet, r, c, text->c_str(), nullptr);
                } else if (const auto* number = std::get_if<double>(&value)) {
                    worksheet_write_number(sheet, r, c, *number, nullptr);
                } else if (const auto* flag = std::get_if<bool>(&value)) {
                    worksheet_write_boolean(sheet, r, c, *flag, nullptr);
                } else if (const auto* formatted = std::get_if<Formatted>(&value)) {
                    // The format belongs to the workbook, which frees it on closing, so nothing is
                    // released here.
                    lxw_format* format = workbook_add_format(workbook);
                    if (formatted->format != nullptr) {
                        format_set_num_format(format, formatted->format);
                    } else {
                        format_set_num_format_index(format, uint8_t(formatted->builtin));
                    }
                    worksheet_write_number(sheet, r, c, formatted->number, format);
                }
            }
        }
    }
    // Closing is what writes the file and frees the workbook with its sheets and formats. The file
    // can be read only after this, and `workbook` must not be used again.
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The same workbook with parts replaced.
QByteArray withParts(const QTemporaryDir& dir, const QByteArray& workbook,
                     const std::vector<std::pair<const char*, QByteArray>>& parts)
{
    // The copy has its own name, so book.xlsx in the same directory stays as it was written.
    const QString path = dir.filePath(QStringLiteral("patched.xlsx"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(workbook);
    out.close();
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), 0, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [part, content] : parts) {
        // The last argument 0 means that libzip neither copies nor frees the buffer. The contents
        // must therefore stay alive until zip_close() reads them, which holds because `parts`
        // belongs to the caller.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        // The overwrite flag replaces a part of the same name; without it an existing name would
        // be an error. Once added, the source belongs to the archive.
        const zip_int64_t index = zip_file_add(archive, part, source, ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0);
        // Large parts are stored as they are: deflating them would only slow the test.
        if (index >= 0 && content.size() > 1024 * 1024) {
            EXPECT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    }
    // libzip makes the changes only here, so the file must not be read back earlier.
    EXPECT_EQ(zip_close(archive), 0);
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

QByteArray withPart(const QTemporaryDir& dir, const QByteArray& workbook, const char* part, const QByteArray& content)
{
    return withParts(dir, workbook, {{part, content}});
}

// One part of a workbook, as written.
QByteArray partOf(const QByteArray& workbook, const char* part)
{
    // Reads the archive straight from memory without copying it, so `workbook` has to outlive
    // `archive`. A part that is not there gives empty bytes, which callers have to check for if it
    // matters.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(workbook.constData(), zip_uint64_t(workbook.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    QByteArray content;
    zip_stat_t stat;
    if (archive != nullptr && zip_stat(archive, part, 0, &stat) == 0) {
        // The size in the entry's data is the inflated one, so a single read fills the whole
        // buffer.
        content.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen(archive, part, 0);
        EXPECT_EQ(zip_fread(file, content.data(), stat.size), zip_int64_t(stat.size));
        zip_fclose(file);
    }
    if (archive != nullptr) {
        // Nothing was changed, so the archive is dropped without writing. This also releases the
        // source it took over.
        zip_discard(archive);
    }
    zip_error_fini(&error);
    return content;
}

// Each test gets its own directory, removed with the fixture, so the fixed file names of the
// helpers cannot clash between tests.
class XlsxImport : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(XlsxImport, ReadsEverySheetWithAKnownHeaderThroughTheColumnTable)
{
    const QByteArray book =
        makeWorkbook(dir,
                     {{"Accounts",
                       {{"name", "url", "username", "password", "note", "folder"},
                        {"Mail", "https://mail.example", "ann", " pw ", "two\nlines", "Work/Mail"},
                        // A password of digits is a number cell: it stays the password, as written.
                        {"Bank", "https://bank.example", "bob", 1234.0, Blank{}, Blank{}},
                        {"Pi", "https://pi.example", "carl", 3.25, Blank{}, Blank{}},
                        {},
                        {"Wifi", Blank{}, Blank{}, Blank{}, "hunter2", Blank{}}}},
                      {"Notes", {{"just", "a table"}, {"of", "something else"}}},
                      {"Empty", {}},
                      // Header names are taken as written: "Password" is not the password column.
                      {"More", {{"title", "web site", "Password"}, {"Forum", "https://forum.example", "ignored"}}}});
    const ImportParseOutcome outcome = parseXlsxWithReport(book);
    // Number cells come out without a needless fraction: 1234.0 gives "1234" and 3.25 gives
    // "3.25". "Wifi" has neither address, login nor password, so it becomes a secure code whose
    // code is taken from the note, which is kept as well. In the last sheet "title" and "web site"
    // are known names for name and url, while "Password" is not matched, so the password stays
    // empty.
    const QList<CSVParseResult> expected{
        account("Mail", {"https://mail.example"}, "ann", " pw ", "Work/Mail", "two\nlines"),
        account("Bank", {"https://bank.example"}, "bob", "1234"),
        account("Pi", {"https://pi.example"}, "carl", "3.25"),
        CSVParseResultSecureCode{"", "hunter2", "Wifi", "hunter2"},
        account("Forum", {"https://forum.example"}, "", ""),
    };
    EXPECT_EQ(outcome.records, expected);
    // Neither the blank row, the sheet without a known header nor the empty sheet counts as
    // something left out.
    EXPECT_TRUE(outcome.skipped.isEmpty());
}

TEST_F(XlsxImport, ReportsTheRowsItLeavesOut)
{
    const QByteArray book = makeWorkbook(
        dir,
        {{"S", {{"name", "url", "password"}, {"A", "https://a.example", "p"}, {Blank{}, Blank{}, "only"}, {true}}}});
    const ImportParseOutcome outcome = parseXlsxWithReport(book);
    EXPECT_EQ(outcome.records, (QList<CSVParseResult>{account("A", {"https://a.example"}, "", "p")}));
    ASSERT_EQ(outcome.skipped.size(), 2);
    // Rows are counted from 1 with the header included: the header is row 1, "A" is row 2, the row
    // with only a password is 3 and the one with only a boolean is 4.
    EXPECT_EQ(outcome.skipped.at(0).row, 3);
    EXPECT_EQ(outcome.skipped.at(1).row, 4);
}

TEST_F(XlsxImport, RowsKeepOnlyTheColumnsOfTheAliasTable)
{
    // A header thousands of columns wide over short rows: the missing cells of the known columns
    // read as empty texts, and no row holds the other columns.
    std::vector<SheetCellValue> header;
    for (int c = 0; c < 2000; ++c) {
        header.push_back("c" + std::to_string(c));
    }
    // The header becomes c0, name, c1 to c1999, password, name: 2003 columns, with the first
    // "name" at index 1 and the last at index 2002.
    header.insert(header.begin() + 1, "name");
    header.push_back("password");
    header.push_back("name"); // a later column of the same name wins
    const QByteArray book = makeWorkbook(dir, {{"S", {header, {"x", "Ignored", "y"}, {Blank{}, "Pin"}}}});
    const QList<ImportRow> rows = xlsxImportRows(book);
    ASSERT_EQ(rows.size(), 2);
    // "Ignored" stands under the first "name" column, but the last one counts and has no cell in
    // this row, so the name is empty. The exact comparison also proves that "x" and "y" were not
    // kept.
    EXPECT_EQ(rows.at(0).cells, (QHash<QString, QString>{{"name", ""}, {"password", ""}}));
    EXPECT_EQ(rows.at(1).cells, (QHash<QString, QString>{{"name", ""}, {"password", ""}}));
    EXPECT_EQ(rows.at(1).row, 3);

    // With the last column renamed, "name" at index 1 is the only one left. The value at index
    // 2001 is then the password, and as there is no address or login it becomes the code of the
    // record.
    header.back() = "note";
    std::vector<SheetCellValue> full(header.size(), Blank{});
    full[1] = "Pin";
    full[header.size() - 2] = "1234";
    const QByteArray other = makeWorkbook(dir, {{"S", {header, full}}});
    EXPECT_EQ(parseXlsx(other), (QList<CSVParseResult>{CSVParseResultSecureCode{"", "", "Pin", "1234"}}));
}

TEST_F(XlsxImport, DateCellsReadAsIso8601Text)
{
    struct Case {
        const char* what;
        Formatted cell;
        const char* text;
    };
    // Days are counted so that 46095 is 14 March 2026, and the fraction is the time: 0.396 of
    // 86,400 seconds is 34,214.4, which reads as 09:30:14. Day 60 would be 29 February 1900, a
    // date that never existed, so 59 and 61 lie on either side of it. The letters in "days" and
    // [Red] look like date codes but are quoted text and a colour, so these cells stay numbers.
    const std::vector<Case> cases{
        {"written date format", {46095, "yyyy-mm-dd"}, "2026-03-14"},
        {"built-in date format", {46095, nullptr, 14}, "2026-03-14"},
        {"date and time", {46095.396, "dd/mm/yyyy hh:mm:ss"}, "2026-03-14T09:30:14"},
        {"time alone", {0.75, nullptr, 20}, "18:00:00"},
        {"before the missing leap day", {59, "d mmm yyyy"}, "1900-02-28"},
        {"after it", {61, "d mmm yyyy"}, "1900-03-01"},
        {"quoted letters are no date", {46095, "0 \"days\""}, "46095"},
        {"coloured number", {-3.5, "[Red]0.0"}, "-3.5"},
        {"plain number", {46095, "0.00"}, "46095"},
    };
    std::vector<std::vector<SheetCellValue>> rows{{"name", "note"}};
    for (const Case& c : cases) {
        // Each case is a row with only a name and a note, which is imported as a secure code, and
        // its note carries the text to check.
        rows.push_back({c.what, c.cell});
    }
    const QByteArray book = makeWorkbook(dir, {{"S", rows}});
    const QList<CSVParseResult> records = parseXlsx(book);
    // One record for each case, in the same order: the loop below pairs them by index.
    ASSERT_EQ(records.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(std::get<CSVParseResultSecureCode>(records.at(qsizetype(i))).note, QString::fromUtf8(cases[i].text));
    }

    // A workbook counting its days from 1904.
    QByteArray workbookPart = partOf(book, "xl/workbook.xml");
    // replace() does nothing when the text is not found, and the workbook would then silently keep
    // its usual day count.
    ASSERT_TRUE(workbookPart.contains("<sheets>"));
    workbookPart.replace("<sheets>", "<workbookPr date1904=\"1\"/><sheets>");
    const QList<CSVParseResult> from1904 = parseXlsx(withPart(dir, book, "xl/workbook.xml", workbookPart));
    // The same 46095 counted from 1904 falls 1462 days later: 14 March 2026 becomes 15 March 2030.
    EXPECT_EQ(std::get<CSVParseResultSecureCode>(from1904.at(0)).note, QStringLiteral("2030-03-15"));
}

TEST_F(XlsxImport, AWorkbookInflatingBeyondTheLimitIsRefused)
{
    const QByteArray book = makeWorkbook(dir, {{"S", {{"name", "url"}, {"A", "https://a.example"}}}});
    // Each part below the limit, together above it: refused before the sheet is inflated.
    const QByteArray padding(33 * 1024 * 1024, ' ');
    // The four texts stand in the order in which the cells were written, so the indexes 0 to 3 in
    // the sheet still point at the right ones. The spaces come before the first item, where XML
    // allows them.
    const QByteArray texts = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + padding
        + "<si><t>name</t></si><si><t>url</t></si><si><t>A</t></si><si><t>https://a.example</t></si></sst>";
    // Spaces after the root element are still well-formed XML. Two paddings of 33 MB make 66 MB,
    // above the limit of 64, while either part alone stays below it.
    const QByteArray sheet = partOf(book, "xl/worksheets/sheet1.xml") + padding;
    try {
        parseXlsx(withParts(dir, book, {{"xl/sharedStrings.xml", texts}, {"xl/worksheets/sheet1.xml", sheet}}));
        ADD_FAILURE() << "no failure";
    } catch (const ImportFileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("more than 64 MB"))) << e.message().toStdString();
    }
    // One of them alone is read.
    EXPECT_EQ(parseXlsx(withPart(dir, book, "xl/sharedStrings.xml", texts)).size(), 1);
}

TEST_F(XlsxImport, BrokenOrHostileWorkbooksFailWithAClearError)
{
    const QByteArray book = makeWorkbook(dir, {{"S", {{"name", "url"}, {"A", "https://a.example"}}}});
    // The unchanged workbook has to be readable, or the failures below would prove nothing about
    // the damage done to it.
    ASSERT_EQ(parseXlsx(book).size(), 1);
    const QByteArray entity = QByteArrayLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&e;</t></si></sst>");
    // The truncated file loses the zip directory, which stands at the end. A sheet without a known
    // header is passed over as long as another one has it, but a workbook with none is an error.
    // Index 99 points past the four shared texts of this workbook.
    const QList<std::pair<const char*, QByteArray>> cases{
        {"not a zip", QByteArrayLiteral("name,url\nA,https://a.example\n")},
        {"empty", QByteArray()},
        {"truncated", book.left(book.size() / 2)},
        {"no known header anywhere", makeWorkbook(dir, {{"S", {{"a", "b"}, {"c", "d"}}}})},
        {"entity in the shared texts", withPart(dir, book, "xl/sharedStrings.xml", entity)},
        {"damaged sheet",
         withPart(dir, book, "xl/worksheets/sheet1.xml", QByteArrayLiteral("<worksheet><sheetData><row>"))},
        {"text index out of range",
         withPart(dir, book, "xl/worksheets/sheet1.xml",
                  QByteArrayLiteral("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"
                                    "</sheetData></worksheet>"))},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        try {
            parseXlsx(bytes);
            ADD_FAILURE() << "no failure";
        } catch (const ImportFileError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

} // namespace
} // namespace vornalis
