#pragma once
// The form that names a new shared folder of a personal vault: the folder's name and the name the
// user is shown under to the other members, both required. "FINISH" (or Enter in the second field)
// answers both as typed; "CANCEL" answers nothing. A click outside does not close it.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>

#include <optional>
#include <utility>

class QLabel;
class QLineEdit;

namespace vornalis {

class PersoSharedVaultCreationForm : public InWindowDialog {
    Q_OBJECT
public:
    explicit PersoSharedVaultCreationForm(const QString& proposedDisplayName, QWidget* parent = nullptr);

    QString dialogName() const override { return QStringLiteral("shared_folder_form"); }
    QWidget* firstFocus() override;

    QLineEdit* folderNameField() const { return m_folderName; }
    QLineEdit* displayNameField() const { return m_displayName; }

private:
    void finish();

    QLineEdit* m_folderName;
    QLabel* m_folderNameError;
    QLineEdit* m_displayName;
    QLabel* m_displayNameError;
};

} // namespace vornalis
