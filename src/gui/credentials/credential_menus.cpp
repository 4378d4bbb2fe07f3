/*
 * Decides what a row of the credentials list offers and builds the pop-up menu for it. Opening a
 * menu reads the element and the current selection into a RowMenuFacts, turns that into a
 * RowMenuKind, then into a list of MenuItem, and finally into a QMenu whose actions call
 * startMenuFlow. The deciding steps, rowMenuKind and menuEntries, work only from their arguments,
 * while the selection shared through SelectedCredentials is read in currentRowMenuFacts and
 * rowTrailing. What the row shows at its right end goes through the same rowMenuKind, so a menu
 * button and the menu behind it follow one rule.
 */
#include "gui/credentials/credential_menus.h"

#include "business_logic/stories/credentials/folder_stories.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/menu_flows.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QMenu>
#include <QPainter>

namespace vornalis {

namespace {

char16_t menuEntryIcon(MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::edit:
    case MenuEntry::rename:
        return Icon::pencil;
    case MenuEntry::move:
        return Icon::moveToFolder;
    case MenuEntry::select:
        return Icon::checkboxBlank;
    case MenuEntry::unselect:
        return Icon::checkbox;
    case MenuEntry::share:
        return Icon::group;
    case MenuEntry::unshare:
        return Icon::crossedGroup;
    case MenuEntry::deleteItem:
        return Icon::deleteIcon;
    case MenuEntry::leaveCredential:
    case MenuEntry::leaveSharedVault:
        return Icon::exit;
    }
    return Icon::moreVert;
}

// Whether the user owns the element; without an open vault nothing inside a shared vault is.
bool ownerOrOutsideShared(const CredentialElementState& element) { return useAmIOwner(element.id); }

} // namespace

// Reads only `owner` and `selectionMode` from the facts. rowTrailing fills in just those two, so a
// decision based on another fact would need it set there as well.
RowMenuKind rowMenuKind(const CredentialElementState& element, const RowMenuFacts& facts)
{
    // Folders are settled before the selection mode test, so they keep their menu while
    // credentials show checkboxes.
    if (element.kind() == CredentialKind::folder) {
        if (static_cast<const FolderState&>(element).isSharedVault) {
            return RowMenuKind::sharedFolder;
        }
        // A folder inside a shared vault that the user does not own cannot be acted upon.
        return element.isShared() && !facts.owner ? RowMenuKind::none : RowMenuKind::folder;
    }
    // In selection mode credentials carry a checkbox instead of a menu.
    if (facts.selectionMode) {
        return RowMenuKind::none;
    }
    // Tested before ownership: a user who does not own a credential shared on its own still gets a
    // menu, with an entry to leave it.
    if (element.isOneElementSharedVault) {
        return RowMenuKind::sharedCredential;
    }
    return !element.isShared() || facts.owner ? RowMenuKind::credential : RowMenuKind::none;
}

// The order of the calls is the order on screen. Each kind adds its destructive entry last and at
// least one enabled, ordinary entry before it; buildRowMenu and openRowMenu rely on this for the
// divider and the first active action.
QList<MenuItem> menuEntries(RowMenuKind kind, const CredentialElementState& element, const RowMenuFacts& facts)
{
    QList<MenuItem> items;
    const auto add = [&items](MenuEntry entry, bool enabled = true) { items.append({entry, enabled, false}); };
    const auto addDestructive = [&items](MenuEntry entry) { items.append({entry, true, true}); };
    const MenuEntry selection = facts.selected ? MenuEntry::unselect : MenuEntry::select;
    switch (kind) {
    case RowMenuKind::none:
        break;
    case RowMenuKind::credential:
        if (facts.canEdit) {
            add(MenuEntry::edit);
        }
        add(MenuEntry::move);
        if (facts.owner) {
            add(selection);
        }
        if (!element.isShared()) {
            add(MenuEntry::share);
        }
        addDestructive(MenuEntry::deleteItem);
        break;
    case RowMenuKind::sharedCredential:
        if (facts.owner && facts.canEdit) {
            add(MenuEntry::edit);
        }
        add(MenuEntry::move);
        add(selection);
        if (facts.owner) {
            add(MenuEntry::unshare);
        }
        // With `canEdit` set and nothing selected, an owner gets edit, move, select, unshare and
        // deleteItem; anyone else gets move, select and leaveCredential.
        addDestructive(facts.owner ? MenuEntry::deleteItem : MenuEntry::leaveCredential);
        break;
    case RowMenuKind::folder:
        add(MenuEntry::rename);
        add(MenuEntry::move);
        // Shown greyed out rather than left out when the folder cannot be shared.
        add(MenuEntry::share, facts.canShareFolder);
        addDestructive(MenuEntry::deleteItem);
        break;
    case RowMenuKind::sharedFolder:
        add(MenuEntry::move);
        if (facts.owner) {
            add(MenuEntry::rename);
        }
        addDestructive(facts.owner ? MenuEntry::deleteItem : MenuEntry::leaveSharedVault);
        break;
    }
    return items;
}

