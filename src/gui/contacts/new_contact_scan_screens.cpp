// The invited side of a trusted-contact invitation: the code typed (or an invitation link pasted)
// on the first screen, the inviter's name chosen on the second.
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/business_state/trusted_contact/contact_links.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"
#include "gui/contacts/contact_code_screens.h"
#include "gui/contacts/contacts.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// A title that stays on one line, its font shrinking until it fits the bar.
class OneLineTitle : public QObject {
public:
    // The filter is a child of the label it watches, so it lives exactly as long as that label and
    // needs no other owner.
    explicit OneLineTitle(QLabel* label) : QObject(label), m_label(label)
    {
        label->setMinimumWidth(0);
        // With the Ignored policy the text's own width puts no demand on the layout, so a long
        // title can be squeezed below its natural size; the resize that follows is what triggers
        // the fitting.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            // The size the style gives the title, read once it is polished.
            if (m_size <= 0) {
                m_size = QFontInfo(m_label->font()).pixelSize();
            }
            QFont font = m_label->font();
            // Each resize starts again from the full size rather than the current one, so a title
            // that shrank in a narrow window grows back when the bar widens.
            int size = m_size;
            font.setPixelSize(size);
            // Goes down one pixel at a time and stops at 9 even if the text is still too wide.
            // With a full size of 20 and a label 200 wide, a text measuring 230 at 20, 210 at 19
            // and 199 at 18 ends at 18.
            while (size > 9 && QFontMetrics(font).horizontalAdvance(m_label->text()) > m_label->width()) {
                font.setPixelSize(--size);
            }
            // The font is set only when it really changes, which spares the label a new layout on
            // the many resizes that leave the size as it was.
            if (font != m_label->font()) {
                m_label->setFont(font);
            }
        }
        // The event is only observed: returning false lets the label handle its own resize as
        // usual.
        return false;
    }

private:
    QLabel* m_label;
    int m_size = 0;
};

void fitTitleOnOneLine(Screen* screen)
{
    // A screen without an AppBar is left as it is. The bar must already exist, so this is called
    // after makeContactPage.
    if (auto* bar = screen->findChild<AppBar*>()) {
        new OneLineTitle(bar->titleLabel());
    }
}

bool isPaste(QEvent* event)
{
    // The type is tested first because the cast to QKeyEvent is valid only for key events.
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
}

} // namespace

// --- step 1/2 --------------------------------------------------------------------------------

QString NewContactScanScreen::codeFromInvitationLink(const QString& text)
{
    // The validator decides whether the text is an invitation link at all; a text it refuses, or a
    // link that yields no code, gives an empty string, so callers have a single failure value to
    // handle.
    if (!storyContactProtocolQRValidator(text)) {
        return QString();
    }
    return contactProtocolCode(QUrl(text, QUrl::StrictMode)).value_or(QString());
}

NewContactScanScreen::NewContactScanScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* body = makeContactPage(this, texts.scan_invitation_title());
    fitTitleOnOneLine(this);
    auto* heading = new QLabel(texts.scan_invitation_heading(), this);
    heading->setWordWrap(true);
    heading->setFont(Theme::textFont(22));
    body->addWidget(heading);
    m_code = new PhysicalDataTransferCodeInput([this] { validate(); }, this);
    body->addWidget(m_code);
    // A pasted invitation link gives its code, as a scanned one would.
    m_code->field()->installEventFilter(this);
    m_validate = new QPushButton(texts.validate(), this);
    m_validate->setProperty("role", QStringLiteral("raised"));
    body->addWidget(m_validate);
    body->addStretch(1);
    // The button and the callback given to the code input both lead to validate(), whose m_running
    // guard keeps them from starting two requests.
    connect(m_validate, &QPushButton::clicked, this, &NewContactScanScreen::validate);
}

