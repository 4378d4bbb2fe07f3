#pragma once
// The PDF export: the measures that choose the table's column widths, and the document writer,
// which needs the GUI library and is installed by the application at start (tests install the
// same writer).
#include "business_logic/services/import_export/export_structure.h"

#include <QCoroTask>

#include <array>
#include <memory>

namespace vornalis {

enum class PdfColumnWidth { content, flexible };

// The PDF columns, in order: folder, name, username, password, urls, note.
constexpr int kPdfColumnCount = 6;

// The longest line of each PDF column in Unicode code points: the whole folder, name, username
// and password, the longest single URL, the longest line of a note.
struct MaxLineLengths {
    std::array<int, kPdfColumnCount> lengths{};

    static MaxLineLengths from(const QList<ExportStructure>& list);
    // A column of lines up to 30 code points (50 for the password) is as wide as its content;
    // longer ones share the remaining width equally.
    std::array<PdfColumnWidth, kPdfColumnCount> toColumnWidths() const;
    bool operator==(const MaxLineLengths&) const = default;
};

// Each URL replaced by its origin ("<scheme>://<host>[:<port>]"); a text that does not parse as
// a URL stays as it is.
QList<ExportStructure> withUrlOrigins(QList<ExportStructure> list);

class PdfExportWriter {
public:
    virtual ~PdfExportWriter() = default;
    // The document's bytes: A4 landscape pages with 30-point margins, one table with a bold
    // header row and one row per record, and the footer "<page>/<pages> - Vornalis - <date>".
    // Called on a worker thread with copies of its inputs.
    virtual QByteArray write(const QList<ExportStructure>& records, const QString& date) const = 0;

    // The installed writer, or nullptr before start-up installed one.
    static std::shared_ptr<const PdfExportWriter> installed();
    static void install(std::shared_ptr<const PdfExportWriter> writer);
};

// The PDF export of `list` (URLs shown as their origins, today's local date "yyyy/MM/dd" in the
// footer), written on a worker thread. Throws ExportWriteError without an installed writer.
QCoro::Task<QByteArray> generatePdf(QList<ExportStructure> list);

} // namespace vornalis
