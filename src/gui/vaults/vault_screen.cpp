#include "gui/vaults/vault_screen.h"
#include "gui/vaults/vaults.h"

#include "gui/shell/app_update_dialogs.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/business_state/app_state/biometry_state.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/folded_folders.h"
#include "business_logic/business_state/credential_views/website_list.h"
#include "business_logic/stories/security_features/autolock_stories.h"
#include "business_logic/stories/security_features/autolock_with_timer.h"
#include "business_logic/stories/session/session_stories.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/contacts/contacts.h"
#include "gui/credentials/credentials.h"
#include "gui/devices/devices.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/shortcuts.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/sync_button.h"
#include "gui/l10n/l10n.h"
#include "gui/payments/payments.h"
#include "gui/settings/settings.h"
#include "gui/shell/app_update_dialogs.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"
#include "gui/vaults/offline_warning.h"
#include "gui/vaults/vault_tab_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

void logoutAndLeave(QPointer<VaultScreen> screen)
{
    storyLogout(
        [screen] {
            if (screen && screen->navigator()) {
                screen->navigator()->popToRoot();
            }
        },
        confirmLockLosingUnsentChanges, VornalisNotifications::failure);
}

} // namespace

VaultScreen::VaultScreen(VaultScreenOptions options, QWidget* parent) : Screen(parent), m_options(options)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_appBar = new AppBar(QString(), false, this);
    m_proTitle = new QWidget(m_appBar);
    auto* proRow = new QHBoxLayout(m_proTitle);
    proRow->setContentsMargins(0, 0, 0, 0);
    proRow->addWidget(new ProVaultLabel(m_proTitle));
    auto* proColumn = new QVBoxLayout;
    proColumn->setSpacing(0);
    m_bankName = new QLabel(m_proTitle);
    m_email = new QLabel(m_proTitle);
    Theme::setTextRole(m_email, TextRole::Caption);
    for (QLabel* label : {m_bankName, m_email}) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        proColumn->addWidget(label);
    }
    proRow->addLayout(proColumn, 1);
    m_appBar->titleRow()->insertWidget(m_appBar->titleRow()->indexOf(m_appBar->titleLabel()), m_proTitle, 1);
    m_appBar->addWidget(new SyncButton([] { storyForceSync(VornalisNotifications::failure); }, m_appBar));
    m_settingsButton = m_appBar->addAction(Icon::settings, texts.access_settings());
    connect(m_settingsButton, &QToolButton::clicked, this, [this] {
        if (navigator()) {
            openVaultSettings();
        }
    });
    m_lockButton = m_appBar->addAction(Icon::logout, texts.lock_vault());
    m_lockButton->setToolTip(Theme::withShortcut(texts.lock_vault(), shortcuts::lock()));
    connect(m_lockButton, &QToolButton::clicked, this, &VaultScreen::lock);
    layout->addWidget(m_appBar);
    // While credentials are being selected, the selection bar stands in for the title bar. A vault
    // opens outside selection mode: a selection left from a vault locked meanwhile holds elements
    // of a state that is gone.
    SelectedCredentials::reset();
    m_selectionBar = makeCredentialSelectionBar(this);
    layout->addWidget(m_selectionBar);
    const auto showSelectionBar = [this] {
        const bool selecting = SelectedCredentials::valueNotifier().value().has_value();
        // The keyboard on the bar that goes away goes to the list, not to whatever follows the bar.
        QWidget* focused = window()->focusWidget();
        const bool barLosesFocus = focused && (selecting ? m_appBar : m_selectionBar)->isAncestorOf(focused);
        m_selectionBar->setVisible(selecting);
        m_appBar->setVisible(!selecting);
        if (barLosesFocus) {
            m_credentials->focusList();
        }
    };
    subscribe(this, SelectedCredentials::valueNotifier(), showSelectionBar);
    showSelectionBar();

    layout->addWidget(new OfflineWarning(this));
    // The trusted contacts belong to personal vaults alone.
    const auto openVault = currentVault().value();
    QList<VaultTab> tabs{VaultTab::credentials, VaultTab::payment, VaultTab::devices};
    if (!(openVault && openVault->isPro)) {
        tabs.append(VaultTab::contacts);
    }
    m_tabBar = new VaultTabBar(tabs, this);
    // The bar spans 90 % of the screen's width, centred.
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addStretch(1);
    barRow->addWidget(m_tabBar, 18);
    barRow->addStretch(1);
    layout->addLayout(barRow);
    m_pages = new QStackedWidget(this);
    m_credentials = makeCredentialsTab(m_pages);
    m_pages->addWidget(m_credentials);
    m_pageByTab.insert(int(VaultTab::credentials), m_credentials);
    layout->addWidget(m_pages, 1);
    connect(m_tabBar, &VaultTabBar::tabChosen, this, [this](VaultTab tab) { selectTab(tab); });
    // While this screen is on top and no dialog is open (its widgets are then disabled).
    auto* find = new QShortcut(shortcuts::search(), this);
    connect(find, &QShortcut::activated, this, [this] {
        selectTab(VaultTab::credentials);
        m_credentials->focusSearch();
    });
    auto* add = new QShortcut(shortcuts::newAccount(), this);
    connect(add, &QShortcut::activated, this, [] { openInternetAccountCreation(); });
    // Where the keyboard was as a screen covered this one is forgotten once the user moves it on.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (m_keyboardPlace && old == m_keyboardPlace && now && isAncestorOf(now)) {
            m_keyboardPlace = nullptr;
        }
    });
    subscribe(this, currentVaultNameState(), [this] { refreshTitle(); });
    subscribe(this, currentVaultDescriptionState(), [this] { refreshTitle(); });
    refreshTitle();

    // The open vault's own settings and folding, read without waiting for them.
    storyInitShouldAutolockWithSession();
    FoldedFolders::initForCurrentVault();
    initWebsiteList();
    if (const auto vault = currentVault().value()) {
        isBiometryEnabledForVault(*vault);
    }
    storyInitAutolockDelay();
    m_autolock = std::make_unique<AutolockWithTimer>(currentVault(), isAppVisibleNotifier(), [] {
        if (Navigator* shown = windowNavigator()) {
            shown->popToRoot();
        }
    });
}

