/*
 * Invites a trusted contact in two steps: a form for the contact's and the inviter's names, then a
 * page that shows the resulting code as a QR code, as text and inside a message ready to send. The
 * form checks the contact's name, has the invitation created and, if it is still the top screen
 * when the answer comes, pushes the second page with the code and its expiry. That page creates
 * nothing on the server side of its own accord; it builds its links and message from the values it
 * receives. An initial name fills the form and stays acceptable although the list already holds
 * it.
 */
#include "gui/contacts/new_contact_screens.h"

#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/trusted_contact/contact_links.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"
#include "gui/contacts/contact_code_screens.h"
#include "gui/contacts/contact_tile_actions.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/short_date.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// A labelled text field without spell check, with its error line under it.
QLineEdit* addContactField(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& hint,
                           QLabel** error)
{
    auto* caption = new QLabel(label, parent);
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    // A caller whose field has no check passes null and gets no error line. Otherwise the label is
    // handed back through the pointer, hidden until there is something to say.
    if (error) {
        *error = new QLabel(parent);
        Theme::setTextRole(*error, TextRole::Danger);
        (*error)->setWordWrap(true);
        (*error)->hide();
        column->addWidget(*error);
    }
    return field;
}

void showFieldError(QLabel* label, const std::optional<QString>& error)
{
    // No error means an empty, hidden label, so a message from an earlier attempt goes away once
    // the name is accepted.
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

// The invitation message: selectable, in a light grey box, wrapped anywhere so that its long link
// never widens the page.
QTextEdit* makeMessageBox(const QString& message, QWidget* parent)
{
    auto* box = new QTextEdit(parent);
    box->setReadOnly(true);
    box->setPlainText(message);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Neither scroll bar is needed: lines wrap at any character if they must, and the height below
    // follows the text.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The style sheet selects the box by this object name, so the two must be changed together.
    box->setObjectName(QStringLiteral("invitationMessage"));
    box->setStyleSheet(QStringLiteral("QTextEdit#invitationMessage { background: #F0F0F0; border-radius: 8px;"
                                      " border: 2px solid #F0F0F0; padding: 4px; }"
                                      "QTextEdit#invitationMessage:focus { border-color: %1; }")
                           .arg(Theme::teal().name()));
    box->setAccessibleName(l10n().message_label());
    // Tab moves on to the next widget, where a text edit would otherwise keep the key for itself.
    box->setTabChangesFocus(true);
    // As tall as its text at the width it gets.
    auto fit = [box] {
        // The width has to be set first, because the height of the document depends on where its
        // lines wrap. A text 100 high in a box with a frame of 2 then gives 100 + 4 + 12 = 116.
        box->document()->setTextWidth(box->viewport()->width());
        box->setFixedHeight(int(box->document()->size().height()) + 2 * box->frameWidth() + 12);
    };
    // The box is the context object of the connection, so the lambda's plain pointer is not used
    // after the box is destroyed.
    QObject::connect(box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, box, fit);
    return box;
}

} // namespace

// --- step 1/2 --------------------------------------------------------------------------------

std::optional<QString> NewContactScreen::contactNameError(const QString& name,
                                                          const std::optional<QString>& initialName)
{
    if (name.isEmpty()) {
        return l10n().field_required();
    }
    // This must come before the search of the list, which would find the contact itself. With the
    // initial name "Ana", entering "Ana" passes; without an initial name, the same entry is
    // refused if an Ana is listed.
    if (initialName && name == *initialName) {
        return std::nullopt;
    }
    // The comparison is exact, so "Ana" and "ana" are two different names.
    for (const TrustedContactStatePtr& contact : trustedContactListState().value()) {
        if (contact->name == name) {
            return l10n().contact_name_taken();
        }
    }
    return std::nullopt;
}

NewContactScreen::NewContactScreen(std::optional<QString> initialName, QWidget* parent)
    : Screen(parent), m_initialName(std::move(initialName))
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* body = makeContactPage(this, texts.invitation_title_1());
    m_contactName =
        addContactField(body, this, texts.new_contact_name_label(), texts.new_contact_name_hint(), &m_contactNameError);
    m_contactName->setText(m_initialName.value_or(QString()));
    // The inviter's name has no error line since it is not checked here; it starts as the current
    // vault's name and can be changed.
    m_inviterName = addContactField(body, this, texts.inviter_name_label(), QString(), nullptr);
    m_inviterName->setText(currentVaultNameState().value());
    body->addSpacing(8);
    m_next = new QPushButton(texts.next_label(), this);
    m_next->setProperty("role", QStringLiteral("raised"));
    body->addWidget(m_next);
    body->addStretch(1);
    connect(m_next, &QPushButton::clicked, this, &NewContactScreen::next);
    connect(m_contactName, &QLineEdit::returnPressed, this, &NewContactScreen::next);
    connect(m_inviterName, &QLineEdit::returnPressed, this, &NewContactScreen::next);
    // Only typing by the user emits textEdited, so filling the field from code leaves the error
    // line alone.
    connect(m_contactName, &QLineEdit::textEdited, m_contactNameError, &QLabel::hide);
}

