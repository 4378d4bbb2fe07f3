#pragma once
// The dialogs of the add menu and of the device lists: naming a new folder (with its parent folder
// when the vault has folders), choosing one of the vault's internet accounts, and showing an
// address to open on a new device.
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vornalis {

class FolderPickerField;

struct NewFolder {
    QString name;
    QString parentID;
};

// "Folder name" (required) and, when offered, the folder picker; "SAVE" or Enter in the name
// answers the name and the chosen parent (the root "0_0" unless another was picked).
class FolderCreationDialog : public InWindowDialog {
    Q_OBJECT
public:
    explicit FolderCreationDialog(bool withParentChoice, QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("folder_creation_dialog"); }
    QWidget* firstFocus() override;
    QLineEdit* nameField() const { return m_name; }
    FolderPickerField* parentField() const { return m_parent; }

private:
    void submit();
    QString m_parentID;
    QLineEdit* m_name;
    QLabel* m_error;
    FolderPickerField* m_parent = nullptr;
};
QCoro::Task<std::optional<NewFolder>> showFolderCreationDialog(bool withParentChoice);

// "Select an account": a drop-down of "name (login)" with nothing chosen at first; "OK" stays off
// until an account is chosen and answers its identifier.
class InternetAccountPicker : public InWindowDialog {
    Q_OBJECT
public:
    explicit InternetAccountPicker(InternetAccountStateList accounts, QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("internet_account_picker"); }
    QWidget* firstFocus() override;
    QComboBox* choices() const { return m_choices; }
    QPushButton* okButton() const { return m_ok; }

private:
    InternetAccountStateList m_accounts;
    QComboBox* m_choices;
    QPushButton* m_ok;
};

} // namespace vornalis
