#pragma once
// The rows of the credentials list (folders and credentials of the filtered folder tree) as a
// model, drawn by CredentialRowDelegate: one painted row each, never a widget per row, so that a
// vault of ten thousand elements scrolls and filters without delay.
#include "business_to_ui_model/credential_element_with_depth_and_fold_state.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace vornalis {

class CredentialListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    explicit CredentialListModel(QObject* parent = nullptr);

    void setRows(DisplayRows rows);
    const DisplayRows& rows() const { return m_rows; }
    const CredentialElementWithDepthAndFoldState* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    DisplayRows m_rows;
};

class CredentialRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    // Whether a point of the row lies on its menu button or checkbox.
    static bool isOnTrailing(const QRect& rowRect, const QPoint& position);
    // Whether the row shows the access button of a shared vault (its root folder, or a credential
    // shared on its own), and whether a point lies on it.
    static bool hasAccessesButton(const CredentialElementState& element);
    static bool isOnAccesses(const QRect& rowRect, const CredentialElementState& element, const QPoint& position);
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vornalis
