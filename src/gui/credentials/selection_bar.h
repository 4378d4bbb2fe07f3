#pragma once
// The title bar of the vault screen while credentials are being selected: leave the mode, the
// count, and the actions on the selection (unselect all, select all, move, delete). It follows
// the selection as it changes.
#include <QFrame>

class QLabel;
class QToolButton;

namespace vornalis {

class CredentialSelectionAppBar : public QFrame {
    Q_OBJECT
public:
    explicit CredentialSelectionAppBar(QWidget* parent = nullptr);

    QToolButton* exitButton() const { return m_exit; }
    QToolButton* unselectAllButton() const { return m_unselectAll; }
    QToolButton* selectAllButton() const { return m_selectAll; }
    QToolButton* moveButton() const { return m_move; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* titleLabel() const { return m_title; }

    // Every credential of the filtered list at any depth, folded or not, outside shared vaults,
    // and every credential shared on its own.
    static void selectAllShown();
    // The actions' flows.
    void moveSelection();
    void deleteSelection();

private:
    void refresh();

    QToolButton* m_exit;
    QLabel* m_title;
    QToolButton* m_unselectAll;
    QToolButton* m_selectAll;
    QToolButton* m_move;
    QToolButton* m_delete;
};

} // namespace vornalis
