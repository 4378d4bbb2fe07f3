/*
 * Shows the members of an organisation shared vault and lets the user change them, then searches
 * colleagues to invite. Each screen owns a list object that loads through a fetch coroutine. A
 * listener on its result calls rebuild(), which throws the old rows away and builds new ones for
 * the loading, failed or loaded state. Actions run as coroutines: ask for confirmation, run a
 * story, then reload the list or finish the screen. Such a coroutine can outlive its screen, so it
 * keeps a QPointer and tests it before touching the screen again. The invitation screen answers
 * true when done, which makes the members screen reload.
 */
#include "gui/sharing/pro_shared_vault_screens.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/shared_vault/pro_shared_vault_recipient_stories.h"
#include "business_logic/stories/story_frame.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/failure_notice.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/loading_overlay.h"
#include "gui/theme/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace vornalis {

namespace {

// Restarted at each change of the search field: with letters typed at 0, 100 and 200 ms, the
// search runs once, at about 400 ms.
constexpr int kSearchDebounceMs = 200;

// Null when no vault is current or when the current one is not an organisation vault, so callers
// have to test the result. The vault is looked up anew on each call, which is what lets the fetch
// functions below follow a change of vault.
std::shared_ptr<ProVaultOrchestrator> currentProVault()
{
    const auto current = currentVault().value();
    if (!current || !current->isPro) {
        return nullptr;
    }
    return proVault(current->index);
}

// Handed to the members list as its loader. Being a coroutine, it does not throw at the call: the
// exception is kept in the task and comes out where the task is awaited. The local shared pointer
// keeps the orchestrator alive until the answer arrives, even if another vault becomes current
// meanwhile.
QCoro::Task<QList<ProSharedVaultRecipientWithEmail>> fetchMembers(std::int64_t sharedVaultId)
{
    const std::shared_ptr<ProVaultOrchestrator> vault = currentProVault();
    if (!vault) {
        throw VaultLockedException();
    }
    co_return co_await vault->getRecipientsForSharedVaults(sharedVaultId);
}

// The search text is taken by value so that it lives in the coroutine's own frame, whatever
// becomes of the caller's string while the search is running.
QCoro::Task<QStringList> fetchCandidates(QString searchText)
{
    const std::shared_ptr<ProVaultOrchestrator> vault = currentProVault();
    if (!vault) {
        throw VaultLockedException();
    }
    co_return co_await vault->getMatchingEmailAddressesForSharing(std::move(searchText));
}

// Finds the current vault's address by its index among the listed organisation vaults. Empty when
// no vault is current or none of them has that index.
QString myProEmail()
{
    const auto current = currentVault().value();
    if (!current) {
        return {};
    }
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (const ProVaultPublicDescription* pro = description.pro(); pro && pro->index == current->index) {
            return pro->email;
        }
    }
    return {};
}

// The reason of a failed right change: the failure's sentence, or the generic one.
QString proFailureReason(const std::exception_ptr& failure) { return errorSentence(failure); }

// Rows are rebuilt from a click on one of them: each old row leaves the screen at once and is
// deleted once its own signal is over.
void clearLayout(QVBoxLayout* layout)
{
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of.
    // Stretches and spacings are items without a widget. Detaching the widget from its parent also
    // matters for the lookups: findChild() on the list must not find a button of a row that is
    // already on its way out.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// Rows added to a shown list show now, not at the next turn of the event loop.
void showRows(QVBoxLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* widget = layout->itemAt(i)->widget()) {
            widget->show();
        }
    }
}

// The loader, error and retry rows shared by both screens.
QWidget* loaderRow(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->addStretch(1);
    row->addWidget(new Spinner(Theme::blue(), holder));
    row->addStretch(1);
    return holder;
}

// The retry is connected with the row itself as context, so the connection ends with the row.
// Retrying may rebuild the list while the button's click is still being delivered; clearLayout()
// allows for that by deleting the row later.
QWidget* errorRow(QWidget* parent, std::function<void()> retry)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    auto* text = new QLabel(l10n().an_error_occured(), holder);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(8);
    auto* again = new QPushButton(l10n().pro_retry(), holder);
    QObject::connect(again, &QPushButton::clicked, holder, std::move(retry));
    column->addWidget(again, 0, Qt::AlignHCenter);
    return holder;
}

