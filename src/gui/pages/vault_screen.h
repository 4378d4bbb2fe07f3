#pragma once
// The open vault: its title bar (synchronisation, lock), the tab bar and the selected tab. It
// synchronises the vault when it opens; every way out (the lock button, the back action) locks the
// vault and returns to the vault list.
#include "gui/services/navigator.h"

#include <QCoroTask>

#include <memory>

class QLabel;
class QToolButton;

namespace vornalis {

class AppBar;
class AutolockWithTimer;
class CredentialsView;
class CredentialSelectionAppBar;

class VaultScreen : public Screen {
    Q_OBJECT
public:
    VaultScreen(bool shouldPromptPasswordSetup, bool shouldSuggestBiometry, QWidget* parent = nullptr);
    ~VaultScreen() override;

    QString screenName() const override { return QStringLiteral("vault"); }
    QWidget* firstFocus() override;
    CredentialsView* credentials() const { return m_credentials; }
    CredentialSelectionAppBar* selectionBar() const { return m_selectionBar; }
    // Back locks the vault instead of popping the screen.
    bool onBackRequested() override;

    // The lock button: locks at once, or once a running synchronisation has ended.
    void lock();
    bool isLockPending() const { return m_lockPending; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> afterFirstFrame();
    QCoro::Task<void> promptPasswordSetup();
    void lockNow();
    void refreshTitle();

    bool m_shouldPromptPasswordSetup;
    bool m_shouldSuggestBiometry;
    bool m_started = false;
    bool m_lockPending = false;
    AppBar* m_appBar;
    CredentialSelectionAppBar* m_selectionBar;
    QToolButton* m_lockButton;
    CredentialsView* m_credentials;
    // Locks the vault after the delay while the window is hidden, and returns to the vault list.
    std::unique_ptr<AutolockWithTimer> m_autolock;
};

} // namespace vornalis
