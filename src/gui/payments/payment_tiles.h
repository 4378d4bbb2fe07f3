#pragma once
// One payment element of the payments tab as a tile: a dark-blue header (the kind's icon, the
// title, the menu) that opens and closes the tile, and, while open, the element's rows with their
// values hidden at first, a reveal button where the value is secret and a copy button.
#include "business_to_ui_model/payment_element.h"
#include "business_to_ui_model/payment_fields.h"

#include <QFrame>
#include <QToolButton>

#include <functional>

class QLabel;
class QMenu;

namespace vornalis {

class TileCard;

// The kind's icon, drawn white on the header: a payment card, or "123" for an IBAN.
char16_t paymentIcon(const PaymentElement& element);
char16_t paymentIcon(PaymentKind kind);
// The title of a row ("Card number", "CVV"...), also the name of its copied value in the toast.
QString paymentRowTitle(PaymentRowKind kind);

// The menu button of a tile: "Edit" opens the element's edition screen, "Delete" asks, deletes and
// says so.
class PaymentActionMenu : public QToolButton {
    Q_OBJECT
public:
    PaymentActionMenu(PaymentElementPtr element, QWidget* parent = nullptr);
    // The menu, built when it opens (it deletes itself once closed).
    QMenu* openMenu();

private:
    PaymentElementPtr m_element;
};

class PaymentTileHeader : public QFrame {
    Q_OBJECT
public:
    PaymentTileHeader(const PaymentElementPtr& element, std::function<void()> onTap, QWidget* parent = nullptr);
    PaymentActionMenu* menuButton() const { return m_menu; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
    PaymentActionMenu* m_menu;
};

// The rows of an opened tile, each hidden value with its own flag (hidden at first).
class PaymentTileContent : public QWidget {
    Q_OBJECT
public:
    explicit PaymentTileContent(const QList<PaymentRow>& rows, QWidget* parent = nullptr);

    QList<TileCard*> cards() const { return m_cards; }
    // The card of a row kind, or none when the element has no such row.
    TileCard* card(PaymentRowKind kind) const;
    // The reveal button of a row, or none.
    QToolButton* revealButton(PaymentRowKind kind) const;

private:
    QList<PaymentRow> m_rows;
    QList<TileCard*> m_cards;
    QList<QToolButton*> m_reveal;
};

class CreditCardTileContent : public PaymentTileContent {
    Q_OBJECT
public:
    explicit CreditCardTileContent(const CreditCardState& card, QWidget* parent = nullptr)
        : PaymentTileContent(creditCardRows(card), parent)
    {
    }
};

class IbanTileContent : public PaymentTileContent {
    Q_OBJECT
public:
    explicit IbanTileContent(const IbanState& iban, QWidget* parent = nullptr)
        : PaymentTileContent(ibanRows(iban), parent)
    {
    }
};

// The opened body of an element's tile, of its kind.
PaymentTileContent* makePaymentTileContent(const PaymentElement& element, QWidget* parent);

// A tile: the header, and the content while open.
class PaymentTile : public QFrame {
    Q_OBJECT
public:
    PaymentTile(PaymentElementPtr element, bool open, std::function<void()> onToggle, QWidget* parent = nullptr);

    const PaymentElementPtr& element() const { return m_element; }
    PaymentTileHeader* header() const { return m_header; }
    // None while closed.
    PaymentTileContent* content() const { return m_content; }

private:
    PaymentElementPtr m_element;
    PaymentTileHeader* m_header;
    PaymentTileContent* m_content = nullptr;
};

} // namespace vornalis