// Returns the scroll area and gives back, through the two pointers, the widget that parents the
// rows and the layout that holds them. The bottom margin of 128 lets the last row scroll clear of
// the button floating over the list: the round one takes 56 pixels plus 24 of distance, 80 in all.
QScrollArea* scrollingList(QWidget* screen, QWidget** content, QVBoxLayout** layout)
{
    auto* scroll = makePageScrollArea(screen, PageScrolling::downOnly);
    *content = new QWidget(scroll);
    *layout = new QVBoxLayout(*content);
    (*layout)->setContentsMargins(16, 8, 16, 128);
    (*layout)->setSpacing(0);
    scroll->setWidget(*content);
    return scroll;
}

QString actionLabel(ProContactAction action)
{
    const AppLocalizations& texts = l10n();
    switch (action) {
    case ProContactAction::exclude:
        return texts.pro_exclude_entry();
    case ProContactAction::leave:
        return texts.pro_leave_entry();
    case ProContactAction::makeOwner:
        return texts.pro_make_owner();
    case ProContactAction::makeNotOwner:
        return texts.pro_remove_ownership();
    }
    // Reached by no named action. The switch has no default, so that a compiler can warn when an
    // action is added without a label.
    return {};
}

} // namespace

// --- Members ---------------------------------------------------------------------------------------

ProSharedVaultInfosScreen::ProSharedVaultInfosScreen(QString elementId, std::optional<QString> elementName,
                                                     QWidget* parent)
    : Screen(parent),
      m_elementId(std::move(elementId)),
      m_elementName(std::move(elementName)),
      m_sharedVaultId(ElementIDX::parentSharedVaultID(m_elementId).toLongLong())
{
    // The shared vault id was worked out in the initialiser list from m_elementId, not from the
    // parameter, which had already been moved from. This relies on m_elementId being declared
    // before m_sharedVaultId. The name shown comes from the element when there is one, else from
    // the vault; with no organisation vault current it stays empty.
    if (m_elementName) {
        m_name = *m_elementName;
    } else if (const auto vault = currentProVault()) {
        m_name = vault->getSharedVaultName(m_elementId);
    }
    m_myEmail = myProEmail();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_appBar = new AppBar(l10n().pro_accesses_title(m_name), true, this);
    outer->addWidget(m_appBar);
    outer->addWidget(scrollingList(this, &m_content, &m_contentLayout), 1);
    // The button is a child of the screen and not of the layout: it floats over the list, and
    // placeAddButton() sets its position by hand.
    m_add = makeIconButton(Icon::group, l10n().pro_add_recipients(), this, 24);
    m_add->setAccessibleName(l10n().pro_add_recipients().trimmed());
    m_add->setProperty("role", QStringLiteral("round"));
    m_add->setFixedSize(56, 56);
    m_add->setStyleSheet(QStringLiteral("QToolButton { border-radius: 28px; }"));
    m_add->hide();
    // The returned task is dropped, which does not stop it: a QCoro task starts at once and runs
    // on by itself. That is why openAddition() watches over the screen's lifetime.
    connect(m_add, &QToolButton::clicked, this, [this] { openAddition(); });

    m_list = std::make_unique<ProSharedVaultRecipientList>(fetchMembers, m_sharedVaultId);
    // The list belongs to the screen: it is listened to until the screen's own destructor.
    m_listener = const_cast<ValueNotifier<RecipientListResult>&>(m_list->result()).addListener([this] { rebuild(); });
    // Another vault made current: its members, seen by its user.
    subscribe(this, currentVault(), [this] {
        // The address comes first, because the rebuild that follows the new load uses it to tell
        // which row is the user's. The same fetch function is passed again: it asks for the
        // current vault when it runs.
        m_myEmail = myProEmail();
        m_list->setSharedVault(fetchMembers, m_sharedVaultId);
    });
    // Shows the list's present state at once; later changes come through the listener. The content
    // layout, the add button and the user's address must all be set by now.
    rebuild();
}

ProSharedVaultInfosScreen::~ProSharedVaultInfosScreen()
{
    // The list still exists here, since members are destroyed after this body has run. Once the
    // listener is removed, nothing can call rebuild() on a screen being taken apart.
    const_cast<ValueNotifier<RecipientListResult>&>(m_list->result()).removeListener(m_listener);
}