QWidget* NewContactScreen::firstFocus() { return m_contactName; }

bool NewContactScreen::hasUnsavedChanges() const
{
    // Compares with the starting value, not with empty: from "Ana", typing "Anna" counts as a
    // change and going back to "Ana" does not. The inviter's name is not considered, and nothing
    // counts while a request runs.
    return !m_running && m_contactName->text() != m_initialName.value_or(QString());
}

void NewContactScreen::next()
{
    // Return in either field calls this method even when the button is disabled, so the flag is
    // what prevents a second invitation.
    if (m_running) {
        return;
    }
    const QString contactName = m_contactName->text();
    const std::optional<QString> error = contactNameError(contactName, m_initialName);
    showFieldError(m_contactNameError, error);
    if (error) {
        m_contactName->setFocus();
        return;
    }
    const QString inviterName = m_inviterName->text();
    m_running = true;
    m_next->setEnabled(false);
    const QPointer<NewContactScreen> self(this);
    // The names are copied into the callback, so the next screen shows those that were sent, even
    // if the fields were edited in the meantime.
    storyInviteNewTrustedContact(
        contactName, m_initialName, inviterName,
        [self, contactName, inviterName](PhysicalDataTransferDTO code, const SaveOutcome& outcome) {
            // Comes before the test of the screen, so the outcome of the save is passed on even
            // when the user has already left.
            addNotSynchronisedReason(outcome);
            // The pointer is null once the screen is destroyed, and a screen that is covered or
            // detached must not push the code page over another one.
            if (!self || !self->navigator() || self->navigator()->top() != self) {
                return;
            }
            // The form is released before the code page covers it, so it is not left disabled
            // underneath.
            self->m_running = false;
            self->m_next->setEnabled(true);
            self->navigator()->navigateTo(std::make_unique<NewContactQRScreen>(
                contactName, inviterName, code.physicalTransferCodes, code.expirationDate));
        },
        [self] {
            showFailedWithReason(l10n().unknown_error());
            if (self) {
                // After a failure the names are still in the fields, and the user can try again at
                // once.
                self->m_running = false;
                self->m_next->setEnabled(true);
            }
        });
}

// --- step 2/2 --------------------------------------------------------------------------------

NewContactQRScreen::NewContactQRScreen(QString contactName, QString inviterName, QString code, DateTime expiry,
                                       QWidget* parent)
    : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* body = makeContactPage(this, texts.invitation_title_2());
    auto* showIt = new QLabel(texts.invitation_show_qr(contactName), this);
    showIt->setWordWrap(true);
    // The text contains a name typed by the user; as plain text, a name such as "<b>Ana</b>"
    // appears as typed instead of being read as markup.
    showIt->setTextFormat(Qt::PlainText);
    body->addWidget(showIt);
    // The QR code and the message carry the same code and inviter name in two forms: this link is
    // for scanning, the web link below is for opening from a message.
    m_qrLink = storyBuildContactProtocolUrlForQRDisplay(code, inviterName);
    m_qr = makeLinkQrCode(m_qrLink, this);
    body->addWidget(m_qr, 0, Qt::AlignHCenter);
    body->addLayout(makeCodeRow(code, this));
    auto* sendIt = new QLabel(texts.invitation_send_message(contactName), this);
    sendIt->setWordWrap(true);
    sendIt->setTextFormat(Qt::PlainText);
    body->addWidget(sendIt);
    // Kept in one string that feeds both the box and the copy button, so what is copied is exactly
    // what is shown.
    m_message = texts.invitation_message(buildWebContactProtocolLink(code, inviterName), shortDateText(expiry),
                                         codeExpiryTime(expiry));
    body->addWidget(makeMessageBox(m_message, this));
    auto* copyRow = new QHBoxLayout;
    auto* copyLabel = new QLabel(texts.copy_message(), this);
    auto* copy = new ClipboardButton(m_message, texts.message_label(), true, std::nullopt, this);
    copyLabel->setBuddy(copy);
    copyRow->addStretch(1);
    copyRow->addWidget(copyLabel);
    copyRow->addWidget(copy);
    body->addLayout(copyRow);
    body->addStretch(1);
    m_finish = makeFinishButton(this);
    body->addWidget(m_finish);
}

QWidget* NewContactQRScreen::firstFocus() { return m_finish; }

} // namespace vornalis
