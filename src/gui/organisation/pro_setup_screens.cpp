/*
 * Leads the user through enrolling a device in an organisation vault: server address, e-mail, then
 * the code received by mail. A pre-configured address skips the first screen, and a device that is
 * ready at once skips the last. Both one-field screens share a base that validates the text before
 * calling their submit(), which starts a story and turns its outcomes into callbacks. Those
 * callbacks either move the window on, or write in the screen's error line through a guarded
 * pointer, since a story can end after its screen was closed.
 */
#include "gui/organisation/pro_setup_screens.h"
#include "gui/organisation/organisation.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/platform_and_web_services/api/api_settings.h"
#include "business_logic/platform_and_web_services/api/vornalis_pro_api.h"
#include "business_logic/services/helpers/regexp.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// An empty text hides the label, so the same call shows a message and clears it.
void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// A field of these screens: typed as is (no correction), with its label as accessible name.
QLineEdit* setupField(const QString& label, const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    return field;
}

std::function<QString(QString)> verificationMessage()
{
    // The text is looked up when the story asks for it, not when the callback is built, so it
    // follows the language of that moment.
    return [](QString bankName) { return l10n().pro_setup_bank_verification(bankName); };
}

// Callbacks that put a text, or a failure's sentence, in a screen's red message while it lives.
template <typename S>
std::function<void()> showsError(QPointer<S> screen, QString (AppLocalizations::*text)() const)
{
    // The QPointer turns null when the screen is destroyed, which makes a late callback do
    // nothing. The member pointer delays the lookup of the text until the error happens.
    return [screen, text] {
        if (screen) {
            screen->setError((l10n().*text)());
        }
    };
}

template <typename S>
std::function<void(std::exception_ptr)> showsFailure(QPointer<S> screen)
{
    return [screen](std::exception_ptr failure) {
        if (screen) {
            screen->setError(errorSentence(failure));
        }
    };
}

// Returns to the navigator's root; does nothing when the window has no navigator.
void popToVaultList()
{
    if (Navigator* shown = windowNavigator()) {
        shown->popToRoot();
    }
}

} // namespace

// Returns the message to show, or nullopt when the address can be used. The order matters: empty
// first, then malformed, then refused by the API's own rule, so that each mistake gets its own
// sentence.
std::optional<QString> validateProSetupUrl(const QString& text)
{
    const AppLocalizations& texts = l10n();
    if (text.isEmpty()) {
        return texts.field_required();
    }
    // A set-up link carries the server's address; that address is what is checked and reached.
    const QString server = ProSetupStory::extractServerUrlFromSetupUrl(text);
    const QUrl uri(server, QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty() || !uri.scheme().toLower().startsWith(QLatin1String("http"))) {
        return texts.invalid_url();
    }
    if (!VornalisProApi::isAcceptableServerUrl(server)) {
        return texts.pro_setup_url_https_only();
    }
    return std::nullopt;
}

// Same contract as validateProSetupUrl(): nullopt means valid. Spaces around the address are
// ignored here, and the e-mail screen's submit() trims them before sending.
std::optional<QString> validateProEmail(const QString& text)
{
    const AppLocalizations& texts = l10n();
    if (text.isEmpty()) {
        return texts.field_required();
    }
    // The server and the vault list know addresses in lower case: capitals are accepted anywhere.
    if (!isValidEmail(text.trimmed())) {
        return texts.invalid_email();
    }
    return std::nullopt;
}

// No screen of this flow is open yet, so failures go to notifications instead of an error line.
// The callbacks capture nothing and do not depend on the screen the user came from.
QCoro::Task<void> startProVaultSetup()
{
    CreateProVaultCallbacks callbacks;
    callbacks.onNoPreconfiguration = [] { navigateTo(std::make_unique<CreateProVaultScreen>()); };
    // The pre-configured server did not answer as expected, so the user reads why and gets the
    // address screen to type another one.
    callbacks.onServerNotFound = [](std::exception_ptr failure) {
        VornalisNotifications::error(errorSentence(failure));
        navigateTo(std::make_unique<CreateProVaultScreen>());
    };
    callbacks.onHostLookupFailed = [] { VornalisNotifications::error(l10n().pro_setup_dns_failed()); };
    callbacks.onNotRegistered = [] { VornalisNotifications::error(l10n().pro_setup_not_registered()); };
    callbacks.onInsecureAddress = [](std::exception_ptr) {
        VornalisNotifications::error(l10n().pro_setup_url_https_only());
    };
    callbacks.onError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    // The checked address skips the address screen: the configuration and the URL move straight
    // into the e-mail step.
    callbacks.onSuccess = [](ProVaultConfig config, QString url) {
        navigateTo(std::make_unique<ProVaultEmailSetupScreen>(std::move(config), std::move(url)));
    };
    auto starting = storyCreateProVaultWithPreconfig(verificationMessage(), std::move(callbacks));
    co_await std::move(starting);
}

