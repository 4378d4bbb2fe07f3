#pragma once
// The credentials tab of the vault screen: the strength statistics, the fold-all button, the list of
// folders and credentials of the filtered tree, and the search bar. Every change of the tree, the
// search, the filter or the folded folders makes the rows once (the model tells the list what
// changed; the rows are painted).
// A tap or Return on a credential's header unfolds it in place, folding the one unfolded before:
// its cards (copy buttons and the rest) are real widgets under the header, and Tab goes from the
// list to them. A credential that the filter leaves alone in the list is unfolded at once.
#include "business_to_ui_model/folder_tree.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/credentials/credentials.h"

#include <QPointer>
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
class CredentialRowDelegate;
class ShieldStatistics;

class CredentialsView : public CredentialsTab {
    Q_OBJECT
public:
    explicit CredentialsView(QWidget* parent = nullptr);

    QWidget* firstFocus() const override;
    void focusSearch() override;
    void focusList() override;
    QListView* list() const { return m_list; }
    CredentialListModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    // The cards of the unfolded credential (InternetAccountTileContent, SecureCodeTileContent or
    // ConnectorAccountTile), or none.
    QWidget* expandedContent() const { return m_content; }

    // The search field waits this long after the last key before it searches.
    static constexpr int kSearchDelayMs = 200;

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void showClearFilters(bool shown);
    void placeClearFilters();
    void activate(int row);
    // Makes, keeps or drops the cards of the unfolded credential after its row changed.
    void showExpanded();
    void placeExpanded();
    void keepInView(QWidget* widget);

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
    CredentialRowDelegate* m_delegate;
    // Over the list's rows, as large as the part that shows them, and masked to the cards so that
    // the rest of the rows takes the pointer: the cards stay clipped to the list while they are
    // widgets of the tab itself, which assistive technologies reach (a list's own children are
    // its rows alone).
    QWidget* m_cardsLayer;
    QPointer<QWidget> m_content;
    CredentialPtr m_shownCredential; // the credential the cards were made from
};

// Three bars, weak (red), medium (orange) and strong (teal), as wide as their share of the vault's
// rated passwords; nothing when no internet account has a password.
class ShieldStatistics : public QWidget {
    Q_OBJECT
public:
    explicit ShieldStatistics(QWidget* parent = nullptr);
    void refresh();
    // Whether the list under the bar holds an internet account with a password: the bar shows only
    // then (an empty search result has nothing to rate).
    void setListHasPassword(bool hasPassword);
    // The bars' shares in percent (weak, medium, strong), each truncated.
    static std::array<int, 3> shares(int weak, int medium, int strong);

private:
    QWidget* m_bars[3];
    bool m_listHasPassword = true;
};

} // namespace vornalis
