/*
 * Lays out the payments tab and keeps it in step with shared application state. Text typed in the
 * search field waits for a timer, goes to the app-wide query through a story function, and comes
 * back by subscription to update the field, the clear button and the page shown. Tiles take
 * another path: a row column builds them from the list model and signals changes, after which the
 * view chains the keyboard order again and picks one of three stacked pages. A tap on a tile's
 * header goes to the model by element identifier, and the model decides which tile is open.
 */
#include "gui/payments/payments_view.h"
#include "gui/payments/payments.h"

#include "business_logic/business_state/app_state/biometry_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/row_widget_column.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/payments/payment_list_model.h"
#include "gui/payments/payment_screens.h"
#include "gui/payments/payment_tiles.h"
#include "gui/theme/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

SafetyHintTile::SafetyHintTile(QWidget* parent) : QFrame(parent)
{
    const AppLocalizations& texts = l10n();
    setObjectName(QStringLiteral("safetyHint"));
    // The unfocused border has the background's colour, so it can't be seen but already takes its
    // 2 pixels: gaining focus recolours it without moving the text.
    setStyleSheet(QStringLiteral("QFrame#safetyHint { background: %1; border-radius: 4px; border: 2px solid %1; }"
                                 "QFrame#safetyHint:focus { border: 2px solid %2; }")
                      .arg(Theme::lightGrey().name(), Theme::orange().name()));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(texts.payment_safety_question());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    auto* first = new QHBoxLayout;
    auto* lock = new QLabel(iconText(Icon::lock), this);
    lock->setFont(Theme::iconFont(20));
    auto* question = new QLabel(texts.payment_safety_question(), this);
    question->setFont(Theme::textFont(14, QFont::Bold));
    question->setMinimumWidth(0);
    // With an Ignored width the layout may make the label narrower than its text, so a long
    // translation can't force a minimum width on the whole tab.
    question->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(lock);
    first->addWidget(question, 1);
    column->addLayout(first);
    m_answer = new QLabel(texts.payment_safety_answer(), this);
    m_answer->setWordWrap(true);
    m_answer->setTextFormat(Qt::PlainText);
    // At most five lines.
    m_answer->setMaximumHeight(m_answer->fontMetrics().lineSpacing() * 5 + 2);
    // Agrees with m_shown, which starts false; toggle() changes both together from here on.
    m_answer->hide();
    column->addWidget(m_answer);
}

void SafetyHintTile::toggle()
{
    m_shown = !m_shown;
    m_answer->setVisible(m_shown);
    // The focus stays on the tile and not on the label, so the answer is also given as the tile's
    // description for screen readers, and emptied when hidden.
    setAccessibleDescription(m_shown ? m_answer->text() : QString());
    if (m_shown) {
        auto* fade = new QGraphicsOpacityEffect(m_answer);
        // The label owns its effect: setting another one, or null, deletes the previous one.
        // Showing fades in, while hiding is immediate.
        m_answer->setGraphicsEffect(fade);
        auto* animation = new QPropertyAnimation(fade, "opacity", m_answer);
        animation->setDuration(200);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The effect serves only the fade. Once it is removed the label paints directly again, and
        // the animation deletes itself.
        connect(animation, &QPropertyAnimation::finished, m_answer, [this] { m_answer->setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void SafetyHintTile::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Acts on the release, and only with the pointer still inside, so a press can be cancelled by
    // dragging off the tile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        toggle();
    }
}

void SafetyHintTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        toggle();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted, so they still reach the
    // parents; the keys handled above stop here.
    QFrame::keyPressEvent(event);
}

PaymentsList::PaymentsList(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 128);
    column->setSpacing(2);
    column->addStretch(1);
    setAccessibleName(l10n().payment_list_name());
    m_model = new PaymentListModel(this);
    // Called for each tile to be made. The tap handler captures the identifier and not the row,
    // because rows shift: if a search removes two elements above the one in row 3, it moves to row
    // 1 and its handler still toggles the right element. Whether a tile is open is fixed when it
    // is constructed.
    m_rows = new RowWidgetColumn(m_model, this, column, [this](int row, QWidget* parent) -> QWidget* {
        const PaymentElementPtr element = m_model->elementAt(row);
        const QString id = element->id;
        return new PaymentTile(
            element, id == m_model->openId(), [this, id] { toggle(id); }, parent);
    });
    connect(m_rows, &RowWidgetColumn::rowsChanged, this, &PaymentsList::tilesChanged);
}

