/*
 * Shows the trusted contacts as painted rows inside a scrolling tab and keeps them in step with
 * the shared contact list. Each change of that list runs ContactListView::refresh(), which sets
 * the warnings, replaces the model's contacts, puts the keyboard row back and resizes the list to
 * its new content. The delegate's summary() decides which lines a row has, and the painting, the
 * row height and the accessible text are all built on it. The list never scrolls itself; the page
 * around it does. Mouse and keyboard events end in openMenu(), which takes its entries from
 * buildContactMenu().
 */
#include "gui/contacts/contact_list_view.h"
#include "gui/contacts/contacts.h"

#include "gui/contacts/contact_tile_actions.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/current_row.h"
#include "gui/kit/speed_dial.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// These sizes are shared by sizeHint() and paint(). Changing what one of them uses without the
// other makes the summary lines overflow the row or leaves a gap under them.
constexpr int kNameHeight = 28;
constexpr int kLineHeight = 20;
constexpr int kTileMargin = 10;
constexpr int kMenuWidth = 40;
constexpr int kIconWidth = 44;
const QColor kUserIconColour(0xFF2C5384);

// The strip covers the whole height of the row, although the glyph is painted beside the name
// only. QRect::right() is left + width - 1, so in a row 400 wide starting at 0 the strip begins at
// 399 - 40 = 359.
QRect menuButtonRect(const QRect& row) { return QRect(row.right() - kMenuWidth, row.top(), kMenuWidth, row.height()); }

// An orange advice tile with a white warning icon.
QWidget* makeDangerTile(const QString& text, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("dangerTile"));
    // The background is tied to the object name because QLabel is itself a QFrame: a plain QFrame
    // rule would also apply to the icon and the text.
    tile->setStyleSheet(QStringLiteral("QFrame#dangerTile { background: %1; border-radius: 6px; }"
                                       "QLabel { color: white; background: transparent; }")
                            .arg(Theme::orange().name()));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(iconText(Icon::warning), tile);
    icon->setFont(Theme::iconFont(24));
    icon->setAccessibleName(QString());
    auto* label = new QLabel(text, tile);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::textFont(14, QFont::Medium));
    // The warning can be read from the keyboard: the tile takes the focus and names itself.
    tile->setFocusPolicy(Qt::TabFocus);
    tile->setAccessibleName(text);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return tile;
}

} // namespace

// --- model -----------------------------------------------------------------------------------

void TrustedContactListModel::setContacts(QList<TrustedContactStatePtr> contacts)
{
    // A reset makes the attached view forget its current row. Callers that want to keep the
    // keyboard position must read it before this call and set it again afterwards, as refresh()
    // does.
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
}

TrustedContactStatePtr TrustedContactListModel::contactAt(int row) const
{
    // A row outside the list gives null, including the -1 of an invalid index. data(), openMenu()
    // and refresh() depend on this instead of checking the range themselves.
    return row >= 0 && row < m_contacts.size() ? m_contacts[row] : nullptr;
}

int TrustedContactListModel::rowOf(const QString& name) const
{
    // The comparison is exact and case-sensitive, and the first match wins when two contacts have
    // the same name. Where identity matters, refresh() compares ids instead.
    for (int i = 0; i < m_contacts.size(); ++i) {
        if (m_contacts[i]->name == name) {
            return i;
        }
    }
    return -1;
}

int TrustedContactListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a contact, and contacts have no children.
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant TrustedContactListModel::data(const QModelIndex& index, int role) const
{
    const TrustedContactStatePtr contact = contactAt(index.row());
    if (!contact) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return contact->name;
    case Qt::AccessibleTextRole: {
        // A painted row has no child widgets for a screen reader to visit, so everything visible
        // in it is put into one text: the name, the summary lines in painted order, then the
        // pending invitation.
        QStringList parts{contact->name};
        for (const auto& line : TrustedContactTileDelegate::summary(*contact)) {
            parts.append(line.text);
        }
        if (contact->invitationPending) {
            parts.append(l10n().contact_invitation_pending());
        }
        return parts.join(QStringLiteral(", "));
    }
    case Qt::ToolTipRole:
        // The name a contact chose for themselves: shown as written.
        return Theme::plainToolTip(contact->name);
    default:
        return {};
    }
}

// --- tile ------------------------------------------------------------------------------------