VaultScreen::~VaultScreen() = default;

QWidget* VaultScreen::firstFocus()
{
    // (Enabled as far as this screen goes: a dialog or the overlay disables the screens meanwhile.)
    if (m_keyboardPlace && m_keyboardPlace->isVisibleTo(this) && m_keyboardPlace->isEnabledTo(this)) {
        return m_keyboardPlace;
    }
    if (m_tabBar->selected() == VaultTab::credentials) {
        return m_credentials->firstFocus();
    }
    return m_pages->currentWidget();
}

VaultTab VaultScreen::selectedTab() const { return m_tabBar->selected(); }

void VaultScreen::selectTab(VaultTab tab)
{
    // Another tab ends the selection of credentials.
    SelectedCredentials::reset();
    if (!m_tabBar->tabs().contains(tab)) {
        return;
    }
    QWidget* page = m_pageByTab.value(int(tab));
    if (!page) {
        page = makePage(tab);
        m_pages->addWidget(page);
        m_pageByTab.insert(int(tab), page);
    }
    m_tabBar->select(tab);
    m_pages->setCurrentWidget(page);
}

QWidget* VaultScreen::makePage(VaultTab tab)
{
    switch (tab) {
    case VaultTab::credentials:
        return m_credentials;
    case VaultTab::payment:
        return makePaymentsPage(m_pages);
    case VaultTab::devices:
        return makeDevicesPage(m_pages);
    case VaultTab::contacts:
        return makeContactsPage(m_pages);
    }
    return nullptr;
}

void VaultScreen::refreshTitle()
{
    const std::optional<VaultPublicDescription>& description = currentVaultDescriptionState().value();
    const ProVaultPublicDescription* pro = description ? description->pro() : nullptr;
    m_proTitle->setVisible(pro != nullptr);
    m_appBar->titleLabel()->setVisible(pro == nullptr);
    // The whole name stays the bar's accessible title in both forms.
    m_appBar->setTitle(currentVaultNameState().value());
    if (pro) {
        m_bankName->setText(pro->config.bankName);
        m_email->setText(pro->email);
    }
}

void VaultScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void VaultScreen::hideEvent(QHideEvent* event)
{
    Screen::hideEvent(event);
    // Covered by another screen (not with the whole window): the keyboard is still on this one.
    if (isHidden()) {
        QWidget* focused = window()->focusWidget();
        m_keyboardPlace = focused && isAncestorOf(focused) ? focused : nullptr;
    }
}

QCoro::Task<void> VaultScreen::afterFirstFrame()
{
    const QPointer<VaultScreen> self(this);
    auto syncing = storyForceSync(VornalisNotifications::failure);
    if (m_options.promptPasswordSetup) {
        co_await promptPasswordSetup();
    } else {
        // A vault just created asks for its password instead: one question at a time.
        suggestAppRatingIfNeeded();
        if (m_options.suggestBiometry && isBiometryAvailabilityKnown() && isBiometryAvailable() && self) {
            showBiometrySheet();
        }
    }
    co_await std::move(syncing);
    Q_UNUSED(self);
}

QCoro::Task<void> VaultScreen::promptPasswordSetup()
{
    const QPointer<VaultScreen> self(this);
    const AppLocalizations& texts = l10n();
    auto asking =
        showConfirmationDialog(Question::suggestVaultPassword, texts.later(), texts.password_locking_message(),
                               texts.define_master_password(), texts.password_locking_title());
    const bool accepted = co_await std::move(asking);
    if (accepted && self && navigator()) {
        auto defining = onDefinePasswordPressed([] {});
        co_await std::move(defining);
    }
}

bool VaultScreen::onEscape()
{
    if (!SelectedCredentials::valueNotifier().value().has_value()) {
        return false;
    }
    SelectedCredentials::reset();
    return true;
}

bool VaultScreen::onBackRequested()
{
    lock();
    return false;
}

bool VaultScreen::onLockShortcut()
{
    lock();
    return true;
}

void VaultScreen::lock()
{
    if (m_lockPending) {
        return;
    }
    if (synchronizationState().value() != SyncState::syncing) {
        lockNow();
        return;
    }
    // The synchronisation finishes first (a lock in its middle would lose what it sends); the
    // overlay says the vault is locking meanwhile and keeps the user from acting on it.
    m_lockPending = true;
    showLoader(l10n().locking_vault());
    auto waiting = std::make_shared<Listenable::ListenerId>();
    const QPointer<VaultScreen> self(this);
    *waiting = synchronizationState().addListener([self, waiting] {
        if (synchronizationState().value() == SyncState::syncing) {
            return;
        }
        synchronizationState().removeListener(*waiting);
        hideLoader();
        if (self) {
            self->m_lockPending = false;
        }
        // Locks even when the screen went away meanwhile: the user asked for it.
        logoutAndLeave(self);
    });
}

void VaultScreen::lockNow() { logoutAndLeave(this); }

void useVaultScreen()
{
    installVaultHome(
        [](VaultScreenOptions options) -> std::unique_ptr<Screen> { return std::make_unique<VaultScreen>(options); });
}

} // namespace vornalis
