// The card of a connector account and the title dialog of an imported account.
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credentials.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/connectors/connector_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/tile_card.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Used by the tile's button and by a click on its card, so both connect in the same way. The
// failure callback captures nothing, so it stays valid even when the tile is destroyed before it
// runs.
void connectAccount(const ConnectorAccountState& account)
{
    ConnectorStories::connect(account.userId, account.password, account.url,
                              [] { VornalisNotifications::error(l10n().connector_cannot_connect()); });
}

} // namespace

// The screen takes the account by value, so it edits its own copy and does not depend on how long
// the caller's reference lives.
void openConnectorAccountEdition(const ConnectorAccountState& account)
{
    navigateTo(std::make_unique<EditConnectorAccountScreen>(account));
}

ConnectorAccountTile::ConnectorAccountTile(ConnectorAccountState account, QWidget* parent)
    : QWidget(parent), m_account(std::move(account))
{
    // From here on the account is read from m_account: the parameter was moved from in the
    // initialiser list.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    m_card = new TileCard(l10n().url_label(), this);
    m_card->setValue(m_account.url);
    // Plain text keeps the label from guessing the format: an address that contains markup is
    // shown as it is written.
    m_card->valueLabel()->setTextFormat(Qt::PlainText);
    m_connect = makeSmallIconButton(Icon::launch, l10n().connector_connect(), m_card);
    m_card->addTrailing(m_connect);
    // The button and the card read m_account at the time of the click, through `this`.
    connect(m_connect, &QToolButton::clicked, this, [this] { connectAccount(m_account); });
    m_card->setTapAction([this] { connectAccount(m_account); });
    column->addWidget(m_card);
}

ConnectorAccountAccountTitleDialog::ConnectorAccountAccountTitleDialog(const QString& proposedTitle, QWidget* parent)
    : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.connector_import_title());
    auto* caption = new QLabel(texts.account_title(), this);
    m_field = new QLineEdit(proposedTitle, this);
    m_field->setAccessibleName(texts.account_title());
    caption->setBuddy(m_field);
    m_error = new QLabel(this);
    Theme::setTextRole(m_error, TextRole::Danger);
    // Hidden until the first check, so an empty proposed title opens the dialog without an error
    // already showing.
    m_error->hide();
    content()->addWidget(caption);
    content()->addWidget(m_field);
    content()->addWidget(m_error);
    auto* cancel = addAction(texts.dialog_cancel());
    auto* save = addAction(texts.text_dialog_save(), true);
    // Closing without a value is how cancelling reaches showRequestConnectorAccountTitlePage,
    // which then returns no title.
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    // Shared by the save button and the Return key. An empty title leaves the dialog open with its
    // error visible.
    const auto submit = [this] {
        if (validate()) {
            close(m_field->text());
        }
    };
    connect(save, &QPushButton::clicked, this, submit);
    connect(m_field, &QLineEdit::returnPressed, this, submit);
    // Checked as the user types.
    connect(m_field, &QLineEdit::textEdited, this, [this] { validate(); });
}

QWidget* ConnectorAccountAccountTitleDialog::firstFocus() { return m_field; }

// Refreshes the error label and tells whether the title may be submitted. Only an empty text is
// refused; the first character typed hides the error again.
bool ConnectorAccountAccountTitleDialog::validate()
{
    const bool empty = m_field->text().isEmpty();
    m_error->setText(empty ? l10n().field_required() : QString());
    m_error->setVisible(empty);
    return !empty;
}

// The proposed title is taken by value, so the coroutine owns it whatever becomes of the caller's
// text while it is suspended.
QCoro::Task<std::optional<QString>> showRequestConnectorAccountTitlePage(QString proposedTitle)
{
    auto shown = showInWindow(new ConnectorAccountAccountTitleDialog(proposedTitle));
    const std::optional<QVariant> answer = co_await std::move(shown);
    std::optional<QString> title;
    // No answer stays an empty optional, which callers can tell apart from a title.
    if (answer) {
        title = answer->toString();
    }
    co_return title;
}

} // namespace vornalis
