/*
 * Builds the tiles of the payments list: a coloured header with the name and an action menu, and,
 * for an open tile, one card per value. A tap or key on the header only calls the callback it was
 * given; the tile does not open itself, its state is fixed when it is built. Cards show hideable
 * values masked until their eye button is pressed, while copying works either way. The menu leads
 * to the edition screen or to the deletion story, which is given a confirmation to ask.
 */
#include "gui/payments/payment_tiles.h"

#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/tile_card.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/payments/payment_screens.h"
#include "gui/shell/dialogs.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr char16_t kDigitsIcon = 0xeb8d; // "123"

QCoro::Task<bool> confirmPaymentDeletion()
{
    auto asking = showDeletionConfirmationDialog(Question::deletePaymentItem, l10n().delete_item_question());
    co_return co_await std::move(asking);
}

void deletePaymentElement(PaymentElementPtr element)
{
    // Read now so that the success notice needs only the kind and does not hold on to the deleted
    // element.
    const PaymentKind kind = element->kind();
    storyDeletePaymentSecret(
        element, confirmPaymentDeletion, [] { showSaveRefused(); },
        [kind](const SaveOutcome& outcome) {
            showSaved(kind == PaymentKind::creditCard ? l10n().credit_card_deleted() : l10n().iban_deleted(), outcome);
        });
}

} // namespace

char16_t paymentIcon(PaymentKind kind) { return kind == PaymentKind::creditCard ? Icon::creditCard : kDigitsIcon; }

char16_t paymentIcon(const PaymentElement& element) { return paymentIcon(element.kind()); }

QString paymentRowTitle(PaymentRowKind kind)
{
    const AppLocalizations& texts = l10n();
    switch (kind) {
    case PaymentRowKind::cardNumber:
        return texts.card_number_label();
    case PaymentRowKind::expiryDate:
        return texts.expiry_date_label();
    case PaymentRowKind::cvv:
        return texts.cvv_label();
    case PaymentRowKind::iban:
        return texts.iban_label();
    case PaymentRowKind::bic:
        return texts.bic_label();
    case PaymentRowKind::holderName:
        return texts.holder_name_label();
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return {};
}

PaymentActionMenu::PaymentActionMenu(PaymentElementPtr element, QWidget* parent)
    : QToolButton(parent), m_element(std::move(element))
{
    setText(iconText(Icon::moreVert));
    setFont(Theme::iconFont(22));
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    Theme::setTextRole(this, TextRole::OnColour);
    // The accessible name adds the element's name, since a list holds many such buttons that would
    // otherwise sound the same; the tooltip stays short.
    const QString name = l10n().more_actions() + QStringLiteral(" – ") + m_element->name();
    setToolTip(l10n().more_actions());
    setAccessibleName(name);
    connect(this, &QToolButton::clicked, this, [this] { openMenu(); });
}

QMenu* PaymentActionMenu::openMenu()
{
    const AppLocalizations& texts = l10n();
    auto* menu = new QMenu(this);
    // Each opening builds a new menu, so a closed one must delete itself or they would pile up
    // under the button. The deletion is deferred to the event loop, so the entries' handlers can
    // still use their captures after close().
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("paymentMenu"));
    menu->setAccessibleName(texts.more_actions());
    // The handlers capture their own copy of the pointer, so they do not reach back to the button
    // for the element.
    const PaymentElementPtr element = m_element;
    QAction* edit = menu->addAction(Theme::glyphIcon(Icon::pencil, Theme::blue()), texts.menu_edit());
    // The menu closes before the flow starts, however the entry was chosen.
    connect(edit, &QAction::triggered, menu, [menu, element] {
        menu->close();
        openPaymentEdition(*element);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(Theme::glyphIcon(Icon::deleteIcon, Theme::red()), texts.delete_label());
    connect(remove, &QAction::triggered, menu, [menu, element] {
        menu->close();
        deletePaymentElement(element);
    });
    // Not exec(): the event loop is never nested.
    menu->popup(mapToGlobal(QPoint(0, height())));
    menu->setActiveAction(edit);
    return menu;
}

PaymentTileHeader::PaymentTileHeader(const PaymentElementPtr& element, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("paymentTileHeader"));
    setFixedHeight(48);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(element->name());
    // The border is there at rest too, in the background's colour, so taking the focus changes a
    // colour and does not shift the contents. The selectors rely on the object name set above,
    // which keeps the rule off the child widgets.
    setStyleSheet(QStringLiteral("QFrame#paymentTileHeader { background: %1; border: 2px solid %1; }"
                                 "QFrame#paymentTileHeader:focus { border: 2px solid %2; }")
                      .arg(Theme::blue().name(), Theme::orange().name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(12);
    auto* icon = new QLabel(iconText(paymentIcon(*element)), this);
    icon->setFont(Theme::iconFont(24));
    Theme::setTextRole(icon, TextRole::OnColour);
    auto* name = new QLabel(element->name(), this);
    // Names are typed by the user; plain text keeps a name such as "<b>Bank</b>" from being
    // rendered as markup.
    name->setTextFormat(Qt::PlainText);
    QFont bold = Theme::textFont(14, QFont::Bold);
    bold.setPointSize(14);
    name->setFont(bold);
    Theme::setTextRole(name, TextRole::OnColour);
    name->setMinimumWidth(0);
    // Ignoring the label's preferred width lets a long name be cut instead of widening the tile
    // and pushing the menu button out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_menu = new PaymentActionMenu(element, this);
    row->addWidget(icon);
    row->addWidget(name, 1);
    row->addWidget(m_menu);
}

void PaymentTileHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Releasing outside the header cancels the tap. Clicks on the menu button are taken by the
    // button and do not arrive here. The callback comes last, so nothing of the header is used
    // after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

void PaymentTileHeader::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    // Other keys go to the base class, which leaves them unhandled so that the parent can act on
    // them, for instance to scroll.
    QFrame::keyPressEvent(event);
}

PaymentTileContent::PaymentTileContent(const QList<PaymentRow>& rows, QWidget* parent) : QWidget(parent), m_rows(rows)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    for (const PaymentRow& row : m_rows) {
        const QString title = paymentRowTitle(row.kind);
        auto* card = new TileCard(title, this);
        card->setValue(row.hideable ? row.hiddenValue : row.value);
        QToolButton* eye = nullptr;
        if (row.hideable) {
            // The IBAN keeps its capitals in the button's name; the other rows' titles are lowered.
            const QString label = row.kind == PaymentRowKind::iban ? title : title.toLower();
            eye = makeSmallIconButton(Icon::visibility, QString(), card);
            setEyeButtonState(eye, true, label);
            // The state is shared with the click handler and lives as long as that connection, one
            // per row. It starts hidden, so building the content again masks every hideable value.
            auto hidden = std::make_shared<bool>(true);
            connect(eye, &QToolButton::clicked, card, [card, eye, hidden, row, label] {
                *hidden = !*hidden;
                card->setValue(*hidden ? row.hiddenValue : row.value);
                setEyeButtonState(eye, *hidden, label);
            });
            card->addTrailing(eye);
        }
        // Both the button and a tap on the card copy copiedValue, not the text on display, so a
        // masked row copies its real value without being revealed.
        card->addTrailing(new ClipboardButton(row.copiedValue, title, true, std::nullopt, card));
        const QString copied = row.copiedValue;
        card->setTapAction([copied, title] { copyWithToast(copied, title, true); });
        layout->addWidget(card);
        m_cards.append(card);
        // Appended even when null, to keep m_rows, m_cards and m_reveal in step: a hideable row
        // followed by a plain one gives an eye, then null. card() and revealButton() rely on the
        // same index in each.
        m_reveal.append(eye);
    }
}

TileCard* PaymentTileContent::card(PaymentRowKind kind) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == kind) {
            return m_cards[i];
        }
    }
    return nullptr;
}