QList<TrustedContactTileDelegate::SummaryLine> TrustedContactTileDelegate::summary(const TrustedContactState& contact)
{
    const AppLocalizations& texts = l10n();
    // A group's heading appears only when at least one of its backups exists. The result therefore
    // has no lines for a contact without backups, and at most six: two headings and four backups.
    QList<SummaryLine> lines;
    if (contact.hasMyDataBackup || contact.hasMyMasterPasswordBackup) {
        lines.append({texts.contact_my_data(), true});
        if (contact.hasMyDataBackup) {
            lines.append({texts.contact_my_data_backup(), false});
        }
        if (contact.hasMyMasterPasswordBackup) {
            lines.append({texts.contact_my_password_backup(), false});
        }
    }
    if (contact.iHaveHisDataBackup || contact.iHaveHisMasterPasswordBackup) {
        lines.append({texts.contact_their_data(), true});
        if (contact.iHaveHisDataBackup) {
            lines.append({texts.contact_their_data_backup(), false});
        }
        if (contact.iHaveHisMasterPasswordBackup) {
            lines.append({texts.contact_their_password_backup(), false});
        }
    }
    return lines;
}

bool TrustedContactTileDelegate::isOnMenuButton(const QRect& rowRect, const QPoint& position)
{
    // Uses the same rectangle as paint(), so the clickable area moves with the drawn button.
    return menuButtonRect(rowRect).contains(position);
}

QSize TrustedContactTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The contact is reached through the concrete model type. Behind a proxy model the cast would
    // give null: the row would get the bare height and paint() would draw nothing.
    const auto* model = qobject_cast<const TrustedContactListModel*>(index.model());
    const TrustedContactStatePtr contact = model ? model->contactAt(index.row()) : nullptr;
    const int lines = contact ? int(summary(*contact).size()) : 0;
    // No width of its own: a row is as wide as the list, at every resize.
    return {0, 2 * kTileMargin + kNameHeight + lines * kLineHeight};
}

void TrustedContactTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TrustedContactListModel*>(index.model());
    const TrustedContactStatePtr contact = model ? model->contactAt(index.row()) : nullptr;
    if (!contact) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The thin divider under every tile.
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(0xFFE0E0E0));
    painter->setFont(Theme::iconFont(28));
    painter->setPen(kUserIconColour);
    painter->drawText(QRect(r.left() + 4, r.top() + kTileMargin, kIconWidth - 8, kNameHeight), Qt::AlignCenter,
                      iconText(Icon::person));
    // This is the right limit for the name, and it moves left when the pending label takes its
    // share. In a row 400 wide it starts at 359 - 4 = 355.
    int right = menuButtonRect(r).left() - 4;
    painter->setPen(Theme::blue());
    painter->setFont(Theme::iconFont(22));
    painter->drawText(QRect(menuButtonRect(r).left(), r.top() + kTileMargin, kMenuWidth, kNameHeight), Qt::AlignCenter,
                      iconText(Icon::moreVert));
    if (contact->invitationPending) {
        QFont small = Theme::textFont(12);
        small.setItalic(true);
        painter->setFont(small);
        const QString pending = l10n().contact_invitation_pending();
        // Measured after the small italic font is set, because fontMetrics() describes the
        // painter's current font.
        const int width = painter->fontMetrics().horizontalAdvance(pending) + 8;
        painter->setPen(Theme::orange().darker(130));
        painter->drawText(QRect(right - width, r.top() + kTileMargin, width, kNameHeight),
                          Qt::AlignVCenter | Qt::AlignRight, pending);
        // With a label 100 wide, width is 108 and the limit drops from 355 to 239, which leaves
        // 239 - 44 = 195 for the name.
        right -= width + 8;
    }
    // The name on one line: shrinking down to 12 points before it is cut.
    const int left = r.left() + kIconWidth;
    const QRect nameRect(left, r.top() + kTileMargin, right - left, kNameHeight);
    int size = 16;
    QFont nameFont = Theme::textFont(size, QFont::DemiBold);
    // Tries 16, 15, 14, 13 and 12 and stops at the first size that fits. At 12 the loop ends
    // whether or not the name fits, and the elision below cuts the rest.
    while (size > 12 && QFontMetrics(nameFont).horizontalAdvance(contact->name) > nameRect.width()) {
        nameFont = Theme::textFont(--size, QFont::DemiBold);
    }
    painter->setFont(nameFont);
    painter->setPen(Theme::blue());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(contact->name, Qt::ElideRight, nameRect.width()));
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. In a row
    // starting at 0 the name covers 10 to 37 and the lines start at 38; four of them end at 118,
    // and the lower margin completes the 128 of sizeHint().
    int y = nameRect.bottom() + 1;
    for (const SummaryLine& line : summary(*contact)) {
        painter->setFont(Theme::textFont(13, line.heading ? QFont::DemiBold : QFont::Normal));
        painter->setPen(line.heading ? Theme::blue() : QColor(0xFF555555));
        const int indent = line.heading ? 0 : 16;
        // Summary lines may run on below the menu glyph, since that is drawn at the height of the
        // name only; they stop 8 pixels before the row's right edge.
        const QRect lineRect(left + indent, y, r.right() - left - indent - 8, kLineHeight);
        painter->drawText(lineRect, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(line.text, Qt::ElideRight, lineRect.width()));
        y += kLineHeight;
    }
    if (option.state & QStyle::State_HasFocus) {
        // The pen is 2 wide and centred on the outline, so moving the rectangle in by 1 keeps the
        // whole ring inside the row, where a neighbouring row cannot paint over it.
        painter->setPen(QPen(Theme::teal(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter->restore();
}

// --- list ------------------------------------------------------------------------------------

TrustedContactListWidget::TrustedContactListWidget(QWidget* parent) : QListView(parent)
{
    m_model = new TrustedContactListModel(this);
    setModel(m_model);
    setItemDelegate(new TrustedContactTileDelegate(this));
    // Rows are never selected; the current index alone says which contact the keyboard acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    // The owner gives the list the height of its whole content, so the surrounding page does the
    // scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAccessibleName(l10n().tab_contacts());
    keepCurrentRowWithTheFocus(this);
}

int TrustedContactListWidget::contentHeight() const
{
    // Row heights differ with the number of summary lines, so they are added up one by one: a
    // contact without backups and one with four lines give 48 + 128 = 176. An empty list gives 0,
    // as the frame is switched off.
    int height = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        height += sizeHintForRow(row);
    }
    return height + 2 * frameWidth();
}

QMenu* TrustedContactListWidget::openMenu(int row)
{
    const TrustedContactStatePtr contact = m_model->contactAt(row);
    if (!contact) {
        return nullptr;
    }
    // A click or right click may land on another row than the current one; this moves the keyboard
    // position to the contact whose menu opens.
    setCurrentIndex(m_model->index(row));
    const QRect rect = visualRect(m_model->index(row));
    QMenu* menu = buildContactMenu(*contact, this);
    // Needed before the menu is shown, so that its right edge can be lined up with the right edge
    // of the row.
    const QSize size = menu->sizeHint();
    // Not exec(): the event loop is never nested.
    menu->popup(viewport()->mapToGlobal(QPoint(rect.right() - size.width(), rect.top() + kNameHeight)));
    // Headings are disabled actions, so they are passed over. The first active entry is the data
    // backup one for an accepted contact and the new invitation for a pending one.
    for (QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            break;
        }
    }
    // The menu deletes itself when it closes, so a caller must not keep this pointer beyond that.
    return menu;
}

void TrustedContactListWidget::keyPressEvent(QKeyEvent* event)
{
    // F10 counts only with Shift as its sole modifier; the other keys count with any modifiers.
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (menuKey && currentIndex().isValid()) {
        openMenu(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TrustedContactListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Both the event position and visualRect() are in viewport coordinates, so they can be
    // compared directly. A left click elsewhere on the row keeps the normal list behaviour.
    if (event->button() == Qt::LeftButton && index.isValid()
        && TrustedContactTileDelegate::isOnMenuButton(visualRect(index), event->position().toPoint())) {
        openMenu(index.row());
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void TrustedContactListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        openMenu(index.row());
    }
    // Accepted even when no row was hit, so that the event does not travel on to the parent
    // widgets.
    event->accept();
}

// --- tab -------------------------------------------------------------------------------------

ContactListView::ContactListView(QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = makePageScrollArea(this, PageScrolling::downOnly);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    auto* intro = new QLabel(texts.contacts_intro(), page);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    Theme::setTextRole(intro, TextRole::Body);
    column->addWidget(intro);
    m_dataDanger = makeDangerTile(texts.contacts_data_backup_danger(), page);
    m_passwordDanger = makeDangerTile(texts.contacts_password_backup_danger(), page);
    column->addWidget(m_dataDanger);
    column->addWidget(m_passwordDanger);
    column->addWidget(makeDivider(page));
    m_none = new QLabel(texts.contacts_none(), page);
    m_none->setAlignment(Qt::AlignCenter);
    column->addWidget(m_none);
    m_list = new TrustedContactListWidget(page);
    column->addWidget(m_list);
    // Room below the last tile.
    column->addSpacing(128);
    column->addStretch(1);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("bottomBar"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 4, 8, 4);
    footerRow->addStretch(1);
    m_add = new SpeedDialButton(
        texts.contacts_add_menu(),
        {{texts.contacts_scan_invitation(), Icon::qrCode, [] { navigateTo(std::make_unique<NewContactScanScreen>()); }},
         {texts.contacts_generate_invitation(), Icon::personAdd,
          [] { navigateTo(std::make_unique<NewContactScreen>()); }}},
        footer);
    m_add->setClosedIcon(Icon::personAdd);
    footerRow->addWidget(m_add);
    layout->addWidget(footer);

    // Each call places the second widget after the first, so the calls form one chain and must run
    // in this order, once all four widgets exist. Hidden tiles keep their place and are skipped
    // while tabbing.
    setTabOrder(m_dataDanger, m_passwordDanger);
    setTabOrder(m_passwordDanger, m_list);
    setTabOrder(m_list, m_add);
    // Comes last because refresh() touches the tiles, the label and the list. The direct call
    // below fills the page before the constructor returns.
    subscribe(this, trustedContactListState(), [this] { refresh(); });
    refresh();
}

QWidget* ContactListView::firstFocus() const
{
    // Asks whether the list would be visible if this tab were shown, so the answer is also right
    // before the tab first appears. With no contacts the list is hidden and the add button takes
    // the focus.
    return m_list->isVisibleTo(const_cast<ContactListView*>(this)) ? static_cast<QWidget*>(m_list) : m_add;
}

// isHidden() looks at the tile's own flag, not at whether its parents are on screen, so the result
// is the same before the page is shown.
QWidget* ContactListView::dataBackupDanger() const { return m_dataDanger->isHidden() ? nullptr : m_dataDanger; }

QWidget* ContactListView::passwordBackupDanger() const
{
    return m_passwordDanger->isHidden() ? nullptr : m_passwordDanger;
}

void ContactListView::refresh()
{
    const QList<TrustedContactStatePtr> contacts = trustedContactListState().value();
    // One contact holding the data backup is enough to remove the warning; an empty list leaves
    // this false and the warning visible.
    bool someoneHasMyData = false;
    for (const TrustedContactStatePtr& contact : contacts) {
        someoneHasMyData = someoneHasMyData || contact->hasMyDataBackup;
    }
    m_dataDanger->setVisible(!someoneHasMyData);
    m_passwordDanger->setVisible(shouldShowPasswordBackupWarning(contacts));
    // The keyboard stays on the same contact across the rebuild.
    const TrustedContactStatePtr current = m_list->contacts()->contactAt(keyboardRow(m_list).row());
    // Resets the model, which clears the view's current row; that is why the contact was read
    // beforehand.
    m_list->contacts()->setContacts(contacts);
    if (current) {
        for (int row = 0; row < contacts.size(); ++row) {
            // Matched by id, so a renamed or moved contact keeps the keyboard. If the contact has
            // gone, no row is set.
            if (contacts[row]->id == current->id) {
                setKeyboardRow(m_list, m_list->contacts()->index(row));
            }
        }
    }
    m_none->setVisible(contacts.isEmpty());
    m_list->setVisible(!contacts.isEmpty());
    // Must follow setContacts(), because the height comes from the new rows. A contact that gains
    // its first backup grows by a heading and a line, from 48 to 88, even though the number of
    // rows is unchanged.
    m_list->setFixedHeight(m_list->contentHeight());
}

QWidget* makeContactsPage(QWidget* parent) { return new ContactListView(parent); }

} // namespace vornalis
