/*
 * Lists who has access to a personal shared vault and lets the user invite, promote, demote or
 * exclude members, or leave. Each rebuild and each menu opening reads the state again through
 * readSharedVault, so a row's button carries a recipient index and not a copy of the member. A
 * menu choice starts a coroutine that asks for confirmation, runs the matching story and notifies
 * of the result. The rows follow by themselves, through the subscriptions to the vault state and
 * the current vault. When the vault is gone, the screen goes back to the root, unless a departure
 * is already under way.
 */
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/shell/vault_home.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/stories/shared_vault/perso_shared_vault_recipients.h"
#include "gui/contacts/contacts.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/failure_notice.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// The shared vault and my place in it; nothing once it is gone from the open vault's state.
struct SharedVaultView {
    SharedVaultDTO vault;
    std::optional<std::int64_t> myIndex;
    // Holds the recipients' idx values, not their positions in the list; its size also tells
    // whether an owner is the last one.
    QSet<std::int64_t> owners;
};

// Gathers the vault, my index and the owners in one go, so that a caller can test rows and count
// owners against the same reading.
std::optional<SharedVaultView> readSharedVault(const QString& elementId)
{
    // Nothing once the shared vault left the state (the user excluded, the vault locked).
    const std::optional<SharedVaultDTO> vault = findPersoSharedVault(elementId);
    if (!vault) {
        return std::nullopt;
    }
    SharedVaultView view{*vault, findMyRecipientIndex(elementId), {}};
    for (const PersoSharedVaultRecipient& recipient : vault->recipients) {
        if (storyIsRecipientOwner(elementId, recipient.idx)) {
            view.owners.insert(recipient.idx);
        }
    }
    return view;
}

// The reason of an ownership failure: the failure's sentence, or "An error occured.".
QString reasonOf(const std::exception_ptr& error) { return errorSentence(error); }

// The story decides which callback applies and asks for a contact through the last one, which
// hands back the picker's answer, empty or not. The element id is taken by value because the
// coroutine can outlive the screen that started it.
QCoro::Task<void> addRecipient(QString elementId)
{
    auto adding = storyPersoSharedVaultAddRecipient(
        [](std::exception_ptr error) { showMembershipFailure(l10n().cannot_invite_contact(), error); },
        [] { VornalisNotifications::error(l10n().no_contact_to_invite()); },
        [] { VornalisNotifications::error(l10n().contact_not_accepted_yet()); },
        [] { VornalisNotifications::success(l10n().contact_invited()); },
        [](QList<TrustedContactCache> contacts) -> QCoro::Task<std::optional<QString>> {
            QList<std::pair<QString, QString>> offered;
            for (const TrustedContactCache& contact : contacts) {
                offered.append({contact.contactRelationshipId, contact.name});
            }
            auto picking = showTrustedContactPicker(offered);
            co_return co_await std::move(picking);
        },
        elementId);
    co_await std::move(adding);
}

