/*
 * Asks for the vault password inside the window and hands back the typed text, or nothing when the
 * user leaves. showPasswordDialog() builds the dialog and awaits its result; submit() filters each
 * attempt and check() runs the caller's callback, whose outcome closes the dialog, shows an error
 * or starts a wait. During a wait NextRetryTimer counts down, and its end calls setRetryDate()
 * again to lift it. The dialog built last is also remembered at file level, so that
 * closePasswordDialogIfShown() can dismiss it.
 */
#include "gui/shell/password_dialog.h"

#include "gui/kit/steady_label.h"
#include "gui/theme/theme.h"

#include "business_logic/services/helpers/date_time.h"
#include "business_logic/stories/master_password/master_password_stories.h"
#include "gui/kit/obscure_text_button.h"
#include "gui/kit/steady_label.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Turns null by itself when the dialog is destroyed, so no destructor has to reset it.
QPointer<PasswordDialog> g_shownPasswordDialog;

} // namespace

NextRetryTimer::NextRetryTimer(qint64 retryAtMs, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent),
      m_retryAtMs(retryAtMs),
      m_onEnd(std::move(onEnd)),
      m_text(new QLabel(this)),
      m_timer(new QTimer(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Theme::setTextRole(m_text, TextRole::Danger);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &NextRetryTimer::refresh);
    m_timer->start();
    // Shows the remaining time at once instead of after the first second.
    refresh();
}

// 125 seconds give 2'5" and 45 give 45": the minutes are left out when zero and the seconds are
// not padded.
QString NextRetryTimer::formatRemaining(qint64 remainingSeconds)
{
    const qint64 minutes = remainingSeconds / 60;
    const qint64 seconds = remainingSeconds % 60;
    QString out;
    if (minutes > 0) {
        out += QString::number(minutes) + QLatin1Char('\'');
    }
    return out + QString::number(seconds) + QLatin1Char('"');
}

void NextRetryTimer::refresh()
{
    const qint64 remainingMs = m_retryAtMs - QDateTime::currentMSecsSinceEpoch();
    // The last second still counts: from 999 down to 0 ms left, the text says 0".
    if (remainingMs < 0) {
        m_timer->stop();
        m_text->clear();
        // Put off to the event loop because the constructor calls refresh() too: with a date
        // already past, onEnd would otherwise run before setRetryDate() has stored the new timer.
        // With this widget as context, the call is dropped if the widget is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (m_onEnd) {
                m_onEnd();
            }
        });
        return;
    }
    m_text->setText(l10n().too_many_attempts(formatRemaining(remainingMs / 1000)));
}

PasswordDialog::PasswordDialog(const QString& title, CheckPasswordCallback onCheckPassword,
                               std::function<void()> onForgotPasswordPressed, QStringList vaultNameDescriptors,
                               const QString& notice)
    : m_check(std::move(onCheckPassword)), m_onForgot(std::move(onForgotPasswordPressed))
{
    const AppLocalizations& texts = l10n();
    g_shownPasswordDialog = this;
    if (vaultNameDescriptors.isEmpty()) {
        setTitle(title);
    } else {
        // The vault's names head the dialog; the request moves above the field.
        setTitle(vaultNameDescriptors.join(QLatin1Char('\n')));
        auto* request = new QLabel(title, this);
        request->setWordWrap(true);
        request->setContentsMargins(0, 16, 0, 16);
        content()->addWidget(request);
    }
    if (!notice.isEmpty()) {
        // Shown for as long as the dialog is: the user weighs it while deciding what to type.
        QLabel* warning = makeLabel(TextRole::Warning, notice, this);
        warning->setObjectName(QStringLiteral("passwordDialogNotice"));
        warning->setAccessibleName(notice);
        warning->setContentsMargins(0, 0, 0, 16);
        content()->addWidget(warning);
    }
    auto* label = new QLabel(texts.your_vault_password(), this);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAccessibleName(texts.your_vault_password());
    label->setBuddy(m_field);
    auto* row = new QHBoxLayout;
    row->addWidget(m_field, 1);
    row->addWidget(new ObscureTextButton(m_field, texts.password_field_name(), this));
    content()->addWidget(label);
    content()->addLayout(row);
    // The error's room is kept from the start: a "Wrong password" appearing must not move the
    // field the user is typing in again.
    m_error = new SteadyLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_error, TextRole::Danger);
    m_error->setPossibleTexts({texts.field_required(), texts.wrong_password()});
    content()->addWidget(m_error);
    if (m_onForgot) {
        auto* forgot = new QPushButton(texts.forgotten_password(), this);
        forgot->setProperty("flat", true);
        content()->addWidget(forgot, 0, Qt::AlignLeft);
        connect(forgot, &QPushButton::clicked, this, [this] {
            // Copied first, as closing may lead to the dialog's destruction, and m_onForgot would
            // go with it.
            auto onForgot = m_onForgot;
            close(std::nullopt);
            onForgot();
        });
    }
    auto* cancel = addAction(texts.dialog_cancel());
    m_continue = addAction(texts.dialog_continue(), true);
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    connect(m_continue, &QPushButton::clicked, this, &PasswordDialog::submit);
    // The dialog is a frame, not a QDialog, so Enter in the field does not reach the default
    // button without this.
    connect(m_field, &QLineEdit::returnPressed, this, &PasswordDialog::submit);
}

