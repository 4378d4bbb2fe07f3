/*
 * Builds the start screen: one tile per listed vault, a button to add one and a round settings
 * button kept over the top-right corner. The tiles mirror the vault list orchestrator: each change
 * there throws them away and builds new ones, so nothing may hold a tile across a rebuild. A click
 * starts a coroutine that unlocks the vault and pushes its screen on the navigator, and a freshly
 * registered organisation vault goes through that same coroutine without a click. The vault last
 * acted on is remembered by index and kind, not by widget, so that the keyboard can find its tile
 * again after a rebuild or on return.
 */
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vaults.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/stories/vault_removal/delete_vault.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/settings/settings.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/unlock_flow.h"
#include "gui/vaults/vault_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace vornalis {

namespace {

// One vault: a wide button in the colour of its kind, with its menu on the right.
QPushButton* makeVaultTile(const VaultPublicDescription& description, QWidget* parent, std::function<void()> onSelect,
                           std::function<void()> onDelete)
{
    const AppLocalizations& texts = l10n();
    auto* button = new QPushButton(parent);
    button->setProperty("role", description.isPro() ? QStringLiteral("proVault") : QStringLiteral("persoVault"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(vaultDisplayName(description));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(16, 4, 8, 4);
    auto* menuButton = makeIconButton(Icon::moreVert, texts.vault_menu(vaultDisplayName(description)), button);
    menuButton->setProperty("role", QStringLiteral("onVault"));
    if (const auto* pro = description.pro()) {
        auto* tag = new QLabel(texts.pro_label(), button);
        Theme::setTextRole(tag, TextRole::Tag);
        auto* column = new QVBoxLayout;
        auto* bank = new QLabel(pro->config.bankName, button);
        auto* email = new QLabel(pro->email, button);
        // Qt guesses the format of a label's text by default, so a bank name or address containing
        // markup would be rendered as rich text; plain text shows it as written.
        bank->setTextFormat(Qt::PlainText);
        email->setTextFormat(Qt::PlainText);
        Theme::setTextRole(email, TextRole::Caption);
        column->addWidget(bank);
        column->addWidget(email);
        row->addWidget(tag);
        // The stretch gives the text column all the spare width, which pushes the menu button
        // added last to the right edge.
        row->addLayout(column, 1);
    } else {
        // An invisible twin of the menu button keeps the name centred.
        auto* spacer = new QWidget(button);
        // Same size as the menu button, so the name's centre is off only by the row's unequal
        // margins, 16 on the left and 8 on the right.
        spacer->setFixedSize(menuButton->sizeHint());
        auto* name = new QLabel(description.perso()->name, button);
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(name, TextRole::Lead);
        row->addWidget(spacer);
        row->addWidget(name, 1);
    }
    // The labels lie over the button and would be the ones under the pointer; letting mouse events
    // through makes the whole tile react to hover and click. This has to come after the last label
    // is created, or that label would be missed.
    for (QLabel* label : button->findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->addWidget(menuButton);
    auto* menu = new QMenu(menuButton);
    // Every entry with its icon, drawn the same way.
    QAction* deletion = menu->addAction(Theme::glyphIcon(Icon::deleteIcon, Theme::blue()), texts.delete_label());
    openMenuOnPress(menuButton, menu);
    // The tile is the context object of both connections, so they end with it when a rebuild
    // deletes it.
    QObject::connect(deletion, &QAction::triggered, button, std::move(onDelete));
    QObject::connect(button, &QPushButton::clicked, button, std::move(onSelect));
    return button;
}

} // namespace

VaultListScreen::VaultListScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makePageScrollArea(this);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 64, 0, 16);
    auto* icon = new QLabel(iconText(Icon::lock), body);
    icon->setFont(Theme::iconFont(70));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(texts.app_icon());
    layout->addWidget(icon);
    m_list = new QWidget(body);
    m_list->setAccessibleName(texts.vault_list_name());
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(60, 10, 60, 10);
    m_listLayout->setSpacing(20);
    layout->addWidget(m_list);
    m_add = new QPushButton(iconText(Icon::add) + QLatin1Char(' ') + texts.add_vault(), body);
    m_add->setAccessibleName(texts.add_vault());
    m_add->setProperty("flat", true);
    m_add->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_add, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // Outside the scroll area, so the version stays in view at the bottom however long the list
    // is.
    auto* version = new QLabel(texts.version_line(QApplication::applicationVersion()), this);
    version->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(version, TextRole::Footnote);
    outer->addWidget(version);
    outer->addSpacing(16);

    // Over the top-right corner: the global settings.
    m_settings = makeIconButton(Icon::settings, texts.access_global_settings(), this, 24);
    m_settings->setProperty("role", QStringLiteral("round"));
    m_settings->setFixedSize(44, 44);
    m_settings->setStyleSheet(QStringLiteral("QToolButton { border-radius: 22px; }"));
    // The button belongs to no layout and overlaps the scroll area, so it must be on top to be
    // seen and clicked.
    m_settings->raise();
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (navigator()) {
            m_settingsOpened = true;
            openSettings();
        }
    });

    connect(m_add, &QPushButton::clicked, this, [this] {
        if (Navigator* holder = navigator()) {
            holder->navigateTo(std::make_unique<CreateVaultScreen>());
        }
    });
    // The vault last opened, from this list or otherwise, is the one the keyboard comes back to.
    subscribe(this, currentVault(), [this] {
        // An empty value, when no vault is current any more, is ignored: m_actedOn must outlive
        // the vault's closing, since that is when the keyboard needs it.
        if (const std::optional<CurrentVault>& current = currentVault().value()) {
            m_actedOn = *current;
            m_settingsOpened = false;
        }
    });
    // Covers a vault that was already current before this screen subscribed.
    m_actedOn = currentVault().value();
    subscribe(this, vaultListOrchestrator(), [this] {
        rebuild();
        openInitialProVault();
    });
    subscribe(this, initialProVaultIndexNotifier(), [this] { openInitialProVault(); });
    rebuild();
    openInitialProVault();
}

