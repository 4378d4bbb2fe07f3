/*
 * Lists the device's vaults as clickable rows and turns a pick into an unlocked vault, then runs
 * the waiting caller's callback. showChooseVaultToUnlockPage pushes the page, which fills itself
 * from vaultListOrchestrator and is rebuilt when that list changes. A click reaches onVaultChosen:
 * a current vault that is still open is taken as it is, otherwise the vaults are locked, the
 * chosen one is unlocked and a VaultScreen is opened over the root. m_answered links these paths:
 * once it is set, the destructor no longer reports a cancel.
 */
#include "gui/vaults/choose_vault_to_unlock.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/stories/session/session_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"
#include "gui/vaults/unlock_flow.h"
#include "gui/vaults/vault_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// A row of the chooser: what names the vault, then a chevron.
QPushButton* makeChooserRow(const VaultPublicDescription& description, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setProperty("flat", true);
    row->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, only child labels, so a screen reader needs the name
    // given here.
    row->setAccessibleName(vaultDisplayName(description));
    row->setMinimumHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 8, 4);
    if (const auto* pro = description.pro()) {
        layout->addWidget(new ProVaultLabel(row));
        layout->addWidget(new QLabel(pro->config.bankName + QStringLiteral(" - ") + pro->email, row), 1);
    } else {
        layout->addWidget(new QLabel(description.perso()->name, row), 1);
    }
    auto* chevron = new QLabel(iconText(Icon::chevronRight), row);
    chevron->setFont(Theme::iconFont(22));
    layout->addWidget(chevron);
    // The labels lie over the button, so they let the mouse through to it. findChildren is
    // recursive and also reaches labels nested deeper in the row.
    for (QLabel* label : row->findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Vault names and organisation names show as written.
        if (label != chevron) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    return row;
}

// A vault whose orchestrator is not found counts as locked, so onVaultChosen then takes the full
// unlock path.
bool isVaultUnlocked(const VaultPublicDescription& description)
{
    if (description.isPro()) {
        const auto vault = proVault(description.index());
        return vault && vault->isUnlocked();
    }
    const auto vault = personalVault(description.index());
    return vault && vault->isUnlocked();
}

} // namespace

ChooseVaultToUnlock::ChooseVaultToUnlock(const QString& title, std::function<void()> onCancel, OnUnlocked onUnlocked,
                                         bool personalVaultsOnly, QWidget* parent)
    : Screen(parent),
      m_onCancel(std::move(onCancel)),
      m_onUnlocked(std::move(onUnlocked)),
      m_personalVaultsOnly(personalVaultsOnly)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 12, 0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = makeIconButton(Icon::close, l10n().close(), this);
    close->setProperty("role", QStringLiteral("round"));
    top->addWidget(close);
    outer->addLayout(top);
    auto* scroll = makePageScrollArea(this);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    // The top margin makes up what the outer margin and the close button leave of 56: with a
    // button 32 high it is 56 - 12 - 32 = 12. Layout spacing comes on top.
    column->setContentsMargins(24, 56 - 12 - close->sizeHint().height(), 12, 128);
    auto* heading = new QLabel(title, body);
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(heading, TextRole::StrongHeading);
    column->addWidget(heading);
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_list = new QWidget(body);
    m_list->setAccessibleName(title);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    connect(close, &QToolButton::clicked, this, [this] {
        // Set before the callback and finish(), or the destructor would call m_onCancel a second
        // time.
        m_answered = true;
        if (m_onCancel) {
            m_onCancel();
        }
        finish();
    });
    subscribe(this, vaultListOrchestrator(), [this] { rebuild(); });
    // The direct call fills the list at once, without counting on a notification.
    rebuild();
}

ChooseVaultToUnlock::~ChooseVaultToUnlock()
{
    // A page popped while its chosen vault is being unlocked has m_answered set and stays silent
    // here.
    if (!m_answered && m_onCancel) {
        m_onCancel();
    }
}

// Null when the list has no row.
QWidget* ChooseVaultToUnlock::firstFocus() { return m_list->findChild<QPushButton*>(); }

