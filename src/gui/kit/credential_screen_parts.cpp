/*
 * Assembles the common frame of credential screens and forms. A form starts with a
 * CredentialFormColumn, adds its fields to the column, and calls finish(), which places the
 * scrolling part and then the Save bar in the outer layout. The Save button gets its keyboard
 * shortcut on the way. Qt parents own the widgets; the structs only carry plain pointers to them.
 */
#include "gui/kit/credential_screen_parts.h"

#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/kit/shortcuts.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vornalis {

// Installs the layout on `screen`, which must have none yet; the bar touches the edges because
// margins and spacing are zero.
QVBoxLayout* screenColumn(QWidget* screen, AppBar* bar)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    return layout;
}

QPushButton* addPinnedSaveBar(QWidget* form, QVBoxLayout* outer)
{
    auto* bar = new QFrame(form);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 8, 24, 8);
    auto* save = new QPushButton(QStringLiteral("\u2713  ") + l10n().save(), bar);
    // Set without the check mark, and before bindSaveShortcut, which builds the tooltip from this
    // name.
    save->setAccessibleName(l10n().save());
    save->setProperty("role", QStringLiteral("raised"));
    barRow->addWidget(save, 1);
    outer->addWidget(bar);
    bindSaveShortcut(form, save);
    return save;
}

void bindSaveShortcut(QWidget* form, QAbstractButton* save)
{
    const QString name = save->accessibleName().isEmpty() ? save->text() : save->accessibleName();
    save->setToolTip(Theme::withShortcut(name, shortcuts::save()));
    auto* shortcut = new QShortcut(shortcuts::save(), form);
    // Works while the focus is on the form or inside it, so forms in other parts of the window do
    // not answer the same keys.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, save, [save] {
        // A shortcut can fire while the button is out of sight, on a hidden part of the form for
        // example. Going through click() runs the same handlers as the mouse.
        if (save->isEnabled() && save->isVisible()) {
            save->click();
        }
    });
}

// Members are initialised in the order of their declaration, and each later one uses an earlier
// one as its parent: keep `scroll`, `body` and `column` in that order in the struct.
CredentialFormColumn::CredentialFormColumn(QWidget* form)
    : form(form),
      outer(new QVBoxLayout(form)),
      scroll(makePageScrollArea(form)),
      body(new QWidget(scroll)),
      column(new QVBoxLayout(body))
{
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Room below the last field, so that it scrolls clear of the Save bar.
    column->setContentsMargins(24, 12, 24, 128);
    column->setSpacing(6);
}

// To be called once, after the last field: the stretch added here keeps a short form at the top,
// and fields added later would land below it.
QPushButton* CredentialFormColumn::finish()
{
    column->addStretch(1);
    scroll->setWidget(body);
    // The scroll area takes the spare height, which holds the Save bar at the bottom however short
    // the form is.
    outer->addWidget(scroll, 1);
    return addPinnedSaveBar(form, outer);
}

// Label and editor share one box, so that a caller can show or hide them together. `keyWatcher`
// sees the editor's events before the editor does.
NoteBox addNoteBox(CredentialFormColumn& fields, QObject* keyWatcher)
{
    auto* box = new QWidget(fields.body);
    auto* noteColumn = new QVBoxLayout(box);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    auto* note = new QPlainTextEdit(box);
    note->setTabChangesFocus(true);
    note->setFixedHeight(96);
    note->installEventFilter(keyWatcher);
    noteColumn->addWidget(fieldLabel(l10n().note_label(), note));
    noteColumn->addWidget(note);
    fields.column->addWidget(box);
    return {box, note};
}

AddFieldButton addAddFieldButton(CredentialFormColumn& fields, std::function<void()> beforeOpening)
{
    const QString text = l10n().add_a_field();
    auto* button = new QPushButton(text, fields.body);
    auto* menu = new QMenu(button);
    menu->setAccessibleName(text);
    if (beforeOpening) {
        // Connected before openMenuOnPress: Qt runs the slots of a signal in the order of
        // connection, so whatever that call attaches to the click finds the menu filled. The form
        // as context ends the connection when it is destroyed.
        QObject::connect(button, &QPushButton::clicked, fields.form, std::move(beforeOpening));
    }
    openMenuOnPress(button, menu);
    fields.column->addWidget(button, 0, Qt::AlignLeft);
    return {button, menu};
}

} // namespace vornalis
