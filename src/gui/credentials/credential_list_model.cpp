/*
 * Holds the displayed rows as a flat Qt list model and paints them by hand. New rows enter through
 * setRows, which turns the difference from the old list into removals, insertions and value
 * changes, or resets the model when that is not possible or not worthwhile. The unfolded row is
 * cached as a number, so it is searched again whenever the rows or the expanded identifier change.
 * The delegate casts the index's model to CredentialListModel to reach the rows, so it must be
 * used on that model directly, without a proxy between them. Painting, pointer tests and tooltips
 * share the same rectangle functions, which keeps what is drawn and what reacts in the same place.
 */
#include "gui/credentials/credential_list_model.h"

#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "gui/credentials/credential_menus.h"
#include "gui/kit/longest_increasing.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/sharing.h"
#include "gui/theme/theme.h"

#include <QAbstractItemView>
#include <QHash>
#include <QHelpEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QStringView>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace vornalis {

namespace {

constexpr int kLevelIndent = 13; // an 11-pixel gap and a 2-pixel line per level
constexpr int kShieldWidth = 30;
// A credential's tile starts after the shield column and ends 8 pixels before the row's end, 4
// pixels below and above the row's edges; an unfolded tile's border is 1 pixel wide.
constexpr int kTileLeft = 4 + kShieldWidth + 4;
constexpr int kTileRightGap = 8;
constexpr int kTileGap = 4;
// The height of a tile's blue bar: 48 - 2 * 4 = 40 pixels.
constexpr int kHeaderBar = CredentialRowDelegate::kRowHeight - 2 * kTileGap;
constexpr int kBorder = 1;

// Null for a row without an element as well as for a credential. The unchecked cast relies on
// folder elements of the rows being FolderForDisplay objects.
const FolderForDisplay* asFolder(const CredentialElementWithDepthAndFoldState& row)
{
    return row.element && row.element->kind() == CredentialKind::folder
        ? static_cast<const FolderForDisplay*>(row.element.get())
        : nullptr;
}

char16_t kindIcon(CredentialKind kind)
{
    switch (kind) {
    case CredentialKind::secureCode:
        return Icon::dialpad;
    case CredentialKind::connectorAccount:
        return Icon::link;
    default:
        return Icon::web;
    }
}

// The shield of an internet account's password strength, with its colour.
std::pair<char16_t, QColor> strengthShield(Strength strength)
{
    switch (strength) {
    case Strength::weak:
        return {Icon::shieldBad, Theme::red()};
    case Strength::medium:
        return {Icon::shieldMaybe, Theme::orange()};
    case Strength::strong:
        return {Icon::shieldGood, Theme::teal()};
    case Strength::unknown:
        break;
    }
    // Reached for an unknown strength. With no default case in the switch, a compiler can warn
    // when a new strength is left out.
    return {Icon::shield, QColor(Qt::gray)};
}

// The menu button or checkbox at the right end of a row.
// The header's buttons stand in the row's top 48 pixels, whatever the row's height.
constexpr int kTrailingWidth = 36;
// In a row from x 0 to 399, the left edge is 399 - 8 - 36 = 355 and the last pixel is 390.
QRect trailingRect(const QRect& row)
{
    return {row.right() - 8 - kTrailingWidth, row.top(), kTrailingWidth, CredentialRowDelegate::kRowHeight};
}

// Anything but the two checkboxes gives the menu icon, RowTrailing::none included, so the caller
// has to rule out none before drawing.
char16_t trailingIcon(RowTrailing trailing)
{
    switch (trailing) {
    case RowTrailing::checkbox:
        return Icon::checkboxBlank;
    case RowTrailing::checkedBox:
        return Icon::checkbox;
    default:
        return Icon::moreVert;
    }
}

// The access button of a shared vault's row: left of the menu button, or at the row's end.
constexpr int kAccessesWidth = 56;
// In a row from x 0 to 399 with a menu button, the area runs from 299 to 354, just left of that
// button. Without one it runs from 335 to 390, ending where the menu button would have ended.
QRect accessesRect(const QRect& row, const CredentialElementState& element)
{
    const int right = rowTrailing(element) == RowTrailing::none ? row.right() - 8 : trailingRect(row).left();
    return {right - kAccessesWidth, row.top(), kAccessesWidth, CredentialRowDelegate::kRowHeight};
}

// Painting, the tooltip and the accessible text all take the look from here, so they agree on what
// the button says.
AccessesLook rowAccessesLook(const CredentialElementState& element)
{
    // No current vault any more: shown as for a member.
    return accessesLook(element.id, useAmIOwner(element.id));
}

// The group icon, the orange " ! " and the "+<others>" of an access button, in `colour`.
void paintAccesses(QPainter* painter, const QRect& area, const AccessesLook& look, const QColor& colour,
                   const QFont& font)
{
    const QRect icon(area.left() + 4, area.center().y() - 11, 22, 22);
    painter->setFont(Theme::iconFont(22));
    painter->setPen(colour);
    painter->drawText(icon, Qt::AlignCenter, iconText(Icon::group));
    if (!look.others.isEmpty()) {
        painter->setFont(font);
        painter->drawText(QRect(icon.right() + 3, area.top(), area.right() - icon.right() - 3, area.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, look.others);
    }
    // The badge is drawn after the icon because it overlaps the icon's top right corner.
    if (look.badge) {
        const QRect badge(icon.right() - 7, icon.top() - 4, 14, 14);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::orange());
        painter->drawEllipse(badge);
        QFont bold = font;
        bold.setBold(true);
        bold.setPixelSize(10);
        painter->setFont(bold);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
        // Without this, shapes the caller outlines later with the same painter would be filled
        // with orange.
        painter->setBrush(Qt::NoBrush);
    }
}

// The expanded state is a parameter because the model knows it, not the row; a folder uses its own
// isFolded instead. A row without an element gives an empty text.
QString accessibleRowText(const CredentialElementWithDepthAndFoldState& row, bool expanded)
{
    QString text;
    if (const FolderForDisplay* folder = asFolder(row)) {
        const AppLocalizations& texts = l10n();
        text = texts.folder_row(folder->nameWithChildrenCount()) + QStringLiteral(", ")
            + (row.isFolded ? texts.folder_folded() : texts.folder_open());
    } else if (row.element) {
        text = row.element->name + QStringLiteral(", ")
            + (expanded ? l10n().credential_unfolded() : l10n().credential_folded());
    }
    // The access button is reached from the keyboard with Ctrl+Return on the row.
    if (row.element && CredentialRowDelegate::hasAccessesButton(*row.element)) {
        text += QStringLiteral(", ") + rowAccessesLook(*row.element).name + QStringLiteral(" (")
            + QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText) + QLatin1Char(')');
    }
    return text;
}

} // namespace

