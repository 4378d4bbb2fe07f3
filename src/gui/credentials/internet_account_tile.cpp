/*
 * Builds the cards of an unfolded account from one shared, read-only state, and carries out what
 * their buttons ask. The constructor makes cards for the items that hold something, in a fixed
 * order from login to note. Copying and showing stay within the card, while restoring an old
 * password and opening an address go through stories that answer by callbacks. Those answers may
 * come after the cards are gone, so the callbacks hold copies and QPointers instead of the widgets
 * themselves.
 */
#include "gui/credentials/internet_account_tile.h"

#include "business_logic/stories/credentials/credential_stories.h"
#include "business_to_ui_model/strength_presentation.h"
#include "gui/credentials/password_history_screen.h"
#include "gui/credentials/totp_widgets.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr char16_t kHistoryIcon = Icon::history;
constexpr char16_t kLaunchIcon = Icon::launch;
constexpr char16_t kNoteIcon = Icon::note;
constexpr char16_t kVerifiedUserIcon = Icon::verifiedUser;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop: 0x80FF0000
// stays a half-transparent red and is later written as #80ff0000 in the style sheets.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// The advice under the password, in the colours of its strength.
QWidget* passwordAdvice(Strength strength, QWidget* parent)
{
    const StrengthPresentation colours = strengthPresentation(strength);
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("passwordAdvice"));
    // The selector names this one frame because QLabel is itself a QFrame: a bare "QFrame" rule
    // would also give the icon and the text inside their own background and rounded corners.
    tile->setStyleSheet(QStringLiteral("QFrame#passwordAdvice { background: %1; border-radius: 4px; }")
                            .arg(argb(colours.bgColor).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(tile);
    const int padding = strength == Strength::strong ? 0 : 8;
    row->setContentsMargins(padding, padding, padding, padding);
    // These starting values are what an unknown strength keeps, a grey shield. The switch has no
    // default, so a compiler can warn when a new strength is left out.
    char16_t icon = Icon::shield;
    QColor iconColour = Qt::gray;
    switch (strength) {
    case Strength::weak:
        icon = Icon::shieldBad;
        iconColour = Qt::white;
        break;
    case Strength::medium:
        icon = Icon::shieldMaybe;
        iconColour = Qt::white;
        break;
    case Strength::strong:
        icon = kVerifiedUserIcon;
        iconColour = Theme::teal();
        break;
    case Strength::unknown:
        break;
    }
    auto* iconLabel = new QLabel(iconText(icon), tile);
    iconLabel->setFont(Theme::iconFont(20));
    iconLabel->setStyleSheet(QStringLiteral("color: %1;").arg(iconColour.name()));
    iconLabel->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(strengthDescription(strength, l10n().localeName()), tile);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(argb(colours.textColor).name(QColor::HexArgb)));
    row->addWidget(iconLabel);
    row->addWidget(text, 1);
    return tile;
}

// Shows a note in a scrolling area with a single close action, which also takes the first focus.
// Closing hands back no value, since there is nothing to decide.
class NoteDialog : public InWindowDialog {
public:
    explicit NoteDialog(const QString& note)
    {
        setClosesOnOutsideClick(true);
        setTitle(l10n().note_label());
        auto* text = new QLabel(note, this);
        // Without this QLabel guesses the format, and a note containing something like <b> would
        // be rendered as markup instead of shown as it was typed.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(text);
        // Lets the label follow the width of the scroll area, so that the text wraps and a long
        // note scrolls downwards once it passes the height limit below.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(360);
        content()->addWidget(scroll);
        m_close = addAction(l10n().close().toUpper(), true);
        connect(m_close, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    }
    QString dialogName() const override { return QStringLiteral("note_dialog"); }
    QWidget* firstFocus() override { return m_close; }

private:
    QPushButton* m_close;
};

} // namespace