QWidget* ProSharedVaultInfosScreen::firstFocus()
{
    // isVisibleTo() asks whether the button would show if the screen did, so the answer is right
    // even before the screen itself is displayed.
    if (m_add->isVisibleTo(this)) {
        return m_add;
    }
    // A member's menu, or the retry of a failed load.
    if (auto* first = m_content->findChild<QAbstractButton*>()) {
        return first;
    }
    // While the members load the list holds nothing to stand on: the back arrow has the keyboard
    // until they show.
    m_keyboardAwaitsMembers = true;
    return m_appBar->backButton();
}

void ProSharedVaultInfosScreen::reload() { m_list->reload(); }

void ProSharedVaultInfosScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    placeAddButton();
}

void ProSharedVaultInfosScreen::placeAddButton()
{
    // 24 pixels from the right and bottom edges: on a screen 400 wide, the 56 pixel button stands
    // at x = 320. It is raised so that the list does not cover it.
    m_add->move(width() - m_add->width() - 24, height() - m_add->height() - 24);
    m_add->raise();
}

QToolButton* ProSharedVaultInfosScreen::menuButtonOf(const QString& email) const
{
    for (auto* button : m_content->findChildren<QToolButton*>()) {
        if (button->property("memberEmail").toString() == email) {
            return button;
        }
    }
    return nullptr;
}

// Runs at construction and at each change of the list's result. The add button is hidden first and
// shown again in the loaded case alone, so the two early returns leave it hidden.
void ProSharedVaultInfosScreen::rebuild()
{
    clearLayout(m_contentLayout);
    const RecipientListResult& result = m_list->result().value();
    m_add->hide();
    if (std::holds_alternative<RecipientListLoading>(result)) {
        m_contentLayout->addStretch(1);
        m_contentLayout->addWidget(loaderRow(m_content));
        m_contentLayout->addStretch(1);
        // The keyboard is not moved here: the wait noted by firstFocus() has to last through the
        // loading, until members or an error show.
        showRows(m_contentLayout);
        return;
    }
    if (std::holds_alternative<RecipientListError>(result)) {
        m_contentLayout->addStretch(1);
        m_contentLayout->addWidget(errorRow(m_content, [this] { m_list->reload(); }));
        m_contentLayout->addStretch(1);
        showRows(m_contentLayout);
        placeKeyboardOnMembers();
        return;
    }
    // The view made from the members and the user's own address decides the order of the rows,
    // which one is mine, what each menu offers and whether members can be added. The code below
    // just draws it.
    const ProSharedVaultMembersView view =
        proSharedVaultMembersView(std::get<RecipientList>(result).recipients, m_myEmail);
    const AppLocalizations& texts = l10n();
    bool first = true;
    for (const ProSharedVaultMemberRow& shown : view.rows) {
        const ProSharedVaultRecipientWithEmail& member = shown.member;
        // Dividers go between rows, not around them: three members give two.
        if (!first) {
            m_contentLayout->addWidget(makeDivider(m_content));
        }
        first = false;
        auto* row = new QWidget(m_content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 10, 8, 10);
        auto* email = new QLabel(shown.isMe ? texts.pro_member_me(member.email) : member.email, row);
        // Without this, QLabel would guess the format and could render an address that looks like
        // markup.
        email->setTextFormat(Qt::PlainText);
        email->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // With its size hint ignored and a stretch of 1, a long address takes the width that is
        // left instead of pushing the owner label and menu button out of the row.
        email->setMinimumWidth(0);
        email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(email, 1);
        if (member.isManager) {
            auto* owner = new QLabel(texts.pro_owner(), row);
            Theme::setTextRole(owner, TextRole::Accent);
            line->addWidget(owner);
        }
        if (!shown.menu.isEmpty()) {
            auto* menuButton = makeIconButton(Icon::moreVert, texts.pro_member_menu(member.email), row);
            // The key by which menuButtonOf() finds this button again.
            menuButton->setProperty("memberEmail", member.email);
            auto* menu = new QMenu(menuButton);
            for (const ProContactMenuEntry& offered : shown.menu) {
                if (offered.dividerBefore) {
                    menu->addSeparator();
                }
                const ProContactAction action = offered.action;
                QAction* entry = action == ProContactAction::exclude
                    ? menu->addAction(Theme::glyphIcon(Icon::removeCircleOutline, Theme::red()), actionLabel(action))
                    : menu->addAction(actionLabel(action));
                entry->setEnabled(offered.enabled);
                // The action is also kept on the entry as a number, so an entry can be recognised
                // without relying on its translated text.
                entry->setData(static_cast<int>(action));
                // The member is captured by value: the row and the list it came from may be
                // replaced before the action is over.
                connect(entry, &QAction::triggered, this, [this, action, member] { onAction(action, member); });
            }
            openMenuOnPress(menuButton, menu);
            line->addWidget(menuButton);
        }
        m_contentLayout->addWidget(row);
    }
    m_contentLayout->addStretch(1);
    showRows(m_contentLayout);
    // Visibility is settled before the keyboard is placed, because firstFocus() prefers the add
    // button when it shows.
    m_add->setVisible(view.canAddMembers);
    placeAddButton();
    placeKeyboardOnMembers();
}

