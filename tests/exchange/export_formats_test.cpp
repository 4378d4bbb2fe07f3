// The export files in CSV, JSON and XLSX, and reading our own exports back.
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/import_export/csv_import.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/services/import_export/xlsx_import.h"
#include "import_printers.h"

#include <QBuffer>

#include <gtest/gtest.h>
#include <zip.h>

namespace vornalis {
namespace {

// Field order here is name, urls, username, password, note, folder, while the exported CSV and
// JSON put the folder first. The elements cover two URLs, text that needs CSV quoting, empty
// fields, and a folder with a backslash that must come out unchanged. Other tests take the element
// at index 1 or compare the whole list, so a change here changes their expected values.
const QList<ExportStructure> kSample{
    {"Mail", {"https://a.example", "https://b.example"}, "ann", "p\"w,1", "line 1\nline 2", "Work/Mail"},
    {"Door", {}, "", "1234", "", ""},
    {"Forum", {}, "bob", "", "", "a\\b/c"},
};

TEST(ExportFormats, CsvIsRfc4180WithAByteOrderMarkAndBothUrlColumns)
{
    // The first URL fills the url column and the whole list, joined by " - ", fills urls. A cell
    // is quoted when it holds a comma, a quote or a line break. Records are parted by CRLF, but
    // the line break within the note stays a plain LF, and nothing follows the last record.
    const QByteArray expected = QByteArrayLiteral(
        "\xEF\xBB\xBF"
        "folder,name,username,password,url,urls,note\r\n"
        "Work/Mail,Mail,ann,\"p\"\"w,1\",https://a.example,https://a.example - https://b.example,\"line 1\nline 2\"\r\n"
        ",Door,,1234,,,\r\n"
        "a\\b/c,Forum,bob,,,,");
    EXPECT_EQ(exportCsv(kSample), expected);
    // An empty list still gives the byte-order mark and the header, with no line end.
    EXPECT_EQ(exportCsv({}),
              QByteArrayLiteral("\xEF\xBB\xBF"
                                "folder,name,username,password,url,urls,note"));
}

TEST(ExportFormats, CsvCellsThatWouldRunAsFormulasAreEscapedExceptPasswords)
{
    struct Case {
        QString cell;
        QString escaped; // the cell in an ordinary column
        QString line; // the cell in an ordinary column, then in a verbatim (password) column
    };
    // The cell that already begins with an apostrophe gets a second one. Unescaping takes one
    // away, so without the second the text would come back as a bare formula. An apostrophe or
    // equals sign further inside the text changes nothing.
    const QList<Case> cases{
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")",
         "\"'=HYPERLINK(\"\"http://x\"\")\",\"=HYPERLINK(\"\"http://x\"\")\""},
        {"+33 1 23", "'+33 1 23", "'+33 1 23,+33 1 23"},
        {"-5", "'-5", "'-5,-5"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1),@SUM(A1)"},
        {"\tcmd", "'\tcmd", "'\tcmd,\tcmd"},
        {"'=already quoted", "''=already quoted", "''=already quoted,'=already quoted"},
        {"it's fine", "it's fine", "it's fine,it's fine"},
        {"a=b", "a=b", "a=b,a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        // The {1} is the zero-based index of the verbatim column, so the same cell is written once
        // escaped and once as it is. Verbatim only spares the cell the apostrophe: the HYPERLINK
        // case shows that CSV quoting applies to both columns.
        EXPECT_EQ(encodeCSV({{c.cell, c.cell}}, {1}), QByteArray("\xEF\xBB\xBF") + c.line.toUtf8());
        EXPECT_EQ(unescapeCsvFormula(c.escaped), c.cell);
    }
}

TEST(ExportFormats, JsonIsACompactArrayInKeyOrder)
{
    // Empty fields are written out as "" and [] and not left away, because the reader refuses an
    // element that lacks a key.
    EXPECT_EQ(
        ExportStructure::toJson({kSample.at(1)}),
        QByteArrayLiteral(R"([{"folder":"","name":"Door","username":"","password":"1234","urls":[],"note":""}])"));
    EXPECT_EQ(ExportStructure::toJson({}), QByteArrayLiteral("[]"));
}

TEST(ExportFormats, JsonReadsBackAsAccountsAndSecureCodes)
{
    // The text starts with a byte-order mark, which the reader has to skip. Without URLs, an
    // element needs both a name and a username to become an account, as the third does; the first
    // two become secure codes. The fourth has a urls list holding one empty text: that is enough
    // to make it an account, but the empty URL itself is dropped.
    const QString text = QStringLiteral(
        "\uFEFF[{\"folder\":\"F\",\"name\":\"Code\",\"username\":\"\",\"password\":\"42\",\"urls\":[],\"note\":\"n\"},"
        "{\"folder\":\"\",\"name\":\"\",\"username\":\"\",\"password\":\"pw\",\"urls\":[],\"note\":\"\"},"
        "{\"folder\":\"\",\"name\":\"N\",\"username\":\"u\",\"password\":\"p\",\"urls\":[],\"note\":\"\"},"
        "{\"folder\":\"\",\"name\":\"\",\"username\":\"\",\"password\":\"p\",\"urls\":[\"\"],\"note\":\"\"}]");
    const QList<CSVParseResult> expected{
        CSVParseResultSecureCode{"F", "n", "Code", "42"},
        CSVParseResultSecureCode{"", "", "", "pw"},
        CSVParseResultInternetAccount{"", "", "N", {}, "u", "p", {}},
        CSVParseResultInternetAccount{"", "", "", {}, "", "p", {}},
    };
    EXPECT_EQ(ExportStructure::fromJson(text), expected);
    // No text at all means no records, unlike an object or cut-off text, which throws.
    EXPECT_TRUE(ExportStructure::fromJson(QString()).isEmpty());

    // In order: an object instead of the array, an element that is no object, a missing note, a
    // null folder, a number among the URLs, and text that breaks off.
    const QList<QString> broken{
        QStringLiteral("{}"),
        QStringLiteral("[1]"),
        QStringLiteral("[{\"folder\":\"\",\"name\":\"N\",\"username\":\"u\",\"password\":\"p\",\"urls\":[]}]"),
        QStringLiteral(
            "[{\"folder\":null,\"name\":\"N\",\"username\":\"u\",\"password\":\"p\",\"urls\":[],\"note\":\"\"}]"),
        QStringLiteral(
            "[{\"folder\":\"\",\"name\":\"N\",\"username\":\"u\",\"password\":\"p\",\"urls\":[3],\"note\":\"\"}]"),
        QStringLiteral("[{\"folder\":\"\""),
    };
    for (const QString& json : broken) {
        EXPECT_ANY_THROW(ExportStructure::fromJson(json)) << json.toStdString();
    }
}

// What reading our own export gives for each exported element.
CSVParseResult importedAs(const ExportStructure& e)
{
    // One URL is enough for an account; otherwise the name and the username must both be filled.
    // Of the sample, Mail is an account by its URLs and Forum by its name and username, while Door
    // has no username and reads back as a secure code.
    if (!e.urls.isEmpty() || (!e.name.isEmpty() && !e.username.isEmpty())) {
        return CSVParseResultInternetAccount{e.folder, e.note, e.name, e.urls, e.username, e.password, {}};
    }
    return CSVParseResultSecureCode{e.folder, e.note, e.name, e.password};
}

TEST(ExportFormats, OwnExportsReadBackAsTheyWereWritten)
{
    QList<ExportStructure> list = kSample;
    // The name, username, password, note and folder all begin with a formula sign, so each column
    // must undo exactly what the export did to it. The comma in the URL must not split it in two.
    list.append({"=cmd|' /C calc'!A0", {"https://c.example/?q=1,2"}, "@me", "=1+1", "-note", "+Folder/Sub"});
    // The spaces around the password are part of it, so a reader that trims cells would fail here.
    list.append({"Spaces", {"https://d.example"}, "u", "  padded password  ", "", ""});
    QList<CSVParseResult> expected;
    for (const ExportStructure& e : list) {
        expected.append(importedAs(e));
    }
    EXPECT_EQ(ExportStructure::fromJson(QString::fromUtf8(ExportStructure::toJson(list))), expected);
    // Mail's first URL stands in both url columns, yet it must come back only once.
    EXPECT_EQ(parseCSV(QString::fromUtf8(exportCsv(list))), expected);
    EXPECT_EQ(parseXlsx(generateXlsx(list)), expected);
}

TEST(ExportFormats, TheSpreadsheetHasOneSheetWithABoldHeaderAndWrappedCells)
{
    const QByteArray bytes = generateXlsx(kSample);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller, so bytes must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    const auto part = [archive](const char* name) {
        zip_stat_t stat;
        if (zip_stat(archive, name, 0, &stat) != 0) {
            return QByteArray();
        }
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen(archive, name, 0);
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        return data;
    };
    const QByteArray workbook = part("xl/workbook.xml");
    EXPECT_TRUE(workbook.contains("<sheet name=\"Vornalis\""));
    // The space after the tag name keeps the enclosing "<sheets>" from being counted.
    EXPECT_EQ(workbook.count("<sheet "), 1);
    const QByteArray styles = part("xl/styles.xml");
    EXPECT_TRUE(styles.contains("<b/>"));
    EXPECT_TRUE(styles.contains("wrapText=\"1\""));
    const QByteArray sheet = part("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<cols>"));
    EXPECT_EQ(sheet.count("<row "), 1 + kSample.size());
    // Closes the archive without writing and releases the source it took over on opening.
    zip_discard(archive);
    zip_error_fini(&error);

    // No element: the header row alone.
    EXPECT_TRUE(parseXlsxWithReport(generateXlsx({})).records.isEmpty());
}

TEST(ExportFormats, SortsByFolderNameAndUsernameIgnoringCase)
{
    // "beta" must come before "Gamma", which a comparison by character code would reverse. "B" and
    // "b" count as equal names, so the usernames "al" and "Zed" decide between them. The element
    // without a folder comes first.
    QList<ExportStructure> list{
        {"b", {}, "Zed", "", "", "Gamma"}, {"a", {}, "", "", "", "Gamma"}, {"B", {}, "al", "", "", "gamma"},
        {"z", {}, "", "", "", "beta"},     {"y", {}, "", "", "", ""},
    };
    sortExportList(list);
    QStringList order;
    for (const ExportStructure& e : list) {
        order.append(e.folder + QLatin1Char(':') + e.name + QLatin1Char(':') + e.username);
    }
    EXPECT_EQ(order, (QStringList{":y:", "beta:z:", "Gamma:a:", "gamma:B:al", "Gamma:b:Zed"}));
}

} // namespace
} // namespace vornalis
