// Reading CSV files of other managers, browsers and our own export.
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/import_export/csv_import.h"
#include "import_printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornalis {
namespace {

// One row of a table-driven test: what labels a failure through SCOPED_TRACE, and expected lists
// the records in the order parseCSV has to give them.
struct CsvCase {
    const char* what;
    QString text;
    QList<CSVParseResult> expected;
};

TEST(CsvImport, ReadsTheFilesOfEachSourceIntoRecords)
{
    const QList<CsvCase> cases{
        {"own export with byte-order mark, folders and urls joined by ' - '",
         QStringLiteral("\uFEFFfolder,name,username,password,urls,url,note\r\n"
                        "Work/Mail,Mail,ann,pw,https://a.example - https://b.example,https://ignored,\r\n"),
         {account("Mail", {"https://a.example", "https://b.example"}, "ann", "pw", "Work/Mail")}},
        {"browser columns only: url, username, password, empty name",
         QStringLiteral("url,username,password\nhttps://x.example,bob,secret\n"),
         {account("", {"https://x.example"}, "bob", "secret")}},
        {"header names with blanks and capitals",
         QStringLiteral("Title, PASSWORD ,Login Name,Web Site\nBank,p1,carol,https://bank.example\n"),
         {account("Bank", {"https://bank.example"}, "carol", "p1")}},
        {"manager columns: login_uri, login_username, login_password, notes, grouping, totp",
         QStringLiteral("name,login_uri,login_username,login_password,notes,grouping,login_totp\n"
                        "Git,https://git.example,dev,pw,remember,Code,JBSWY3DPEHPK3PXP\n"),
         {account("Git", {"https://git.example"}, "dev", "pw", "Code", "remember", "JBSWY3DPEHPK3PXP")}},
        {"extra column as note, folder named group",
         QStringLiteral("url,username,password,extra,name,group\nhttps://s.example,u,p,hello,Site,Home\n"),
         {account("Site", {"https://s.example"}, "u", "p", "Home", "hello")}},
        {"name and note only: secure code whose code is the note",
         QStringLiteral("name,note,url\nWifi,hunter2,\n"),
         {CSVParseResultSecureCode{"", "hunter2", "Wifi", "hunter2"}}},
        {"name and password without URL or login: secure code from the password",
         QStringLiteral("name,password,note\nPin,1234,card\n"),
         {CSVParseResultSecureCode{"", "card", "Pin", "1234"}}},
        {"name and login without URL or password: account with empty password",
         QStringLiteral("name,username,password\nForum,dave,\n"),
         {account("Forum", {}, "dave", "")}},
        {"first alias present wins even with an empty cell",
         QStringLiteral("name,title,url\n,Ignored,https://e.example\n"),
         {account("", {"https://e.example"}, "", "")}},
        {"later duplicate column wins",
         QStringLiteral("url,url,username\nhttps://first,https://second,x\n"),
         {account("", {"https://second"}, "x", "")}},
        {"a grouping column separates its levels with a backslash",
         QStringLiteral("name,url,grouping\nCRM,https://crm.example,Travail\\Clients\\Europe\n"),
         {account("CRM", {"https://crm.example"}, "", "", "Travail/Clients/Europe")}},
        {"a leading 'column' row is dropped",
         QStringLiteral("Column 1,Column 2\nurl,username\nhttps://c.example,eve\n"),
         {account("", {"https://c.example"}, "eve", "")}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, so one run shows
    // each source format that fails.
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseCSV(c.text), c.expected);
    }
}

TEST(CsvImport, KeepsPasswordsAndSecretsAsWrittenAndTrimsTheRest)
{
    // The blanks around name, URL and login are padding and go, while those around a password or a
    // one-time code secret may be part of the value.
    const auto records = parseCSV(QStringLiteral("name,url,username,password,totp\n"
                                                 " Site , https://t.example ,  me  ,  spaced pw  , SECRET \n"));
    // The two empty braces stand for folder and note, which this header lacks. The password keeps
    // two blanks on either side and the secret keeps one.
    EXPECT_EQ(
        records,
        (QList<CSVParseResult>{account("Site", {"https://t.example"}, "me", "  spaced pw  ", {}, {}, " SECRET ")}));
}

TEST(CsvImport, ChoosesTheDelimiterAndReadsEveryLineEnd)
{
    const QList<CSVParseResult> one{account("A", {"https://a.example"}, "u", "p")};
    // The same two records are expected from several spellings of one file, so a lost or merged
    // row shows up as a difference in the list.
    const QList<CSVParseResult> two{account("A", {"https://a.example"}, "u", "p"),
                                    account("B", {"https://b.example"}, "v", "q")};
    // The mixed file fails if one line end is chosen for the whole text: splitting at CR LF alone
    // would glue the rows of A and B together. In the file with a quoted last field, the line feed
    // after the closing quote has to end the row instead of joining the field.
    const QList<CsvCase> cases{
        {"semicolons with carriage returns", QStringLiteral("name;url;username;password\rA;https://a.example;u;p\r"),
         one},
        {"tabs with CR LF", QStringLiteral("name\turl\tusername\tpassword\r\nA\thttps://a.example\tu\tp"), one},
        {"mixed line ends keep every row",
         QStringLiteral("name,url,username,password\r\nA,https://a.example,u,p\nB,https://b.example,v,q\r\n"), two},
        {"LF file whose lines end in a quoted field",
         QStringLiteral("name,url,username,password\nA,https://a.example,u,\"p\"\nB,https://b.example,v,\"q\"\n"), two},
        {"blank lines, trailing ones included, are not rows",
         QStringLiteral("name,url,username,password\n\nA,https://a.example,u,p\n\r\n\nB,https://b.example,v,q\n\n\n"),
         two},
        {"a longer row's extra cells are ignored",
         QStringLiteral("name,url,username,password\nA,https://a.example,u,p,extra\nB,https://b.example,v,q\n"), two},
        {"a character after a closing quote stays in the field",
         QStringLiteral("name,url,username,password\n\"A\",https://a.example,u,\"p\"\n"), one},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseCSV(c.text), c.expected);
    }
    // The quote closes after ab, yet cd still belongs to the cell, which gives abcd. As the row
    // has neither URL nor login, that password becomes the code of a secure code.
    EXPECT_EQ(parseCSV(QStringLiteral("name,password\nX,\"ab\"cd\n")),
              (QList<CSVParseResult>{CSVParseResultSecureCode{"", "", "X", "abcd"}}));
}

