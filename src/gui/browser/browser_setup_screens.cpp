/*
 * Supplies the window's side of pairing a browser. The set-up stories reach it through two
 * callbacks, one that asks for a vault and one that shows the code screen. When the completion
 * given to the code screen fires, that screen closes and the list of authorised browsers opens in
 * its place. The list is redrawn from the socket server's state whenever the server or the vault
 * list notifies. Its alternative button waits for a story to start, then opens a dialog that
 * follows the key pair's notifier. Since a screen can go away during a wait, coroutines that use
 * one afterwards check a QPointer first.
 */
#include "gui/browser/browser_setup_screens.h"
#include "gui/browser/browser.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "business_logic/stories/maker_pages/maker_pages_stories.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/relative_time.h"
#include "gui/shell/completion.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_unlock.h"
#include "gui/theme/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr char16_t kRevokeIcon = Icon::block;
constexpr char16_t kCopyIcon = Icon::contentCopy;
constexpr int kTextWidth = 400;

// A wrapped text centred in the column, at most 400 px wide. It sits between two stretches rather
// than being aligned, so that the layout gives it the height its wrapped lines need.
QLabel* addCentredText(QVBoxLayout* column, const QString& text, QWidget* parent)
{
    QLabel* label = makeLabel(TextRole::Body, text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMaximumWidth(kTextWidth);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The large stretch lets the label take almost all the width until its maximum stops it; the
    // side stretches then share the rest. In a row 1000 px wide the label gets 400 px and each
    // side about 300 px.
    row->addWidget(label, 100);
    row->addStretch(1);
    column->addLayout(row);
    return label;
}

// A button wide enough for its text in the weight the style sheet gives it, and its focus border.
void fitButtonToText(QPushButton* button)
{
    // Measures with a copy of the font, leaving the button's own font alone. The text must already
    // be set, and a later change of text needs another call. A text 100 px wide in a font 16 px
    // high gives a minimum of 148 by 36 px.
    QFont font = button->font();
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    button->setMinimumWidth(metrics.horizontalAdvance(button->text()) + 48);
    button->setMinimumHeight(metrics.height() + 20);
}

// A scrolling column for a screen's body, under its title bar.
QVBoxLayout* screenBody(Screen* screen, const QString& title)
{
    QVBoxLayout* column = makeScrollingPage(screen, title);
    screen->layout()->setSpacing(0);
    column->setSpacing(16);
    return column;
}

std::int64_t nowMs()
{
    // Whole milliseconds since the clock's epoch, the unit of AddedLine::creationMs. It reads the
    // same time source that schedules the refresh of the list, so both follow one clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeSource().now().time_since_epoch()).count();
}

// The authorising vault: the chooser over every vault, answered once a vault is open or none
// when the user closes it.
QCoro::Task<std::optional<std::int64_t>> chooseAuthorisingVault()
{
    const QPointer<Navigator> navigator = windowNavigator();
    if (!navigator) {
        co_return std::nullopt;
    }
    // A link that started the program comes before the first screen: the chooser goes above it.
    co_await untilTheFirstScreen(navigator);
    // The navigator can be destroyed while waiting for the first screen. The caller then gets
    // none, the same answer as when the user closes the chooser.
    if (!navigator) {
        co_return std::nullopt;
    }
    // Both callbacks hold a copy of this completion, and the wait below resumes with what they
    // give it: none on closing, the vault's index on opening.
    const Completion<std::int64_t> answer;
    auto showing = showVaultChooser([answer] { answer.complete(std::nullopt); },
                                    [answer](std::int64_t index, bool) { answer.complete(index); }, false,
                                    l10n().choose_vault_for_browser());
    // The chooser's task is not awaited, because the result comes through the completion. A QCoro
    // task starts running as soon as it is called.
    Q_UNUSED(showing);
    const std::optional<std::int64_t> chosen = co_await answer;
    co_return chosen;
}

} // namespace

// --- The code to type in the extension

