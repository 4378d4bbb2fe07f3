/*
 * Builds the support dialog and connects its buttons to the support stories. The device context
 * comes from the currentVaultSupportInfo observable: the dialog subscribes, shows what is already
 * there, then starts the story that fetches the information. Each update goes to both the visible
 * label and the copy button. Outcomes are shown as toasts.
 */
#include "gui/settings/support_info_dialog.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/stories/support/support_stories.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Gathers the translated texts for the mail story, which keeps translation out of the story. The
// body and the note about cut logs are functions, because their arguments are known only once the
// story has the context and the logs.
SupportMailTexts supportMailTexts()
{
    const AppLocalizations& texts = l10n();
    SupportMailTexts mail;
    mail.address = QStringLiteral(VORNALIS_SUPPORT_EMAIL);
    mail.subject = texts.support_subject();
    mail.logsPlaceholder = texts.support_logs_placeholder();
    mail.body = [](const QString& context, const QString& logs) {
        return l10n().global_settings_feedback_body(context, logs);
    };
    mail.logsCut = [](qsizetype kept, qsizetype total) {
        return l10n().support_logs_cut(QString::number(kept), QString::number(total));
    };
    return mail;
}

} // namespace

SupportInfoDialog::SupportInfoDialog(QWidget* parent) : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.support_title());
    titleLabel()->setAlignment(Qt::AlignCenter);
    QVBoxLayout* column = content();
    m_newMail = new QPushButton(texts.support_new_mail(), this);
    m_newMail->setProperty("role", QStringLiteral("raised"));
    column->addWidget(m_newMail, 0, Qt::AlignHCenter);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setLineWidth(2);
    column->addWidget(line);
    // Returns the label it was given, so that creating, centring and keeping a pointer to it fit
    // in one expression, as for m_context.
    const auto addCentred = [column](QLabel* label) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        return label;
    };
    addCentred(makeLabel(TextRole::Body, texts.support_or(), this));
    addCentred(makeLabel(TextRole::Body, texts.support_send_to(QStringLiteral(VORNALIS_SUPPORT_EMAIL)), this));
    addCentred(makeLabel(TextRole::Section, texts.support_step_context(), this));
    // Starts empty; refreshContext fills it at the end of the constructor and on each later
    // change.
    m_context = addCentred(makeLabel(TextRole::Body, QString(), this));
    m_context->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString label = texts.support_app_context();
    m_copyContext = new ClipboardButton(QString(), label, true, texts.copy_label(label.toLower()), this);
    column->addWidget(m_copyContext, 0, Qt::AlignHCenter);
    addCentred(makeLabel(TextRole::Section, texts.support_step_logs(), this));
    auto* copyLogs = new QPushButton(texts.support_copy_logs(), this);
    copyLogs->setProperty("role", QStringLiteral("raised"));
    column->addWidget(copyLogs, 0, Qt::AlignHCenter);
    auto* close = addAction(texts.dialog_close());
    connect(close, &QPushButton::clicked, this, [this] { this->close(std::nullopt); });

    // The callbacks capture nothing from the dialog, so an outcome that arrives after it has
    // closed can still be shown.
    connect(m_newMail, &QPushButton::clicked, this, [] {
        storyOpenPrefilledEmail(
            supportMailTexts(), [] { VornalisNotifications::error(l10n().an_error_occured()); },
            [] { VornalisNotifications::error(l10n().support_no_mail_app()); });
    });
    connect(copyLogs, &QPushButton::clicked, this, [] {
        storyCopyLogsToClipboard([] { VornalisNotifications::error(l10n().copy_failed()); },
                                 [] { VornalisNotifications::success(l10n().support_logs_copied()); });
    });
    subscribe(this, currentVaultSupportInfo(), [this] { refreshContext(); });
    refreshContext();
    // Started last, once the subscription is in place, so that information published by the story
    // reaches the label and the copy button.
    storyFetchRequiredSupportInfo([] { VornalisNotifications::error(l10n().support_device_info_error()); });
}

// Sets the label and the copy button from one reading of the value, so that what is copied is what
// is shown.
void SupportInfoDialog::refreshContext()
{
    const QString context = currentVaultSupportInfo().value();
    m_context->setText(context);
    m_copyContext->setValue(context);
}

QCoro::Task<void> showSupportInfoDialog()
{
    auto shown = showInWindow(new SupportInfoDialog);
    co_await std::move(shown);
}

} // namespace vornalis
