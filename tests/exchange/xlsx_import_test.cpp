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

struct Blank {};
using SheetCellValue = std::variant<std::string, double, bool, Blank>;
struct SheetFixture {
    std::string name;
    std::vector<std::vector<SheetCellValue>> rows;
};

// The bytes of a workbook holding `sheets`, written by libxlsxwriter into `dir`.
QByteArray makeWorkbook(const QTemporaryDir& dir, const std::vector<SheetFixture>& sheets)
{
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
                }
            }
        }
    }
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The same workbook with one part replaced.
QByteArray withPart(const QTemporaryDir& dir, const QByteArray& workbook, const char* part, const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("patched.xlsx"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(workbook);
    out.close();
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), 0, &error);
    EXPECT_NE(archive, nullptr);
    zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
    EXPECT_GE(zip_file_add(archive, part, source, ZIP_FL_OVERWRITE), 0);
    EXPECT_EQ(zip_close(archive), 0);
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

class XlsxImport : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(XlsxImport, ReadsEverySheetWithAKnownHeaderThroughTheColumnTable)
{
    const QByteArray book = makeWorkbook(
        dir, {{"Accounts",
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
    const QList<CSVParseResult> expected{
        account("Mail", {"https://mail.example"}, "ann", " pw ", "Work/Mail", "two\nlines"),
        account("Bank", {"https://bank.example"}, "bob", "1234"),
        account("Pi", {"https://pi.example"}, "carl", "3.25"),
        CSVParseResultSecureCode{"", "hunter2", "Wifi", "hunter2"},
        account("Forum", {"https://forum.example"}, "", ""),
    };
    EXPECT_EQ(outcome.records, expected);
    EXPECT_TRUE(outcome.skipped.isEmpty());
}

TEST_F(XlsxImport, ReportsTheRowsItLeavesOut)
{
    const QByteArray book = makeWorkbook(
        dir, {{"S", {{"name", "url", "password"}, {"A", "https://a.example", "p"}, {Blank{}, Blank{}, "only"}, {true}}}});
    const ImportParseOutcome outcome = parseXlsxWithReport(book);
    EXPECT_EQ(outcome.records, (QList<CSVParseResult>{account("A", {"https://a.example"}, "", "p")}));
    ASSERT_EQ(outcome.skipped.size(), 2);
    EXPECT_EQ(outcome.skipped.at(0).row, 3);
    EXPECT_EQ(outcome.skipped.at(1).row, 4);
}

TEST_F(XlsxImport, BrokenOrHostileWorkbooksFailWithAClearError)
{
    const QByteArray book = makeWorkbook(dir, {{"S", {{"name", "url"}, {"A", "https://a.example"}}}});
    ASSERT_EQ(parseXlsx(book).size(), 1);
    const QByteArray entity = QByteArrayLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&e;</t></si></sst>");
    const QList<std::pair<const char*, QByteArray>> cases{
        {"not a zip", QByteArrayLiteral("name,url\nA,https://a.example\n")},
        {"empty", QByteArray()},
        {"truncated", book.left(book.size() / 2)},
        {"no known header anywhere", makeWorkbook(dir, {{"S", {{"a", "b"}, {"c", "d"}}}})},
        {"entity in the shared texts", withPart(dir, book, "xl/sharedStrings.xml", entity)},
        {"damaged sheet", withPart(dir, book, "xl/worksheets/sheet1.xml", QByteArrayLiteral("<worksheet><sheetData><row>"))},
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