TEST(CsvImport, QuotedFieldsHoldDelimitersLineEndsAndQuotes)
{
    // Inside quotes a doubled quote stands for one, so a""b reads as a"b. The note holds both a
    // bare LF and a CR LF, and both must survive, so line ends cannot be normalised before the
    // fields are split.
    const auto records =
        parseCSV(QStringLiteral("name,url,username,password,note\r\n\"Shop, "
                                "Inc\",https://s.example,\"a\"\"b\",\"pw,1\",\"line 1\nline 2\r\nline 3\"\n"));
    EXPECT_EQ(records,
              (QList<CSVParseResult>{
                  account("Shop, Inc", {"https://s.example"}, "a\"b", "pw,1", {}, "line 1\nline 2\r\nline 3")}));
}

TEST(CsvImport, SplitsUrlsOnlyWhereSeveralAreListed)
{
    // A comma inside a query stays: in ?x=1,2 it is followed by 2, not by a scheme. Splitting at a
    // comma also drops the blanks around a URL, whereas splitting at a line end keeps them, which
    // is why one expected URL starts with a blank.
    const QList<std::pair<QString, QStringList>> cases{
        {"https://a.example - https://b.example", {"https://a.example", "https://b.example"}},
        {"https://a.example/?x=1,2 - https://b.example", {"https://a.example/?x=1,2", "https://b.example"}},
        {"https://a.example\nhttps://b.example", {"https://a.example", "https://b.example"}},
        {"https://a.example/?list=1,2,3", {"https://a.example/?list=1,2,3"}},
        // Several URLs joined by "," or ", ": a comma splits only before a URL with a scheme.
        {"https://a.example,https://b.example", {"https://a.example", "https://b.example"}},
        {"https://a.example/?x=1,2, ftp://b.example ,  http://c.example:8080",
         {"https://a.example/?x=1,2", "ftp://b.example", "http://c.example:8080"}},
        {"https://a.example,b.example,c", {"https://a.example,b.example,c"}},
        {"a.example/,https://b.example", {"a.example/", "https://b.example"}},
        // Empty parts are no URL.
        {",https://a.example", {"https://a.example"}},
        {"https://a.example - ", {"https://a.example"}},
        {"https://a.example\n\n https://b.example", {"https://a.example", " https://b.example"}},
        {" - ", {}},
    };
    for (const auto& [text, urls] : cases) {
        EXPECT_EQ(UrlsSeparators::toList(text), urls) << text.toStdString();
    }
}

