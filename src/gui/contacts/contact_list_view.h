#pragma once
// The trusted contacts tab of a personal vault: what trusted contacts are for, the warnings while
// nobody holds a backup of the user's data or master password, the contacts (one painted row each,
// with the backups each side holds and a menu of every action on the contact), and the add button
// that invites a contact or takes an invitation. Everything follows the app-wide contact list.
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;

namespace vornalis {

class SpeedDialButton;

class TrustedContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setContacts(QList<TrustedContactStatePtr> contacts);
    TrustedContactStatePtr contactAt(int row) const;
    int rowOf(const QString& name) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TrustedContactStatePtr> m_contacts;
};

// One contact tile: the user icon, the name, the summary of the backups, "Invitation pending" and
// the menu button.
class TrustedContactTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The summary lines under the name, headings first in each group.
    struct SummaryLine {
        QString text;
        bool heading;
    };
    static QList<SummaryLine> summary(const TrustedContactState& contact);
    static bool isOnMenuButton(const QRect& rowRect, const QPoint& position);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of tiles: a click on a tile's menu button, Return, Space, the menu key or Shift+F10 on
// the current tile, or a right click open that contact's menu.
class TrustedContactListWidget : public QListView {
    Q_OBJECT
public:
    explicit TrustedContactListWidget(QWidget* parent = nullptr);
    TrustedContactListModel* contacts() const { return m_model; }
    // Opens the menu of the contact on that row; none when there is no such row.
    class QMenu* openMenu(int row);
    // The height that shows every tile, without a scroll bar of its own.
    int contentHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TrustedContactListModel* m_model;
};

class ContactListView : public QWidget {
    Q_OBJECT
public:
    explicit ContactListView(QWidget* parent = nullptr);

    QWidget* firstFocus() const;
    // The danger tiles while shown, else none.
    QWidget* dataBackupDanger() const;
    QWidget* passwordBackupDanger() const;
    QLabel* noContactLabel() const { return m_none; }
    TrustedContactListWidget* list() const { return m_list; }
    SpeedDialButton* addButton() const { return m_add; }

private:
    void refresh();

    QWidget* m_dataDanger;
    QWidget* m_passwordDanger;
    QLabel* m_none;
    TrustedContactListWidget* m_list;
    SpeedDialButton* m_add;
};

} // namespace vornalis