QString menuEntryLabel(MenuEntry entry)
{
    const AppLocalizations& texts = l10n();
    switch (entry) {
    case MenuEntry::edit:
        return texts.menu_edit();
    case MenuEntry::move:
        return texts.menu_move();
    case MenuEntry::select:
        return texts.menu_select();
    case MenuEntry::unselect:
        return texts.menu_unselect();
    case MenuEntry::share:
        return texts.menu_share();
    case MenuEntry::unshare:
        return texts.menu_unshare();
    case MenuEntry::rename:
        return texts.menu_rename();
    case MenuEntry::deleteItem:
        return texts.delete_label();
    case MenuEntry::leaveCredential:
        return texts.menu_leave_credential();
    case MenuEntry::leaveSharedVault:
        return texts.menu_leave_shared_vault();
    }
    return {};
}

RowMenuFacts currentRowMenuFacts(const CredentialElementState& element)
{
    RowMenuFacts facts;
    facts.owner = ownerOrOutsideShared(element);
    const CredentialSelection& selection = SelectedCredentials::valueNotifier().value();
    facts.selectionMode = selection.has_value();
    facts.selected = isCredentialSelected(&element, selection);
    // The kind must be checked before the cast, which is not verified at run time. For other kinds
    // `canShareFolder` keeps its default, which menuEntries reads only for a folder menu.
    if (element.kind() == CredentialKind::folder) {
        facts.canShareFolder = useCanShareFolder(static_cast<const FolderForDisplay&>(element));
    }
    facts.canEdit = canOpenEditScreen(element);
    return facts;
}

QMenu* buildRowMenu(const CredentialPtr& element, QWidget* parent)
{
    if (!element) {
        return nullptr;
    }
    const RowMenuFacts facts = currentRowMenuFacts(*element);
    const RowMenuKind kind = rowMenuKind(*element, facts);
    const QList<MenuItem> items = menuEntries(kind, *element, facts);
    if (items.isEmpty()) {
        return nullptr;
    }
    // The parent owns the menu until it closes, so one that is built but never shown lives as long
    // as the parent.
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAccessibleName(l10n().more_actions());
    for (const MenuItem& item : items) {
        if (item.destructive) {
            menu->addSeparator();
        }
        const QColor colour = item.destructive ? Theme::red() : Theme::blue();
        QAction* action =
            menu->addAction(Theme::glyphIcon(menuEntryIcon(item.entry), colour), menuEntryLabel(item.entry));
        action->setEnabled(item.enabled);
        action->setData(int(item.entry));
        const MenuEntry entry = item.entry;
        // The lambda holds its own shared pointer, so the element outlives a rebuild of the list
        // while the menu is open. With the menu as context, the connection ends when the menu is
        // destroyed.
        QObject::connect(action, &QAction::triggered, menu,
                         [kind, entry, element] { startMenuFlow(kind, entry, element); });
    }
    return menu;
}

bool openRowMenu(const CredentialPtr& element, QWidget* parent, const QPoint& globalPos)
{
    QMenu* menu = buildRowMenu(element, parent);
    if (!menu) {
        return false;
    }
    // Not exec(): the event loop is never nested.
    menu->popup(globalPos);
    // popup() returns at once, so the first entry is made active here for the keyboard to start
    // on; value(0) gives null rather than failing on an empty list.
    if (QAction* first = menu->actions().value(0)) {
        menu->setActiveAction(first);
    }
    return true;
}

namespace {

// In selection mode: a credential the user owns, or one shared on its own, can be selected.
bool isSelectable(const CredentialElementState& element, bool owner)
{
    // Matches menuEntries, which offers selection to the owner of an ordinary credential and to
    // everyone for one shared on its own.
    return element.kind() != CredentialKind::folder && (owner || element.isOneElementSharedVault);
}

} // namespace

RowTrailing rowTrailing(const CredentialElementState& element)
{
    RowMenuFacts facts;
    facts.owner = ownerOrOutsideShared(element);
    const CredentialSelection& selection = SelectedCredentials::valueNotifier().value();
    facts.selectionMode = selection.has_value();
    if (facts.selectionMode && element.kind() != CredentialKind::folder) {
        if (!isSelectable(element, facts.owner)) {
            return RowTrailing::none;
        }
        return isCredentialSelected(&element, selection) ? RowTrailing::checkedBox : RowTrailing::checkbox;
    }
    // Every kind but none yields at least one entry, so a row showing the menu button gets a menu
    // from buildRowMenu if its state has not changed since.
    return rowMenuKind(element, facts) == RowMenuKind::none ? RowTrailing::none : RowTrailing::menu;
}

// Goes by what the row currently shows, so it cannot start selection mode: outside it the result
// is false, and the list view then opens the menu on a click at the row's right end.
bool toggleRowSelection(const CredentialPtr& element)
{
    const RowTrailing trailing = element ? rowTrailing(*element) : RowTrailing::none;
    if (trailing == RowTrailing::checkbox) {
        SelectedCredentials::select(element);
        return true;
    }
    if (trailing == RowTrailing::checkedBox) {
        SelectedCredentials::unselect(element);
        return true;
    }
    return false;
}

} // namespace vornalis