CredentialListModel::CredentialListModel(QObject* parent) : QAbstractListModel(parent) {}

namespace {

// A row's identity across two lists: its element's kind and id (a folder and a credential of an
// organisation vault may share an id); kind -1 for a row without an element. The id is viewed in
// the element, never copied: every change of the search keys every row of both lists, and keys
// made as new texts took longer than the filtering itself in a vault of 10,000 elements.
using RowKey = std::pair<int, QStringView>;

RowKey rowKey(const CredentialElementWithDepthAndFoldState& row)
{
    return row.element ? RowKey(int(row.element->kind()), row.element->id) : RowKey(-1, QStringView());
}

// Beyond this many runs of rows to remove or insert, one reset costs the view less than the runs.
constexpr int kMostRuns = 32;

} // namespace

// Updating in place is tried first. When it returns false it has not touched m_rows, so the reset
// can start from the old state.
void CredentialListModel::setRows(DisplayRows rows)
{
    if (!updateInPlace(rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        // Done before endResetModel, so that views asking for row heights in response already get
        // the right unfolded row.
        findExpandedRow();
        endResetModel();
    }
    Q_EMIT rowsUpdated();
}

// Finds the largest set of old rows that keep their order, removes the others and inserts what is
// new. From A B C D to B C A E, the old rows' new positions are 2, 0, 1, -1: B and C stay, D and A
// are removed, then A and E are inserted as one run. A moved row is thus removed and inserted
// again.
bool CredentialListModel::updateInPlace(const DisplayRows& next)
{
    // Its keys view the ids held by `next`, which outlives it.
    QHash<RowKey, int> nextPosition;
    nextPosition.reserve(next.size());
    for (int i = 0; i < next.size(); ++i) {
        const RowKey key = rowKey(next[i]);
        const qsizetype before = nextPosition.size();
        nextPosition.insert(key, i);
        // Inserting a key that is already there replaces its value without growing the hash, so an
        // unchanged size reveals a duplicate. Rows without an element or with the same key cannot
        // be matched one to one, so the caller resets.
        if (key.first < 0 || nextPosition.size() == before) {
            return false;
        }
    }
    QList<int> positions(m_rows.size(), -1);
    for (int i = 0; i < m_rows.size(); ++i) {
        positions[i] = nextPosition.value(rowKey(m_rows[i]), -1);
    }
    // Rows marked -1 have no place in the new list and must not be kept: the positions of kept
    // rows serve below as indexes into `arriving`.
    const QList<bool> kept = longestIncreasing(positions);
    QList<bool> arriving(next.size(), true);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (kept[i]) {
            arriving[positions[i]] = false;
        }
    }
    // Counts groups of neighbours with the given mark, each at its first member: false, false,
    // true, false holds two runs of false.
    const auto runsOf = [](const QList<bool>& marks, bool marked) {
        int runs = 0;
        for (int i = 0; i < marks.size(); ++i) {
            runs += marks[i] == marked && (i == 0 || marks[i - 1] != marked) ? 1 : 0;
        }
        return runs;
    };
    // Decided before anything changes, so that false still means nothing was done. A total of 32
    // runs is applied in place, 33 cause a reset.
    if (runsOf(kept, false) + runsOf(arriving, true) > kMostRuns) {
        return false;
    }

    // What leaves goes first, from the end, a run of neighbours at a time.
    for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
        // Going backwards keeps the remaining indexes of `kept` equal to the row numbers in
        // m_rows, since a removal shifts only the rows after it.
        if (kept[last]) {
            continue;
        }
        int first = last;
        while (first > 0 && !kept[first - 1]) {
            --first;
        }
        // The view must hear of the removal before the rows go and again afterwards, with numbers
        // that are true at that moment.
        beginRemoveRows({}, first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    // Then the new rows come in, a run at a time, between those that stayed; those that stayed
    // take their new values.
    int firstChanged = -1;
    int lastChanged = -1;
    // On reaching `row`, the rows before it already match `next`. An arriving run can therefore be
    // inserted at its final position, and a kept row already stands at its own.
    for (int row = 0; row < next.size(); ++row) {
        if (arriving[row]) {
            int end = row;
            while (end + 1 < next.size() && arriving[end + 1]) {
                ++end;
            }
            beginInsertRows({}, row, end);
            // Makes room with blank rows, then fills them before endInsertRows, so the view never
            // reads the blanks.
            m_rows.insert(row, end - row + 1, CredentialElementWithDepthAndFoldState());
            std::copy(next.begin() + row, next.begin() + end + 1, m_rows.begin() + row);
            endInsertRows();
            row = end;
            continue;
        }
        // The same element may carry new values, such as another name, depth or fold state. Equal
        // rows are skipped to spare the view needless repainting.
        if (!(m_rows[row] == next[row])) {
            m_rows[row] = next[row];
            // One range from the first to the last changed row is announced, even if rows between
            // them are unchanged.
            firstChanged = firstChanged < 0 ? row : firstChanged;
            lastChanged = row;
        }
    }
    const int expandedBefore = m_expandedRow;
    // Comes after all the moves, when row numbers are final, and before dataChanged, whose
    // listeners may ask which row is unfolded.
    findExpandedRow();
    if (firstChanged >= 0) {
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    }
    // Row numbers are compared, not elements: one row inserted above an unfolded row 3 makes it
    // row 4 and also asks for a new layout.
    if (m_expandedRow != expandedBefore) {
        // The unfolded row is taller: the rows are laid out again.
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    }
    return true;
}

// The identifier is kept even if no row has it at present, so a later setRows can unfold it once
// it appears.
void CredentialListModel::setExpandedId(const QString& id)
{
    const int before = m_expandedRow;
    m_expandedId = id;
    findExpandedRow();
    // Both the row that folds and the one that unfolds change their look and height; -1 stands for
    // no row and is skipped.
    for (const int row : {before, m_expandedRow}) {
        if (row >= 0) {
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

bool CredentialListModel::isExpanded(int row) const { return row >= 0 && row == m_expandedRow; }

// Has to run after every change of m_rows or m_expandedId. The first credential that is forced
// open or has the expanded identifier wins, so at most one row is unfolded, and never a folder.
void CredentialListModel::findExpandedRow()
{
    m_expandedRow = -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        const CredentialElementWithDepthAndFoldState& line = m_rows[row];
        if (line.element && line.element->kind() != CredentialKind::folder
            && (line.isForcedUnfolded || (!m_expandedId.isEmpty() && line.element->id == m_expandedId))) {
            m_expandedRow = row;
            return;
        }
    }
}

// Null outside the list, which also covers the row -1 of an invalid index. The pointer leads into
// m_rows, so it must not be kept across a setRows.
const CredentialElementWithDepthAndFoldState* CredentialListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

// Searches from the top and ignores the kind, so if a folder and a credential have the same
// identifier, the upper one is returned.
int CredentialListModel::rowOf(const QString& elementId) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].element && m_rows[row].element->id == elementId) {
            return row;
        }
    }
    return -1;
}

