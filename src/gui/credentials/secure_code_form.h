#pragma once
// The form of a secure code (a padlock combination, a door code, a Wi-Fi key), shared by its
// creation and edition screens: title, code (hidden until its eye button shows it), the folder
// when the vault has some, the note behind "Add a field", and Save pinned at the bottom. It never
// writes to the vault: Save hands the values to its host screen.
#include "business_logic/external_models/credential_records.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class FolderPickerField;

// What the form hands to its screen (no note when it is empty), and the screen to the story.
using SecureCodeFormValues = SecureCodeFields;

class SecureCodeForm : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Enter moves to the next field (creation) or saves (edition).
        bool enterMovesOn = true;
        bool folderPickerShown = false;
    };

    SecureCodeForm(const SecureCodeState* start, std::function<void(SecureCodeFormValues)> onSubmit, Options options,
                   QWidget* parent = nullptr);

    void setSubmitEnabled(bool enabled);
    bool isSubmitEnabled() const { return m_submitEnabled; }
    // Validates the two required fields, then hands the values to the host; nothing while
    // submitting is disabled.
    void submit();
    void showNote();
    // Whether a field differs from where it started (the discard question on leaving).
    bool hasChanges() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* codeField() const { return m_code; }
    QToolButton* codeEye() const { return m_eye; }
    QPlainTextEdit* noteField() const { return m_note; }
    QPushButton* addFieldButton() const { return m_addField; }
    QMenu* addFieldMenu() const { return m_addMenu; }
    QPushButton* saveButton() const { return m_save; }
    FolderPickerField* folderField() const { return m_folder; }
    bool isNoteShown() const { return m_noteShown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEnter(QWidget* from);

    std::function<void(SecureCodeFormValues)> m_onSubmit;
    Options m_options;
    bool m_submitEnabled = true;
    bool m_noteShown = false;
    QString m_parentID;
    // The texts the fields started with.
    QString m_startName;
    QString m_startCode;
    QString m_startNote;
    QString m_startParentID;
    QVBoxLayout* m_column;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QLineEdit* m_code;
    QToolButton* m_eye;
    QLabel* m_codeError;
    FolderPickerField* m_folder = nullptr;
    QWidget* m_noteBox;
    QPlainTextEdit* m_note;
    QPushButton* m_addField;
    QMenu* m_addMenu;
    QPushButton* m_save;
};

} // namespace vornalis
