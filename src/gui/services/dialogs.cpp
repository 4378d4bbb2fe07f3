/*
 * Builds the confirmation dialog and lets a coroutine await its yes or no. The deletion form only
 * fills in labels and the red style, then awaits the general form. That one hands the dialog to
 * the root view and suspends; the value the dialog closes with comes back as an optional QVariant
 * and is reduced to a bool.
 */
#include "gui/services/dialogs.h"

#include "gui/l10n/l10n.h"
#include "gui/services/in_window_dialog.h"
#include "gui/services/root_view.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

class ConfirmationDialog : public InWindowDialog {
public:
    ConfirmationDialog(const QString& cancelLabel, const QString& message, const QString& confirmLabel,
                       const std::optional<QString>& title, const std::optional<QString>& warning, bool destructive)
    {
        setClosesOnOutsideClick(true);
        setDismissResult(false);
        setTitle(title.value_or(QString()));
        auto* text = new QLabel(message, this);
        text->setWordWrap(true);
        content()->addWidget(text);
        // Without a title the message serves as the accessible name, so the dialog still has one
        // to announce.
        if (!title) {
            setAccessibleName(message);
        }
        if (warning) {
            auto* advice = new QLabel(iconText(Icon::warning) + QStringLiteral("  ") + *warning, this);
            advice->setWordWrap(true);
            advice->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 8px; border-radius: 4px;")
                                      .arg(Theme::orange().name()));
            content()->addWidget(advice);
        }
        auto* cancel = addAction(cancelLabel);
        m_confirm = addAction(confirmLabel, true);
        if (destructive) {
            m_confirm->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::red().name()));
        }
        connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
        connect(m_confirm, &QPushButton::clicked, this, [this] { close(true); });
    }
    QString dialogName() const override { return QStringLiteral("confirmation_dialog"); }
    QWidget* firstFocus() override { return m_confirm; }

private:
    QPushButton* m_confirm;
};

} // namespace

// The strings are taken by value, so the coroutine keeps its own copies while it is suspended.
QCoro::Task<bool> showConfirmationDialog(QString cancelLabel, QString message, QString confirmLabel,
                                         std::optional<QString> title, std::optional<QString> warningMessage,
                                         bool destructive)
{
    RootView* root = RootView::instance();
    // With no window nobody can agree, so the answer is no. The test comes before the dialog is
    // created, which leaves nothing to free.
    if (!root) {
        co_return false;
    }
    auto* dialog = new ConfirmationDialog(cancelLabel, message, confirmLabel, title, warningMessage, destructive);
    auto shown = root->showDialog(dialog);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // An empty optional counts as a refusal, and it is tested before the value is read.
    co_return answer && answer->toBool();
}

QCoro::Task<bool> showDeletionConfirmationDialog(QString message, std::optional<QString> title)
{
    const AppLocalizations& texts = l10n();
    auto confirming = showConfirmationDialog(texts.dialog_cancel(), message, texts.dialog_delete(), title,
                                             std::nullopt, true);
    co_return co_await std::move(confirming);
}

} // namespace vornalis