namespace {

// A shared vault of its own: a credential shared alone, or a shared folder's root.
bool isSharedVaultOfItsOwn(const CredentialElementState& element)
{
    if (element.kind() == CredentialKind::folder) {
        return static_cast<const FolderState&>(element).isSharedVault;
    }
    return element.isOneElementSharedVault;
}

} // namespace

// The opposite sharing state tells the successor from a mere namesake: when an unshared "Bank" is
// gone, another unshared "Bank" is passed over and a shared one is taken. The first match from the
// top wins.
int CredentialListModel::rowInPlaceOf(const CredentialElementState& gone) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const CredentialElementState* element = m_rows[row].element.get();
        if (element && element->id != gone.id && element->kind() == gone.kind() && element->name == gone.name
            && isSharedVaultOfItsOwn(*element) != isSharedVaultOfItsOwn(gone)) {
            return row;
        }
    }
    return -1;
}

// In a flat list only the invisible root has rows; answering 0 for a valid parent keeps views from
// looking for children.
int CredentialListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CredentialListModel::data(const QModelIndex& index, int role) const
{
    const auto* row = rowAt(index.row());
    if (!row || !row->element) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        if (const FolderForDisplay* folder = asFolder(*row)) {
            return folder->nameWithChildrenCount();
        }
        return row->element->name;
    case Qt::AccessibleTextRole:
        return accessibleRowText(*row, isExpanded(index.row()));
    case Qt::CheckStateRole:
        switch (rowTrailing(*row->element)) {
        case RowTrailing::checkbox:
            return Qt::Unchecked;
        case RowTrailing::checkedBox:
            return Qt::Checked;
        // An empty value, unlike Qt::Unchecked, means the row has no checkbox at all.
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // A credential of a shared folder; one shared on its own has its access button instead.
        return row->element->isShared() && !asFolder(*row) && !row->element->isOneElementSharedVault ? l10n().shared()
                                                                                                     : QVariant();
    default:
        return {};
    }
}