// Each branch asks first and ends without touching anything on a refusal. Parameters are held by
// value, and the screen through a QPointer, because the user may close the screen while a dialog
// or a story is pending.
QCoro::Task<void> runRecipientAction(PersoContactAction action, PersoSharedVaultRecipient recipient, QString elementId,
                                     std::optional<QString> elementName, std::optional<std::int64_t> myIndex,
                                     QPointer<PersoSharedVaultInfosScreen> screen)
{
    const AppLocalizations& texts = l10n();
    const QString name = recipient.name;
    const QString cancel = texts.dialog_cancel();
    switch (action) {
    case PersoContactAction::makeNotOwner: {
        auto asking =
            showConfirmationDialog(Question::removeOwnership, cancel, texts.recipient_remove_ownership_message(name),
                                   appLocale().toUpper(texts.recipient_remove_ownership()));
        if (!co_await std::move(asking)) {
            co_return;
        }
        auto running = storyPersoSharedVaultRemoveOwnership(
            [name](std::exception_ptr error) {
                VornalisNotifications::error(l10n().recipient_cannot_revoke(name, reasonOf(error)));
            },
            [] { VornalisNotifications::success(l10n().recipient_done()); }, recipient, elementId);
        co_await std::move(running);
        co_return;
    }
    case PersoContactAction::makeOwner: {
        std::optional<QString> warning;
        // Only a screen opened with an element name adds the warning; otherwise the dialog gets
        // none.
        if (elementName) {
            warning = texts.recipient_make_owner_warning();
        }
        auto asking = showConfirmationDialog(Question::makeOwner, cancel, texts.recipient_make_owner_message(),
                                             appLocale().toUpper(texts.recipient_make_owner()),
                                             texts.recipient_make_owner_title(name), warning);
        if (!co_await std::move(asking)) {
            co_return;
        }
        auto running = storyPersoSharedVaultGiveOwnership(
            [name](std::exception_ptr error) {
                VornalisNotifications::error(l10n().recipient_cannot_promote(name, reasonOf(error)));
            },
            [] { VornalisNotifications::success(l10n().recipient_done()); }, recipient, elementId);
        co_await std::move(running);
        co_return;
    }
    case PersoContactAction::exclude: {
        const QString title = elementName ? texts.recipient_exclude_element_title(*elementName, name)
                                          : texts.recipient_exclude_title(name);
        auto asking = showConfirmationDialog(Question::excludeMember, cancel, texts.recipient_exclude_message(),
                                             appLocale().toUpper(texts.recipient_exclude_button()), title);
        if (!co_await std::move(asking)) {
            co_return;
        }
        auto running = storyPersoSharedVaultExcludeRecipient(
            [name](std::exception_ptr error) {
                QString text = l10n().recipient_cannot_exclude_pattern();
                // The name takes the place of the "%1" marker here, and the reason of the failure
                // follows as a notification of its own.
                showMembershipFailure(text.replace(QStringLiteral("%1"), name), error);
            },
            [] { VornalisNotifications::success(l10n().recipient_excluded()); }, recipient, elementId);
        co_await std::move(running);
        co_return;
    }
    case PersoContactAction::leave: {
        auto asking =
            showConfirmationDialog(Question::leaveSharedVault, cancel, texts.leave_shared_vault_message(),
                                   appLocale().toUpper(texts.leave_label()), texts.leave_shared_vault_question());
        // The answer is awaited before the screen is tested, since the screen can disappear or
        // lose its navigator while the dialog is open.
        if (!co_await std::move(asking) || !screen || !screen->navigator()) {
            co_return;
        }
        // Set before the story runs: if the vault drops out of the state meanwhile, rebuild() sees
        // the departure and does not schedule a second way back beside returnToVaultScreen().
        screen->setLeaving(true);
        auto running = storyPersoSharedVaultLeave(
            myIndex,
            [screen](std::exception_ptr error) {
                // After a failure the user is still a member, so the mark is taken off and a later
                // loss of the vault can close the screen again.
                if (screen) {
                    screen->setLeaving(false);
                }
                showMembershipFailure(l10n().cannot_leave_shared_vault(), error);
            },
            [] {
                VornalisNotifications::success(l10n().shared_vault_left());
                returnToVaultScreen();
            },
            elementId);
        co_await std::move(running);
        co_return;
    }
    }
}

} // namespace

// A sole owner gets, on their own row, the removal of ownership and leaving, both disabled. An
// owner gets "make owner" and "exclude" on a plain member's row. Someone who is not an owner gets
// leaving on their own row and an empty list elsewhere.
QList<RecipientMenuLine> recipientMenuLines(const RecipientFacts& facts)
{
    QList<RecipientMenuLine> lines;
    if (facts.iAmOwner) {
        if (facts.rowIsOwner) {
            lines.append({PersoContactAction::makeNotOwner, !facts.iAmLastOwner, false});
        } else {
            lines.append({PersoContactAction::makeOwner, true, false});
        }
        // One of the two branches above has just appended a line, so last() is valid. Another line
        // always follows, exclude or leave, so the divider never ends the menu.
        lines.last().divider = true;
        if (!facts.rowIsMine) {
            lines.append({PersoContactAction::exclude, true, false});
        }
    }
    if (facts.rowIsMine) {
        lines.append({PersoContactAction::leave, !facts.iAmLastOwner, false});
    }
    return lines;
}

// The two ownership texts serve again, in upper case, as confirm buttons in runRecipientAction;
// exclude and leave have separate button texts there.
QString recipientActionLabel(PersoContactAction action)
{
    const AppLocalizations& texts = l10n();
    switch (action) {
    case PersoContactAction::exclude:
        return texts.recipient_exclude();
    case PersoContactAction::leave:
        return texts.recipient_leave();
    case PersoContactAction::makeOwner:
        return texts.recipient_make_owner();
    case PersoContactAction::makeNotOwner:
        return texts.recipient_remove_ownership();
    }
    return QString();
}