PasswordCard::PasswordCard(QString password, QString accountId, QWidget* parent)
    : TileCard(l10n().password_label(), parent), m_password(std::move(password)), m_accountId(std::move(accountId))
{
    const AppLocalizations& texts = l10n();
    // Made without a tooltip text: setHidden gives the eye its state and wording at the end of the
    // constructor.
    m_eye = makeSmallIconButton(Icon::visibility, QString(), this);
    m_history = makeSmallIconButton(kHistoryIcon, texts.password_history(), this);
    addTrailing(m_eye);
    // This button keeps a value of its own, which setPassword has to renew; the tap action below
    // reads m_password at the moment of the tap and follows by itself.
    m_copy = new ClipboardButton(m_password, texts.password_label(), true, std::nullopt, this);
    addTrailing(m_copy);
    addTrailing(m_history);
    connect(m_eye, &QToolButton::clicked, this, [this] { setHidden(!m_hidden); });
    connect(m_history, &QToolButton::clicked, this, [this] { openHistory(); });
    setTapAction([this] { copyWithToast(m_password, l10n().password_label(), true); });
    // Comes last because it writes to the eye button and fills the card's value, which is empty
    // until then.
    setHidden(true);
}

// The password lives in three places: the member, the copy button and the displayed value. Calling
// setHidden with the current state redraws the last one without revealing anything: a hidden "abc"
// replaced by "abcde" goes from three stars to five.
void PasswordCard::setPassword(const QString& password)
{
    m_password = password;
    m_copy->setValue(password);
    setHidden(m_hidden);
}

void PasswordCard::setHidden(bool hidden)
{
    m_hidden = hidden;
    setValue(hidden ? hideCharacters(m_password) : m_password);
    setEyeButtonState(m_eye, hidden, l10n().password_label().toLower());
}

void PasswordCard::openHistory()
{
    // Checked before the old passwords are read, since without a navigator there is no place to
    // show them.
    if (!windowNavigator()) {
        return;
    }
    const QList<PasswordHistoryEntry> entries = storyGetPasswordHistory(m_accountId);
    const QPointer<PasswordCard> self(this);
    // The callback must close the screen it is passed to, which does not exist yet. It captures
    // this shared holder while it is still empty; the holder is filled once the screen is built,
    // before ownership moves to the navigator. The QPointer inside turns null if the user closes
    // the history first.
    auto history = std::make_shared<QPointer<PasswordHistoryScreen>>();
    const QString accountId = m_accountId;
    auto screen = std::make_unique<PasswordHistoryScreen>(entries, [self, history, accountId](const QString& password) {
        // A refusal shows its toast and leaves the history open, so another password can be tried;
        // a success updates the card, then closes the history.
        storyRestoreAccountPassword(
            accountId, password, [] { showSaveRefused(l10n().an_error_occured()); },
            [self, history, password](const SaveOutcome& outcome) {
                showSaved(l10n().account_edited(), outcome);
                // Shown at once, before the list has caught up.
                if (self) {
                    self->setPassword(password);
                }
                if (*history) {
                    (*history)->finish();
                }
            });
    });
    *history = screen.get();
    navigateTo(std::move(screen));
}

NoteCard::NoteCard(QString note, QWidget* parent) : TileCard(l10n().note_label(), parent), m_note(std::move(note))
{
    auto* open = makeSmallIconButton(kNoteIcon, l10n().see_the_note(), this);
    addTrailing(open);
    connect(open, &QToolButton::clicked, this, [this] { showNoteDialog(m_note); });
    setTapAction([this] { showNoteDialog(m_note); });
}

// The note is taken by value because a coroutine keeps its parameters in its own frame, whatever
// happens to the card that asked.
QCoro::Task<void> showNoteDialog(QString note)
{
    auto shown = showInWindow(new NoteDialog(note));
    co_await std::move(shown);
}

