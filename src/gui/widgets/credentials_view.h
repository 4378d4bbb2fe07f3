#pragma once
// The credentials tab of the vault screen: the strength statistics, the fold-all button, the list of
// folders and credentials of the filtered tree, and the search bar. Every change of the tree, the
// search, the filter or the folded folders rebuilds the rows (a model reset; the rows are painted).
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;

namespace vornalis {

class CredentialListModel;
class ShieldStatistics;

class CredentialsView : public QWidget {
    Q_OBJECT
public:
    explicit CredentialsView(QWidget* parent = nullptr);

    QWidget* firstFocus() const;
    QListView* list() const { return m_list; }
    CredentialListModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }

    // The search field waits this long after the last key before it searches.
    static constexpr int kSearchDelayMs = 200;

private:
    void rebuild();
    void activate(int row);

    CredentialListModel* m_model;
    QListView* m_list;
    QLabel* m_empty;
    QLabel* m_noMatch;
    QStackedLayout* m_pages;
    QLineEdit* m_search;
    QPushButton* m_clearFilters;
    QToolButton* m_addAccount;
    QToolButton* m_folding;
    ShieldStatistics* m_statistics;
    QTimer* m_searchDelay;
};

// Three bars, weak (red), medium (orange) and strong (teal), as wide as their share of the vault's
// rated passwords; nothing when no internet account has a password.
class ShieldStatistics : public QWidget {
    Q_OBJECT
public:
    explicit ShieldStatistics(QWidget* parent = nullptr);
    void refresh();
    // The bars' shares in percent (weak, medium, strong), each truncated.
    static std::array<int, 3> shares(int weak, int medium, int strong);

private:
    QWidget* m_bars[3];
};

} // namespace vornalis