PersoSharedVaultInfosScreen::PersoSharedVaultInfosScreen(QString elementId, std::optional<QString> elementName,
                                                         QWidget* parent)
    : Screen(parent), m_elementId(std::move(elementId)), m_elementName(std::move(elementName))
{
    const AppLocalizations& texts = l10n();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = new AppBar(QString(), true, this);
    outer->addWidget(m_appBar);
    auto* scroll = makePageScrollArea(this, PageScrolling::downOnly);
    m_column = new QWidget(scroll);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 8, 16, 128);
    column->setSpacing(0);
    // The rows have a layout of their own, so rebuild() can empty it without removing the stretch
    // that keeps them at the top.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addStretch(1);
    scroll->setWidget(m_column);
    outer->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 4, 16, 12);
    footer->addStretch(1);
    m_add = makeIconButton(Icon::personAdd, texts.recipient_add(), this, 26);
    m_add->setProperty("role", QStringLiteral("round"));
    m_add->setFixedSize(48, 48);
    footer->addWidget(m_add);
    outer->addLayout(footer);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_add, &QToolButton::clicked, this, [this] { addRecipient(m_elementId); });

    // Both sources lead to the same full rebuild, which must therefore stand being run several
    // times for one change.
    subscribe(this, vaultStateUpdateCounter(), [this] { rebuild(); });
    subscribe(this, currentVault(), [this] { rebuild(); });
    rebuild();
}

// The add button is hidden from those who are not owners, so focus falls to the first row menu, or
// to nothing. isVisibleTo() answers correctly even before the screen itself is shown, where
// isVisible() would be false.
QWidget* PersoSharedVaultInfosScreen::firstFocus()
{
    if (m_add->isVisibleTo(this)) {
        return m_add;
    }
    return m_menuButtons.isEmpty() ? nullptr : m_menuButtons.first().second;
}

QToolButton* PersoSharedVaultInfosScreen::menuButtonOf(std::int64_t recipientIndex) const
{
    for (const auto& [index, button] : m_menuButtons) {
        if (index == recipientIndex) {
            return button;
        }
    }
    return nullptr;
}

QStringList PersoSharedVaultInfosScreen::rowTexts() const { return m_rowTexts; }

// Reads the state again instead of relying on what the row showed, and returns null when the
// vault, the button or the recipient is gone. The menu deletes itself on closing, so a caller must
// not keep the pointer.
QMenu* PersoSharedVaultInfosScreen::openMenu(std::int64_t recipientIndex)
{
    const std::optional<SharedVaultView> view = readSharedVault(m_elementId);
    QToolButton* button = menuButtonOf(recipientIndex);
    if (!view || !button) {
        return nullptr;
    }
    const auto found = std::find_if(view->vault.recipients.begin(), view->vault.recipients.end(),
                                    [&](const PersoSharedVaultRecipient& r) { return r.idx == recipientIndex; });
    if (found == view->vault.recipients.end()) {
        return nullptr;
    }
    // Copied because the entries' handlers run after this method has returned and its view is
    // destroyed.
    const PersoSharedVaultRecipient recipient = *found;
    RecipientFacts facts;
    facts.iAmOwner = view->myIndex && view->owners.contains(*view->myIndex);
    facts.iAmLastOwner = facts.iAmOwner && view->owners.size() == 1;
    facts.rowIsOwner = view->owners.contains(recipientIndex);
    facts.rowIsMine = view->myIndex == recipientIndex;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("recipientMenu"));
    menu->setAccessibleName(l10n().recipient_menu_name(recipient.name));
    const QPointer<PersoSharedVaultInfosScreen> self(this);
    const std::optional<std::int64_t> myIndex = view->myIndex;
    for (const RecipientMenuLine& line : recipientMenuLines(facts)) {
        const bool red = line.action == PersoContactAction::exclude || line.action == PersoContactAction::leave;
        const char16_t icon = line.action == PersoContactAction::exclude ? Icon::crossedGroup
            : line.action == PersoContactAction::leave                   ? Icon::exit
                                                                         : Icon::verifiedUser;
        QAction* entry = menu->addAction(Theme::glyphIcon(icon, red ? Theme::red() : Theme::blue()),
                                         recipientActionLabel(line.action));
        entry->setEnabled(line.enabled);
        const PersoContactAction action = line.action;
        // The menu is the context object, so the connection ends with it. The handler passes on
        // the recipient and my index as they stood when the menu opened.
        connect(entry, &QAction::triggered, menu, [self, action, recipient, myIndex] {
            if (self) {
                runRecipientAction(action, recipient, self->m_elementId, self->m_elementName, myIndex, self);
            }
        });
        if (line.divider) {
            menu->addSeparator();
        }
    }
    // Not exec(): the event loop is never nested.
    const QSize size = menu->sizeHint();
    // Aligns the right edges: a button 40 wide and a menu 200 wide give x = -160, with the menu's
    // top at the button's bottom.
    menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), button->height())));
    // Gives the keyboard a starting point. For a sole owner's own row every entry is disabled, and
    // none becomes active.
    for (QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            break;
        }
    }
    return menu;
}

