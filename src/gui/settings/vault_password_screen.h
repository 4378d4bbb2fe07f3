#pragma once
// The open vault's master password and biometric unlock: defining a password for a vault that has
// none, changing or removing it after proving to be the owner, and, for a personal vault with a
// password, the trusted contacts that keep a backup of it for a forgotten password.
#include "gui/shell/navigator.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace vornalis {

class VaultPasswordScreen : public Screen {
    Q_OBJECT
public:
    explicit VaultPasswordScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("vault_password"); }
    QWidget* firstFocus() override;

    QCoro::Task<void> onDefinePressed();
    QCoro::Task<void> onEditPressed();
    QCoro::Task<void> onRemovePressed();

private:
    void rebuild();
    QString shownState() const;
    void addForgottenPasswordSection();
    QCoro::Task<void> onBiometrySwitched(bool on);
    QCoro::Task<void> onActivatePressed();
    QCoro::Task<void> onDeactivatePressed(QString contactId, QString contactName);

    QWidget* m_body;
    QVBoxLayout* m_layout;
    QWidget* m_first = nullptr;
    QString m_shownState;
    bool m_built = false;
};

} // namespace vornalis