QToolButton* PaymentTileContent::revealButton(PaymentRowKind kind) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == kind) {
            return m_reveal[i];
        }
    }
    // Null means either that no row has this kind or, from the loop above, that the row has
    // nothing to reveal.
    return nullptr;
}

PaymentTileContent* makePaymentTileContent(const PaymentElement& element, QWidget* parent)
{
    // The casts are unchecked, so kind() must match the concrete type; a new kind needs its own
    // case here.
    switch (element.kind()) {
    case PaymentKind::creditCard:
        return new CreditCardTileContent(static_cast<const CreditCardState&>(element), parent);
    case PaymentKind::iban:
        return new IbanTileContent(static_cast<const IbanState&>(element), parent);
    }
    return nullptr;
}

PaymentTile::PaymentTile(PaymentElementPtr element, bool open, std::function<void()> onToggle, QWidget* parent)
    : QFrame(parent), m_element(std::move(element))
{
    setObjectName(QStringLiteral("paymentTile"));
    setStyleSheet(
        QStringLiteral("QFrame#paymentTile { border: 2px solid %1; border-radius: 4px; }").arg(Theme::blue().name()));
    auto* column = new QVBoxLayout(this);
    // The margins equal the border's width, so the header and the content do not paint over it.
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    m_header = new PaymentTileHeader(m_element, std::move(onToggle), this);
    column->addWidget(m_header);
    // A closed tile creates no content at all, so its values are not put into any widget.
    if (open) {
        m_content = makePaymentTileContent(*m_element, this);
        column->addWidget(m_content);
    }
}

} // namespace vornalis
