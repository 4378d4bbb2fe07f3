#include "gui/credentials/credentials_view.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/folded_folders.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/add_menu_flows.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credential_menus.h"
#include "gui/credentials/filter_sheet.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/exchange/exchange.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/current_row.h"
#include "gui/kit/shortcuts.h"
#include "gui/kit/speed_dial.h"
#include "gui/kit/steady_label.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/sharing.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Enter and Space on a folder row fold or unfold it, as a click does; in selection mode Space
// ticks or unticks a credential. The menu key, Shift+F10 and a right click open the row's menu, as
// a click on its menu button does.
class CredentialListView : public QListView {
public:
    using QListView::QListView;
    // Whether the last click released on a row's header (an unfolded row's cards lie below it).
    bool releasedOnHeader = false;
    // After every layout of the rows.
    std::function<void()> onLayout;
    std::function<void(int)> onActivate;
    std::function<bool(int)> onToggle;
    std::function<void(int, QPoint)> onMenu;
    // The row's access button (a shared vault's root, or a credential shared on its own).
    std::function<bool(int)> onAccesses;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool ctrlReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && event->modifiers().testFlag(Qt::ControlModifier);
        if (ctrlReturn && currentIndex().isValid() && onAccesses(currentIndex().row())) {
            event->accept();
            return;
        }
        const bool menuKey =
            event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
        if (menuKey && currentIndex().isValid()) {
            const QRect rect = visualRect(currentIndex());
            onMenu(currentIndex().row(),
                   viewport()->mapToGlobal(QPoint(rect.right() - 40, rect.top() + CredentialRowDelegate::kRowHeight)));
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Space && currentIndex().isValid() && onToggle(currentIndex().row())) {
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && currentIndex().isValid()) {
            onActivate(currentIndex().row());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            setCurrentIndex(index);
            onMenu(index.row(), event->globalPos());
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const auto* model = qobject_cast<const CredentialListModel*>(this->model());
        const auto* line = model && index.isValid() ? model->rowAt(index.row()) : nullptr;
        if (event->button() == Qt::LeftButton && line && line->element
            && CredentialRowDelegate::isOnAccesses(visualRect(index), *line->element, event->position().toPoint())) {
            setCurrentIndex(index);
            onAccesses(index.row());
            event->accept();
            return;
        }
        if (event->button() == Qt::LeftButton && index.isValid()
            && CredentialRowDelegate::isOnTrailing(visualRect(index), event->position().toPoint())) {
            setCurrentIndex(index);
            if (!onToggle(index.row())) {
                onMenu(index.row(), event->globalPosition().toPoint());
            }
            event->accept();
            return;
        }
        releasedOnHeader =
            index.isValid() && event->position().y() < visualRect(index).top() + CredentialRowDelegate::kRowHeight;
        QListView::mouseReleaseEvent(event);
    }
    void updateGeometries() override
    {
        QListView::updateGeometries();
        if (onLayout) {
            onLayout();
        }
    }
};

// Whether two states of a credential show the same cards.
bool sameCredential(const CredentialElementState& a, const CredentialElementState& b)
{
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case CredentialKind::internetAccount:
        return static_cast<const InternetAccountState&>(a) == static_cast<const InternetAccountState&>(b);
    case CredentialKind::secureCode:
        return static_cast<const SecureCodeState&>(a) == static_cast<const SecureCodeState&>(b);
    case CredentialKind::connectorAccount:
        return static_cast<const ConnectorAccountState&>(a) == static_cast<const ConnectorAccountState&>(b);
    case CredentialKind::folder:
        break;
    }
    return false;
}

QWidget* makeTileContent(const CredentialPtr& element, QWidget* parent)
{
    switch (element->kind()) {
    case CredentialKind::internetAccount:
        return new InternetAccountTileContent(std::static_pointer_cast<const InternetAccountState>(element), parent);
    case CredentialKind::secureCode: {
        const auto& code = static_cast<const SecureCodeState&>(*element);
        return new SecureCodeTileContent(code.code, code.note, parent);
    }
    case CredentialKind::connectorAccount:
        return new ConnectorAccountTile(static_cast<const ConnectorAccountState&>(*element), parent);
    case CredentialKind::folder:
        break;
    }
    return nullptr;
}