void ChooseVaultToUnlock::rebuild()
{
    // takeAt only detaches the layout item, so the row widget and the item are deleted separately.
    // It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        if (m_personalVaultsOnly && description.isPro()) {
            continue;
        }
        QPushButton* row = makeChooserRow(description, m_list);
        // The description is captured by value: the loop's reference would not outlive this pass.
        connect(row, &QPushButton::clicked, this, [this, description] { onVaultChosen(description); });
        m_listLayout->addWidget(row);
        // A widget created under a parent already on screen starts hidden, as happens when the
        // list changes while the page is open.
        row->show();
    }
}

// The description is taken by value because a rebuild during an await may delete the clicked row
// and the copy held by its handler.
QCoro::Task<void> ChooseVaultToUnlock::onVaultChosen(VaultPublicDescription description)
{
    const std::int64_t index = description.index();
    const bool isPro = description.isPro();
    // Copied out of the page, since the pops below can destroy it before the callback runs.
    const OnUnlocked onUnlocked = m_onUnlocked;
    const std::optional<CurrentVault> current = currentVault().value();
    // The current vault stays current after a lock: only an open one is taken as it is.
    if (current && current->index == index && isVaultUnlocked(description)) {
        // Set before popping, so that the destructor does not report a cancel just before
        // onUnlocked.
        m_answered = true;
        if (Navigator* holder = navigator()) {
            // The open vault keeps its screen, and with it its automatic lock.
            if (holder->find<VaultScreen>()) {
                holder->popUntil([](Screen* screen) { return qobject_cast<VaultScreen*>(screen) != nullptr; });
            } else {
                holder->popToRoot();
            }
        }
        if (onUnlocked) {
            onUnlocked(index, isPro);
        }
        co_return;
    }
    if (m_answered) {
        co_return; // a vault is already being unlocked
    }
    m_answered = true;
    const QPointer<ChooseVaultToUnlock> self(this);
    // Opening another vault locks the open ones: changes only memory keeps are sent first, or the
    // user is asked before they are lost.
    auto asking = storyPrepareLockAllWithUnsentChanges(confirmLockLosingUnsentChanges, VornalisNotifications::failure);
    const bool mayLock = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    if (!mayLock) {
        m_answered = false; // the page stays open for another choice
        co_return;
    }
    auto locking = vaultListOrchestrator().lockAll();
    co_await std::move(locking);
    // The page may have been closed or taken out of its navigator while the vaults were locking.
    if (!self || !self->navigator()) {
        co_return;
    }
    const QPointer<Navigator> holder = self->navigator();
    // Shared with the callback, so that the flag stays valid whichever of the two ends last, and
    // tells the code after the await whether the unlock happened.
    auto unlocked = std::make_shared<bool>(false);
    auto unlocking = selectVaultToUnlock(description, [holder, onUnlocked, index, isPro, unlocked] {
        *unlocked = true;
        if (!holder) {
            return;
        }
        // This pop can destroy the chooser, so the callback uses only its own captures, never the
        // page.
        holder->popToRoot();
        holder->navigateTo(std::make_unique<VaultScreen>());
        // Waits for the next turn of the event loop, so the caller goes on after the navigation
        // calls have returned. With the navigator as context, the call is dropped if it is
        // destroyed first.
        QTimer::singleShot(0, holder, [onUnlocked, index, isPro] {
            if (onUnlocked) {
                onUnlocked(index, isPro);
            }
        });
    });
    co_await std::move(unlocking);
    if (self && !*unlocked) {
        self->m_answered = false; // the page stays open for another choice
    }
}

QCoro::Task<void> showChooseVaultToUnlockPage(std::function<void()> onCancel,
                                              ChooseVaultToUnlock::OnUnlocked onUnlocked, bool personalVaultsOnly,
                                              QString title)
{
    Navigator* shown = windowNavigator();
    if (!shown) {
        co_return;
    }
    // The older chooser goes first; unless it was already answered, its destructor tells its own
    // caller that it was cancelled.
    if (auto* open = shown->find<ChooseVaultToUnlock>()) {
        shown->popScreen(open);
    }
    co_await shown->navigateTo(
        std::make_unique<ChooseVaultToUnlock>(title, std::move(onCancel), std::move(onUnlocked), personalVaultsOnly));
}

} // namespace vornalis