BrowserSetupScreen::BrowserSetupScreen(QString code, std::shared_ptr<SetupCompletion> completion, QWidget* parent)
    : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* column = screenBody(this, texts.browser_setup_title());
    column->addStretch(1);
    addCentredText(column, texts.browser_setup_instruction(), this);
    m_code = new QLabel(code, this);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setFont(Theme::textFont(32, QFont::Bold));
    // Typed by hand only: the code cannot be selected or copied.
    m_code->setTextInteractionFlags(Qt::NoTextInteraction);
    m_code->setContextMenuPolicy(Qt::NoContextMenu);
    m_code->setAccessibleName(code);
    column->addWidget(m_code, 0, Qt::AlignHCenter);
    addCentredText(column, texts.browser_setup_no_copy(), this);
    addCentredText(column, texts.browser_setup_waiting(), this);
    column->addStretch(2);

    // The completion is shared and may outlive the screen, so its callback keeps a guarded pointer
    // instead of this.
    const QPointer<BrowserSetupScreen> self(this);
    completion->onCompleted([self] {
        // After the frame that verified the code.
        QTimer::singleShot(0, [self] {
            // The timer has no context object and fires even if the screen was destroyed after the
            // completion, so the check has to be made here.
            if (self) {
                self->onVerified();
            }
        });
    });
}

// Answers false at once, before the user has replied. confirmLeave goes on by itself and finishes
// the screen later if the user agrees to leave.
bool BrowserSetupScreen::onBackRequested()
{
    // The back action reaches the screen only while no dialog is open, this one's included.
    confirmLeave();
    return false;
}

QCoro::Task<void> BrowserSetupScreen::confirmLeave()
{
    const AppLocalizations& texts = l10n();
    const QPointer<BrowserSetupScreen> self(this);
    // Leaving cancels the setup: a hasty Return stays.
    auto asking = showConfirmationDialog(Question::leaveBrowserSetup, texts.browser_setup_stay().toUpper(),
                                         texts.browser_setup_leave_message(), texts.browser_setup_leave().toUpper());
    const bool leave = co_await std::move(asking);
    // If the screen was destroyed while the question was open, the late answer is ignored and
    // cancels nothing.
    if (self && leave) {
        BrowserExtensionConfigStories::cancelBrowserSetup();
        self->finish();
    }
}

void BrowserSetupScreen::onVerified()
{
    // Read before finish(), after which the screen can no longer be relied on to have a navigator.
    // Finishing first also means that going back from the list does not lead to a code already
    // used.
    Navigator* holder = navigator();
    if (!holder) {
        return;
    }
    finish();
    holder->navigateTo(std::make_unique<BrowserExtensionListScreen>());
    VornalisNotifications::success(l10n().browser_authorized());
}

// --- The authorised browsers

BrowserExtensionListScreen::BrowserExtensionListScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* column = screenBody(this, texts.authorized_browsers_title());
    addCentredText(column, texts.browsers_autofill_intro(), this);
    addCentredText(column, texts.browsers_download_instructions(), this);
    m_download = new QPushButton(texts.browsers_download_page(), this);
    m_download->setProperty("role", QStringLiteral("raised"));
    m_download->setCursor(Qt::PointingHandCursor);
    fitButtonToText(m_download);
    column->addWidget(m_download, 0, Qt::AlignHCenter);
    auto* heading = makeLabel(TextRole::Strong, texts.browsers_on_device(), this, LabelFlow::OneLine);
    column->addWidget(heading);
    m_rows = new QWidget(this);
    m_rows->setAccessibleName(texts.browsers_on_device());
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_rows);
    auto* alternative = new QPushButton(texts.browser_add_alternative(), this);
    alternative->setProperty("flat", true);
    alternative->setCursor(Qt::PointingHandCursor);
    fitButtonToText(alternative);
    column->addWidget(alternative, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_portBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_portBar);
    bar->setContentsMargins(16, 8, 16, 8);
    auto* info = new QLabel(iconText(Icon::info), m_portBar);
    info->setFont(Theme::iconFont(20));
    bar->addWidget(info);
    m_portText = new QLabel(m_portBar);
    m_portText->setWordWrap(true);
    // Room for two lines and a small margin: a line spacing of 16 px gives 36 px. Longer text does
    // not make the bar grow.
    m_portText->setMaximumHeight(m_portText->fontMetrics().lineSpacing() * 2 + 4);
    bar->addWidget(m_portText, 1);
    // The bar goes into the screen's own layout rather than the scrolling column, so it stays in
    // place while the rows scroll. The cast is unchecked and relies on that layout being a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_portBar);

    connect(m_download, &QPushButton::clicked, this, [] {
        auto opening = storyOpenUrl();
        Q_UNUSED(opening);
    });
    connect(alternative, &QPushButton::clicked, this, [this] { startAlternativeSetup(); });
    armTimeRefresh();
    m_server = ServiceLocator::instance().shared<VornalisSocketServer>();
    // Without a server there is nothing to subscribe to, and rebuild shows the empty state.
    if (m_server) {
        subscribe(this, *m_server, [this] { rebuild(); });
    }
    // The rows name the vault that authorised each browser, so a change in the vault list must
    // redraw them too.
    subscribe(this, vaultListOrchestrator(), [this] { rebuild(); });
    // The first fill comes last because it uses the rows' layout, the port bar and its label,
    // which must all exist by then.
    rebuild();
}