QString barText(int count, QString (AppLocalizations::*zero)() const, QString (AppLocalizations::*one)() const,
                QString (AppLocalizations::*other)(const QString&) const)
{
    const AppLocalizations& texts = l10n();
    if (count == 0) {
        return (texts.*zero)();
    }
    return count == 1 ? (texts.*one)() : (texts.*other)(QString::number(count));
}

} // namespace

ShieldStatistics::ShieldStatistics(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(64, 6, 64, 0);
    row->setSpacing(0);
    const QColor colours[3] = {Theme::red(), Theme::orange(), Theme::teal()};
    for (int i = 0; i < 3; ++i) {
        m_bars[i] = new QWidget(this);
        m_bars[i]->setFixedHeight(4);
        m_bars[i]->setStyleSheet(QStringLiteral("background: %1;").arg(colours[i].name()));
        row->addWidget(m_bars[i]);
    }
    refresh();
}

std::array<int, 3> ShieldStatistics::shares(int weak, int medium, int strong)
{
    const int total = weak + medium + strong;
    if (total == 0) {
        return {0, 0, 0};
    }
    return {weak * 100 / total, medium * 100 / total, strong * 100 / total};
}

void ShieldStatistics::setListHasPassword(bool hasPassword)
{
    if (m_listHasPassword != hasPassword) {
        m_listHasPassword = hasPassword;
        refresh();
    }
}

void ShieldStatistics::refresh()
{
    const int counts[3] = {useAccountCount(Strength::weak), useAccountCount(Strength::medium),
                           useAccountCount(Strength::strong)};
    const auto share = shares(counts[0], counts[1], counts[2]);
    const QString tips[3] = {
        barText(counts[0], &AppLocalizations::weak_zero, &AppLocalizations::weak_one, &AppLocalizations::weak_other),
        barText(counts[1], &AppLocalizations::medium_zero, &AppLocalizations::medium_one,
                &AppLocalizations::medium_other),
        barText(counts[2], &AppLocalizations::strong_zero, &AppLocalizations::strong_one,
                &AppLocalizations::strong_other)};
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (int i = 0; i < 3; ++i) {
        row->setStretch(i, share[i]);
        m_bars[i]->setVisible(share[i] > 0);
        m_bars[i]->setToolTip(tips[i]);
        m_bars[i]->setAccessibleName(tips[i]);
    }
    // The counts are the whole vault's; the bar shows over a list that holds a password.
    setVisible(m_listHasPassword && counts[0] + counts[1] + counts[2] > 0);
}