// --- What the steps with one field share ---------------------------------------------------------

ProSetupFieldScreen::ProSetupFieldScreen(Validator validate, QWidget* parent)
    : CreateVaultScaffold(parent), m_validate(validate)
{
}

// Creates the field and its two error lines but places only nothing in a layout: the caller adds
// m_field, m_fieldError and m_error where its page wants them, along with the returned label. It
// must run before finishSetUp(), which uses these members.
QLabel* ProSetupFieldScreen::makeField(const QString& label, const QString& hint, Qt::InputMethodHints hints)
{
    QWidget* page = bodyWidget();
    auto* fieldLabel = new QLabel(label, page);
    m_field = setupField(label, hint, page);
    // Adds the caller's hints to those of setupField(); setting them alone would drop the
    // protection against automatic correction.
    m_field->setInputMethodHints(m_field->inputMethodHints() | hints);
    fieldLabel->setBuddy(m_field);
    m_fieldError = fieldErrorLine(page, LabelFlow::Wrapped);
    m_error = fieldErrorLine(page, LabelFlow::Wrapped);
    return fieldLabel;
}

// Call it last in a subclass constructor, once makeField() has run: it connects m_field and puts
// it before the back button in the tab order.
void ProSetupFieldScreen::finishSetUp()
{
    const AppLocalizations& texts = l10n();
    setUp(texts.back(), texts.continue_label());
    setTabOrder(m_field, backButton());
    connect(m_field, &QLineEdit::returnPressed, this, [this] { onContinue(); });
    // Once the field showed its error, it follows the text.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // Nothing is flagged while the user types a first entry. After a refused Continue, each
        // change validates again, and the message goes away as soon as the text is valid.
        if (m_fieldError->isVisible()) {
            showError(m_fieldError, m_validate(m_field->text()).value_or(QString()));
        }
    });
}

QWidget* ProSetupFieldScreen::firstFocus() { return m_field; }

void ProSetupFieldScreen::setError(const QString& text) { showError(m_error, text); }