bool CredentialRowDelegate::hasAccessesButton(const CredentialElementState& element)
{
    if (element.kind() == CredentialKind::folder) {
        return static_cast<const FolderForDisplay&>(element).isSharedVault;
    }
    return element.isOneElementSharedVault;
}

bool CredentialRowDelegate::isOnAccesses(const QRect& rowRect, const CredentialElementState& element,
                                         const QPoint& position)
{
    return hasAccessesButton(element) && accessesRect(rowRect, element).contains(position);
}

// Reaches 4 pixels further on each side than the drawn button, which makes it easier to hit. On
// the left this covers the last 4 pixels of an access button, so a point there satisfies both
// tests. Only the rectangle is tested, not whether the row shows a trailing button.
bool CredentialRowDelegate::isOnTrailing(const QRect& rowRect, const QPoint& position)
{
    return trailingRect(rowRect).adjusted(-4, 0, 4, 0).contains(position);
}

// In a row 400 pixels wide the cards span x 39 to 390, 352 pixels, inside the tile's border and
// below its blue bar.
QRect CredentialRowDelegate::contentRect(const QRect& rowRect)
{
    const QRect tile = rowRect.adjusted(kTileLeft, kTileGap, -kTileRightGap, -kTileGap);
    return tile.adjusted(kBorder, kHeaderBar, -kBorder, -kBorder);
}

// Must stay in step with contentRect, because heights are computed from this width: 400 - 38 - 8 -
// 2 = 352.
int CredentialRowDelegate::contentWidth(int rowWidth) { return rowWidth - kTileLeft - kTileRightGap - 2 * kBorder; }

