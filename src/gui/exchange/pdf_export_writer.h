#pragma once
// The PDF export drawn with QPdfWriter: A4 landscape, one bordered table broken over as many pages
// as it needs, 8-point Helvetica (Courier for passwords), and a page footer.
#include "business_logic/services/import_export/export_pdf.h"

namespace vornalis {

class QtPdfExportWriter final : public PdfExportWriter {
public:
    QByteArray write(const QList<ExportStructure>& records, const QString& date) const override;
};

} // namespace vornalis