// Acts once per wait. If the screen opened on the back arrow and the arrow still has the focus,
// the keyboard goes to the add button, else to the first member's menu, or to the retry button
// after a failed load. With none of these, firstFocus() returns the arrow and sets the flag again,
// hence the second reset.
void ProSharedVaultInfosScreen::placeKeyboardOnMembers()
{
    const bool awaited = std::exchange(m_keyboardAwaitsMembers, false);
    // Unless the user moved it meanwhile.
    if (awaited && window()->focusWidget() == m_appBar->backButton()) {
        QWidget* first = firstFocus();
        m_keyboardAwaitsMembers = false; // nothing else to wait for
        first->setFocus(Qt::OtherFocusReason);
    }
}

// Asks, then runs the story for the chosen action; a refusal ends it with nothing changed. The
// member is a copy held by the coroutine, and the shared vault id is copied before the first wait.
// Once the dialog is answered, the three actions on another member no longer read the screen
// directly, so they can complete even if it has closed.
QCoro::Task<void> ProSharedVaultInfosScreen::onAction(ProContactAction action, ProSharedVaultRecipientWithEmail member)
{
    const QPointer<ProSharedVaultInfosScreen> self(this);
    const AppLocalizations& texts = l10n();
    const QString address = member.email;
    const std::int64_t sharedVaultId = m_sharedVaultId;
    // The success message appears even when the screen is gone; the reload needs the screen to be
    // still there.
    auto reloadAfter = [self](const QString& toast) {
        VornalisNotifications::success(toast);
        if (self) {
            self->m_list->reload();
        }
    };
    switch (action) {
    case ProContactAction::makeNotOwner: {
        auto asking =
            showConfirmationDialog(Question::removeOrganisationOwnership, texts.cancel().toUpper(),
                                   texts.pro_remove_ownership_message(address), texts.pro_remove_ownership().toUpper());
        if (!co_await std::move(asking)) {
            co_return;
        }
        auto running = storyProSharedVaultRemoveOwnership(
            [address](std::exception_ptr failure) {
                VornalisNotifications::error(l10n().pro_cannot_revoke(address, proFailureReason(failure)));
            },
            [reloadAfter] { reloadAfter(l10n().pro_done()); }, member, sharedVaultId);
        co_await std::move(running);
        break;
    }
    case ProContactAction::makeOwner: {
        std::optional<QString> warning;
        // The extra warning is given just for a single shared account or code, not for a folder.
        if (m_elementName) {
            warning = texts.pro_make_owner_version_warning();
        }
        auto asking = showConfirmationDialog(Question::makeOrganisationOwner, texts.cancel().toUpper(),
                                             texts.pro_make_owner_message(), texts.pro_make_owner().toUpper(),
                                             texts.pro_make_owner_title(address), warning);
        if (!co_await std::move(asking)) {
            co_return;
        }
        auto running = storyProSharedVaultMakeOwner(
            [address](std::exception_ptr failure) {
                VornalisNotifications::error(l10n().pro_cannot_promote(address, proFailureReason(failure)));
            },
            [reloadAfter] { reloadAfter(l10n().pro_done()); }, member, sharedVaultId);
        co_await std::move(running);
        break;
    }
    case ProContactAction::exclude: {
        auto asking = showConfirmationDialog(Question::excludeOrganisationMember, texts.cancel().toUpper(),
                                             texts.pro_exclude_message(), texts.pro_exclude().toUpper(),
                                             texts.pro_exclude_title(address));
        if (!co_await std::move(asking)) {
            co_return;
        }
        // This callback receives no failure as argument, so the one being handled is asked for
        // while the callback runs.
        auto running = storyProSharedVaultExcludeRecipient(
            [address] { showMembershipFailure(l10n().pro_cannot_exclude(address), storyFailureBeingHandled()); },
            [reloadAfter] { reloadAfter(l10n().pro_contact_excluded()); }, member, sharedVaultId);
        co_await std::move(running);
        break;
    }
    case ProContactAction::leave: {
        auto asking = showConfirmationDialog(Question::leaveOrganisationSharedVault, texts.cancel().toUpper(),
                                             texts.pro_leave_message(), texts.pro_leave(), texts.pro_leave_title());
        // Stricter than the other actions: the user does not leave unless the screen still exists
        // and has a navigator, besides having agreed.
        if (!co_await std::move(asking) || !self || !self->navigator()) {
            co_return;
        }
        auto running = storyProSharedVaultLeave(
            member.id, [] { showMembershipFailure(l10n().pro_cannot_leave(), storyFailureBeingHandled()); },
            [self] {
                VornalisNotifications::success(l10n().pro_shared_vault_left());
                // Tested again, since the screen may have closed while the story ran. After
                // leaving, the screen is finished rather than reloaded.
                if (self && self->navigator()) {
                    self->finish();
                }
            },
            sharedVaultId);
        co_await std::move(running);
        break;
    }
    }
}

