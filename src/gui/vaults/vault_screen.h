#pragma once
// The open vault: its title bar (synchronisation, settings, lock), the offline notice, the tab bar
// and the selected tab. It synchronises the vault when it opens; every way out (the lock button,
// Ctrl+L, the back action Alt+Left) locks the vault and returns to the vault list. Escape does not:
// it is pressed to close or clear things (it leaves the selection of credentials), never to lock.
// Ctrl+F goes to the search field, Ctrl+N opens a new internet account. Back from a screen opened
// above it, the keyboard is where the user left it (on the row acted on).
#include "gui/shell/navigator.h"
#include "gui/shell/vault_home.h"
#include "gui/vaults/vault_tab_bar.h"

#include <QHash>
#include <QPointer>

#include <QCoroTask>

#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace vornalis {

class AppBar;
class AutolockWithTimer;
class CredentialsTab;

class VaultScreen : public Screen {
    Q_OBJECT
public:
    explicit VaultScreen(VaultScreenOptions options = {}, QWidget* parent = nullptr);
    ~VaultScreen() override;

    QString screenName() const override { return QStringLiteral("vault"); }
    QWidget* firstFocus() override;
    CredentialsTab* credentials() const { return m_credentials; }
    // Stands in for the title bar while credentials are being selected.
    QWidget* selectionBar() const { return m_selectionBar; }
    VaultTabBar* tabBar() const { return m_tabBar; }
    AppBar* appBar() const { return m_appBar; }
    // Shown for an organisation vault in place of the title.
    QWidget* proTitle() const { return m_proTitle; }
    // The title bar's settings button.
    QToolButton* settingsButton() const { return m_settingsButton; }
    VaultTab selectedTab() const;
    // Shows that tab's page (built on its first choice) and ends any selection of credentials;
    // nothing for a tab the bar does not show.
    void selectTab(VaultTab tab);
    // Back locks the vault instead of popping the screen.
    bool onBackRequested() override;
    bool leavesOnEscape() const override { return false; }
    // Escape leaves the selection of credentials.
    bool onEscape() override;
    bool onLockShortcut() override;
    bool isVaultHome() const override { return true; }

    // The lock button: locks at once, or once a running synchronisation has ended.
    void lock();
    bool isLockPending() const { return m_lockPending; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> afterFirstFrame();
    QCoro::Task<void> promptPasswordSetup();
    void lockNow();
    void refreshTitle();
    // The page of a tab other than the credentials, built on its first choice.
    QWidget* makePage(VaultTab tab);

    VaultScreenOptions m_options;
    // Where the keyboard was as another screen covered this one: it goes back there when that
    // screen closes.
    QPointer<QWidget> m_keyboardPlace;
    bool m_started = false;
    bool m_lockPending = false;
    AppBar* m_appBar;
    // An organisation vault's title: the PRO tag, its organisation above the user's e-mail.
    QWidget* m_proTitle;
    QLabel* m_bankName;
    QLabel* m_email;
    QWidget* m_selectionBar;
    QToolButton* m_lockButton;
    QToolButton* m_settingsButton;
    VaultTabBar* m_tabBar;
    QStackedWidget* m_pages;
    QHash<int, QWidget*> m_pageByTab;
    CredentialsTab* m_credentials;
    // Locks the vault after the delay while the window is hidden, and returns to the vault list.
    std::unique_ptr<AutolockWithTimer> m_autolock;
};

} // namespace vornalis