CredentialsView::CredentialsView(QWidget* parent) : CredentialsTab(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The strength bar and the fold-all button keep their room while hidden: coming and going with
    // the search and the first folder, they must not move the rows under the user.
    m_statistics = new ShieldStatistics(this);
    keepRoomWhenHidden(m_statistics);
    layout->addWidget(m_statistics);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 8, 0);
    m_folding = makeIconButton(Icon::unfoldLess, texts.collapse_all(), this);
    keepRoomWhenHidden(m_folding);
    top->addWidget(m_folding);
    top->addStretch(1);
    layout->addLayout(top);

    m_pages = new QStackedLayout;
    m_model = new CredentialListModel(this);
    auto* list = new CredentialListView(this);
    list->onActivate = [this](int row) { activate(row); };
    list->onToggle = [this](int row) {
        const auto* line = m_model->rowAt(row);
        return line && toggleRowSelection(line->element);
    };
    list->onMenu = [this](int row, QPoint at) {
        if (const auto* line = m_model->rowAt(row)) {
            openRowMenu(line->element, m_list, at);
        }
    };
    list->onAccesses = [this](int row) {
        const auto* line = m_model->rowAt(row);
        if (!line || !line->element || !CredentialRowDelegate::hasAccessesButton(*line->element)) {
            return false;
        }
        // A credential shared on its own is named on the screen; a shared folder by its vault.
        const bool single = line->element->kind() != CredentialKind::folder;
        openSharedVaultAccesses(line->element->id, single ? std::optional<QString>(line->element->name) : std::nullopt);
        return true;
    };
    m_cardsLayer = new QWidget(this);
    m_cardsLayer->hide();
    m_cardsLayer->installEventFilter(this);
    list->onLayout = [this] { placeExpanded(); };
    m_list = list;
    m_list->setModel(m_model);
    m_delegate = new CredentialRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // The unfolded credential's row is taller than the others, and its height follows the list's
    // width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAccessibleName(texts.credentials_list_name());
    m_list->setMouseTracking(true);
    keepCurrentRowWithTheFocus(m_list);
    connect(m_list, &QListView::clicked, this, [this, list](const QModelIndex& index) {
        if (list->releasedOnHeader) {
            activate(index.row());
        }
    });
    m_list->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeExpanded(); });
    // Tab into the cards of an unfolded credential scrolls them into view (a click does not: the
    // button would move away from under the pointer before it is released).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_content && now && m_content->isAncestorOf(now) && QGuiApplication::mouseButtons() == Qt::NoButton) {
            keepInView(now);
        }
    });
    m_empty = new QLabel(texts.credentials_empty(), this);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_empty->setContentsMargins(32, 24, 32, 24);
    m_noMatch = new QLabel(texts.no_match(), this);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_noMatch);
    layout->addLayout(m_pages, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("bottomBar"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 4, 8, 4);
    m_search = new QLineEdit(footer);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(texts.search_hint());
    m_search->setAccessibleName(texts.search_hint());
    m_search->setToolTip(Theme::withShortcut(texts.search_hint(), shortcuts::search()));
    m_search->setText(searchState().value());
    // "Clear filters" lies over the right end of the search field: coming and going as the user
    // types, it moves neither the field nor the buttons beside it.
    m_clearFilters = new QPushButton(texts.clear_filters(), m_search);
    m_clearFilters->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; border: 2px solid %1;"
                       " padding: 0 12px; }"
                       "QPushButton:focus { border-color: #0b2e57; }")
            .arg(Theme::orange().name()));
    m_clearFilters->setCursor(Qt::ArrowCursor);
    m_clearFilters->hide();
    m_search->installEventFilter(this);
    auto* filterButton = makeCredentialFilterButton(footer);
    footerRow->addWidget(m_search, 1);
    footerRow->addWidget(filterButton);
    // The add menu, opening upwards over the list.
    const QPointer<QWidget> tab(this);
    m_addAccount =
        new SpeedDialButton(texts.add_menu_name(),
                            {{texts.add_an_account(), Icon::web, [] { openInternetAccountCreation(); },
                              Theme::withShortcut(texts.add_an_account(), shortcuts::newAccount())},
                             {texts.add_secure_code(), Icon::dialpad, [] { openSecureCodeCreation(); }},
                             {texts.add_folder(), Icon::folder, [tab] { addFolderFlow(tab); }},
                             {texts.create_shared_folder(), Icon::folderShared, [tab] { createSharedFolderFlow(tab); }},
                             {texts.import_list_of_credentials(), Icon::save, [] { openImportCredentials(); }}},
                            footer);
    footerRow->addWidget(m_addAccount);
    layout->addWidget(footer);

    // Only the last text of a burst of typing is searched.
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(kSearchDelayMs);
    connect(m_search, &QLineEdit::textEdited, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, [this] { setSearch(m_search->text()); });
    connect(m_clearFilters, &QPushButton::clicked, this, [this] {
        m_searchDelay->stop();
        m_search->clear();
        setSearch(QString());
        resetFilter();
        m_search->setFocus();
    });
    connect(m_folding, &QToolButton::clicked, this, [this] {
        const FolderTreePtr tree = filteredCredentials().value();
        const QStringList all = tree ? tree->allSubFolderIds() : QStringList();
        if (FoldedFolders::currentSet().size() == all.size()) {
            FoldedFolders::bulkSetFoldingState({});
        } else {
            FoldedFolders::bulkSetFoldingState(all);
        }
    });
    // Tab follows the screen: the fold-all button at the top, the list, then the search bar.
    setTabOrder(m_folding, m_list);
    setTabOrder(m_list, m_search);
    setTabOrder(m_search, filterButton);
    setTabOrder(filterButton, m_clearFilters);
    setTabOrder(m_clearFilters, m_addAccount);

    // One value holds all the rows are made from and changes once per change: one new list each.
    subscribe(this, credentialListInputs(), [this] { rebuild(); });
    // Selection mode swaps the credentials' menus for checkboxes.
    subscribe(this, SelectedCredentials::valueNotifier(), [this] { m_list->viewport()->update(); });
    subscribe(this, internetAccountListState(), [this] { m_statistics->refresh(); });
    rebuild();
}

