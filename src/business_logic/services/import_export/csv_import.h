#pragma once
// Reading the CSV files of other password managers, of browsers and of our own export, and the
// column table shared with the spreadsheet reader.
#include "business_logic/services/import_export/import_records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vornalis {

// One data row by column name; a column the file does not have is absent from the map.
struct ImportRow {
    int row = 0; // where the row starts, for the reports of skipped rows
    QHash<QString, QString> cells;
};

struct CsvRows {
    QList<QStringList> rows;
    QList<int> lines; // the line each row starts on, from 1
};

// Reads every row of `text` with `delimiter` and the double quote as text delimiter (RFC 4180):
// a row ends at CR LF, LF or CR alike, a quoted field may hold delimiters, line ends and doubled
// quotes, a character after a closing quote is kept as part of the field, and blank lines are
// not rows. A quoted field left open at the end throws CSVWrongFormatException.
CsvRows readCsvRows(const QString& text, QChar delimiter);

// The rows of a CSV text with the first delimiter among ",", ";" and tab that gives at least two
// rows whose first has at least two cells. A text of at most one row throws CSVEmptyException;
// no suitable delimiter throws CSVWrongFormatException.
CsvRows robustParse(const QString& text);

// The data rows of a CSV text by column name, each holding only the columns of the alias table
// (header names lower-cased and trimmed; passwords and one-time-password secrets as written, other
// cells trimmed). Throws CSVEmptyException for a text without data rows, and
// CSVWrongFormatException for a header naming none of the known columns or a data row with fewer
// cells than the header (its line is named: padding it would put values under the wrong columns).
QList<ImportRow> csvImportRows(const QString& text);

// The records of a CSV text, with the rows left out and why. Throws CSVEmptyException for a text
// without data rows, and CSVWrongFormatException (carrying the cause) for every other failure,
// a header row naming none of the known columns included.
ImportParseOutcome parseCSVWithReport(const QString& text);
QList<CSVParseResult> parseCSV(const QString& text);

// The records of rows read by column name (CSV or spreadsheet), with the rows left out and why.
// Passwords and one-time-password secrets are taken as they stand, other cells trimmed.
ImportParseOutcome csvListFromMapList(const QList<ImportRow>& rows);

// True when `header` (as the file's normalisation left it) is a column of the alias table.
bool isKnownColumn(const QString& header);
// True when at least one of `headers` names a column of the alias table.
bool headerNamesKnownColumn(const QStringList& headers);

// The columns of a header (by position) that the alias table names, each name once, at the
// position of its last column (a later column of the same name wins). Rows keep only these cells,
// so a row costs the same whatever the header's width.
struct KnownColumn {
    QString name;
    int position = 0;
};
QList<KnownColumn> knownColumns(const QMap<int, QString>& header);

struct UrlsSeparators {
    // The URLs of a URL cell: split at " - " when it holds one, else at line ends, else at each
    // comma followed (blanks skipped) by a URL with a scheme ("https://", "ftp://"): a comma inside
    // a URL stays. Empty or blank parts are dropped.
    static QStringList toList(const QString& text);
};

} // namespace vornalis