// Opens the invitation screen with the addresses of the present members, and waits for its answer.
// Does nothing while the members are loading or after a failed load, because it would not know
// whom to mark as already there.
QCoro::Task<void> ProSharedVaultInfosScreen::openAddition()
{
    const QPointer<ProSharedVaultInfosScreen> self(this);
    const RecipientListResult& result = m_list->result().value();
    if (!std::holds_alternative<RecipientList>(result) || !navigator()) {
        co_return;
    }
    // The addresses are copied before the wait: `result` refers to the list's live value, which a
    // reload can replace while the other screen is open.
    QStringList emails;
    for (const auto& member : std::get<RecipientList>(result).recipients) {
        emails.append(member.email);
    }
    const std::optional<QVariant> answer =
        co_await navigator()->navigateTo(std::make_unique<ProSharedVaultRecipientAdditionScreen>(
            m_name, m_sharedVaultId, emails, m_elementName.has_value()));
    // True comes from a completed invitation. Coming back without an answer leaves the members as
    // they were, with no new load.
    if (self && answer && answer->toBool()) {
        self->m_list->reload();
    }
}

// --- Adding members --------------------------------------------------------------------------------

ProSharedVaultRecipientAdditionScreen::ProSharedVaultRecipientAdditionScreen(QString sharedVaultName,
                                                                             std::int64_t sharedVaultId,
                                                                             QStringList memberEmails,
                                                                             bool isOneElement, QWidget* parent)
    : Screen(parent),
      m_name(std::move(sharedVaultName)),
      m_sharedVaultId(sharedVaultId),
      m_members(std::move(memberEmails)),
      m_isOneElement(isOneElement)
{
    const AppLocalizations& texts = l10n();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(QString(), true, this);
    // The hidden title stays in its row, where it marks the place at which the search field is
    // inserted.
    bar->titleLabel()->hide();
    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(texts.pro_type_an_email());
    m_search->setAccessibleName(texts.pro_type_an_email());
    m_search->setFrame(false);
    m_search->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    bar->titleRow()->insertWidget(bar->titleRow()->indexOf(bar->titleLabel()), m_search, 1);
    m_clear = bar->addAction(Icon::close, texts.pro_clear_search());
    m_clear->hide();
    outer->addWidget(bar);
    outer->addWidget(scrollingList(this, &m_content, &m_contentLayout), 1);
    m_addSelected = new QPushButton(this);
    m_addSelected->setProperty("role", QStringLiteral("raised"));
    m_addSelected->hide();
    connect(m_addSelected, &QPushButton::clicked, this, [this] { confirmAndInvite(); });

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kSearchDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { setSearchText(m_search->text()); });
    // Every change starts the wait again: one search once the typing pauses.
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_debounce->start(); });
    // Clearing does not wait for the pause in typing. The field's signals are blocked so that
    // emptying it does not start the timer, a wait already running is stopped, and the empty
    // search is applied directly.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(false);
        m_debounce->stop();
        setSearchText(QString());
        m_search->setFocus(Qt::OtherFocusReason);
    });

    m_candidates = std::make_unique<ProSharedVaultRecipientCandidateList>(fetchCandidates, QString());
    m_listener = const_cast<ValueNotifier<RecipientCandidateListResult>&>(m_candidates->result()).addListener([this] {
        rebuild();
    });
    // The fetch function is the same one, but it looks up the current vault when run, so handing
    // it over again makes the candidates come from the new vault.
    subscribe(this, currentVault(), [this] { m_candidates->setFetch(fetchCandidates); });
    rebuild();
}

