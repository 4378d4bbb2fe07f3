/*
 * The two ends of pairing a personal device. On the inviting side, a screen shows one of three
 * pages after the state of its code notifier, and going back runs a story that may ask first and
 * cancel the pairing. On the joining side, a form takes a vault name and a transfer code, and a
 * story checks them, asks for the password and leads to the new vault. Both run their story as a
 * coroutine, with a flag against a second run and a guarded pointer in case the screen is gone
 * when it ends.
 */
#include "gui/devices/device_pairing_screens.h"
#include "gui/devices/devices.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/text_label.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/kit/vault_name_field.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/loading_overlay.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/shell/url_dialog.h"
#include "gui/shell/vault_home.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr int kPairingQrSize = 200;

} // namespace

ConnectNewDeviceScreen::ConnectNewDeviceScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(texts.connect_new_device(), true, this));
    auto* scroll = makePageScrollArea(this);
    auto* body = new QWidget(scroll);
    m_pages = new QStackedLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    m_readyPage = new QWidget(body);
    auto* ready = new QVBoxLayout(m_readyPage);
    ready->setContentsMargins(24, 24, 24, 24);
    ready->setSpacing(24);
    ready->addWidget(makeLabel(TextRole::Body, texts.connect_device_explanation(), m_readyPage));
    m_generate = new QPushButton(texts.generate_device_code(), m_readyPage);
    m_generate->setProperty("role", QStringLiteral("raised"));
    ready->addWidget(m_generate, 0, Qt::AlignHCenter);
    ready->addStretch(1);
    m_pages->addWidget(m_readyPage);

    m_loadingPage = new QWidget(body);
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new Spinner(Theme::blue(), m_loadingPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_loadingPage);

    m_successPage = new QWidget(body);
    auto* success = new QVBoxLayout(m_successPage);
    success->setContentsMargins(24, 24, 24, 24);
    success->setSpacing(16);
    success->addWidget(makeLabel(TextRole::Body, texts.pairing_code_where(), m_successPage));
    m_qr = new QLabel(m_successPage);
    m_qr->setFixedSize(kPairingQrSize, kPairingQrSize);
    m_qr->setAccessibleName(texts.pairing_qr_name());
    success->addWidget(m_qr, 0, Qt::AlignHCenter);
    auto* codeRow = new QHBoxLayout;
    m_code = new QLabel(m_successPage);
    m_code->setFont(Theme::textFont(18));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Created with no value; showState() gives it the code together with the label beside it.
    m_copy = new ClipboardButton(QString(), texts.transfer_code_label(), true, std::nullopt, m_successPage);
    codeRow->addStretch(1);
    codeRow->addWidget(m_code);
    codeRow->addWidget(m_copy);
    codeRow->addStretch(1);
    success->addLayout(codeRow);
    success->addStretch(1);
    m_pages->addWidget(m_successPage);

    connect(m_generate, &QPushButton::clicked, this, [this] {
        // Read at the click, so the code is made for the vault open at that moment; with none,
        // nothing happens.
        const auto vault = currentVault().value();
        if (vault) {
            m_state->generateCode(vault->index);
        }
    });
    // The notifier is the screen's own and dies with it: its listener needs no removal.
    m_state->addListener([this] {
        showState();
        // An error has no page of its own: showState() goes back to the first page, and the reason
        // is told in a notification.
        if (const auto* failed = std::get_if<PairingCodeError>(&m_state->value())) {
            VornalisNotifications::error(errorSentence(failed->error));
        }
    });
    // Sets the page for the state the notifier has now, without waiting for a change.
    showState();
}

QWidget* ConnectNewDeviceScreen::firstFocus()
{
    // The cast gives both branches one type. While loading, the generate button is returned
    // although its page is hidden.
    return std::holds_alternative<PairingCodeSuccess>(m_state->value()) ? static_cast<QWidget*>(m_copy) : m_generate;
}

// Maps the state to a page and moves the focus along, since the widget that had it may be on the
// page that was just hidden.
void ConnectNewDeviceScreen::showState()
{
    const PairingCodeState& state = m_state->value();
    if (std::holds_alternative<PairingCodeLoading>(state)) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    if (const auto* ready = std::get_if<PairingCodeSuccess>(&state)) {
        m_code->setText(ready->code);
        m_copy->setValue(ready->code);
        // The image encodes the pairing link built around the code, not the bare code shown as
        // text.
        const QImage image = UrlDialog::qrImage(PersoPairingStories::buildPairingLink(ready->code));
        // Fast scaling takes the nearest pixel, which keeps the edges of the squares sharp; smooth
        // scaling would blur them into grey.
        m_qr->setPixmap(QPixmap::fromImage(
            image.scaled(kPairingQrSize, kPairingQrSize, Qt::KeepAspectRatio, Qt::FastTransformation)));
        m_pages->setCurrentWidget(m_successPage);
        m_copy->setFocus();
        return;
    }
    // Ready, or an error: the button is offered again.
    const bool hadFocus = m_pages->currentWidget() != m_readyPage;
    // The page shown before must be read ahead of this switch. From loading to an error it was
    // another page, so the button takes the focus; in the constructor the first page added is
    // already the current one, so the focus is left alone.
    m_pages->setCurrentWidget(m_readyPage);
    if (hadFocus && isVisible()) {
        m_generate->setFocus();
    }
}

// Answers false in both cases and leaves the closing to quit(), which calls finish() when its
// story says so. A second request while the first is still running is ignored.
bool ConnectNewDeviceScreen::onBackRequested()
{
    if (!m_quitting) {
        quit();
    }
    return false;
}

