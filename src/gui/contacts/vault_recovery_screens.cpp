/*
 * Two screens take a transfer code from the user, check it and pass it to a story coroutine, which
 * calls back for passwords, toasts and navigation. In both, submit() sets m_submitting before the
 * story starts and clears it once the story has ended, so a second press in between starts
 * nothing. The screen can be destroyed while the story is awaited, so submit() holds a QPointer to
 * it and touches members afterwards only if that pointer is still set.
 */
#include "gui/contacts/vault_recovery_screens.h"
#include "gui/contacts/contacts.h"

#include "business_logic/stories/password_recovery/password_recovery_stories.h"
#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/text_label.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornalis {

RecoverVaultScreen::RecoverVaultScreen(QWidget* parent) : CreateVaultScaffold(parent)
{
    const AppLocalizations& texts = l10n();
    auto* title = makeLabel(TextRole::Title, texts.recovery_title(), bodyWidget());
    body()->addWidget(title);
    m_name = addVaultNameField(body(), bodyWidget());
    body()->addSpacing(12);
    body()->addWidget(makeLabel(TextRole::Body, texts.recovery_advice(), bodyWidget()));
    // The callback leads into onContinue(), so a submission started from the code input passes the
    // same checks as any other.
    m_code = new PhysicalDataTransferCodeInput([this] { onContinue(); }, bodyWidget());
    body()->addWidget(m_code);
    // Tab follows the order the fields were made in: the name, the code, then the bar's buttons.
    setUp(texts.back(), texts.finish());
    // Enter in the name moves on to the code.
    connect(m_name.field, &QLineEdit::returnPressed, this, [this] { m_code->field()->setFocus(Qt::TabFocusReason); });
}

QWidget* RecoverVaultScreen::firstFocus() { return m_name.field; }

void RecoverVaultScreen::onContinue()
{
    // Both checks run before either result is tested. Joined with && in one condition, a bad name
    // would keep the code from being checked, and the user would learn of the two mistakes one at
    // a time.
    const bool nameOk = m_name.check();
    const bool codeOk = m_code->validate();
    if (!nameOk || !codeOk || m_submitting) {
        return;
    }
    submit(m_code->code(), m_name.field->text());
}

// Nobody awaits the returned task: a QCoro task starts at once and goes on when the task object is
// dropped. The code and name are taken by value so that the coroutine owns them after onContinue()
// has returned.
QCoro::Task<void> RecoverVaultScreen::submit(QString code, QString name)
{
    const QPointer<RecoverVaultScreen> self(this);
    m_submitting = true;
    // None of these callbacks captures the screen. The navigator is looked up when it is needed,
    // so they still work after the screen has been popped.
    SubmitPersoVaultRecoveryCodeCallbacks callbacks;
    callbacks.onVaultNameAlreadyUsed = [](const QString& taken) {
        VornalisNotifications::error(l10n().vault_name_taken(taken));
    };
    callbacks.askMasterPassword = [](CheckPasswordCallback check) {
        return showPasswordDialog(l10n().type_master_password(), std::move(check));
    };
    callbacks.leaveRecoveryScreens = [] {
        if (Navigator* shown = windowNavigator()) {
            shown->popToRoot();
        }
    };
    callbacks.onVaultRestored = [](const QString& vaultName) {
        VornalisNotifications::success(l10n().vault_created(vaultName));
        openVaultHome();
    };
    callbacks.onError = [](std::exception_ptr error) { VornalisNotifications::error(errorSentence(error)); };
    callbacks.onUnexpectedError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    auto submitting = storySubmitPersoVaultRecoveryCode(code, name, std::move(callbacks));
    co_await std::move(submitting);
    // leaveRecoveryScreens may have removed this screen by now, so the flag is reset only on one
    // that still exists and can be submitted again.
    if (self) {
        m_submitting = false;
    }
}

ForgottenPasswordScreen::ForgottenPasswordScreen(std::int64_t vaultIndex, QWidget* parent)
    : Screen(parent), m_vaultIndex(vaultIndex)
{
    const AppLocalizations& texts = l10n();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(texts.forgotten_password(), true, this));
    auto* scroll = makePageScrollArea(this);
    auto* bodyWidget = new QWidget(scroll);
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(24, 24, 24, 128);
    body->setSpacing(16);
    body->addWidget(makeLabel(TextRole::Body, texts.forgotten_password_explanation(), bodyWidget));
    m_code = new PhysicalDataTransferCodeInput([this] { onValidate(); }, bodyWidget);
    body->addWidget(m_code);
    m_validate = new QPushButton(texts.validate(), bodyWidget);
    m_validate->setProperty("role", QStringLiteral("raised"));
    body->addWidget(m_validate);
    // The stretch takes the spare height, which keeps the explanation, code and button together at
    // the top of a tall window.
    body->addStretch(1);
    scroll->setWidget(bodyWidget);
    outer->addWidget(scroll, 1);
    connect(m_validate, &QPushButton::clicked, this, [this] { onValidate(); });
}

QWidget* ForgottenPasswordScreen::firstFocus() { return m_code->field(); }

// The code is validated first, even during a submission, and is read only once it has passed.
void ForgottenPasswordScreen::onValidate()
{
    if (m_code->validate() && !m_submitting) {
        submit(m_code->code());
    }
}

QCoro::Task<void> ForgottenPasswordScreen::submit(QString code)
{
    const QPointer<ForgottenPasswordScreen> self(this);
    m_submitting = true;
    SubmitPersoPasswordForgottenCodeCallbacks callbacks;
    // The user may have left before the story asks, so without a screen or navigator the answer is
    // empty and no dialog opens. The captured pointer is read only before the co_await: captures
    // belong to the lambda object, not to the coroutine's frame.
    callbacks.askNewPassword = [self]() -> QCoro::Task<std::optional<QString>> {
        if (!self || !self->navigator()) {
            co_return std::nullopt;
        }
        auto asking = showPasswordDialog(l10n().new_password_title());
        co_return co_await std::move(asking);
    };
    // The toast is shown whether or not the screen is still there; only the return to the root
    // depends on it.
    callbacks.onSuccess = [self](const SaveOutcome& outcome) {
        showSaved(l10n().password_updated(), outcome);
        if (self && self->navigator()) {
            self->navigator()->popToRoot();
        }
    };
    callbacks.onVaultOpened = [] { openVaultHome(); };
    callbacks.onError = [](std::exception_ptr error) { VornalisNotifications::error(errorSentence(error)); };
    callbacks.onUnexpectedError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    // m_vaultIndex is read here, before the first suspension, while the screen is sure to exist.
    // After the co_await it would need the check on self.
    auto submitting = storySubmitPersoPasswordForgottenCode(m_vaultIndex, code, std::move(callbacks));
    co_await std::move(submitting);
    if (self) {
        m_submitting = false;
    }
}

std::unique_ptr<Screen> makeVaultRecoveryScreen() { return std::make_unique<RecoverVaultScreen>(); }

void openForgottenPassword(std::int64_t vaultIndex)
{
    navigateTo(std::make_unique<ForgottenPasswordScreen>(vaultIndex));
}

} // namespace vornalis
