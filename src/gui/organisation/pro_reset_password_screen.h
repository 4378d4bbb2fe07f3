#pragma once
// An organisation vault whose master password was forgotten: the user asks the organisation for a
// reset (an administrator may have to accept it), then types the code received by e-mail, chooses
// a new master password and lands on the open vault.
#include "gui/shell/navigator.h"

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vornalis {

// What the user reads once the new password is saved: plain success, or the success with each
// step that is still to be done.
QString passwordSavedText(const std::vector<std::exception_ptr>& notDone);

class ProVaultResetPasswordScreen : public Screen {
    Q_OBJECT
public:
    explicit ProVaultResetPasswordScreen(std::int64_t vaultIndex, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("pro_vault_reset_password"); }
    QWidget* firstFocus() override;

    QLineEdit* codeField() const { return m_code; }
    QLabel* fieldError() const { return m_fieldError; }
    QPushButton* requestButton() const { return m_request; }
    QPushButton* verifyButton() const { return m_verify; }

private:
    QCoro::Task<void> requestReset();
    void onVerify();
    QCoro::Task<void> verify(QString code);

    std::int64_t m_vaultIndex;
    QLineEdit* m_code;
    QLabel* m_fieldError;
    QPushButton* m_request;
    QPushButton* m_verify;
};

} // namespace vornalis
