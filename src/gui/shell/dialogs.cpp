/*
 * Shows questions, messages and a text field inside the window and hands the user's answer to the
 * coroutine that awaits it. Each of the three base functions finds the root view, gives it a new
 * dialog and suspends until a button or a dismissal closes that dialog. The value passed to
 * `close` comes back as an optional QVariant, which the function turns into a bool or a text. The
 * `confirm...` functions and the deletion form only choose a question and its texts, then go
 * through `showConfirmationDialog`.
 */
#include "gui/shell/dialogs.h"

#include "gui/kit/text_label.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// Closes with true or false. The stake of the question settles the default button, the first focus
// and the colour of the confirming button together: with `Stake::none`, confirming has the focus
// and no special colour; with `Stake::destroys`, cancelling has the focus and confirming is drawn
// as a danger.
class ConfirmationDialog : public InWindowDialog {
public:
    ConfirmationDialog(Question question, const QString& cancelLabel, const QString& message,
                       const QString& confirmLabel, const std::optional<QString>& title,
                       const std::optional<QString>& warning)
    {
        setQuestion(question);
        setClosesOnOutsideClick(true);
        // Leaving without pressing a button gives the same answer as cancelling.
        setDismissResult(false);
        setTitle(title.value_or(QString()));
        auto* text = new QLabel(message, this);
        // Messages may carry outside texts (names from a link): shown as they are, never as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        content()->addWidget(text);
        // Without a title the dialog would have no name for a screen reader, so the message serves
        // as one.
        if (!title) {
            setAccessibleName(message);
        }
        if (warning) {
            content()->addWidget(
                makeLabel(TextRole::Alert, iconText(Icon::warning) + QStringLiteral("  ") + *warning, this));
        }
        auto* cancel = addAction(cancelLabel);
        const Stake stake = stakeOf(question);
        m_confirm = addAction(confirmLabel, stake == Stake::none);
        // What Return presses at first: confirming, unless confirming changes something that matters;
        // then the button that does nothing.
        m_first = stake == Stake::none ? m_confirm : cancel;
        // Uses the same test as `m_first` above, so the default button and the focused one stay
        // the same. Change the two together.
        cancel->setDefault(stake != Stake::none);
        if (stake == Stake::destroys) {
            Theme::setTextRole(m_confirm, TextRole::Danger);
        } else if (stake == Stake::changesAccess) {
            Theme::setTextRole(m_confirm, TextRole::Warning);
        }
        connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
        connect(m_confirm, &QPushButton::clicked, this, [this] { close(true); });
    }
    QString dialogName() const override { return QStringLiteral("confirmation_dialog"); }
    QWidget* firstFocus() override { return m_first; }

private:
    QPushButton* m_confirm;
    QPushButton* m_first;
};

// Has one button, and its answer is not read: `showInformationDialog` only waits for the dialog to
// close.
class InformationDialog : public InWindowDialog {
public:
    InformationDialog(const QString& message, const QString& title)
    {
        setClosesOnOutsideClick(true);
        setTitle(title);
        auto* text = new QLabel(message, this);
        // Messages may carry outside texts (names from a link): shown as they are, never as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        content()->addWidget(text);
        m_ok = addAction(l10n().ok(), true);
        connect(m_ok, &QPushButton::clicked, this, [this] { close(true); });
    }
    QString dialogName() const override { return QStringLiteral("information_dialog"); }
    QWidget* firstFocus() override { return m_ok; }

private:
    QPushButton* m_ok;
};