// The casts here and in tile() rely on the factory in the constructor, which makes nothing but
// PaymentTile.
QList<PaymentTile*> PaymentsList::tiles() const
{
    QList<PaymentTile*> tiles;
    for (QWidget* widget : m_rows->widgets()) {
        tiles.append(static_cast<PaymentTile*>(widget));
    }
    return tiles;
}

PaymentTile* PaymentsList::tile(const QString& id) const
{
    return static_cast<PaymentTile*>(m_rows->widgetAt(m_model->rowOf(id)));
}

const QString& PaymentsList::openId() const { return m_model->openId(); }

QList<QWidget*> PaymentsList::tabStops() const { return m_rows->tabStops(); }

void PaymentsList::toggle(const QString& id)
{
    m_model->toggle(id);
    // Looked up after the model has changed, because the tapped tile may have been replaced by a
    // new widget. Focusing the current header keeps a keyboard user on the same element; if it has
    // no tile, the focus is left alone.
    if (PaymentTile* toggled = tile(id)) {
        toggled->header()->setFocus(Qt::OtherFocusReason);
    }
}

PaymentsView::PaymentsView(QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 0);
    body->setSpacing(8);
    m_safety = new SafetyHintTile(this);
    body->addWidget(m_safety);

    m_pages = new QStackedLayout;
    m_emptyPage = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->setContentsMargins(0, 16, 0, 0);
    m_firstElement = new QPushButton(QStringLiteral("+  ") + texts.add_first_element(), m_emptyPage);
    m_firstElement->setAccessibleName(texts.add_first_element());
    m_firstElement->setFlat(true);
    m_firstElement->setCursor(Qt::PointingHandCursor);
    emptyColumn->addWidget(m_firstElement, 0, Qt::AlignLeft);
    emptyColumn->addStretch(1);
    connect(m_firstElement, &QPushButton::clicked, this, [this] { openAddMenu(m_firstElement); });

    auto* scroll = makePageScrollArea(this, PageScrolling::downOnly);
    m_list = new PaymentsList(scroll);
    scroll->setWidget(m_list);

    m_noMatch = new QLabel(texts.no_match(), this);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setWordWrap(true);
    // The order of these three calls sets the page indexes. refreshPage() selects the list by
    // index 1, so its scroll area must stay second.
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(scroll);
    m_pages->addWidget(m_noMatch);
    body->addLayout(m_pages, 1);
    // The gap above the search bar.
    body->addSpacing(64 - 48);
    layout->addLayout(body, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("bottomBar"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 4, 8, 4);
    footerRow->setSpacing(4);
    m_search = new QLineEdit(footer);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(texts.search_hint());
    m_search->setAccessibleName(texts.search_hint());
    // The query lives outside this widget, so a page made during a search starts with its text.
    // setText() doesn't emit textEdited, so this starts no new search.
    m_search->setText(paymentSearchQueryState().value());
    m_clear = makeIconButton(Icon::close, texts.clear_search(), footer, 22);
    m_add = makeIconButton(Icon::add, texts.payment_add_menu(), footer, 26);
    m_add->setProperty("role", QStringLiteral("round"));
    footerRow->addWidget(m_search, 1);
    footerRow->addWidget(m_clear);
    footerRow->addSpacing(4);
    footerRow->addWidget(m_add);
    layout->addWidget(footer);

    // Only the last text of a burst of typing is searched.
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(kSearchDelayMs);
    // Every edit restarts the timer: keys at 0, 100 and 250 ms give a single search, at 450 ms.
    connect(m_search, &QLineEdit::textEdited, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, [this] { storySetPaymentSearchQuery(m_search->text()); });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Drops a search still waiting, since the query is emptied at once below. clear() doesn't
        // emit textEdited either, so the story has to be called explicitly.
        m_searchDelay->stop();
        m_search->clear();
        storySetPaymentSearchQuery(QString());
        // The clear button hides when the query is empty, so the focus can't stay on it.
        m_search->setFocus();
    });
    connect(m_add, &QToolButton::clicked, this, [this] { openAddMenu(); });
    // The search field takes the focus when the tab is shown.
    setFocusProxy(m_search);
    // Each call puts its second widget right after its first, so the pairs must follow one another
    // in the order wanted.
    setTabOrder(m_safety, m_firstElement);
    setTabOrder(m_firstElement, m_list);
    setTabOrder(m_list, m_search);
    setTabOrder(m_search, m_clear);
    setTabOrder(m_clear, m_add);

    // The list follows its model; the search text only changes the field and which page shows.
    connect(m_list, &PaymentsList::tilesChanged, this, [this] {
        refreshTabOrder();
        refreshPage();
    });
    subscribe(this, paymentSearchQueryState(), [this] { refreshSearch(); });
    subscribe(this, currentVault(), [this] { refreshSafetyHint(); });
    // Setting or removing the master password changes the vault's state.
    subscribe(this, vaultStateUpdateCounter(), [this] { refreshSafetyHint(); });
    // Sets the starting state by the same functions that later changes use. They read most of the
    // members, so they run once everything is built.
    refreshSafetyHint();
    refreshSearch();
    refreshTabOrder();
}

