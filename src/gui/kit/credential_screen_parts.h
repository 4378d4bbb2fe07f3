#pragma once
// The parts that the screens of every credential kind share: the column under a title bar, the
// Save bar pinned under a form, and the pieces of the forms themselves.
#include "gui/kit/text_label.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QMenu;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace vornalis {

class AppBar;

// The screen's layout: the title bar, then whatever is added.
QVBoxLayout* screenColumn(QWidget* screen, AppBar* bar);
// "✓ Save" in a bar pinned at the bottom of `outer`.
QPushButton* addPinnedSaveBar(QWidget* form, QVBoxLayout* outer);
// Ctrl+S anywhere in `form` presses `save`, while it is enabled; its tooltip names the shortcut.
void bindSaveShortcut(QWidget* form, QAbstractButton* save);

// The fields of a credential form scroll in one column above Save, pinned at the bottom:
//
//     CredentialFormColumn fields(this);   // fields are made in fields.body, added to fields.column
//     ...
//     m_save = fields.finish();
struct CredentialFormColumn {
    explicit CredentialFormColumn(QWidget* form);
    // Ends the column and pins Save under it; answers Save.
    QPushButton* finish();

    QWidget* form;
    QVBoxLayout* outer;
    QScrollArea* scroll;
    QWidget* body;
    QVBoxLayout* column;
};
// The labelled note behind "Add a field", a few lines high; Tab leaves it. `keyWatcher` filters
// its keys (Enter saves or moves on).
struct NoteBox {
    QWidget* box;
    QPlainTextEdit* note;
};
NoteBox addNoteBox(CredentialFormColumn& fields, QObject* keyWatcher);
// "Add a field" and the menu it opens under itself, its first entry active; `beforeOpening`, when
// given, fills the menu each time.
struct AddFieldButton {
    QPushButton* button;
    QMenu* menu;
};
AddFieldButton addAddFieldButton(CredentialFormColumn& fields, std::function<void()> beforeOpening = {});

} // namespace vornalis
