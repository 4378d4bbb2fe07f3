#pragma once
// The rows of the credentials list (folders and credentials of the filtered folder tree) as a
// model, drawn by CredentialRowDelegate: one painted row each, never a widget per row, so that a
// vault of ten thousand elements scrolls and filters without delay. The one unfolded credential
// is the exception: its row grows to hold its cards, a real widget that the list places under the
// painted header.
#include "business_to_ui_model/credential_element_with_depth_and_fold_state.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

namespace vornalis {

class CredentialListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit CredentialListModel(QObject* parent = nullptr);

    // Takes the new rows. Rows of the same element that stay in the same order are kept (their
    // values replaced): the view is told only of the runs of rows removed and inserted, and keeps
    // its scrolling and the keyboard's row; a change spread over many runs resets the model instead.
    void setRows(DisplayRows rows);
    const DisplayRows& rows() const { return m_rows; }
    const CredentialElementWithDepthAndFoldState* rowAt(int row) const;
    // The row of the element of that identifier, or -1.
    int rowOf(const QString& elementId) const;
    // The row of what took the place of `gone` once it left the list: the same credential or
    // folder under a new identifier, as sharing it or ending its share gives it (of the same kind
    // and name, shared now when it was not, or the reverse); -1 when there is none.
    int rowInPlaceOf(const CredentialElementState& gone) const;

    // The credential the user unfolded (empty for none). A credential that the filter leaves
    // alone in the list is unfolded whatever this says.
    void setExpandedId(const QString& id);
    const QString& expandedId() const { return m_expandedId; }
    bool isExpanded(int row) const;
    // The row of the unfolded credential, or -1.
    int expandedRow() const { return m_expandedRow; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    // Once after each setRows, however the views were told.
    void rowsUpdated();

private:
    // setRows without a reset; false (nothing done) when a reset suits better.
    bool updateInPlace(const DisplayRows& next);
    void findExpandedRow();

    DisplayRows m_rows;
    QString m_expandedId;
    int m_expandedRow = -1;
};

class CredentialRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The height of a row, and of the header of an unfolded credential.
    static constexpr int kRowHeight = 48;
    // The cards of the unfolded credential, which the delegate sizes its row by (none: no row
    // is unfolded).
    void setExpandedContent(QWidget* content) { m_content = content; }
    // Where the cards stand in an unfolded row, and how wide they are in a row of that width.
    static QRect contentRect(const QRect& rowRect);
    static int contentWidth(int rowWidth);
    // The height the cards need at that width.
    static int contentHeight(const QWidget& content, int width);
    // Whether a point of the row lies on its menu button or checkbox.
    static bool isOnTrailing(const QRect& rowRect, const QPoint& position);
    // Whether the row shows the access button of a shared vault (its root folder, or a credential
    // shared on its own), and whether a point lies on it.
    static bool hasAccessesButton(const CredentialElementState& element);
    static bool isOnAccesses(const QRect& rowRect, const CredentialElementState& element, const QPoint& position);
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The access button's tooltip where the pointer rests on it; the row's own elsewhere.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QPointer<QWidget> m_content;
};

} // namespace vornalis