// Replaces all rows instead of updating them. The order matters: note the focus, drop the old
// rows, stop if the vault is gone, then build the new ones and restore the focus.
void PersoSharedVaultInfosScreen::rebuild()
{
    const std::optional<SharedVaultView> view = readSharedVault(m_elementId);
    QWidget* focusedRow = nullptr;
    std::optional<std::int64_t> focusedIndex;
    // Remembered by recipient index, because the button is about to go, and read before hiding the
    // rows, which takes the focus away.
    for (const auto& [index, button] : m_menuButtons) {
        if (button->hasFocus()) {
            focusedIndex = index;
        }
    }
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden now so that it does not linger on screen, and deleted later because this may
            // run inside a signal of one of its own children.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own the widget, so each is released
        // separately.
        delete item;
    }
    // These point to buttons awaiting deletion, so they are cleared even when the vault is gone
    // and no new rows follow.
    m_menuButtons.clear();
    m_rowTexts.clear();
    m_rowIndexes.clear();
    if (!view) {
        // Gone from the open vault's state: back to the first screen, once this change is over.
        m_add->hide();
        // The flag allows a single return to the root, however many rebuilds find the vault
        // missing.
        if (!m_leaving) {
            m_leaving = true;
            const QPointer<PersoSharedVaultInfosScreen> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->navigator()) {
                    self->navigator()->popToRoot();
                }
            });
        }
        return;
    }
    const AppLocalizations& texts = l10n();
    const QString title = m_elementName.value_or(view->vault.name);
    m_appBar->setTitle(texts.shared_vault_accesses_title(title));
    const bool iAmOwner = view->myIndex && view->owners.contains(*view->myIndex);
    m_add->setVisible(iAmOwner);
    QWidget* previous = nullptr;
    for (const PersoSharedVaultRecipient& recipient : view->vault.recipients) {
        const bool mine = view->myIndex == recipient.idx;
        const bool owner = view->owners.contains(recipient.idx);
        auto* row = new QFrame(m_column);
        row->setObjectName(QStringLiteral("recipientRow"));
        row->setStyleSheet(QStringLiteral("QFrame#recipientRow { border-bottom: 1px solid #e0e0e0; }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 10, 0, 10);
        QString text = recipient.name;
        if (mine) {
            text += QStringLiteral(" (") + texts.recipient_me() + QLatin1Char(')');
        }
        auto* name = new QLabel(text, row);
        // Keeps a name that contains markup from being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        // Ignoring the size hint lets a long name be cut by the row instead of widening the page,
        // which scrolls only downwards.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setMinimumWidth(0);
        name->setFont(Theme::textFont(15));
        line->addWidget(name, 1);
        // Mirrors the row as text for rowTexts(): the name, my own mark in brackets if it applies,
        // then " | " and the owner label.
        QString rowText = text;
        if (owner) {
            auto* ownerLabel = new QLabel(texts.recipient_owner(), row);
            Theme::setTextRole(ownerLabel, TextRole::Accent);
            line->addWidget(ownerLabel);
            rowText += QStringLiteral(" | ") + texts.recipient_owner();
        }
        m_rowTexts.append(rowText);
        m_rowIndexes.append(recipient.idx);
        // The same rows for which recipientMenuLines gives at least one line, so a button never
        // opens an empty menu.
        if (iAmOwner || mine) {
            auto* menuButton = makeIconButton(Icon::moreVert, texts.recipient_menu_name(recipient.name), row);
            const std::int64_t index = recipient.idx;
            connect(menuButton, &QToolButton::clicked, this, [this, index] { openMenu(index); });
            line->addWidget(menuButton);
            m_menuButtons.append({index, menuButton});
            // Chains the menu buttons from top to bottom; the first has no predecessor, and the
            // add button is put after the last.
            if (previous) {
                setTabOrder(previous, menuButton);
            }
            previous = menuButton;
            if (focusedIndex == index) {
                focusedRow = menuButton;
            }
        }
        m_rows->addWidget(row);
    }
    if (previous) {
        setTabOrder(previous, m_add);
    }
    // Stays null when the focused member has left or their row has lost its menu; the focus is
    // then not restored.
    if (focusedRow) {
        focusedRow->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vornalis