QWidget* PaymentsView::firstFocus() const { return m_search; }

// isHidden() tells whether the tile itself was hidden, so the answer is right even while the tab
// or the window isn't on screen.
SafetyHintTile* PaymentsView::safetyHint() const { return m_safety->isHidden() ? nullptr : m_safety; }

void PaymentsView::refreshSafetyHint()
{
    // The answer says a password is needed to read the data: true only when the personal vault
    // has a master password of its own (an organisation vault shows no hint).
    const auto vault = currentVault().value();
    // With no vault open the first test fails, which hides the hint and keeps the later ones from
    // reading a null vault.
    m_safety->setVisible(vault && !vault->isPro && hasPassword(*vault));
}

void PaymentsView::refreshSearch()
{
    const QString search = paymentSearchQueryState().value();
    m_clear->setVisible(!search.isEmpty());
    // While the timer runs, the field is ahead of the query: with "visa" typed and "vis" still the
    // query, copying it back would lose a letter. Equal texts are skipped too, as setText() would
    // move the cursor to the end.
    if (m_search->text() != search && !m_searchDelay->isActive()) {
        m_search->setText(search);
    }
    // Needed even when the list stays the same: in a vault without elements, typing goes from no
    // rows to no rows, yet the page must change.
    refreshPage();
}

void PaymentsView::refreshPage()
{
    if (m_list->model()->rowCount() > 0) {
        m_pages->setCurrentIndex(1);
    } else {
        // The model holds filtered rows, so zero rows alone can't tell an empty list from a failed
        // search; the query decides.
        const bool searching = !paymentSearchQueryState().value().isEmpty();
        m_pages->setCurrentWidget(searching ? static_cast<QWidget*>(m_noMatch) : m_emptyPage);
    }
}

void PaymentsView::refreshTabOrder()
{
    // The rows are made after the search bar, so they would come last to the keyboard: they go
    // back between the first-element button and the search field, in the order they show.
    chainTabOrder(m_firstElement, m_list->tabStops(), m_search);
}

void PaymentsView::openAddMenu(QWidget* anchor)
{
    // m_menu stays set until the menu is destroyed, a little after it closes, so at most one
    // exists at a time.
    if (m_menu) {
        return;
    }
    const AppLocalizations& texts = l10n();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("paymentAddMenu"));
    m_menu->setAccessibleName(texts.payment_add_menu());
    QAction* card = m_menu->addAction(Theme::glyphIcon(paymentIcon(PaymentKind::creditCard), Theme::blue()),
                                      texts.add_credit_card());
    QAction* iban =
        m_menu->addAction(Theme::glyphIcon(paymentIcon(PaymentKind::iban), Theme::blue()), texts.add_iban());
    // The menu closes before the screen opens, however the entry was chosen.
    QMenu* menu = m_menu;
    connect(card, &QAction::triggered, menu, [menu] {
        menu->close();
        openCreditCardCreation();
    });
    connect(iban, &QAction::triggered, menu, [menu] {
        menu->close();
        openIbanCreation();
    });
    // The menu deletes itself on closing. Without this reset the pointer would dangle and the test
    // at the top would refuse every later menu.
    connect(m_menu, &QObject::destroyed, this, [this] { m_menu = nullptr; });
    // Opens under the button pressed, or upwards from the add button at the bottom. Not exec(): the
    // event loop is never nested.
    const QSize size = m_menu->sizeHint();
    // The menu has no final size before it shows, so its size hint is used. For a 200 x 90 menu
    // and a button 40 wide the offset is (-160, -90): the right edges line up and the menu ends at
    // the button's top.
    m_menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height()))
                         : m_add->mapToGlobal(QPoint(m_add->width() - size.width(), -size.height())));
    // Preselects the first entry, so Enter works without an arrow key first.
    m_menu->setActiveAction(card);
}

QWidget* makePaymentsPage(QWidget* parent) { return new PaymentsView(parent); }

} // namespace vornalis
