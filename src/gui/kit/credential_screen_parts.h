#pragma once
// The parts that the screens of every credential kind share: pushing a screen onto the window,
// going back to the open vault, the column under a title bar, the scrolling holder of a
// credential's cards, the Save bar pinned under a form, and the pieces of the forms themselves.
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
class FolderPickerField;
class Screen;

// The screen's layout: the title bar, then whatever is added.
QVBoxLayout* screenColumn(Screen* screen, AppBar* bar);
// A scrolling area filling the rest of the column; answers the widget that holds the cards (its
// layout ends with a stretch: insert the cards at 0).
QWidget* addCardHolder(Screen* screen, QVBoxLayout* column);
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
// The folder the element goes into; `parentID` follows the user's choice.
FolderPickerField* addFolderPicker(CredentialFormColumn& fields, QString* parentID);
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

// The element of that identifier in a view-model list, looked up quietly (an element deleted
// meanwhile is no failure to report); none when absent.
template <typename T>
std::shared_ptr<const T> findQuietly(const QList<std::shared_ptr<const T>>& list, const QString& id)
{
    for (const auto& candidate : list) {
        if (candidate->id == id) {
            return candidate;
        }
    }
    return nullptr;
}
// The element a screen of cards shows is gone: the screen leaves, when it is on top (the screens
// above it, if any, stay: an edition open on it reports its own failure).
void leaveWhenOnTop(Screen* screen);
// Takes cards out of their holder at once and deletes them once the event loop is back: a button
// of the cards themselves may have started the change that drops them. None: nothing.
void dropCards(QWidget* old);
// Puts `fresh` first in the card holder in place of `old` (dropped), the keyboard following when
// it was inside `old`; answers whether it was.
bool replaceCards(QWidget* holder, QWidget* old, QWidget* fresh);

} // namespace vornalis