QWidget* BrowserExtensionListScreen::firstFocus() { return m_download; }

void BrowserExtensionListScreen::rebuild()
{
    const AppLocalizations& texts = l10n();
    // takeAt hands the item over to the caller, and a layout item does not own its widget, so both
    // are deleted here.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These entries point to labels that were just deleted. Clearing them keeps the minute refresh
    // from writing to freed objects.
    m_addedLines.clear();
    const VornalisSocketServerState state = m_server ? m_server->value() : VornalisSocketServerState::none();
    if (state.authorizedSocketClients.isEmpty()) {
        auto* none = new QLabel(texts.browsers_none(), m_rows);
        m_rowsLayout->addWidget(none);
        // A child added to a parent already on screen is not visible at once, and a rebuild can
        // happen while the list is shown.
        none->show();
    }
    for (const AuthorizedSocketClient& client : state.authorizedSocketClients) {
        auto* row = new QWidget(m_rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* lines = new QVBoxLayout;
        auto* name = makeLabel(TextRole::Strong, client.name, row, LabelFlow::OneLine);
        auto* added = new QLabel(row);
        added->setWordWrap(true);
        // Keeps what the line of text is made from, so that the passing of time changes only the
        // label and not the row.
        m_addedLines.push_back(AddedLine{added, client.creationDate.millisecondsSinceEpoch(),
                                         vaultNameWithId(client.authorizerVaultIndex)});
        lines->addWidget(name);
        lines->addWidget(added);
        line->addLayout(lines, 1);
        auto* revokeButton = makeIconButton(kRevokeIcon, texts.browser_revoke_tooltip(), row);
        Theme::setTextRole(revokeButton, TextRole::Danger);
        revokeButton->setAccessibleDescription(client.name);
        // The click comes long after the local state that client refers to is gone, so the handler
        // captures its own copy.
        const QString authorizationId = client.authorizationId;
        connect(revokeButton, &QToolButton::clicked, this, [this, authorizationId] { revoke(authorizationId); });
        line->addWidget(revokeButton);
        m_rowsLayout->addWidget(row);
        row->show();
    }
    // The labels are still empty here; the first text and the later updates are written by the
    // same method.
    refreshAddedTimes();
    m_portBar->setVisible(state.usedPort.has_value());
    if (state.usedPort) {
        m_portText->setText(texts.browser_port_line(QString::number(*state.usedPort)));
    }
}

void BrowserExtensionListScreen::armTimeRefresh()
{
    // The callback arms the next call itself, which is what makes the refresh repeat. The new
    // handle replaces the previous one in m_timeRefresh.
    m_timeRefresh = timeSource().callAfter(std::chrono::minutes(1), [this] {
        refreshAddedTimes();
        armTimeRefresh();
    });
}

void BrowserExtensionListScreen::refreshAddedTimes()
{
    // Read once, so that all rows are measured against the same moment.
    const std::int64_t now = nowMs();
    for (const AddedLine& line : m_addedLines) {
        line.label->setText(l10n().browser_added(relativeTimeText(line.creationMs, now), line.vaultName));
    }
}

QCoro::Task<void> BrowserExtensionListScreen::revoke(QString authorizationId)
{
    // The callbacks report an error, report success and ask for confirmation, in that order. None
    // captures the screen and nothing uses it after the wait, so the story may end after the list
    // has closed. The row is not removed here: the list is redrawn when the server notifies.
    auto revoking = BrowserExtensionConfigStories::storyRevokeBrowser(
        authorizationId,
        [] { VornalisNotifications::error(l10n().browser_revocation_error(l10n().an_error_occured())); },
        [] { VornalisNotifications::success(l10n().browser_revoked()); },
        [] {
            return showDeletionConfirmationDialog(Question::revokeBrowser, l10n().browser_revoke_message(),
                                                  l10n().browser_revoke_title());
        });
    co_await std::move(revoking);
}

QCoro::Task<void> BrowserExtensionListScreen::startAlternativeSetup()
{
    const QPointer<BrowserExtensionListScreen> self(this);
    auto starting = BrowserExtensionAlternativeSetupStories::storyStartAlternativeBrowserSetup(
        [] { VornalisNotifications::error(l10n().browser_unknown_error()); });
    co_await std::move(starting);
    // The user may have left the list while the story was starting; the dialog opens only if the
    // screen still exists and is still held by a navigator.
    if (!self || !self->navigator()) {
        co_return;
    }
    auto showing = showInWindow(new AlternativeSetupMethodDialog);
    Q_UNUSED(showing);
}

// --- The alternative set-up's key

AlternativeSetupMethodDialog::AlternativeSetupMethodDialog()
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.alt_setup_title());
    setAccessibleName(texts.alt_setup_title());
    auto* follow = new QLabel(texts.alt_setup_follow(), this);
    follow->setWordWrap(true);
    content()->addWidget(follow);
    m_key = new QPushButton(this);
    m_key->setProperty("role", QStringLiteral("raised"));
    m_key->setCursor(Qt::PointingHandCursor);
    m_key->setAccessibleName(texts.copy_label(texts.alt_setup_key()));
    m_key->setToolTip(texts.copy_label(texts.alt_setup_key()));
    content()->addWidget(m_key);
    auto* warning = new QLabel(texts.alt_setup_warning(), this);
    warning->setWordWrap(true);
    content()->addWidget(warning);
    m_cancel = addAction(texts.cancel().toUpper());

    connect(m_key, &QPushButton::clicked, this, [] {
        // The pair is read at the moment of the click rather than when the dialog was built, so
        // the copied key is the current one. With no pair, an empty text is passed instead of an
        // absent one.
        const auto keyPair = BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value();
        auto copying = storyCopyToClipboard(
            keyPair ? std::optional<QString>(keyPair->publicKey) : std::optional<QString>(QString()), false,
            [] { VornalisNotifications::error(l10n().copy_failed()); },
            [] { VornalisNotifications::info(l10n().copied_to_clipboard(l10n().alt_setup_key())); });
        Q_UNUSED(copying);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        close(std::nullopt);
        BrowserExtensionAlternativeSetupStories::storyCancelAlternativeBrowserSetup();
    });
    subscribe(this, BrowserExtensionAlternativeSetupStories::altSetupKeyPair(), [this] { refresh(); });
    // Shows the key that exists already; later changes arrive through the subscription above.
    refresh();
}

QWidget* AlternativeSetupMethodDialog::firstFocus() { return m_key; }

void AlternativeSetupMethodDialog::refresh()
{
    // With no key pair the button keeps only its icon. The size is fitted again after each change,
    // since the minimum width set for an earlier key would otherwise remain.
    const auto keyPair = BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value();
    m_key->setText(iconText(kCopyIcon) + QStringLiteral("  ") + (keyPair ? keyPair->publicKey : QString()));
    fitButtonToText(m_key); // a key has no spaces to wrap at: the dialog widens to show it whole
}

void useBrowserSetupScreens()
{
    // Both callbacks are static members of the stories, so this has to run before a set-up needs
    // to ask for a vault or show its code.
    BrowserExtensionConfigStories::requestSelectVault = [] { return chooseAuthorisingVault(); };
    BrowserExtensionConfigStories::displaySetupCode = [](QString code, std::shared_ptr<SetupCompletion> completion) {
        navigateTo(std::make_unique<BrowserSetupScreen>(std::move(code), std::move(completion)));
    };
}

void openBrowserExtensionList() { navigateTo(std::make_unique<BrowserExtensionListScreen>()); }

} // namespace vornalis