ProSharedVaultRecipientAdditionScreen::~ProSharedVaultRecipientAdditionScreen()
{
    // As on the members screen, the listener goes while the candidate list is still alive.
    const_cast<ValueNotifier<RecipientCandidateListResult>&>(m_candidates->result()).removeListener(m_listener);
}

QWidget* ProSharedVaultRecipientAdditionScreen::firstFocus() { return m_search; }

void ProSharedVaultRecipientAdditionScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    // The button's width depends on its label, so it is sized before its place is worked out from
    // the right edge.
    m_addSelected->adjustSize();
    m_addSelected->move(width() - m_addSelected->width() - 24, height() - m_addSelected->height() - 24);
    m_addSelected->raise();
}

// The text is stored before the candidate list gets it, because a change of that list's result
// runs rebuild(), which reads m_searchText to choose its message. The last rebuild() makes the
// screen match the new text even without such a change.
void ProSharedVaultRecipientAdditionScreen::setSearchText(const QString& text)
{
    m_searchText = text;
    m_clear->setVisible(!m_searchText.isEmpty());
    m_candidates->setSearchText(text);
    rebuild();
}

// Candidate rows and selected rows both carry the "address" property, so one search finds either
// kind.
QPushButton* ProSharedVaultRecipientAdditionScreen::rowOf(const QString& address) const
{
    for (auto* row : m_content->findChildren<QPushButton*>()) {
        if (row->property("address").toString() == address) {
            return row;
        }
    }
    return nullptr;
}

// Called by a click on a candidate or on a selected row: a chosen address is removed, another is
// added. Addresses are compared by the shared helpers and not by plain string equality, so the
// removal does not depend on the exact spelling of the row clicked.
void ProSharedVaultRecipientAdditionScreen::toggle(const QString& address)
{
    if (containsProAddress(m_selection, address)) {
        m_selection.removeIf([&](const QString& x) { return sameProAddress(x, address); });
    } else {
        m_selection.append(address);
        // The field empties for the next address; what it found stays until it changes again.
        m_search->blockSignals(true);
        // m_searchText keeps the former search, so the clear button stays visible and can still
        // drop those results. The timer is stopped because a wait left running would search for
        // the emptied field and replace them.
        m_search->clear();
        m_search->blockSignals(false);
        m_debounce->stop();
    }
    rebuild();
    m_search->setFocus(Qt::OtherFocusReason);
}