InternetAccountTileContent::InternetAccountTileContent(ViewModelPtr<InternetAccountState> account, QWidget* parent)
    : QWidget(parent), m_account(std::move(account))
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // Read through the member, as the parameter has been moved from; the member also keeps the
    // state alive for as long as the cards.
    const InternetAccountState& state = *m_account;
    if (!state.login.isEmpty()) {
        auto* login = new TileCard(texts.login_label(), this);
        login->setValue(state.login);
        const QString value = state.login;
        login->addTrailing(new ClipboardButton(value, texts.login_label(), true, std::nullopt, login));
        login->setTapAction([value] { copyWithToast(value, l10n().login_label(), true); });
        layout->addWidget(login);
    }
    if (state.hasPassword()) {
        m_password = new PasswordCard(state.password, state.id, this);
        layout->addWidget(m_password);
        // An account whose strength has not been worked out gets the advice for an unknown
        // strength rather than none.
        layout->addWidget(passwordAdvice(state.strength.value_or(Strength::unknown), this));
    }
    if (state.totp) {
        m_totp = new TotpCard(*state.totp, this);
        layout->addWidget(m_totp);
    }
    // The list may hold empty addresses, since the form hands over its empty fields too; they get
    // no card.
    for (const QString& url : state.urls) {
        if (url.isEmpty()) {
            continue;
        }
        auto* link = new TileCard(texts.url_label(), this);
        link->setValue(url);
        link->valueLabel()->setTextFormat(Qt::PlainText);
        link->valueLabel()->setMinimumWidth(0);
        // An address has no spaces to wrap at, so its natural width could stretch the whole list.
        // Ignoring that width lets the label take whatever room the buttons leave.
        link->valueLabel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* open = makeSmallIconButton(kLaunchIcon, texts.open_url_in_browser(), link);
        link->addTrailing(open);
        link->addTrailing(new ClipboardButton(url, texts.url_label(), false, std::nullopt, link));
        connect(open, &QToolButton::clicked, this, [this, url] { openLink(url); });
        link->setTapAction([this, url] { openLink(url); });
        layout->addWidget(link);
    }
    if (state.note && !state.note->isEmpty()) {
        layout->addWidget(new NoteCard(*state.note, this));
    }
}

// Reads the members before the first suspension and none after it, so the cards may fold away
// while the story is still waiting. The address and the callbacks live in the coroutine's frame
// until the story ends.
QCoro::Task<void> InternetAccountTileContent::openLink(QString url)
{
    OpenAccountLinkCallbacks callbacks;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame;
    // this one has none, so nothing can dangle while the question is open.
    callbacks.confirmInsecureAddress = []() -> QCoro::Task<bool> {
        const AppLocalizations& texts = l10n();
        auto asking =
            showConfirmationDialog(Question::openInsecureLink, texts.cancel().toUpper(), texts.insecure_link_message(),
                                   texts.proceed().toUpper(), texts.warning_title());
        co_return co_await std::move(asking);
    };
    // Not a web address: the desktop never opens it; the user sees it and may copy it.
    callbacks.onShowAddressOnly = [](const QString& address) { VornalisNotifications::info(address); };
    // The site asks for its login and password in a window of its own (a password is never put
    // in an address): the password is offered for the user to paste there.
    // The offer belongs to the screen of the cards, which a lock of the vault takes away: a screen
    // gone before the site answered offers nothing, and the offer goes when the screen does.
    const QPointer<QWidget> screen = screenOf(this);
    // The password is copied now, so what is offered is the one the account had when the link was
    // opened, and the callback needs nothing from this widget.
    callbacks.onBasicAuthentication = [password = m_account->password, screen] {
        if (!screen) {
            return;
        }
        VornalisNotifications::withAction(
            l10n().basic_auth_copy_offer(), NotificationType::info, l10n().basic_auth_copy_password(),
            [password] { copyWithToast(password, l10n().password_label(), true); }, screen);
    };
    callbacks.onError = [] { VornalisNotifications::error(l10n().an_error_occured()); };
    callbacks.onSuccess = [] {};
    auto opening = storyOpenAccountLink(m_account, url, callbacks);
    co_await std::move(opening);
}

} // namespace vornalis
