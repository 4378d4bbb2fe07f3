#pragma once
// The flat record every export is written from, and the formats built from it in one synchronous
// step: CSV, JSON (also our own import format) and the XLSX spreadsheet. The PDF has its own
// header (export_pdf.h), as it needs the GUI library.
#include "business_logic/services/import_export/import_records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vornalis {

// One exported element: an internet account, a secure code (no URL, empty username, its code as
// password) or a connector account.
struct ExportStructure {
    QString name;
    QStringList urls;
    QString username;
    QString password; // the code of a secure code
    QString note; // empty when the element has none
    QString folder; // the folder path ("/" between levels), empty at the top level

    bool operator==(const ExportStructure&) const = default;
    QString toString() const; // the secrets are not shown

    // The compact UTF-8 JSON array of objects with the keys "folder", "name", "username",
    // "password", "urls", "note" in this order; no byte-order mark.
    static QByteArray toJson(const QList<ExportStructure>& list);
    // The import records of a JSON export. An empty text gives none; anything but an array of
    // objects whose "name", "username", "password", "note", "folder" are texts and "urls" an array
    // of texts throws (JsonParseError, JsonTypeError). A leading byte-order mark is accepted.
    static QList<CSVParseResult> fromJson(const QString& text);
    // Header "folder", "name", "username", "password", "url", "urls", "note", then one row per
    // record (the first URL, then every URL joined by " - ").
    static QList<QStringList> toCsvRows(const QList<ExportStructure>& list);
};

enum class ExportFormat { csv, xlsx, pdf, json };

// "csv", "xlsx", "pdf" or "json".
QString exportFormatExtension(ExportFormat format);

// RFC 4180 text with CR LF between rows and none after the last, preceded by a byte-order mark,
// as UTF-8 bytes. A field is quoted when it holds a comma, a double quote, CR or LF.
//
// A spreadsheet program opening the file would run a cell that starts with "=", "+", "-", "@",
// a tab or a carriage return as a formula. Such cells get a leading "'" (as do cells that already
// start with quotes before one of these characters, so the escape can be undone exactly), except
// in the columns listed in `verbatimColumns`: a password must come back as it was typed.
QByteArray encodeCSV(const QList<QStringList>& rows, const QList<int>& verbatimColumns = {});

// The CSV export of `list`: toCsvRows, encoded with the password column verbatim.
QByteArray exportCsv(const QList<ExportStructure>& list);

// Undoes the formula escape of encodeCSV on a cell read back from our own CSV export.
QString unescapeCsvFormula(const QString& cell);

// The bytes of a workbook with one sheet "Vornalis": a bold header row "folder", "name",
// "username", "password", "urls", "note", then one row of wrapped text cells per record (URLs
// one per line), each column as wide as its longest line. Throws ExportWriteError when the
// library fails.
QByteArray generateXlsx(const QList<ExportStructure>& list);

// Orders the export by folder, then name, then username, each lower-cased and compared code unit
// by code unit.
void sortExportList(QList<ExportStructure>& list);

// An export that could not be built (the spreadsheet library failed).
class ExportWriteError : public std::runtime_error {
public:
    explicit ExportWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace vornalis
