#pragma once
// The payments tab of the vault screen: for a personal vault the safety hint, then the payment
// elements of the open vault as tiles (one open at a time), the first-element button when there
// are none, or the no-match text when the search finds nothing; and the search bar with its add
// menu (a card, an IBAN). The list follows the app-wide filtered payment list.
#include "business_to_ui_model/payment_element.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class PaymentListModel;
class PaymentTile;
class RowWidgetColumn;

// A light-grey card whose question, when tapped, shows or hides its answer.
class SafetyHintTile : public QFrame {
    Q_OBJECT
public:
    explicit SafetyHintTile(QWidget* parent = nullptr);
    bool isAnswerShown() const { return m_shown; }
    QLabel* answer() const { return m_answer; }
    void toggle();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_shown = false;
    QLabel* m_answer;
};

// The tiles of the filtered payment list, one per row of its model; the open element is kept by
// identifier, so it stays open while it is listed. A change of the list remakes only the tiles of
// the elements that changed.
class PaymentsList : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsList(QWidget* parent = nullptr);
    PaymentListModel* model() const { return m_model; }
    QList<PaymentTile*> tiles() const;
    PaymentTile* tile(const QString& id) const;
    const QString& openId() const;
    // A tap on a header: closes its tile when open, else opens it and closes the others.
    void toggle(const QString& id);
    // The controls of the tiles that Tab reaches, in the order they show.
    QList<QWidget*> tabStops() const;

Q_SIGNALS:
    // After tiles came, went or were remade.
    void tilesChanged();

private:
    PaymentListModel* m_model;
    RowWidgetColumn* m_rows;
};

class PaymentsView : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsView(QWidget* parent = nullptr);

    QWidget* firstFocus() const;
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* addButton() const { return m_add; }
    QPushButton* firstElementButton() const { return m_firstElement; }
    QLabel* noMatchLabel() const { return m_noMatch; }
    // None for an organisation vault, or a personal one without a master password of its own.
    SafetyHintTile* safetyHint() const;
    PaymentsList* list() const { return m_list; }
    // The add menu while it is open, else none.
    QMenu* addMenu() const { return m_menu; }
    bool isAddMenuOpen() const { return m_menu != nullptr; }
    // The menu of a card or an IBAN, under `anchor` when given (the button pressed), else upwards
    // from the add button.
    void openAddMenu(QWidget* anchor = nullptr);

    static constexpr int kSearchDelayMs = 200;

private:
    void refreshSearch();
    void refreshPage();
    void refreshTabOrder();
    void refreshSafetyHint();

    SafetyHintTile* m_safety;
    QStackedLayout* m_pages;
    QWidget* m_emptyPage;
    QPushButton* m_firstElement;
    PaymentsList* m_list;
    QLabel* m_noMatch;
    QLineEdit* m_search;
    QToolButton* m_clear;
    QToolButton* m_add;
    QMenu* m_menu = nullptr;
    QTimer* m_searchDelay;
};

} // namespace vornalis
