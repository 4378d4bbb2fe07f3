#pragma once
// Enrolling this device with an organisation: the server's set-up address, then the user's
// professional e-mail address, then (unless the server lets the device in at once) the code the
// server sends by e-mail. A ready vault returns to the vault list, which opens it by itself.
#include "business_logic/external_models/vault_list.h"
#include "gui/shell/create_vault_scaffold.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vornalis {

// The set-up address field's rules: required; a URL with a host whose scheme is http(s); and,
// since the device's keys and the vault travel to it, https (plain http only to this machine).
std::optional<QString> validateProSetupUrl(const QString& text);
// The e-mail field's rules: required, then an e-mail address (capitals accepted anywhere).
std::optional<QString> validateProEmail(const QString& text);

// A set-up step with one field checked by `validate` on Continue (and Enter): its error shows under
// it and then follows the text; the red message under the form says what the server answered.
class ProSetupFieldScreen : public CreateVaultScaffold {
    Q_OBJECT
public:
    QWidget* firstFocus() override;
    QLabel* fieldError() const { return m_fieldError; }
    QLabel* errorMessage() const { return m_error; }
    // The red message under the form; empty hides it.
    void setError(const QString& text);

protected:
    using Validator = std::optional<QString> (*)(const QString&);

    ProSetupFieldScreen(Validator validate, QWidget* parent);
    // Makes the field, its error line and the red message in the body; answers the field's label,
    // for the subclass to lay them out.
    QLabel* makeField(const QString& label, const QString& hint, Qt::InputMethodHints hints);
    // Call once everything is laid out.
    void finishSetUp();
    void onContinue() override;
    // The field passed its check.
    virtual QCoro::Task<void> submit(QString text) = 0;

    QLineEdit* m_field = nullptr;
    QLabel* m_fieldError = nullptr;
    QLabel* m_error = nullptr;

private:
    Validator m_validate;
};

class CreateProVaultScreen : public ProSetupFieldScreen {
    Q_OBJECT
public:
    // With a `url` (a set-up link, a pre-configuration), the screen checks it once by itself.
    explicit CreateProVaultScreen(std::optional<QString> url = std::nullopt, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("create_pro_vault"); }

    QLineEdit* urlField() const { return m_field; }
    QToolButton* scanButton() const { return m_scan; }

protected:
    QCoro::Task<void> submit(QString text) override;

private:
    QToolButton* m_scan = nullptr;
};

class ProVaultEmailSetupScreen : public ProSetupFieldScreen {
    Q_OBJECT
public:
    ProVaultEmailSetupScreen(ProVaultConfig bankConfig, QString url, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("pro_vault_email_setup"); }

    QLineEdit* emailField() const { return m_field; }

protected:
    QCoro::Task<void> submit(QString email) override;

private:
    ProVaultConfig m_config;
    QString m_url;
};

class EmailConfirmationScreen : public Screen {
    Q_OBJECT
public:
    explicit EmailConfirmationScreen(std::int64_t vaultIndex, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("email_confirmation"); }
    QWidget* firstFocus() override;

    QLineEdit* codeField() const { return m_code; }
    QLabel* errorMessage() const { return m_error; }
    // The red message under the form; empty hides it.
    void setError(const QString& text);
    QPushButton* validateButton() const { return m_validate; }
    QPushButton* resendButton() const { return m_resend; }

private:
    void refresh();
    QCoro::Task<void> submit(QString code);
    QCoro::Task<void> resend();

    std::int64_t m_vaultIndex;
    QLabel* m_bank;
    QLabel* m_email;
    QLabel* m_prompt;
    QLineEdit* m_code;
    QLabel* m_error;
    QPushButton* m_validate;
    QPushButton* m_resend;
};

} // namespace vornalis
