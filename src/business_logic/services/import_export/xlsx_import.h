#pragma once
// Reading spreadsheets (XLSX) through the column table of the CSV reader.
#include "business_logic/services/import_export/csv_import.h"
#include "business_logic/services/import_export/import_records.h"

#include <QByteArray>

namespace vornalis {

// Every sheet in the workbook's order: the first row names the columns, the other rows are data.
// Text, number and boolean cells are read as their text (a password made of digits stays a
// password), date cells as ISO 8601 text ("2026-03-14", "2026-03-14T09:30:00", "09:30:00"); error
// cells and blank rows give nothing. Rows keep only the columns the alias table names. Sheets
// whose first row names none of the known columns are left out; throws ImportFileError when no
// sheet names one, for bytes that are not a readable workbook, and for a workbook whose parts
// would inflate to more than 64 MB.
ImportParseOutcome parseXlsxWithReport(const QByteArray& bytes);
// The data rows of every sheet with a known header, by column name (the columns of the alias table
// only, an empty text where a row has no cell), before they become records.
QList<ImportRow> xlsxImportRows(const QByteArray& bytes);
QList<CSVParseResult> parseXlsx(const QByteArray& bytes);

} // namespace vornalis