QWidget* CredentialsView::firstFocus() const { return m_search; }

void CredentialsView::focusSearch() { m_search->setFocus(Qt::ShortcutFocusReason); }

void CredentialsView::focusList()
{
    // An empty list, or one the search left empty, shows in its place a text that takes no keyboard.
    if (m_pages->currentWidget() == m_list) {
        m_list->setFocus(Qt::OtherFocusReason);
    } else {
        m_search->setFocus(Qt::OtherFocusReason);
    }
}

void CredentialsView::rebuild()
{
    const CredentialListInputs& inputs = credentialListInputs().value();
    const FolderTreePtr tree = inputs.tree;
    const QString search = inputs.search;
    const CredentialFilterPtr filter = inputs.filter;
    const QSet<QString> foldedSet = inputs.folded;
    const bool hasFilters = filter && filter->hasFilters();
    const bool empty = !tree || tree->listItemCount() == 0;
    showClearFilters(!search.isEmpty() || hasFilters);
    m_statistics->setListHasPassword(tree && tree->hasAtLeastOnePassword());
    if (m_search->text() != search && !m_searchDelay->isActive()) {
        m_search->setText(search);
    }
    if (empty) {
        // The list leaves the tab: the credential unfolded in it is forgotten.
        m_model->setExpandedId(QString());
        m_model->setRows({});
        showExpanded();
        m_pages->setCurrentWidget(search.isEmpty() && !hasFilters ? m_empty : m_noMatch);
        m_folding->hide();
        return;
    }
    // The keyboard stays on the same element across the new rows, and on the same credential or
    // folder once shared or no longer shared (it comes back under a new identifier).
    const auto* current = m_model->rowAt(keyboardRow(m_list).row());
    const CredentialPtr currentElement = current ? current->element : nullptr;
    // While searching every folder is open; the stored folding comes back with an empty search.
    const QSet<QString> folded = search.isEmpty() ? foldedSet : QSet<QString>();
    m_model->setRows(tree->getFlatListOfFoldersAndItems(folded));
    m_pages->setCurrentWidget(m_list);
    showExpanded();
    if (currentElement) {
        int row = m_model->rowOf(currentElement->id);
        if (row < 0) {
            row = m_model->rowInPlaceOf(*currentElement);
        }
        if (row >= 0) {
            // Without scrolling: the user may have scrolled away from it.
            setKeyboardRow(m_list, m_model->index(row));
        }
    }

    const QStringList folders = tree->allSubFolderIds();
    m_folding->setVisible(folders.size() != 1);
    const bool allFolded = foldedSet.size() == folders.size();
    const QString name = allFolded ? l10n().expand_all() : l10n().collapse_all();
    m_folding->setText(iconText(allFolded ? Icon::unfoldMore : Icon::unfoldLess));
    m_folding->setToolTip(name);
    m_folding->setAccessibleName(name);
}

void CredentialsView::showClearFilters(bool shown)
{
    m_clearFilters->setVisible(shown);
    placeClearFilters();
}

void CredentialsView::placeClearFilters()
{
    // 2 pixels from the field's top, right and bottom edges; the text typed stops short of it.
    const int height = std::max(0, m_search->height() - 4);
    const int width = m_clearFilters->sizeHint().width();
    m_clearFilters->setGeometry(m_search->width() - 2 - width, 2, width, height);
    const QMargins margins = m_search->textMargins();
    m_search->setTextMargins(margins.left(), margins.top(), m_clearFilters->isVisible() ? width + 2 : 0,
                             margins.bottom());
}

void CredentialsView::activate(int row)
{
    const auto* line = m_model->rowAt(row);
    // What the filter forced open stays open.
    if (!line || !line->element || line->isForcedUnfolded) {
        return;
    }
    if (line->element->kind() != CredentialKind::folder) {
        // One credential unfolded at a time; a second tap folds it.
        m_model->setExpandedId(m_model->isExpanded(row) ? QString() : line->element->id);
        showExpanded();
        m_list->doItemsLayout();
        m_list->setCurrentIndex(m_model->index(row));
        m_list->scrollTo(m_model->index(row));
        return;
    }
    FoldedFolders::switchFolderState(line->element->id);
}

