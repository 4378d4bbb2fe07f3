/*
 * Builds the form from optional starting values, checks it and hands the result to the callback
 * given by the host screen. The constructor records what the fields started with, and hasChanges
 * compares the live widgets with that record. Enter in a field goes through onEnter, which moves
 * the focus or calls submit, the same method Save is connected to. submit is the single place
 * where the values leave the form, and it reads them from the widgets and from m_parentID.
 */
#include "gui/credentials/secure_code_form.h"

#include "gui/credentials/folder_picker.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/obscure_text_button.h"
#include "gui/l10n/l10n.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Qt reports the main key as Key_Return and the keypad one as Key_Enter, so both have to be
// tested.
bool isEnterKey(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

} // namespace

SecureCodeForm::SecureCodeForm(const SecureCodeState* start, std::function<void(SecureCodeFormValues)> onSubmit,
                               Options options, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_options(options)
{
    const AppLocalizations& texts = l10n();
    // No start state and a start state with an empty parent both fall back to "0_0".
    m_parentID = start && !start->parentID.isEmpty() ? start->parentID : QStringLiteral("0_0");
    m_startName = start ? start->name : QString();
    m_startCode = start ? start->code : QString();
    m_startNote = start && start->note ? *start->note : QString();
    // Copied after the fallback: compared with the raw parent, an untouched form whose start had
    // an empty one would already count as changed.
    m_startParentID = m_parentID;

    CredentialFormColumn fields(this);
    QWidget* body = fields.body;
    m_column = fields.column;

    auto* intro = new QLabel(texts.secure_code_intro(), body);
    intro->setWordWrap(true);
    m_column->addWidget(intro);

    m_name = new QLineEdit(m_startName, body);
    m_name->setPlaceholderText(texts.secure_code_title_hint());
    m_column->addWidget(fieldLabel(texts.secure_code_title_label(), m_name));
    m_column->addWidget(m_name);
    m_nameError = fieldErrorLine(body);
    m_column->addWidget(m_nameError);

    // The code is a secret: hidden like a password until its eye button shows it.
    auto* codeRow = new QHBoxLayout;
    m_code = new QLineEdit(m_startCode, body);
    m_code->setPlaceholderText(texts.secure_code_hint());
    m_code->setEchoMode(QLineEdit::Password);
    m_eye = new ObscureTextButton(m_code, texts.secure_code_label().toLower(), body);
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(m_eye);
    m_column->addWidget(fieldLabel(texts.secure_code_label(), m_code));
    m_column->addLayout(codeRow);
    m_codeError = fieldErrorLine(body);
    m_column->addWidget(m_codeError);

    if (m_options.folderPickerShown) {
        // The picker works on the address of m_parentID, so submit and hasChanges read that member
        // and never ask the picker. Without a picker the member keeps its starting value and
        // folderField() returns null.
        m_folder = addFolderPicker(fields, &m_parentID);
    }

    const NoteBox note = addNoteBox(fields, this);
    m_noteBox = note.box;
    m_note = note.note;
    m_note->setPlainText(m_startNote);

    const AddFieldButton addField = addAddFieldButton(fields);
    m_addField = addField.button;
    m_addMenu = addField.menu;
    m_addMenu->addAction(texts.note_label(), this, &SecureCodeForm::showNote);

    m_save = fields.finish();
    connect(m_save, &QPushButton::clicked, this, &SecureCodeForm::submit);

    m_noteShown = !m_startNote.isEmpty();
    m_noteBox->setVisible(m_noteShown);
    m_addField->setVisible(!m_noteShown);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { onEnter(m_name); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { onEnter(m_code); });
    setTabOrder(m_name, m_code);
    setTabOrder(m_code, m_eye);
}

void SecureCodeForm::setSubmitEnabled(bool enabled)
{
    // The flag is needed besides the button: Enter in a field calls submit without going through
    // Save, and would get past a disabled button.
    m_submitEnabled = enabled;
    m_save->setEnabled(enabled);
}

void SecureCodeForm::showNote()
{
    // Also makes onEnter count the note as the last field, so Enter in the code then goes to the
    // note instead of saving.
    m_noteShown = true;
    m_noteBox->show();
    m_addField->hide();
    m_note->setFocus();
}

bool SecureCodeForm::hasChanges() const
{
    // Compares contents rather than keeping a "touched" flag: text typed and then taken back is no
    // change, nor is a note box opened and left empty.
    return m_name->text() != m_startName || m_code->text() != m_startCode || m_note->toPlainText() != m_startNote
        || m_parentID != m_startParentID;
}

void SecureCodeForm::onEnter(QWidget* from)
{
    if (!m_options.enterMovesOn) {
        submit();
        return;
    }
    // Enter moves to the next text field; in the last one it saves, as Save does.
    QList<QWidget*> fields{m_name, m_code};
    if (m_noteShown) {
        fields.append(m_note);
    }
    // With the note hidden the list has 2 fields: from the title next is 1, the code; from the
    // code next is 2, the size, so it saves. A widget outside the list gives -1 + 1 = 0, and
    // neither branch runs.
    const qsizetype next = fields.indexOf(from) + 1;
    if (next > 0 && next < fields.size()) {
        fields[next]->setFocus(Qt::TabFocusReason);
    } else if (next == fields.size()) {
        submit();
    }
}

bool SecureCodeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_note && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter starts a new line of the note; Enter alone saves, the note being the last field.
        if (isEnterKey(key) && !(key->modifiers() & Qt::ShiftModifier)) {
            onEnter(m_note);
            // Consumes the key, otherwise the note would also insert a line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SecureCodeForm::submit()
{
    if (!m_submitEnabled) {
        return;
    }
    QWidget* firstError = nullptr;
    // Goes through both fields without stopping at the first empty one, so that both messages show
    // at once and a message left from an earlier try is cleared. The focus goes to the first empty
    // field in this order.
    for (const auto& [field, error] : {std::pair{m_name, m_nameError}, std::pair{m_code, m_codeError}}) {
        const bool missing = field->text().isEmpty();
        error->setText(missing ? l10n().field_required() : QString());
        error->setVisible(missing);
        if (missing && !firstError) {
            firstError = field;
        }
    }
    if (firstError) {
        firstError->setFocus();
        return;
    }
    const QString note = m_note->toPlainText();
    // The form does not turn itself off here: the host does so from the callback, through
    // setSubmitEnabled.
    m_onSubmit({.name = m_name->text(),
                .code = m_code->text(),
                .note = note.isEmpty() ? std::nullopt : std::optional<QString>(note),
                .parentID = m_parentID});
}

} // namespace vornalis
