#pragma once
// The full-page vault chooser of links that need a vault: the user picks a vault, which is then
// unlocked (every other vault locked first) and opened before the link goes on.
#include "business_logic/external_models/vault_list.h"
#include "gui/shell/navigator.h"
#include "gui/shell/vault_unlock.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

class QVBoxLayout;

namespace vornalis {

class ChooseVaultToUnlock : public Screen {
    Q_OBJECT
public:
    using OnUnlocked = OnVaultUnlocked;

    ChooseVaultToUnlock(const QString& title, std::function<void()> onCancel, OnUnlocked onUnlocked,
                        bool personalVaultsOnly, QWidget* parent = nullptr);

    // A chooser that leaves otherwise than through its close button or an unlock (replaced by a
    // newer one, the back action) answers as if cancelled, so that whoever waits gets an answer.
    ~ChooseVaultToUnlock() override;

    QString screenName() const override { return QStringLiteral("choose_vault_to_unlock"); }
    QWidget* firstFocus() override;

    QCoro::Task<void> onVaultChosen(VaultPublicDescription description);

private:
    void rebuild();

    std::function<void()> m_onCancel;
    OnUnlocked m_onUnlocked;
    bool m_personalVaultsOnly;
    bool m_answered = false; // cancelled, or a chosen vault is being unlocked
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

// The chooser over the window's screens: replaces a chooser already open, pushes a new one and
// completes when it closes.
QCoro::Task<void> showChooseVaultToUnlockPage(std::function<void()> onCancel, OnVaultUnlocked onUnlocked,
                                              bool personalVaultsOnly, QString title);

} // namespace vornalis