// Closes with the text of the field, or with no value on cancel. The error label starts hidden, so
// an empty or invalid initial value shows no error until the user edits it or tries to save.
class TextEditionDialog : public InWindowDialog {
public:
    TextEditionDialog(const QString& label, const QString& initialValue, TextValidator validator)
        : m_validator(std::move(validator))
    {
        const AppLocalizations& texts = l10n();
        auto* caption = new QLabel(label, this);
        m_field = new QLineEdit(initialValue, this);
        m_field->setAccessibleName(label);
        caption->setBuddy(m_field);
        m_error = new QLabel(this);
        Theme::setTextRole(m_error, TextRole::Danger);
        m_error->hide();
        content()->addWidget(caption);
        content()->addWidget(m_field);
        content()->addWidget(m_error);
        setAccessibleName(label);
        auto* cancel = addAction(texts.dialog_cancel());
        auto* save = addAction(texts.text_dialog_save(), true);
        // No value, rather than an empty text, lets `showTextEditionDialog` tell a cancel from an
        // answer.
        connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
        connect(save, &QPushButton::clicked, this, [this] { submit(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
        // The field checks itself once the user has edited it.
        connect(m_field, &QLineEdit::textEdited, this, [this] { validate(); });
    }
    QString dialogName() const override { return QStringLiteral("text_edition_dialog"); }
    QWidget* firstFocus() override { return m_field; }

private:
    // Checks the field and shows or clears the error in the same step. An empty field fails before
    // the validator is asked, so the validator never receives an empty text; without a validator,
    // anything else passes. Two spaces are not empty: they go to the validator, or pass when there
    // is none.
    bool validate()
    {
        std::optional<QString> error;
        if (m_field->text().isEmpty()) {
            error = l10n().field_required();
        } else if (m_validator) {
            error = m_validator(m_field->text());
        }
        // Also runs when the text is valid, so that a corrected field loses its old message.
        m_error->setText(error.value_or(QString()));
        m_error->setVisible(error.has_value());
        return !error;
    }
    // Checks again, because the user may save without having edited the field. On an error the
    // dialog stays open with what was typed.
    void submit()
    {
        if (validate()) {
            // Answers the text exactly as typed, with no trimming.
            close(m_field->text());
        }
    }

    TextValidator m_validator;
    QLineEdit* m_field;
    QLabel* m_error;
};

} // namespace

// The texts are taken by value, so the coroutine keeps its own copies while it is suspended.
// Without a root view it completes at once and shows nothing.
QCoro::Task<void> showInformationDialog(QString message, QString title)
{
    RootView* root = RootView::instance();
    if (!root) {
        co_return;
    }
    auto shown = root->showDialog(new InformationDialog(message, title));
    co_await std::move(shown);
}

// Without a root view the answer is the same as for a cancel, so callers have a single "no text"
// case to handle.
QCoro::Task<std::optional<QString>> showTextEditionDialog(QString label, QString initialValue, TextValidator validator)
{
    RootView* root = RootView::instance();
    if (!root) {
        co_return std::nullopt;
    }
    auto shown = root->showDialog(new TextEditionDialog(label, initialValue, std::move(validator)));
    const std::optional<QVariant> answer = co_await std::move(shown);
    std::optional<QString> text;
    // `text` stays empty when the dialog gave no value; otherwise the QVariant is turned back into
    // the string that `submit` passed.
    if (answer) {
        text = answer->toString();
    }
    co_return text;
}

// Without a root view the answer is false: what was not asked is not confirmed.
QCoro::Task<bool> showConfirmationDialog(Question question, QString cancelLabel, QString message, QString confirmLabel,
                                         std::optional<QString> title, std::optional<QString> warningMessage)
{
    RootView* root = RootView::instance();
    if (!root) {
        co_return false;
    }
    auto* dialog = new ConfirmationDialog(question, cancelLabel, message, confirmLabel, title, warningMessage);
    auto shown = root->showDialog(dialog);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // Only a dialog closed with true counts as a yes; a missing answer is a no.
    co_return answer && answer->toBool();
}

// The caller still names the question, since its stake, not the word on the button, decides the
// colour and the focus.
QCoro::Task<bool> showDeletionConfirmationDialog(Question question, QString message, std::optional<QString> title)
{
    const AppLocalizations& texts = l10n();
    auto confirming = showConfirmationDialog(question, texts.dialog_cancel(), message, texts.dialog_delete(), title);
    co_return co_await std::move(confirming);
}

// The dialog shows labels as given, so the capitals are made here, with the rules of the app's
// locale rather than the language-neutral ones of `QString::toUpper`.
QCoro::Task<bool> confirmLockLosingUnsentChanges()
{
    const AppLocalizations& texts = l10n();
    const QLocale locale = appLocale();
    auto confirming = showConfirmationDialog(
        Question::lockLosingUnsentChanges, locale.toUpper(texts.unsent_changes_keep_vault_open()),
        texts.unsent_changes_lock_question(), locale.toUpper(texts.unsent_changes_lock_anyway()),
        texts.unsent_changes_lock_title());
    co_return co_await std::move(confirming);
}

// Has its own `Question` value as well as its own texts, because the dialog works out the stake
// from that value and not from the wording.
QCoro::Task<bool> confirmQuitLosingUnsentChanges()
{
    const AppLocalizations& texts = l10n();
    const QLocale locale = appLocale();
    auto confirming =
        showConfirmationDialog(Question::quitLosingUnsentChanges, locale.toUpper(texts.unsent_changes_keep_app_open()),
                               texts.unsent_changes_quit_question(), locale.toUpper(texts.unsent_changes_quit_anyway()),
                               texts.unsent_changes_quit_title());
    co_return co_await std::move(confirming);
}

// Passes the labels as the translations write them, without turning them into capitals.
QCoro::Task<bool> confirmCloseLosingUnsentChanges()
{
    const AppLocalizations& texts = l10n();
    auto confirming = showConfirmationDialog(Question::closeLosingUnsentChanges, texts.close_keep_window_open(),
                                             texts.close_unsent_changes_question(), texts.close_and_lose_changes(),
                                             texts.close_unsent_changes_title());
    co_return co_await std::move(confirming);
}

QCoro::Task<bool> confirmDiscardChanges()
{
    const AppLocalizations& texts = l10n();
    // No title is passed, so the message also becomes the dialog's accessible name.
    auto confirming = showConfirmationDialog(Question::leaveChangedForm, texts.browser_setup_stay().toUpper(),
                                             texts.discard_changes_message(), texts.browser_setup_leave().toUpper());
    co_return co_await std::move(confirming);
}

} // namespace vornalis
