#pragma once
// The folder picker: every folder of the open vault (the root first, each folder followed by its
// sub-folders one level deeper), the ones that cannot take the element greyed out and out of
// reach of clicks and keys. Choosing a folder asks for confirmation; the picker answers the folder,
// or nothing when it is closed otherwise. The folder field of the creation forms opens it.
#include "business_to_ui_model/credential_element_with_depth_and_fold_state.h"
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;

namespace vornalis {

struct CredentialFormColumn;
class FolderPickerModel;

class FolderPickerDialog : public InWindowDialog {
    Q_OBJECT
public:
    // `unusableIds`: the folders shown but refused.
    FolderPickerDialog(DisplayRows folders, QSet<QString> unusableIds, QWidget* parent = nullptr);

    QString dialogName() const override { return QStringLiteral("folder_picker"); }
    QWidget* firstFocus() override;
    QSize sizeHint() const override { return {520, 560}; }

    QListView* list() const { return m_list; }
    // The folder of a row (the root is row 0); nothing for an unknown row.
    std::optional<FolderForDisplay> folderAt(int row) const;

private:
    QCoro::Task<void> pick(int row);

    FolderPickerModel* m_model;
    QListView* m_list;
    bool m_asking = false;
};

// Opens the picker over the window. `disabledFolderIds` are refused; when `canPickSharedFolders`
// is false so is every folder of a shared vault; the shared folders this user does not own always
// are.
QCoro::Task<std::optional<FolderForDisplay>> showFolderPicker(QStringList disabledFolderIds = {},
                                                              bool canPickSharedFolders = true);

// The read-only folder field of the creation forms: the chosen folder's icon and name, the root
// folder at first. A click, Enter or Space opens the picker; the picked folder (or the root again
// when the picker answers nothing) becomes the choice.
class FolderPickerField : public QWidget {
    Q_OBJECT
public:
    explicit FolderPickerField(QWidget* parent = nullptr);

    QString folderId() const { return m_folderId; }
    QLineEdit* field() const { return m_field; }
    // Opens the picker (what a click does).
    QCoro::Task<void> choose();

Q_SIGNALS:
    void folderChanged(const QString& folderId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFolder(const FolderForDisplay& folder);

    QLineEdit* m_field;
    QString m_folderId;
    bool m_choosing = false;
};

// The folder the element goes into, at the end of a credential form's column; `parentID` follows
// the user's choice.
FolderPickerField* addFolderPicker(CredentialFormColumn& fields, QString* parentID);

} // namespace vornalis
