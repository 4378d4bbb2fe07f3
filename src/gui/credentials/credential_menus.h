#pragma once
// The pop-up menu of a row of the credentials list: which menu a row gets, which entries it shows
// and enables, and the flows its entries start (menu_flows.h). The entries are decided when the
// menu opens, from the row's element, whether the user owns it, whether it is selected and
// whether a folder can be shared.
#include "business_to_ui_model/view_model_lists.h"

#include <QList>
#include <QString>

class QMenu;
class QPoint;
class QWidget;

namespace vornalis {

enum class RowMenuKind { none, credential, sharedCredential, folder, sharedFolder };

enum class MenuEntry {
    edit,
    move,
    select,
    unselect,
    share,
    unshare,
    rename,
    deleteItem,
    leaveCredential,
    leaveSharedVault,
};

struct MenuItem {
    MenuEntry entry;
    bool enabled = true;
    // Destructive: red, below the divider.
    bool destructive = false;
    bool operator==(const MenuItem&) const = default;
};

// What a row's menu depends on beyond its element.
struct RowMenuFacts {
    bool owner = true; // the user owns the element (always outside shared vaults)
    bool selectionMode = false; // the list shows checkboxes on credentials instead of menus
    bool selected = false;
    bool canShareFolder = true;
    bool canEdit = false; // an edition screen exists for the element's kind
};

RowMenuKind rowMenuKind(const CredentialElementState& element, const RowMenuFacts& facts);
QList<MenuItem> menuEntries(RowMenuKind kind, const CredentialElementState& element, const RowMenuFacts& facts);
QString menuEntryLabel(MenuEntry entry);

// The facts of a row in the open vault as the menu reads them when it opens.
RowMenuFacts currentRowMenuFacts(const CredentialElementState& element);

// The row's menu, its entries wired to their flows; nothing when the row has no menu. The menu
// deletes itself once closed.
QMenu* buildRowMenu(const CredentialPtr& element, QWidget* parent);
// Opens the row's menu at `globalPos`; false when the row has none.
bool openRowMenu(const CredentialPtr& element, QWidget* parent, const QPoint& globalPos);

// What the right end of a row shows: its menu button, or in selection mode the checkbox of a
// credential the user may select.
enum class RowTrailing { none, menu, checkbox, checkedBox };
RowTrailing rowTrailing(const CredentialElementState& element);
// Adds the credential to the selection or takes it out; false when it cannot be selected.
bool toggleRowSelection(const CredentialPtr& element);

} // namespace vornalis
