/*
 * Builds the two-step reset page and hands each step to a story, whose callbacks report back
 * through notifications. The request button asks for a reset; the code field and its button then
 * verify the code, ask for a new master password and leave for the vault's home. The story
 * callbacks hold no pointer to the screen, so they can still run once it is closed.
 */
#include "gui/organisation/pro_reset_password_screen.h"
#include "gui/organisation/organisation.h"

#include "business_logic/stories/pro_vault/pro_password_reset_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

// An empty list gives the plain success text. Otherwise the failures' sentences are joined one per
// line, without repeats: three failures of which two read the same give two lines.
QString passwordSavedText(const std::vector<std::exception_ptr>& notDone)
{
    const AppLocalizations& texts = l10n();
    if (notDone.empty()) {
        return texts.password_saved();
    }
    QStringList parts;
    for (const std::exception_ptr& failure : notDone) {
        const QString sentence = errorSentence(failure);
        if (!parts.contains(sentence)) {
            parts.append(sentence);
        }
    }
    return texts.pro_reset_saved_with_retries(parts.join(QLatin1Char('\n')));
}

ProVaultResetPasswordScreen::ProVaultResetPasswordScreen(std::int64_t vaultIndex, QWidget* parent)
    : Screen(parent), m_vaultIndex(vaultIndex)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* page = makeScrollingPage(this, texts.pro_reset_title());
    // The layout's parent is the page's content widget; the labels, buttons and field are created
    // as its children.
    QWidget* body = page->parentWidget();
    page->addWidget(makeLabel(TextRole::StrongHeading, texts.pro_reset_step_request(), body));
    m_request = new QPushButton(texts.pro_reset_request(), body);
    m_request->setProperty("role", QStringLiteral("raised"));
    page->addWidget(m_request, 0, Qt::AlignHCenter);
    auto* note = makeLabel(TextRole::Caption, texts.pro_reset_request_note(), body);
    page->addWidget(note);
    page->addSpacing(16);
    page->addWidget(makeLabel(TextRole::StrongHeading, texts.pro_reset_step_code(), body));
    auto* label = new QLabel(texts.pro_reset_code_label(), body);
    m_code = new QLineEdit(body);
    m_code->setAccessibleName(texts.pro_reset_code_label());
    // A reset code must arrive exactly as typed, so input methods are told not to capitalise,
    // predict or remember it.
    m_code->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    label->setBuddy(m_code);
    m_fieldError = new QLabel(body);
    Theme::setTextRole(m_fieldError, TextRole::Danger);
    m_fieldError->hide();
    page->addWidget(label);
    page->addWidget(m_code);
    page->addWidget(m_fieldError);
    m_verify = new QPushButton(texts.pro_reset_verify(), body);
    m_verify->setProperty("role", QStringLiteral("raised"));
    page->addWidget(m_verify, 0, Qt::AlignHCenter);
    page->addStretch(1);
    page->addSpacing(128);
    connect(m_request, &QPushButton::clicked, this, [this] { requestReset(); });
    connect(m_verify, &QPushButton::clicked, this, [this] { onVerify(); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { onVerify(); });
    // Typing hides the "required" message, but emptying the field does not, so the clear() in
    // requestReset() leaves a shown message in place.
    connect(m_code, &QLineEdit::textChanged, this, [this] {
        if (!m_code->text().isEmpty()) {
            m_fieldError->hide();
        }
    });
}

QWidget* ProVaultResetPasswordScreen::firstFocus() { return m_request; }

QCoro::Task<void> ProVaultResetPasswordScreen::requestReset()
{
    // Drops a code typed earlier, before a new request is sent.
    m_code->clear();
    RequestProPasswordResetCallbacks callbacks;
    callbacks.onError = [](std::exception_ptr failure) { VornalisNotifications::error(errorSentence(failure)); };
    callbacks.onMailSent = [] { VornalisNotifications::success(l10n().pro_reset_mail_sent()); };
    callbacks.onPendingAdminCheck = [] { VornalisNotifications::success(l10n().pro_reset_sent_to_admin()); };
    auto requesting = storyRequestMasterPasswordReset(std::move(callbacks), m_vaultIndex);
    co_await std::move(requesting);
}

// Reached from the button and from Enter. An empty field stops here with a message and the focus;
// otherwise the code goes on without the spaces that copying from a mail may add around it.
void ProVaultResetPasswordScreen::onVerify()
{
    if (m_code->text().isEmpty()) {
        m_fieldError->setText(l10n().field_required());
        m_fieldError->show();
        m_code->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_fieldError->hide();
    verify(m_code->text().trimmed());
}

// The code is taken by value because the coroutine suspends and may outlive the caller's string.
QCoro::Task<void> ProVaultResetPasswordScreen::verify(QString code)
{
    VerifyProPasswordResetCallbacks callbacks;
    callbacks.askNewPassword = [] { return askNewMasterPassword(true); };
    callbacks.onSuccess = [](std::vector<std::exception_ptr> notDone) {
        // Steps still to be done turn the notice from a success into an information; the password
        // is saved in both cases.
        if (notDone.empty()) {
            VornalisNotifications::success(passwordSavedText(notDone));
        } else {
            VornalisNotifications::info(passwordSavedText(notDone));
        }
        // Closes the reset screens down to the root; without a navigator there is nothing to
        // close.
        if (Navigator* shown = windowNavigator()) {
            shown->popToRoot();
        }
    };
    callbacks.onDone = [] { openVaultHome(); };
    // The failure's own sentence: the family's message, never a class name.
    callbacks.onError = [](std::exception_ptr failure) {
        // errorSentence() would give the general sentence for a null failure, so null is turned
        // into an empty detail here.
        VornalisNotifications::error(l10n().pro_reset_verify_failed(failure ? errorSentence(failure) : QString()));
    };
    auto verifying = storyVerifyMasterPasswordResetCode(std::move(callbacks), std::move(code), m_vaultIndex);
    co_await std::move(verifying);
}

void openProVaultPasswordReset(std::int64_t vaultIndex)
{
    navigateTo(std::make_unique<ProVaultResetPasswordScreen>(vaultIndex));
}

} // namespace vornalis
