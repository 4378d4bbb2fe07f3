/*
 * Builds a form with two required text fields and turns its outcome into an optional pair of
 * strings. The coroutine at the end shows the form and waits: a confirmed form closes with a
 * two-item list, which the coroutine unpacks by position, while cancelling closes it with no
 * value. Each field has its own error line, hidden until a confirmation finds the field empty.
 */
#include "gui/sharing/shared_folder_form.h"
#include "gui/sharing/sharing.h"

#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// A labelled required field with its error line under it.
QLineEdit* addRequiredField(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& value,
                            QLabel*& error)
{
    auto* caption = new QLabel(label, parent);
    auto* field = new QLineEdit(value, parent);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    // Handed back through the reference so that the caller can keep the line beside its field for
    // checkRequired().
    error = new QLabel(parent);
    Theme::setTextRole(error, TextRole::Danger);
    error->hide();
    column->addWidget(caption);
    column->addWidget(field);
    column->addWidget(error);
    return field;
}

// Clears the message left by an earlier attempt as well as setting a new one. The text is not
// trimmed, so a single space counts as given.
bool checkRequired(QLineEdit* field, QLabel* error)
{
    const bool empty = field->text().isEmpty();
    error->setText(empty ? l10n().field_required() : QString());
    error->setVisible(empty);
    return !empty;
}

} // namespace

PersoSharedVaultCreationForm::PersoSharedVaultCreationForm(const QString& proposedDisplayName, QWidget* parent)
    : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setAccessibleName(texts.shared_folder_name());
    m_folderName = addRequiredField(content(), this, texts.shared_folder_name(), QString(), m_folderNameError);
    m_displayName =
        addRequiredField(content(), this, texts.shared_folder_display_name(), proposedDisplayName, m_displayNameError);
    auto* cancel = addAction(texts.dialog_cancel());
    auto* finishButton = addAction(appLocale().toUpper(texts.finish()), true);
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });
    // Enter in the first field goes to the second; in the second it finishes.
    connect(m_folderName, &QLineEdit::returnPressed, this, [this] { m_displayName->setFocus(); });
    connect(m_displayName, &QLineEdit::returnPressed, this, [this] { finish(); });
}

QWidget* PersoSharedVaultCreationForm::firstFocus() { return m_folderName; }

void PersoSharedVaultCreationForm::finish()
{
    // Both checks run before the && below: calling them inside it would skip the second when the
    // first fails, and its error line would not be refreshed.
    const bool folderNameGiven = checkRequired(m_folderName, m_folderNameError);
    const bool displayNameGiven = checkRequired(m_displayName, m_displayNameError);
    if (folderNameGiven && displayNameGiven) {
        close(QStringList{m_folderName->text(), m_displayName->text()});
    }
}

QCoro::Task<std::optional<std::pair<QString, QString>>> showPersoSharedVaultCreationForm(QString proposedDisplayName)
{
    std::optional<std::pair<QString, QString>> names;
    auto shown = showInWindow(new PersoSharedVaultCreationForm(proposedDisplayName));
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (answer) {
        const QStringList both = answer->toStringList();
        // The order is that of finish(): folder name, then display name. Any other size leaves the
        // result empty instead of indexing past the list.
        if (both.size() == 2) {
            names = std::make_pair(both[0], both[1]);
        }
    }
    co_return names;
}

} // namespace vornalis