// An organisation vault the set-up has just registered opens by itself, once per index set, after
// the current frame, through the same unlock as a click (with the biometric suggestion).
void VaultListScreen::openInitialProVault()
{
    // For example, index 3 is set before its vault is listed: the method returns below without
    // recording it. The list's next change finds the vault, records 3 and opens it; later changes
    // then see 3 equal to 3 and stop here.
    const std::optional<std::int64_t> index = initialProVaultIndexNotifier().value();
    if (!index || index == m_openedInitialProVault) {
        return;
    }
    const std::optional<ProVaultPublicDescription> description = initialProVault();
    if (!description) {
        return; // not listed yet: the list's next change comes back here
    }
    // Recorded before the timer is queued, so a second notification arriving before it fires does
    // not queue another unlock.
    m_openedInitialProVault = index;
    const VaultPublicDescription chosen(*description);
    QTimer::singleShot(0, this, [this, chosen] { onSelectVault(chosen, true); });
}

// Keeps the settings button 12 pixels from the top and right edges, as no layout places it: on a
// screen 800 wide, the 44-pixel button goes to x = 744.
void VaultListScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    m_settings->move(width() - m_settings->width() - 12, 12);
    m_settings->raise();
}

QWidget* VaultListScreen::firstFocus()
{
    // Reading the flag also clears it, so the settings button gets the keyboard for one return
    // only.
    if (std::exchange(m_settingsOpened, false)) {
        return m_settings;
    }
    // Back from a vault, or after it failed to open: on that vault, whatever else the list holds.
    if (QPushButton* tile = tileOf(m_actedOn)) {
        return tile;
    }
    // Reached when no vault was acted on or its tile is gone, for instance after its deletion: the
    // first tile, or the add button when the list is empty.
    return m_tiles.isEmpty() ? static_cast<QWidget*>(m_add) : m_tiles.first().tile;
}

// Gives null for an empty argument as well as for a vault that has no tile, so callers need not
// check first.
QPushButton* VaultListScreen::tileOf(const std::optional<CurrentVault>& vault) const
{
    for (const Tile& tile : m_tiles) {
        if (vault && tile.vault == *vault) {
            return tile.tile;
        }
    }
    return nullptr;
}

