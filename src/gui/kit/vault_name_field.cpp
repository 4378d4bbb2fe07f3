/*
 * Builds the label, line edit and error line of a vault name and keeps the error in step with the
 * text. Each change runs check(), which takes its verdict from vaultNameError() and shows or hides
 * the line.
 */
#include "gui/kit/vault_name_field.h"

#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vornalis {

std::optional<QString> vaultNameError(const QString& name)
{
    if (name.isEmpty()) {
        return l10n().field_required();
    }
    if (vaultListOrchestrator().isVaultNameTaken(name)) {
        return l10n().vault_name_taken(name);
    }
    return std::nullopt;
}

bool VaultNameField::check() const
{
    const auto problem = vaultNameError(field->text());
    error->setText(problem.value_or(QString()));
    error->setVisible(problem.has_value());
    return !problem;
}

VaultNameField addVaultNameField(QVBoxLayout* body, QWidget* parent)
{
    const AppLocalizations& texts = l10n();
    auto* label = new QLabel(texts.vault_name_label(), parent);
    VaultNameField field{new QLineEdit(parent), new QLabel(parent)};
    field.field->setPlaceholderText(texts.vault_name_hint());
    field.field->setAccessibleName(texts.vault_name_label());
    label->setBuddy(field.field);
    Theme::setTextRole(field.error, TextRole::Danger);
    // Hidden at first although an empty name is an error: nothing shows before the first change or
    // the host's own check().
    field.error->hide();
    body->addWidget(label);
    body->addWidget(field.field);
    body->addWidget(field.error);
    // The copy of `field` holds just two pointers, so it outlives this function. textChanged also
    // fires for setText(), not only for typing.
    QObject::connect(field.field, &QLineEdit::textChanged, field.error, [field] { field.check(); });
    return field;
}

} // namespace vornalis