// Draws from top to bottom the introduction, the candidates or their loading or failed state, then
// the chosen addresses. It runs after each search change, each choice and each new result, so it
// has to rely on the fields alone and not on the rows it replaces.
void ProSharedVaultRecipientAdditionScreen::rebuild()
{
    clearLayout(m_contentLayout);
    const AppLocalizations& texts = l10n();
    auto* intro = new QLabel(texts.pro_only_same_bank(), m_content);
    intro->setWordWrap(true);
    intro->setContentsMargins(8, 8, 8, 8);
    m_contentLayout->addWidget(intro);
    auto addRow = [this](QWidget* row) {
        m_contentLayout->addWidget(makeDivider(m_content));
        m_contentLayout->addWidget(row);
    };
    const RecipientCandidateListResult& result = m_candidates->result().value();
    if (const auto* list = std::get_if<RecipientCandidateList>(&result)) {
        if (list->candidates.isEmpty()) {
            // Under three characters the user is asked to type more; from three on, an empty list
            // means nothing was found. "ab" gives the first message, "abc" the second.
            auto* none =
                new QLabel(m_searchText.size() >= 3 ? texts.pro_no_result() : texts.pro_type_more(), m_content);
            Theme::setTextRole(none, TextRole::Aside);
            none->setContentsMargins(8, 8, 8, 8);
            addRow(none);
        }
        // Members and chosen addresses are both passed in, so that the rows take account of them.
        // A row that cannot be chosen is greyed and disabled, and its click never reaches
        // toggle().
        const auto rows = proRecipientCandidateRows(list->candidates, m_members, m_selection);
        for (const ProRecipientCandidateRow& candidate : rows) {
            const QString address = candidate.address;
            auto* row = new QPushButton(address, m_content);
            row->setProperty("address", address);
            row->setFlat(true);
            row->setAccessibleName(address);
            const bool member = !candidate.canBeChosen;
            row->setEnabled(!member);
            row->setCursor(member ? Qt::ArrowCursor : Qt::PointingHandCursor);
            row->setStyleSheet(
                member ? QStringLiteral("QPushButton { text-align: left; color: #9e9e9e; padding: 10px; }")
                       : QStringLiteral("QPushButton { text-align: left; color: #2C5384; padding: 10px; }"));
            connect(row, &QPushButton::clicked, this, [this, address] { toggle(address); });
            addRow(row);
        }
    } else if (std::holds_alternative<RecipientCandidateListLoading>(result)) {
        addRow(loaderRow(m_content));
    } else {
        addRow(errorRow(m_content, [this] { m_candidates->refresh(); }));
    }
    // Added whatever the state of the search, so the choice stays in view, and can be undone,
    // while candidates load or after a search has failed.
    for (const QString& address : m_selection) {
        auto* row = new QPushButton(iconText(Icon::checkCircle) + QStringLiteral("  ") + address, m_content);
        row->setProperty("address", address);
        row->setFlat(true);
        row->setAccessibleName(texts.pro_selected_address(address));
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: #2C5384; padding: 10px;"
                                          " background: rgba(44, 83, 132, 51); }"));
        connect(row, &QPushButton::clicked, this, [this, address] { toggle(address); });
        addRow(row);
    }
    m_contentLayout->addStretch(1);
    showRows(m_contentLayout);
    // One address has its own wording; others put the number in the text, such as 3. With none
    // chosen the label is still set, but the button is hidden.
    const int count = static_cast<int>(m_selection.size());
    const QString label = count == 1 ? texts.pro_add_one_user() : texts.pro_add_users(QString::number(count));
    m_addSelected->setText(label + QLatin1Char(' ') + iconText(Icon::chevronRight));
    m_addSelected->setAccessibleName(label);
    m_addSelected->setVisible(count > 0);
    // The new label changes the button's width, so it is sized and placed again here and not just
    // when the window is resized.
    m_addSelected->adjustSize();
    m_addSelected->move(width() - m_addSelected->width() - 24, height() - m_addSelected->height() - 24);
    m_addSelected->raise();
}

QCoro::Task<void> ProSharedVaultRecipientAdditionScreen::confirmAndInvite()
{
    const QPointer<ProSharedVaultRecipientAdditionScreen> self(this);
    const AppLocalizations& texts = l10n();
    // The choice is fixed before the question is asked: the addresses listed in the dialog, one
    // per line, are exactly those handed to the story afterwards.
    const QStringList chosen = m_selection;
    const QString addresses = chosen.join(QLatin1Char('\n'));
    const QString message = m_isOneElement ? texts.pro_give_access_element(addresses, m_name)
                                           : texts.pro_give_access_folder(addresses, m_name);
    auto asking = showConfirmationDialog(Question::giveOrganisationAccess, texts.cancel().toUpper(), message,
                                         texts.proceed().toUpper(), texts.warning_title());
    // The screen must still exist here, since its shared vault id is read below, after the wait.
    if (!co_await std::move(asking) || !self) {
        co_return;
    }
    auto inviting = storyProSharedVaultAddRecipients(
        chosen, [] { VornalisNotifications::error(l10n().an_error_occured()); },
        // Each failed address with why it failed. One toast per address, kept with the others' so
        // that the next address does not hide a failure.
        [](QString address, std::exception_ptr failure) {
            VornalisNotifications::multiple(
                {{l10n().pro_cannot_give_access(address, errorSentence(failure)), NotificationType::error}});
        },
        [](QString address) {
            VornalisNotifications::multiple({{l10n().pro_access_granted(address), NotificationType::success}});
        },
        [self] {
            if (!self || !self->navigator()) {
                return;
            }
            // The candidates are refreshed first; the screen closes at the next turn of the event
            // loop, after this callback has returned. It may vanish in between, so the timer is
            // tied to it and the navigator is tested once more. The value true tells
            // openAddition() to reload the members.
            self->m_candidates->refresh();
            QTimer::singleShot(0, self, [self] {
                if (self && self->navigator()) {
                    self->finish(QVariant(true));
                }
            });
        },
        m_sharedVaultId);
    co_await std::move(inviting);
}

} // namespace vornalis
