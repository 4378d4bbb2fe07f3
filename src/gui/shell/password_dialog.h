#pragma once
// The prompt for an existing master password. With a check, it stays open through wrong passwords,
// imposed waits and errors, showing them under the field; it closes on success, Cancel, "Forgotten
// password", Escape, or closePasswordDialogIfShown. Only the last one opened is tracked. A notice
// (what was found wrong before any password was typed) stays above the field while it is open.
#include "business_logic/stories/password_prompt.h"
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vornalis {

class SteadyLabel;

// The countdown of an imposed wait: "Too many attempts, retry in 1'30"", refreshed every second;
// it calls `onEnd` once the date has passed.
class NextRetryTimer : public QWidget {
    Q_OBJECT
public:
    NextRetryTimer(qint64 retryAtMs, std::function<void()> onEnd, QWidget* parent = nullptr);
    // 90 s read 1'30" and 5 s read 5".
    static QString formatRemaining(qint64 remainingSeconds);

private:
    void refresh();
    qint64 m_retryAtMs;
    std::function<void()> m_onEnd;
    QLabel* m_text;
    QTimer* m_timer;
};

class PasswordDialog : public InWindowDialog {
    Q_OBJECT
public:
    PasswordDialog(const QString& title, CheckPasswordCallback onCheckPassword,
                   std::function<void()> onForgotPasswordPressed, QStringList vaultNameDescriptors,
                   const QString& notice = QString());
    ~PasswordDialog() override;

    QString dialogName() const override { return QStringLiteral("password_dialog"); }
    QWidget* firstFocus() override;

private:
    void submit();
    QCoro::Task<void> check(QString password);
    void setRetryDate(std::optional<qint64> retryAtMs);
    void setError(const QString& text);

    CheckPasswordCallback m_check;
    std::function<void()> m_onForgot;
    QLineEdit* m_field;
    SteadyLabel* m_error;
    QPushButton* m_continue;
    QPointer<NextRetryTimer> m_retryTimer;
    bool m_checking = false;
};

QCoro::Task<std::optional<QString>> showPasswordDialog(QString title, CheckPasswordCallback onCheckPassword = {},
                                                       std::function<void()> onForgotPasswordPressed = {},
                                                       QStringList vaultNameDescriptors = {}, QString notice = {});
// Closes the tracked dialog, answering nothing; does nothing when none is open.
void closePasswordDialogIfShown();

// Proves that the user owns the open vault: biometrics when set up, else the master password typed
// in the password dialog. False when the user gave up.
QCoro::Task<bool> authenticateVaultOwner();

} // namespace vornalis