// Clears the message left by the previous attempt, then validates. An invalid text shows its
// reason, takes the focus back and never reaches submit().
void ProSetupFieldScreen::onContinue()
{
    setError(QString());
    const auto invalid = m_validate(m_field->text());
    showError(m_fieldError, invalid.value_or(QString()));
    if (invalid) {
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The text goes on exactly as typed; any trimming is up to the subclass.
    submit(m_field->text());
}

// --- The set-up address ---------------------------------------------------------------------------

CreateProVaultScreen::CreateProVaultScreen(std::optional<QString> url, QWidget* parent)
    : ProSetupFieldScreen(&validateProSetupUrl, parent)
{
    const AppLocalizations& texts = l10n();
    QWidget* page = bodyWidget();
    body()->addSpacing(48);
    auto* prompt = makeLabel(TextRole::Body, texts.pro_setup_scan_or_type(), page);
    body()->addWidget(prompt);
    auto* row = new QHBoxLayout;
    // Scanning needs a camera this platform does not offer: the button shows, disabled.
    m_scan = makeScanButton(page);
    m_scan->setToolTip(texts.pro_setup_scan_unavailable());
    row->addWidget(m_scan);
    auto* column = new QVBoxLayout;
    // m_error is added below the row rather than in this column, so that a failure of the server
    // check spans the whole width.
    QLabel* label =
        makeField(texts.pro_setup_url_label(), texts.pro_setup_url_hint(api::webAppHost()), Qt::ImhUrlCharactersOnly);
    column->addWidget(label);
    column->addWidget(m_field);
    column->addWidget(m_fieldError);
    row->addLayout(column, 1);
    body()->addLayout(row);
    body()->addWidget(m_error);
    finishSetUp();
    if (url) {
        // The field is filled first because onContinue() reads the address from it. With this
        // screen as the timer's context, the check is dropped if the screen is destroyed before it
        // fires.
        m_field->setText(*url);
        // A link or a pre-configured address goes straight to the check, after the first frame.
        QTimer::singleShot(0, this, [this] { onContinue(); });
    }
}

// Checks the address with the server. The outcomes that concern it appear in this screen's error
// line, where the user can correct the text and try again.
QCoro::Task<void> CreateProVaultScreen::submit(QString text)
{
    const QPointer<CreateProVaultScreen> self(this);
    CreateProVaultCallbacks callbacks;
    callbacks.onServerNotFound = showsFailure(self);
    callbacks.onHostLookupFailed = showsError(self, &AppLocalizations::pro_setup_dns_failed);
    callbacks.onNotRegistered = showsError(self, &AppLocalizations::pro_setup_not_registered);
    // This callback receives the failure but shows a fixed sentence, so it wraps showsError(),
    // whose result takes no argument.
    callbacks.onInsecureAddress = [self](std::exception_ptr) {
        showsError(self, &AppLocalizations::pro_setup_url_https_only)();
    };
    callbacks.onError = showsError(self, &AppLocalizations::pro_setup_url_error);
    // Nothing to do: the address was given, and the screen for typing one is already open.
    callbacks.onNoPreconfiguration = [] {};
    callbacks.onSuccess = [self](ProVaultConfig config, QString url) {
        // If the user left while the server was answering, the e-mail step must not open on top of
        // another screen.
        if (!self) {
            return;
        }
        self->setError(QString());
        if (Navigator* holder = self->navigator()) {
            holder->navigateTo(std::make_unique<ProVaultEmailSetupScreen>(std::move(config), std::move(url)));
        }
    };
    auto checking = storyCreateProVaultWithUrl(verificationMessage(), std::move(text), std::move(callbacks));
    co_await std::move(checking);
}

// --- The professional e-mail ----------------------------------------------------------------------

ProVaultEmailSetupScreen::ProVaultEmailSetupScreen(ProVaultConfig bankConfig, QString url, QWidget* parent)
    : ProSetupFieldScreen(&validateProEmail, parent), m_config(std::move(bankConfig)), m_url(std::move(url))
{
    const AppLocalizations& texts = l10n();
    QWidget* page = bodyWidget();
    body()->addSpacing(48);
    auto* icon = new QLabel(iconText(Icon::lock), page);
    icon->setFont(Theme::iconFont(60));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(texts.app_icon());
    body()->addWidget(icon);
    auto* title = makeLabel(TextRole::Title, texts.pro_vault_setup_title(), page);
    title->setAlignment(Qt::AlignCenter);
    body()->addWidget(title);
    // The name is read from m_config because the constructor's bankConfig was already moved from.
    auto* bank = makeLabel(TextRole::Lead, m_config.bankName, page);
    bank->setAlignment(Qt::AlignCenter);
    body()->addWidget(bank);
    QLabel* label = makeField(texts.pro_email_label(), texts.pro_email_hint(), Qt::ImhEmailCharactersOnly);
    body()->addWidget(label);
    body()->addWidget(m_field);
    body()->addWidget(m_fieldError);
    body()->addWidget(makeLabel(TextRole::Caption, texts.pro_email_note(), page));
    body()->addWidget(m_error);
    body()->addSpacing(128);
    finishSetUp();
}

// Sends the trimmed address with the configuration and URL of the previous step. Those members are
// passed without being moved, so another Continue after a failure still has them.
QCoro::Task<void> ProVaultEmailSetupScreen::submit(QString email)
{
    const QPointer<ProVaultEmailSetupScreen> self(this);
    email = email.trimmed();
    ProSetupStory::SubmitEmailCallbacks callbacks;
    // A device that needs no confirmation goes back to the vault list; otherwise the code screen
    // opens for the new vault's index.
    callbacks.onDeviceReady = [] { popToVaultList(); };
    callbacks.onEmailConfirmationNeeded = [](std::int64_t index) {
        navigateTo(std::make_unique<EmailConfirmationScreen>(index));
    };
    callbacks.onKnownError = showsFailure(self);
    callbacks.onUnexpectedError = showsError(self, &AppLocalizations::an_error_occured);
    auto submitting = ProSetupStory::proSetupSubmitEmail(m_config, std::move(email), m_url, std::move(callbacks));
    co_await std::move(submitting);
}

// --- The code received by e-mail ------------------------------------------------------------------

EmailConfirmationScreen::EmailConfirmationScreen(std::int64_t vaultIndex, QWidget* parent)
    : Screen(parent), m_vaultIndex(vaultIndex)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* page = makeScrollingPage(this, texts.email_verification_title());
    QWidget* body = page->parentWidget();
    m_bank = makeLabel(TextRole::Title, QString(), body);
    m_email = makeLabel(TextRole::Caption, QString(), body);
    m_prompt = makeLabel(TextRole::Body, QString(), body);
    auto* label = new QLabel(texts.verification_code_label(), body);
    m_code = setupField(texts.verification_code_label(), texts.verification_code_hint(), body);
    label->setBuddy(m_code);
    m_error = fieldErrorLine(body, LabelFlow::Wrapped);
    m_validate = new QPushButton(texts.validate(), body);
    m_validate->setProperty("role", QStringLiteral("raised"));
    m_resend = new QPushButton(texts.resend_email(), body);
    page->addWidget(m_bank);
    page->addWidget(m_email);
    page->addWidget(m_prompt);
    page->addWidget(label);
    page->addWidget(m_code);
    page->addWidget(m_error);
    page->addWidget(m_validate);
    page->addStretch(1);
    page->addWidget(m_resend);
    connect(m_code, &QLineEdit::returnPressed, this, [this] { submit(m_code->text()); });
    connect(m_validate, &QPushButton::clicked, this, [this] { submit(m_code->text()); });
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(); });
    // The labels start empty and follow the vault list; the direct refresh() fills them without
    // waiting for a change of that list.
    subscribe(this, vaultListOrchestrator(), [this] { refresh(); });
    refresh();
}