QCoro::Task<void> ConnectNewDeviceScreen::quit()
{
    // The story can outlast the screen. The callbacks that close it capture this pointer rather
    // than `this`, so they do nothing once it is gone.
    const QPointer<ConnectNewDeviceScreen> self(this);
    m_quitting = true;
    const auto close = [self] {
        if (self) {
            self->finish();
        }
    };
    QuitPairingFromInviterCallbacks callbacks;
    callbacks.closeScreen = close;
    callbacks.askConfirmation = []() -> QCoro::Task<bool> {
        const AppLocalizations& texts = l10n();
        // Quitting cancels the pairing: a hasty Return stays.
        auto asking =
            showConfirmationDialog(Question::quitPairing, texts.quit_pairing_stay(), texts.quit_pairing_message(),
                                   texts.quit_pairing_confirm(), texts.quit_pairing_title());
        co_return co_await std::move(asking);
    };
    callbacks.onPairingCancelled = [close] {
        VornalisNotifications::info(l10n().pairing_cancelled());
        close();
    };
    // The one failure that does not close the screen: it stays open, and once the story ends
    // m_quitting is cleared, so going back can be tried again.
    callbacks.onCancellationFailed = [](std::exception_ptr error) {
        VornalisNotifications::error(l10n().cannot_cancel_pairing(errorSentence(error)));
    };
    callbacks.onStatusCheckFailed = [close](std::exception_ptr error) {
        VornalisNotifications::error(l10n().cannot_check_pairing(errorSentence(error)));
        close();
    };
    callbacks.onUnexpectedError = [close] {
        VornalisNotifications::error(l10n().an_error_occured());
        close();
    };
    // The story works from the state at this moment, so it can tell a pairing under way from one
    // that never got a code.
    auto quitting = PersoPairingStories::onQuitPairingFromInviter(m_state->value(), std::move(callbacks));
    co_await std::move(quitting);
    // After the wait the screen may have been closed and deleted, so the member is touched only if
    // it is still there.
    if (self) {
        m_quitting = false;
    }
}

VaultPairingScreen::VaultPairingScreen(const QString& code, QWidget* parent) : CreateVaultScaffold(parent)
{
    const AppLocalizations& texts = l10n();
    auto* heading = makeLabel(TextRole::Title, texts.pairing_heading(), bodyWidget());
    body()->addWidget(heading);
    const VaultNameField name = addVaultNameField(body(), bodyWidget());
    m_name = name.field;
    m_nameError = name.error;
    body()->addSpacing(12);
    body()->addWidget(makeLabel(TextRole::Body, texts.pairing_instructions(texts.tab_devices()), bodyWidget()));
    body()->addSpacing(12);
    // The code field calls the same onContinue() as the continue button, so both ways go through
    // the same checks.
    m_code = new PhysicalDataTransferCodeInput([this] { onContinue(); }, bodyWidget());
    m_code->setCode(code);
    body()->addWidget(m_code);
    // Tab follows the order the fields were made in: the name, the code, then the bar's buttons.
    setUp(texts.back(), texts.continue_label());
    // Enter in the name moves on to the code.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { m_code->field()->setFocus(Qt::TabFocusReason); });
}

QWidget* VaultPairingScreen::firstFocus() { return m_name; }

void VaultPairingScreen::onContinue()
{
    // Both checks run before the test, so a bad name and a bad code are marked together. Joined by
    // && in one condition, the second would be skipped when the first fails.
    const bool nameOk = VaultNameField{m_name, m_nameError}.check();
    const bool codeOk = m_code->validate();
    if (!nameOk || !codeOk || m_checking) {
        return;
    }
    check(m_code->code(), m_name->text());
}

// Takes the code and the name by value, as the coroutine needs them after the fields may have
// changed or gone.
QCoro::Task<void> VaultPairingScreen::check(QString code, QString name)
{
    const QPointer<VaultPairingScreen> self(this);
    m_checking = true;
    CheckPairingCodeCallbacks callbacks;
    callbacks.onVaultNameAlreadyUsed = [](const QString& taken) {
        VornalisNotifications::error(l10n().vault_name_taken(taken));
    };
    callbacks.onBadCode = [] { VornalisNotifications::error(l10n().physical_transfer_bad_code()); };
    callbacks.askPassword = [](CheckPasswordCallback checkPassword) {
        return showPasswordDialog(l10n().type_vault_password(), std::move(checkPassword));
    };
    callbacks.onVaultCreated = [name](const PersoVaultPublicDescription&) {
        VornalisNotifications::success(l10n().vault_created(name));
        if (Navigator* shown = windowNavigator()) {
            // The stack is emptied before the vault opens, so that going back from it does not
            // return to this form.
            shown->popToRoot();
            openVaultHome(VaultScreenOptions{.suggestBiometry = true});
        }
    };
    callbacks.onError = [](std::exception_ptr error) { VornalisNotifications::error(errorSentence(error)); };
    callbacks.onUnexpectedError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    auto checking = PersoPairingStories::checkCode(code, name, std::move(callbacks));
    co_await std::move(checking);
    // Failures leave the form open with its contents; clearing the flag lets the user correct them
    // and continue again.
    if (self) {
        m_checking = false;
    }
}

// Sets the hook through which the pairing stories open this screen without knowing the interface.
// It has to run before a story calls goToPairing.
void useDevicePairingScreen()
{
    PersoPairingStories::goToPairing = [](const QString& transferCode) {
        navigateTo(std::make_unique<VaultPairingScreen>(transferCode));
    };
}

// The way in without a code at hand, where the user types it; the hook above passes one along
// instead.
std::unique_ptr<Screen> makeVaultPairingScreen() { return std::make_unique<VaultPairingScreen>(); }

} // namespace vornalis