bool NewContactScanScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_code->field() && isPaste(event)) {
        const QString pasted = QApplication::clipboard()->text().trimmed();
        // A colon tells a link from a bare code: "scheme:rest" is taken over here, while a text
        // without one falls through to the field's normal paste. The clipboard text is trimmed
        // first, so blanks around a copied link do no harm.
        if (pasted.contains(QLatin1Char(':'))) {
            onScanned(pasted);
            // Returning true swallows the key press; otherwise the field would also insert the raw
            // link after the code was set.
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

QWidget* NewContactScanScreen::firstFocus() { return m_code->field(); }

// A code counts as unsaved only while it waits to be sent; once validate() has started its
// request, the answer is false until that request ends.
bool NewContactScanScreen::hasUnsavedChanges() const { return !m_running && !m_code->code().isEmpty(); }

// A text that is not an invitation link passes an empty code to the input instead of leaving the
// raw text in it.
void NewContactScanScreen::onScanned(const QString& text) { m_code->setCode(codeFromInvitationLink(text)); }

void NewContactScanScreen::validate()
{
    // The running test comes first, so the input is not checked again while a request is under
    // way.
    if (m_running || !m_code->validate()) {
        return;
    }
    m_running = true;
    m_validate->setEnabled(false);
    // The story may answer after the user has left and the screen is destroyed. The callbacks
    // therefore hold a QPointer, which turns null with the screen, and test it before touching any
    // member.
    const QPointer<NewContactScanScreen> self(this);
    const auto done = [self] {
        if (self) {
            self->m_running = false;
            self->m_validate->setEnabled(true);
        }
    };
    storyRetrieveContactName(
        m_code->code(),
        [self, done](TrustedContactData data) {
            done();
            // The naming step opens only if this screen is still the top one; a late answer must
            // not push a screen over whatever the user has gone to since. done() has run by then,
            // so this screen accepts input again if the user returns to it.
            if (self && self->navigator() && self->navigator()->top() == self) {
                self->navigator()->navigateTo(std::make_unique<NewContactSetNameScreen>(data));
            }
        },
        [done] {
            // The three failures differ only in their message, and each one frees the screen first
            // so that another code can be tried. The message is shown even if the screen is gone.
            done();
            VornalisNotifications::error(l10n().invitation_of_yourself());
        },
        [done] {
            done();
            VornalisNotifications::error(l10n().invitation_cancelled());
        },
        [done] {
            done();
            VornalisNotifications::error(l10n().physical_transfer_bad_code());
        });
}

// --- step 2/2 --------------------------------------------------------------------------------

NewContactSetNameScreen::NewContactSetNameScreen(TrustedContactData data, QWidget* parent)
    : Screen(parent), m_data(std::move(data))
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* body = makeContactPage(this, texts.choose_contact_name_title());
    fitTitleOnOneLine(this);
    auto* caption = new QLabel(texts.new_contact_name_label(), this);
    // The field starts with the name that came with the invitation data, so the user can accept it
    // as it is or type another.
    m_name = new QLineEdit(m_data.name, this);
    m_name->setPlaceholderText(texts.new_contact_name_hint());
    m_name->setAccessibleName(texts.new_contact_name_label());
    m_name->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    caption->setBuddy(m_name);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_error, TextRole::Danger);
    m_error->hide();
    body->addWidget(caption);
    body->addWidget(m_name);
    body->addWidget(m_error);
    m_validate = new QPushButton(texts.validate(), this);
    m_validate->setProperty("role", QStringLiteral("raised"));
    body->addWidget(m_validate);
    body->addStretch(1);
    connect(m_validate, &QPushButton::clicked, this, &NewContactSetNameScreen::validate);
    connect(m_name, &QLineEdit::returnPressed, this, &NewContactSetNameScreen::validate);
    // textEdited fires for the user's typing and not for setText, so the error disappears at the
    // first correction.
    connect(m_name, &QLineEdit::textEdited, m_error, &QLabel::hide);
}

QWidget* NewContactSetNameScreen::firstFocus() { return m_name; }

void NewContactSetNameScreen::validate()
{
    // Disabling the button is not enough, since Return in the name field reaches this method too;
    // the flag stops both.
    if (m_running) {
        return;
    }
    const QString name = m_name->text();
    // The same rules as on the inviting side, with no name of its own to keep.
    const std::optional<QString> error = NewContactScreen::contactNameError(name, std::nullopt);
    // Runs for valid names as well: without an error the label is emptied and hidden, which
    // removes the message of an earlier attempt.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    if (error) {
        m_name->setFocus();
        return;
    }
    m_running = true;
    m_validate->setEnabled(false);
    const QPointer<NewContactSetNameScreen> self(this);
    // On success m_running stays set, so a further click or Return cannot add the contact a second
    // time before the screen is left. The callback uses its own copy of the name and no member, so
    // it needs no test of the screen.
    storyChooseNewContactName(
        m_data, name,
        [name](const SaveOutcome& outcome) {
            showSaved(l10n().trusted_contact_added(name), outcome);
            returnToVaultScreen();
        },
        [self] {
            showFailedWithReason(l10n().unknown_error());
            // Only a failure gives the form back for another try; the message above is shown
            // whether or not the screen still exists.
            if (self) {
                self->m_running = false;
                self->m_validate->setEnabled(true);
            }
        });
}

void openNewContactNaming(TrustedContactData data)
{
    // Enters directly at the second step, with the same kind of data that storyRetrieveContactName
    // delivers after a typed code.
    navigateTo(std::make_unique<NewContactSetNameScreen>(std::move(data)));
}

} // namespace vornalis