PasswordDialog::~PasswordDialog() = default;

QWidget* PasswordDialog::firstFocus() { return m_field; }

void PasswordDialog::setError(const QString& text) { m_error->setSteadyText(text); }

// Starts a wait, replaces a running one, or lifts it when given no date. The field stays editable
// meanwhile; only submitting is blocked.
void PasswordDialog::setRetryDate(std::optional<qint64> retryAtMs)
{
    // Also called from the timer's own end: it goes once the event loop is back.
    if (m_retryTimer) {
        content()->removeWidget(m_retryTimer);
        m_retryTimer->hide();
        m_retryTimer->deleteLater();
        m_retryTimer = nullptr;
    }
    m_continue->setEnabled(!retryAtMs);
    if (retryAtMs) {
        m_retryTimer = new NextRetryTimer(
            *retryAtMs, [this] { setRetryDate(std::nullopt); }, this);
        // Placed right under the error line, wherever the optional widgets above have pushed it.
        content()->insertWidget(content()->indexOf(m_error) + 1, m_retryTimer);
        m_retryTimer->show();
    }
}

void PasswordDialog::submit()
{
    // Enter is ignored during an imposed wait, and while a check runs.
    if (m_retryTimer || m_checking || isClosed()) {
        return;
    }
    setError(QString());
    setRetryDate(std::nullopt);
    const QString password = m_field->text();
    if (password.isEmpty()) {
        setError(l10n().field_required());
        return;
    }
    // Without a callback there is nothing to compare with: the text is returned as typed, and
    // checking it is left to the caller.
    if (!m_check) {
        close(password);
        return;
    }
    check(password);
}

// Takes the password by value: the coroutine goes on after submit() has returned, when a reference
// to its local would dangle.
QCoro::Task<void> PasswordDialog::check(QString password)
{
    const QPointer<PasswordDialog> self(this);
    // Set before the callback starts, so a second Enter or click cannot run two checks at once.
    m_checking = true;
    auto checking = m_check(password);
    const CheckPasswordResult result = co_await std::move(checking);
    // The dialog may have been destroyed during the check, so no member is touched before this
    // test.
    if (!self) {
        co_return;
    }
    m_checking = false;
    if (std::holds_alternative<CheckPasswordSuccess>(result)) {
        // If the user cancelled while the check ran, the dialog is already closed and this changes
        // nothing.
        close(password);
    } else if (std::holds_alternative<CheckPasswordFailed>(result)) {
        setError(l10n().wrong_password());
        // Selected so that the next key typed replaces the wrong password.
        m_field->selectAll();
        m_field->setFocus();
    } else if (const auto* wait = std::get_if<CheckPasswordTemporized>(&result)) {
        // From microseconds to the milliseconds the timer compares with the clock: 1,500,000
        // becomes 1,500.
        setRetryDate(wait->nextRetryDate.microsecondsSinceEpoch() / 1000);
    } else if (const auto* error = std::get_if<CheckPasswordError>(&result)) {
        setError(errorSentence(error->exception));
    }
}

QCoro::Task<std::optional<QString>> showPasswordDialog(QString title, CheckPasswordCallback onCheckPassword,
                                                       std::function<void()> onForgotPasswordPressed,
                                                       QStringList vaultNameDescriptors, QString notice)
{
    RootView* root = RootView::instance();
    if (!root) {
        // Without a root view the caller sees the same answer as a cancelled dialog.
        co_return std::nullopt;
    }
    auto* dialog = new PasswordDialog(title, std::move(onCheckPassword), std::move(onForgotPasswordPressed),
                                      std::move(vaultNameDescriptors), notice);
    auto shown = root->showDialog(dialog);
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (!answer) {
        co_return std::nullopt;
    }
    co_return answer->toString();
}

void closePasswordDialogIfShown()
{
    if (g_shownPasswordDialog && !g_shownPasswordDialog->isClosed()) {
        // Whoever awaits the dialog gets no password, as after Cancel.
        g_shownPasswordDialog->close(std::nullopt);
    }
}

QCoro::Task<bool> authenticateVaultOwner()
{
    const AppLocalizations& texts = l10n();
    auto proving = storyAuthenticateToUpdateMasterPassword(
        texts.authenticate_reason(), texts.cancel(),
        [](std::function<QCoro::Task<CheckPasswordResult>(QString)> check) {
            // The story supplies the check and the dialog runs it on each attempt. No
            // forgotten-password link, vault name or notice is passed, so the dialog shows none of
            // them.
            return showPasswordDialog(l10n().type_master_password(), std::move(check));
        });
    co_return co_await std::move(proving);
}

} // namespace vornalis