TEST(CsvImport, RowsKeepOnlyTheColumnsOfTheAliasTable)
{
    // A header thousands of columns wide: each row keeps the few columns an import reads.
    QStringList header;
    QStringList row;
    // The names c0 to c2999 match no known column, so none of their values may reach a row's
    // cells.
    for (int c = 0; c < 3000; ++c) {
        header.append(QStringLiteral("c%1").arg(c));
        row.append(QStringLiteral("v%1").arg(c));
    }
    // Two rules are tested here: url comes twice, so its last cell has to win, and Password has to
    // be found despite its capital.
    header.append({"url", "name", "url", "Password"});
    row.append({"https://first.example", "Site", "https://last.example", "pw"});
    const QString text =
        header.join(QLatin1Char(',')) + QLatin1Char('\n') + row.join(QLatin1Char(',')) + QLatin1Char('\n');
    const QList<ImportRow> rows = csvImportRows(text);
    ASSERT_EQ(rows.size(), 1);
    // Comparing the whole hash, not single keys, proves that the 3000 filler columns were dropped.
    // The keys are the lower-case column names, whatever the header's spelling.
    EXPECT_EQ(rows.first().cells,
              (QHash<QString, QString>{{"url", "https://last.example"}, {"name", "Site"}, {"password", "pw"}}));
    EXPECT_EQ(parseCSV(text), (QList<CSVParseResult>{account("Site", {"https://last.example"}, "", "pw")}));
}

// The bytes this process's address space spans now.
qint64 addressSpaceBytes()
{
    // The first number in /proc/self/statm is the program's total size in pages, hence the
    // multiplication by the page size. If the file cannot be opened or read, the answer is 0.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return qint64(pages) * qint64(::sysconf(_SC_PAGESIZE));
}

// Runs `work` in a child process whose address space may grow by `budget` bytes at most, and
// answers the code it exits with (-1 when it did not exit by itself).
int exitCodeWithinAddressSpace(qint64 budget, const std::function<int()>& work)
{
    // RLIMIT_AS binds a whole process, so it is set in a child and the test runner keeps its own
    // memory. The forked child starts with a copy of the parent's address space, so work can use
    // what the caller captured by reference.
    const pid_t child = ::fork();
    if (child == 0) {
        // The present limits are read first so that the hard limit is passed back unchanged and
        // just the soft one moves.
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        // The limit counts mappings that already exist, so the budget comes on top of them: a
        // child spanning 300 MiB with a budget of 256 MiB may reach 556 MiB.
        limit.rlim_cur = rlim_t(addressSpaceBytes() + budget);
        // The exit code 100 lies outside the outcomes 0 to 4 that the caller below uses. _exit
        // skips exit handlers and the flushing of stdio buffers, so the child does not repeat
        // output the parent had pending.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(100);
        }
        ::_exit(work());
    }
    int status = 0;
    // A failed fork gives a negative child and short-circuits the wait, as there is nothing to
    // wait for.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal is answered
    // with -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CsvImport, AWideHeaderCostsNoRowItsWidth)
{
    // About 896 KB: a header of 32,000 names, then 32,000 rows of one cell each. The file is refused
    // for its short rows, after reading them in memory that follows the file's size, not the
    // header's width times the rows.
    const int width = 32000;
    QString text;
    // The text takes 4 + 31,999 × 15 + 1 + 32,000 × 13 = 895,990 characters, so it fits the
    // reserve and is built without reallocating.
    text.reserve(896000);
    text += QStringLiteral("name");
    for (int c = 1; c < width; ++c) {
        text += QStringLiteral(",header%1").arg(c, 8, 10, QLatin1Char('0'));
    }
    text += QLatin1Char('\n');
    for (int r = 0; r < width; ++r) {
        text += QStringLiteral("value%1\n").arg(r, 7, 10, QLatin1Char('0'));
    }

    // An exception cannot cross from the child to the parent, so each result becomes an exit code.
    // Success is 0, and the other values tell a failing run apart by cause.
    enum Outcome { refusedAsShort = 0, read = 1, otherMessage = 2, outOfMemory = 3, otherFailure = 4 };
    // The budget is 256 × 2^20 = 268,435,456 bytes. A full table would have 32,000 × 32,000 =
    // 1,024,000,000 cells, which exceeds it even at one byte per cell.
    const int outcome = exitCodeWithinAddressSpace(qint64(256) << 20, [&text]() -> int {
        try {
            csvImportRows(text);
            // Getting here counts as a failure of the test, because rows shorter than the header
            // must be refused.
            return read;
        } catch (const CSVWrongFormatException& e) {
            return e.message().value_or(QString()).contains(
                       QStringLiteral("line 2 has 1 cells where the header has 32000"))
                ? refusedAsShort
                : otherMessage;
        } catch (const std::bad_alloc&) {
            // This is the outcome expected of a reader that allocates the header's width for each
            // row.
            return outOfMemory;
        } catch (...) {
            // Catching everything keeps an exception from leaving work() and unwinding into the
            // test runner's code inside the child.
            return otherFailure;
        }
    });
    EXPECT_EQ(outcome, refusedAsShort);
}

