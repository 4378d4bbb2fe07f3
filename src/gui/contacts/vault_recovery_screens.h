#pragma once
// Getting a personal vault back with a trusted contact's help: the whole vault, from the data
// backup the contact holds (a step of vault creation), or a forgotten master password, from the
// password backup the contact holds (reached from the unlock dialog).
#include "gui/kit/vault_name_field.h"
#include "gui/shell/create_vault_scaffold.h"

#include <cstdint>

namespace vornalis {

class PhysicalDataTransferCodeInput;

class RecoverVaultScreen : public CreateVaultScaffold {
    Q_OBJECT
public:
    explicit RecoverVaultScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("recover_vault"); }
    QWidget* firstFocus() override;

    QLineEdit* nameField() const { return m_name.field; }
    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }

protected:
    void onContinue() override;

private:
    QCoro::Task<void> submit(QString code, QString name);

    VaultNameField m_name;
    PhysicalDataTransferCodeInput* m_code;
    bool m_submitting = false;
};

class ForgottenPasswordScreen : public Screen {
    Q_OBJECT
public:
    explicit ForgottenPasswordScreen(std::int64_t vaultIndex, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("forgotten_password"); }
    QWidget* firstFocus() override;

    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }
    QPushButton* validateButton() const { return m_validate; }

private:
    void onValidate();
    QCoro::Task<void> submit(QString code);

    std::int64_t m_vaultIndex;
    PhysicalDataTransferCodeInput* m_code;
    QPushButton* m_validate;
    bool m_submitting = false;
};

} // namespace vornalis