QWidget* EmailConfirmationScreen::firstFocus() { return m_code; }

// Looks for the organisation vault with this screen's index; pro() is null for the other kinds,
// which are skipped. When no entry matches, the labels keep the text they had.
void EmailConfirmationScreen::refresh()
{
    for (const VaultPublicDescription& description : vaultListOrchestrator().value()) {
        const ProVaultPublicDescription* pro = description.pro();
        if (pro && pro->index == m_vaultIndex) {
            m_bank->setText(pro->config.bankName);
            m_email->setText(pro->email);
            m_prompt->setText(l10n().email_code_prompt(pro->email));
            return;
        }
    }
}

void EmailConfirmationScreen::setError(const QString& text) { showError(m_error, text); }

// Clears the old message, then sends the trimmed code. A known failure is written under the field,
// where the code can be corrected.
QCoro::Task<void> EmailConfirmationScreen::submit(QString code)
{
    const QPointer<EmailConfirmationScreen> self(this);
    setError(QString());
    ProSetupStory::ValidateEmailCallbacks callbacks;
    callbacks.onSuccess = [] { popToVaultList(); };
    // A revoked device cannot go on here, so the screen is left; the reason goes to a notification
    // because the error line disappears with the screen.
    callbacks.onDeviceRevoked = [](std::exception_ptr failure) {
        VornalisNotifications::error(errorSentence(failure));
        popToVaultList();
    };
    callbacks.onKnownError = showsFailure(self);
    callbacks.onUnexpectedError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    auto validating = ProSetupStory::onValidateEmail(std::move(code).trimmed(), m_vaultIndex, std::move(callbacks));
    co_await std::move(validating);
}

QCoro::Task<void> EmailConfirmationScreen::resend()
{
    const QPointer<EmailConfirmationScreen> self(this);
    ProSetupStory::ResendEmailCallbacks callbacks;
    // After a new mail the old message and the typed code no longer apply, so both are cleared and
    // the field is ready for the next code. The notice is shown even when the screen is gone.
    callbacks.onSuccess = [self] {
        if (self) {
            self->setError(QString());
            self->m_code->clear();
            self->m_code->setFocus(Qt::OtherFocusReason);
        }
        VornalisNotifications::info(l10n().email_sent());
    };
    callbacks.onKnownError = showsFailure(self);
    callbacks.onUnexpectedError = showsError(self, &AppLocalizations::an_error_occured);
    auto sending = ProSetupStory::onResendEmail(m_vaultIndex, std::move(callbacks));
    co_await std::move(sending);
}

// Giving an address, unlike the empty screen of startProVaultSetup(), makes the constructor fill
// the field and start the check by itself.
void openProVaultCreation(QString url) { navigateTo(std::make_unique<CreateProVaultScreen>(std::move(url))); }

void openEmailConfirmation(std::int64_t vaultIndex)
{
    navigateTo(std::make_unique<EmailConfirmationScreen>(vaultIndex));
}

} // namespace vornalis