void CredentialsView::showExpanded()
{
    const auto* line = m_model->rowAt(m_model->expandedRow());
    const CredentialPtr element = line ? line->element : nullptr;
    // The same credential keeps its cards, and what they show (a password shown, a code).
    if (!(m_content && element && m_shownCredential && sameCredential(*m_shownCredential, *element))) {
        const bool hadFocus = m_content && m_content->isAncestorOf(QApplication::focusWidget());
        if (m_content) {
            // Maybe in the middle of one of its own signals.
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = element ? makeTileContent(element, m_cardsLayer) : nullptr;
        m_shownCredential = m_content ? element : nullptr;
        if (m_content) {
            m_content->installEventFilter(this);
            // Tab goes from the list to the cards' buttons, in their own order, then on to the
            // search bar (which follows the list's own parts).
            QList<QWidget*> buttons;
            for (QWidget* w = m_content->nextInFocusChain(); w != m_content; w = w->nextInFocusChain()) {
                if (m_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
                    buttons.append(w);
                }
            }
            QWidget* previous = m_list;
            for (QWidget* button : buttons) {
                setTabOrder(previous, button);
                previous = button;
            }
            m_content->show();
        }
        if (hadFocus) {
            m_list->setFocus(Qt::OtherFocusReason);
        }
    }
    m_delegate->setExpandedContent(m_content);
    placeExpanded();
}

void CredentialsView::placeExpanded()
{
    const int row = m_model->expandedRow();
    if (!m_content || row < 0 || !m_list->isVisibleTo(this)) {
        m_cardsLayer->hide();
        return;
    }
    // The layer covers the rows' area exactly: its coordinates are the rows'.
    const QWidget* viewport = m_list->viewport();
    const QRect cards = CredentialRowDelegate::contentRect(m_list->visualRect(m_model->index(row)));
    const QRect visible = cards.intersected(QRect(QPoint(0, 0), viewport->size()));
    m_content->setGeometry(cards);
    if (visible.isEmpty()) {
        // Scrolled out of view: clipped away whole (the keyboard may stay on one of its buttons).
        m_cardsLayer->setGeometry(QRect(viewport->mapTo(this, QPoint(0, 0)), QSize(0, 0)));
    } else {
        m_cardsLayer->setGeometry(QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size()));
        m_cardsLayer->setMask(QRegion(visible));
    }
    m_cardsLayer->raise();
    m_cardsLayer->show();
}

void CredentialsView::keepInView(QWidget* widget)
{
    const QRect area = m_list->viewport()->rect();
    const QRect rect(widget->mapTo(m_cardsLayer, QPoint(0, 0)), widget->size());
    QScrollBar* bar = m_list->verticalScrollBar();
    if (rect.top() < area.top()) {
        bar->setValue(bar->value() - (area.top() - rect.top()) - 8);
    } else if (rect.bottom() > area.bottom()) {
        bar->setValue(bar->value() + (rect.bottom() - area.bottom()) + 8);
    }
}

void CredentialsView::hideEvent(QHideEvent* event)
{
    CredentialsTab::hideEvent(event);
    // Another tab took the place of this one (a screen opened above it hides it without hiding
    // it itself): the unfolded credential is forgotten.
    if (isHidden() && !m_model->expandedId().isEmpty()) {
        m_model->setExpandedId(QString());
        showExpanded();
    }
}

bool CredentialsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::Resize) {
        placeClearFilters();
    }
    // The wheel over the cards scrolls the list, as over any row.
    if (watched == m_cardsLayer && event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(m_list->viewport(), event);
        return true;
    }
    // The list moved or changed size (the statistics bar came or went): the cards follow.
    if (watched == m_list && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeExpanded();
    }
    // The cards grew or shrank (a code shown, a longer text): the row follows. A new text of the
    // same height (the seconds of a one-time code) leaves the rows alone.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && m_model->expandedRow() >= 0
        && CredentialRowDelegate::contentHeight(*m_content, m_content->width()) != m_content->height()) {
        Q_EMIT m_delegate->sizeHintChanged(m_model->index(m_model->expandedRow()));
    }
    return CredentialsTab::eventFilter(watched, event);
}

CredentialsTab* makeCredentialsTab(QWidget* parent) { return new CredentialsView(parent); }

} // namespace vornalis