void VaultListScreen::rebuild()
{
    // The keyboard stays on the same vault's tile, or its menu button, across the new tiles.
    // (The window's own focus: the window may be in the tray meanwhile.)
    const QWidget* focused = window()->focusWidget();
    // A copy of the vault's identity, because the focused widget itself is deleted below.
    std::optional<CurrentVault> focusedVault;
    bool onMenu = false;
    for (const Tile& tile : m_tiles) {
        if (focused && (focused == tile.tile || focused == tile.menu)) {
            focusedVault = tile.vault;
            onMenu = focused == tile.menu;
        }
    }
    // Emptied before the widgets are deleted, so that no entry is left pointing to a dead tile,
    // including on the early return for an empty list.
    m_tiles.clear();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        // Taking an item out of a layout hands over the item but does not delete its widget, so
        // both are deleted here; the menu button goes with its tile as a child.
        delete item->widget();
        delete item;
    }
    const QList<VaultPublicDescription>& vaults = vaultListOrchestrator().value();
    if (vaults.isEmpty()) {
        auto* welcome = new QLabel(l10n().welcome(), m_list);
        welcome->setWordWrap(true);
        welcome->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(welcome, TextRole::Title);
        m_listLayout->addWidget(welcome);
        welcome->show();
        return;
    }
    // Tab goes from each vault to its menu button, then on to the next vault.
    QWidget* previous = nullptr;
    for (const VaultPublicDescription& description : vaults) {
        // The description is captured by value: the loop variable refers into the orchestrator's
        // list, which can change while the tile lives.
        QPushButton* tile = makeVaultTile(
            description, m_list, [this, description] { onSelectVault(description, false); },
            [this, description] { onDeleteVaultPressed(description); });
        // Finds the first tool button inside the tile; another one added to the tile could be
        // picked up here instead of the menu button.
        auto* menu = tile->findChild<QToolButton*>();
        m_listLayout->addWidget(tile);
        // A widget created under a parent already on screen starts hidden; it is shown now so that
        // it is visible when the focus is restored below.
        tile->show();
        if (previous) {
            setTabOrder(previous, tile);
        }
        setTabOrder(tile, menu);
        previous = menu;
        // Index and kind together identify a vault, so personal vault 2 and organisation vault 2
        // keep separate tiles.
        m_tiles.append({CurrentVault{description.index(), description.isPro()}, tile, menu});
    }
    // When the focused vault is no longer listed, nothing matches and no tile takes the focus.
    for (const Tile& tile : m_tiles) {
        if (focusedVault && tile.vault == *focusedVault) {
            (onMenu ? static_cast<QWidget*>(tile.menu) : tile.tile)->setFocus(Qt::OtherFocusReason);
        }
    }
}

// The description is taken by value because the coroutine outlives the call: the tile whose click
// started it may be deleted while it is suspended.
QCoro::Task<void> VaultListScreen::onSelectVault(VaultPublicDescription description, bool shouldSuggestBiometry)
{
    // The screen can be destroyed while the user is still answering a dialog; the callback
    // therefore checks this pointer instead of relying on the captured screen.
    const QPointer<VaultListScreen> self(this);
    const std::int64_t index = description.index();
    const bool isPro = description.isPro();
    // Set before the unlock starts, so a cancelled or failed attempt also brings the keyboard back
    // to this tile.
    m_actedOn = CurrentVault{index, isPro};
    auto unlocking = selectVaultToUnlock(description, [self, index, isPro, shouldSuggestBiometry] {
        if (!self || !self->navigator()) {
            // Nobody is left to show the vault: an open vault without a screen would never lock.
            if (!isPro) {
                if (auto vault = personalVault(index)) {
                    vault->lock();
                }
            }
            return;
        }
        self->navigator()->navigateTo(
            std::make_unique<VaultScreen>(VaultScreenOptions{.suggestBiometry = shouldSuggestBiometry}));
    });
    co_await std::move(unlocking);
}

// Hands the story its failure toast and both confirmations, one for a personal vault and one
// worded for an organisation's. No tile is touched here: a removed vault disappears through the
// list subscription, which rebuilds them.
QCoro::Task<void> VaultListScreen::onDeleteVaultPressed(VaultPublicDescription description)
{
    auto deleting = storyDeleteLockedVault(
        [] { VornalisNotifications::error(l10n().vault_deletion_failed()); },
        [] {
            return showDeletionConfirmationDialog(Question::removeVaultFromList, l10n().remove_vault_message(),
                                                  l10n().remove_vault_title());
        },
        [] {
            return showDeletionConfirmationDialog(Question::removeOrganisationVaultFromList,
                                                  l10n().remove_pro_vault_message(), l10n().remove_pro_vault_title());
        },
        description);
    co_await std::move(deleting);
}

std::unique_ptr<Screen> makeVaultListScreen() { return std::make_unique<VaultListScreen>(); }

} // namespace vornalis
