#pragma once
// The dialog through which another screen chooses one trusted contact: a drop-down of the offered
// contacts, nothing chosen at first, and "OK" enabled once one is.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QComboBox;
class QPushButton;

namespace vornalis {

class TrustedContactPicker : public InWindowDialog {
    Q_OBJECT
public:
    // The contacts as (identifier, name), in the order to show them.
    explicit TrustedContactPicker(QList<std::pair<QString, QString>> idsAndNames, QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("trusted_contact_picker"); }
    QWidget* firstFocus() override;
    QComboBox* contacts() const { return m_contacts; }
    QPushButton* okButton() const { return m_ok; }

private:
    QComboBox* m_contacts;
    QPushButton* m_ok;
};

} // namespace vornalis
