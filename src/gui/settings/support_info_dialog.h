#pragma once
// Contacting support: a prefilled e-mail with the device context and the logs, or, by hand, the
// address, the device context to copy and the logs to copy.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>
#include <QPushButton>

class QLabel;

namespace vornalis {

class ClipboardButton;

class SupportInfoDialog : public InWindowDialog {
    Q_OBJECT
public:
    explicit SupportInfoDialog(QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("support_info_dialog"); }
    QWidget* firstFocus() override { return m_newMail; }

private:
    void refreshContext();

    QPushButton* m_newMail;
    QLabel* m_context;
    ClipboardButton* m_copyContext;
};

// Opens the dialog and completes when it closes.
QCoro::Task<void> showSupportInfoDialog();

} // namespace vornalis
