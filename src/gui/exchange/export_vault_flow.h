#pragma once
// Exporting the open vault to a file: the format asked in a dialog, the refusal of an organisation
// that does not allow it, the file chosen in the desktop's save dialog, and the outcome in a toast.
#include "business_logic/services/import_export/export_structure.h"
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>

#include <optional>

namespace vornalis {

// "XLSX", "CSV (incompatible with Excel)", "JSON" and "PDF", then "CANCEL": a choice closes the
// dialog with its format; "CANCEL", Escape or a click outside with none.
class ExportFormatDialog : public InWindowDialog {
    Q_OBJECT
public:
    explicit ExportFormatDialog(QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("export_format_dialog"); }
    QWidget* firstFocus() override { return m_first; }

private:
    QWidget* m_first = nullptr;
};

// The format the user chose, or none.
QCoro::Task<std::optional<ExportFormat>> showExportFormatDialog();

} // namespace vornalis
