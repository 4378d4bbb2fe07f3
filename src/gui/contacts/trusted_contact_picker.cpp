/*
 * Lets the user pick one contact from a drop-down inside an in-window dialog and hands its
 * identifier back to the awaiting coroutine. Each entry shows the name and carries the identifier
 * as item data, so the two stay paired until OK closes the dialog with the identifier. Cancel
 * closes it with no answer, which the caller receives as an empty optional.
 */
#include "gui/contacts/trusted_contact_picker.h"
#include "gui/contacts/contacts.h"

#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

TrustedContactPicker::TrustedContactPicker(QList<std::pair<QString, QString>> idsAndNames, QWidget* parent)
    : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.contact_picker_title());
    setAccessibleName(texts.contact_picker_title());
    setClosesOnOutsideClick(true);
    m_contacts = new QComboBox(this);
    m_contacts->setAccessibleName(texts.contact_picker_title());
    m_contacts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_contacts->setMinimumContentsLength(12);
    for (const auto& [id, name] : idsAndNames) {
        m_contacts->addItem(name, id);
    }
    // A combo box selects its first item by itself when it is filled, so the choice is cleared
    // after the loop. This happens before the signal is connected, so OK gets its disabled state
    // separately below.
    m_contacts->setCurrentIndex(-1);
    content()->addWidget(m_contacts);
    auto* cancel = addAction(texts.dialog_cancel());
    m_ok = addAction(texts.ok(), true);
    m_ok->setEnabled(false);
    connect(m_contacts, &QComboBox::currentIndexChanged, this, [this](int index) { m_ok->setEnabled(index >= 0); });
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_contacts->currentIndex() >= 0) {
            close(m_contacts->currentData().toString());
        }
    });
}

QWidget* TrustedContactPicker::firstFocus() { return m_contacts; }

QCoro::Task<std::optional<QString>> showTrustedContactPicker(QList<std::pair<QString, QString>> idsAndNames)
{
    std::optional<QString> chosen;
    auto shown = showInWindow(new TrustedContactPicker(std::move(idsAndNames)));
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (answer) {
        chosen = answer->toString();
    }
    co_return chosen;
}

} // namespace vornalis
