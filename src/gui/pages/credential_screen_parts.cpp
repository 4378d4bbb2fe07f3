/*
 * Builds the common frame of the credential screens and moves between them and the vault. A screen
 * gets its column from screenColumn, and addCardHolder or addPinnedSaveBar then extends a column.
 * The holder that addCardHolder answers is the one replaceCards works on, so the two must agree on
 * its layout.
 */
#include "gui/pages/credential_screen_parts.h"

#include "gui/l10n/l10n.h"
#include "gui/pages/vault_screen.h"
#include "gui/services/root_view.h"
#include "gui/widgets/app_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

void pushCredentialScreen(Screen* screen)
{
    if (RootView* root = RootView::instance()) {
        root->navigator()->push(screen);
    } else {
        delete screen;
    }
}

void returnToVaultScreen(Screen* from)
{
    if (Navigator* navigator = from->navigator()) {
        navigator->popUntil([](Screen* screen) { return qobject_cast<VaultScreen*>(screen) != nullptr; });
    }
}

QVBoxLayout* screenColumn(Screen* screen, AppBar* bar)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    return layout;
}

QWidget* addCardHolder(Screen* screen, QVBoxLayout* column)
{
    auto* scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab order; the cards inside can still take the
    // focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget(scroll);
    auto* cards = new QVBoxLayout(holder);
    cards->setContentsMargins(16, 8, 16, 16);
    cards->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    return holder;
}

QPushButton* addPinnedSaveBar(QWidget* form, QVBoxLayout* outer)
{
    auto* bar = new QFrame(form);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 8, 24, 8);
    auto* save = new QPushButton(QStringLiteral("\u2713  ") + l10n().save(), bar);
    // The spoken name leaves out the tick that the visible label starts with.
    save->setAccessibleName(l10n().save());
    save->setProperty("role", QStringLiteral("raised"));
    barRow->addWidget(save, 1);
    outer->addWidget(bar);
    return save;
}

void leaveWhenOnTop(Screen* screen)
{
    if (screen->navigator() && screen->navigator()->top() == screen) {
        screen->navigator()->popScreen(screen);
    }
}

bool replaceCards(QWidget* holder, QWidget* old, QWidget* fresh)
{
    // Read before the delete, which would take the focus away with the old cards. A null `old`
    // gives false, and deleting it does nothing.
    const bool hadFocus = old && old->isAncestorOf(QApplication::focusWidget());
    delete old;
    // The cast relies on the vertical layout made by addCardHolder; index 0 keeps the closing
    // stretch last.
    static_cast<QVBoxLayout*>(holder->layout())->insertWidget(0, fresh);
    return hadFocus;
}

} // namespace vornalis
