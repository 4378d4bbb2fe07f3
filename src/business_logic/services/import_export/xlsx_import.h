#pragma once
// Reading spreadsheets (XLSX) through the column table of the CSV reader.
#include "business_logic/services/import_export/import_records.h"

#include <QByteArray>

namespace vornalis {

// Every sheet in the workbook's order: the first row names the columns, the other rows are data.
// Text, number and boolean cells are read as their text (a password made of digits stays a
// password); error cells and blank rows give nothing. Sheets whose first row names none of the
// known columns are left out; throws ImportFileError when no sheet names one, and for bytes that
// are not a readable workbook.
ImportParseOutcome parseXlsxWithReport(const QByteArray& bytes);
QList<CSVParseResult> parseXlsx(const QByteArray& bytes);

} // namespace vornalis