QSize CredentialRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // No width of its own: a row is as wide as the list, at every resize.
    const auto* model = qobject_cast<const CredentialListModel*>(index.model());
    // The guarded pointer becomes null once the cards' widget is destroyed, and the row then falls
    // back to the plain height.
    if (!m_content || !model || !model->isExpanded(index.row())) {
        return {0, kRowHeight};
    }
    // The viewport's width is what the row will really get; the option's rectangle serves only
    // when no item view comes with it.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = contentWidth(view ? view->viewport()->width() : option.rect.width());
    // Cards 200 pixels high give 48 + 200 + 1 = 249. That is the 4 pixel gap, the 40 pixel bar,
    // the cards, the border and the lower gap, so contentRect returns exactly 200 again.
    return {0, kRowHeight + contentHeight(*m_content, width) + kBorder};
}

// Cards whose text wraps get taller as they get narrower, so the height is asked for the given
// width where the widget supports it. It never goes below the widget's minimum.
int CredentialRowDelegate::contentHeight(const QWidget& content, int width)
{
    const int height = content.hasHeightForWidth() ? content.heightForWidth(width) : content.sizeHint().height();
    return std::max(height, content.minimumSizeHint().height());
}

bool CredentialRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    const auto* model = qobject_cast<const CredentialListModel*>(index.model());
    const auto* row = model ? model->rowAt(index.row()) : nullptr;
    if (event && view && event->type() == QEvent::ToolTip && row && row->element
        && isOnAccesses(option.rect, *row->element, event->pos())) {
        // The rectangle passed last makes Qt hide the tooltip as soon as the pointer leaves the
        // button.
        QToolTip::showText(event->globalPos(), rowAccessesLook(*row->element).name, view->viewport(),
                           accessesRect(option.rect, *row->element));
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Draws from left to right: indentation, then either the folder's line or the shield and tile,
// with the focus frame last. For an unfolded credential only the frame around the cards is painted
// here, not the cards.
void CredentialRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CredentialListModel*>(index.model());
    const auto* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row || !row->element) {
        return;
    }
    // Fonts, pens and opacity change many times below; the view's painter gets its own state back
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool focused = option.state & QStyle::State_HasFocus;
    // An unfolded credential spans the whole width, without indentation lines; its header keeps
    // the height of a row.
    const bool expanded = model->isExpanded(index.row());
    const QRect head(r.left(), r.top(), r.width(), kRowHeight);
    const QColor lineGrey(0xFFE0E0E0);
    int x = r.left() + 4;
    // Indentation lines, one per level.
    for (int level = 0; level < row->depth && !expanded; ++level) {
        painter->fillRect(QRect(x + 11, r.top(), 2, r.height()), lineGrey);
        x += kLevelIndent;
    }
    const RowTrailing trailing = rowTrailing(*row->element);
    // Width kept free for the menu or checkbox, so that a folder's name is cut short before
    // reaching it.
    const int trailingWidth = trailing == RowTrailing::none ? 0 : kTrailingWidth;
    if (const FolderForDisplay* folder = asFolder(*row)) {
        const QColor colour = folder->isSharedVault || folder->isShared() ? Theme::teal() : Theme::blue();
        painter->setFont(Theme::iconFont(22));
        painter->setPen(Theme::blue());
        painter->drawText(QRect(x, r.top(), 24, r.height()), Qt::AlignCenter,
                          iconText(row->isFolded ? Icon::chevronRight : Icon::expandMore));
        painter->setPen(colour);
        painter->drawText(QRect(x + 26, r.top(), 26, r.height()), Qt::AlignCenter,
                          iconText(folder->isSharedVault ? Icon::folderShared : Icon::folder));
        const int accessesWidth = folder->isSharedVault ? kAccessesWidth : 0;
        if (folder->isSharedVault) {
            paintAccesses(painter, accessesRect(r, *folder), rowAccessesLook(*folder), Theme::blue(), option.font);
        }
        painter->setFont(option.font);
        painter->setPen(Theme::blue());
        painter->drawText(QRect(x + 58, r.top(), r.right() - x - 58 - trailingWidth - accessesWidth, r.height()),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(folder->nameWithChildrenCount(), Qt::ElideRight,
                                                            r.right() - x - 64 - trailingWidth - accessesWidth));
        if (trailing == RowTrailing::menu) {
            painter->setFont(Theme::iconFont(22));
            painter->drawText(trailingRect(r), Qt::AlignCenter, iconText(Icon::moreVert));
        }
        if (!row->isFolded) {
            // Starts below the chevron and runs in the same column as the indentation line its
            // children draw for this level, so the two join.
            painter->fillRect(QRect(x + 11, r.top() + 36, 2, r.height() - 36), lineGrey);
        }
    } else {
        // The strength shield of an internet account with a password, else an empty column.
        if (row->element->kind() == CredentialKind::internetAccount) {
            const auto* account = static_cast<const InternetAccountState*>(row->element.get());
            if (account->hasPassword()) {
                // An account whose strength has not been set shows the grey shield of an unknown
                // one.
                const auto [icon, colour] = strengthShield(account->strength.value_or(Strength::unknown));
                painter->setFont(Theme::iconFont(22));
                painter->setPen(colour);
                painter->drawText(QRect(x, head.top(), kShieldWidth, head.height()), Qt::AlignCenter, iconText(icon));
            }
        }
        // Added whether or not a shield was drawn, so tiles of the same depth line up. Without
        // indentation x is now 38 pixels from the row's left edge, equal to kTileLeft, which makes
        // an unfolded tile fit contentRect.
        x += kShieldWidth + 4;
        const QRect whole = r.adjusted(x - r.left(), kTileGap, -kTileRightGap, -kTileGap);
        // Only the header part: in a folded row it equals the whole tile, in an unfolded one the
        // cards follow below it.
        const QRect tile(whole.left(), whole.top(), whole.width(), kHeaderBar);
        QPainterPath path;
        path.addRoundedRect(whole, 6, 6);
        if (expanded) {
            // A bordered column: the blue header, the cards below it on white.
            painter->fillPath(path, Qt::white);
            painter->save();
            // Clipping the rounded shape to the header gives the blue bar round corners at the top
            // and a straight lower edge. The clip is undone before the border is drawn around the
            // whole tile.
            painter->setClipRect(tile);
            painter->fillPath(path, Theme::blue());
            painter->restore();
            painter->setPen(QPen(Theme::blue(), kBorder));
            painter->drawPath(path);
        } else {
            painter->fillPath(path, Theme::blue());
        }
        painter->setPen(Qt::white);
        painter->setFont(Theme::iconFont(22));
        painter->drawText(QRect(tile.left() + 8, tile.top(), 26, tile.height()), Qt::AlignCenter,
                          iconText(kindIcon(row->element->kind())));
        // The limit for the name, moved left by each item drawn at the end. In a row from x 0 to
        // 399 it starts at 383, drops to 347 with a menu button, and to 295 with an access button
        // as well.
        int right = tile.right() - 8;
        if (trailing != RowTrailing::none) {
            painter->drawText(trailingRect(r), Qt::AlignCenter, iconText(trailingIcon(trailing)));
            right -= trailingWidth;
        }
        if (row->element->isOneElementSharedVault) {
            const QRect area = accessesRect(r, *row->element);
            paintAccesses(painter, area, rowAccessesLook(*row->element), Qt::white, option.font);
            painter->setFont(Theme::iconFont(22));
            right = area.left() - 4;
        } else if (row->element->isShared()) {
            // The faded icon only marks a credential as shared and is not a button. Full opacity
            // must return before the name is drawn.
            painter->setOpacity(0.5);
            painter->drawText(QRect(right - 24, tile.top(), 24, tile.height()), Qt::AlignCenter, iconText(Icon::group));
            painter->setOpacity(1.0);
            right -= 28;
        }
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        // The text starts 42 pixels into the tile, 8 pixels after the end of the kind icon.
        const QRect nameRect(tile.left() + 42, tile.top(), right - tile.left() - 42, tile.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(row->element->name, Qt::ElideRight, nameRect.width()));
    }
    if (focused) {
        painter->setPen(QPen(Theme::teal(), 2));
        painter->setBrush(Qt::NoBrush);
        // Drawn last so that the tile does not cover it, and around the header only, even when the
        // row is unfolded. The inset of 1 pixel keeps the 2 pixel pen, centred on its path, within
        // the row.
        painter->drawRoundedRect(QRectF(head).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter->restore();
}

} // namespace vornalis