TEST(CsvImport, ReportsTheRowsItLeavesOut)
{
    // The middle data row has a password but no name, URL or login, so it yields neither an
    // account nor a secure code.
    const ImportParseOutcome outcome = parseCSVWithReport(
        QStringLiteral("name,url,password\nSite,https://s.example,p\n,,only a password\nOther,https://o.example,q\n"));
    EXPECT_EQ(outcome.records.size(), 2);
    ASSERT_EQ(outcome.skipped.size(), 1);
    // Rows are counted with the header as row 1, so the second data row is row 3, the number a
    // user sees in a spreadsheet.
    EXPECT_EQ(outcome.skipped.first().row, 3);
    EXPECT_FALSE(outcome.skipped.first().reason.isEmpty());
}

TEST(CsvImport, BrokenFilesFailWithAClearError)
{
    // Blank lines do not count as data, so a header followed by nothing else is reported as empty,
    // not as a wrong format.
    const QList<std::pair<const char*, QString>> empty{
        {"empty text", QString()},
        {"a single line", QStringLiteral("name,url,password\r\n")},
        {"byte-order mark and header only", QStringLiteral("\uFEFFname,url\n\n")},
    };
    for (const auto& [what, text] : empty) {
        SCOPED_TRACE(what);
        EXPECT_THROW(parseCSV(text), CSVEmptyException);
    }
    // Fragments of the message are compared, mostly the line number, so the wording around them
    // can change. In the last case the first line is data, and none of its cells names a known
    // column.
    const QList<std::pair<QString, QString>> wrong{
        {QStringLiteral("one\ntwo\nthree\n"), QStringLiteral("No suitable delimiter could be found")},
        // A row shorter than the header: its values would land under the wrong columns.
        {QStringLiteral("name,url,username,password\nA,https://a.example,u,p\nB,https://b.example,v\n"),
         QStringLiteral("line 3 has 3 cells where the header has 4")},
        {QStringLiteral("name,password,url,note\r\nWifi,hunter2\r\n"), QStringLiteral("line 2")},
        {QStringLiteral("name,url\nA,\"https://open.example\n"), QStringLiteral("line 2")},
        {QStringLiteral("Mail,https://m.example,ann,pw\nBank,https://b.example,bob,pw2\n"),
         QStringLiteral("known columns")},
    };
    for (const auto& [text, message] : wrong) {
        SCOPED_TRACE(text.toStdString());
        // EXPECT_THROW would check just the type. Here the message matters too, so the exception
        // is caught by hand, and ADD_FAILURE marks the path on which nothing was thrown.
        try {
            parseCSV(text);
            ADD_FAILURE() << "no failure";
        } catch (const CSVWrongFormatException& e) {
            EXPECT_TRUE(e.message().value_or(QString()).contains(message)) << e.message().value_or("").toStdString();
        }
    }
}

TEST(ImportFiles, ChooseTheReaderByExtensionWhateverItsCase)
{
    // An unknown or missing extension falls back to CSV, so notes.txt is still tried as text.
    const QList<std::pair<QString, ImportType>> cases{
        {"/home/a/export.xml", ImportType::keepass},
        {"/home/a/EXPORT.XML", ImportType::keepass},
        {"book.XLSX", ImportType::xlsx},
        {"vault.Json", ImportType::json},
        {"data.CSV", ImportType::csv},
        {"notes.txt", ImportType::csv},
        {"no-extension", ImportType::csv},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(ImportTypes::fromFilename(path), type) << path.toStdString();
    }
}

TEST(ImportFiles, DecodeTextWithOrWithoutByteOrderMark)
{
    EXPECT_EQ(decodeImportText(QByteArray("\xEF\xBB\xBFname,caf\xC3\xA9")), QStringLiteral("name,caf\u00E9"));
    EXPECT_EQ(decodeImportText(QByteArray("caf\xC3\xA9")), QStringLiteral("caf\u00E9"));
    // The length 6 is given because the text contains zero bytes: without it QByteArray would stop
    // at the first one. FF FE announces little-endian UTF-16, so 6E 00 reads as n; FE FF below
    // reverses the byte order.
    EXPECT_EQ(decodeImportText(QByteArray("\xFF\xFEn\0a\0", 6)), QStringLiteral("na"));
    EXPECT_EQ(decodeImportText(QByteArray("\xFE\xFF\0n\0a", 6)), QStringLiteral("na"));
    // Not UTF-8 (Windows-1252 here): refused rather than guessed.
    EXPECT_THROW(decodeImportText(QByteArray("caf\xE9")), ImportEncodingError);
}

} // namespace
} // namespace vornalis
