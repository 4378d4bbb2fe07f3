/*
 * Sets a scan button beside a column of label, masked line edit and error line, and checks the
 * shape of the code typed. Typing and setCode() use the same mask, so a code set by the program is
 * written as a typed one. Enter only runs the host's callback; the host then calls validate(),
 * which puts the answer of transferCodeError() in the error line until the user edits the text or
 * setCode() replaces it.
 */
#include "gui/kit/transfer_code_input.h"

#include "gui/kit/icon_buttons.h"
#include "gui/kit/input_formatters.h"
#include "gui/kit/steady_label.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vornalis {

QString transferCodeError(const QString& code)
{
    if (code.isEmpty()) {
        return l10n().field_required();
    }
    const QStringList parts = code.split(QLatin1Char('-'));
    // "ABCD1234-EFGH5678-JKLM9012" splits into three parts of eight and passes. split() keeps
    // empty parts, so a dash too many at the end makes a fourth part and fails.
    const bool wellFormed = parts.size() == 3
        && std::all_of(parts.begin(), parts.end(), [](const QString& part) { return part.size() == 8; });
    return wellFormed ? QString() : l10n().transfer_code_wrong_format();
}

PhysicalDataTransferCodeInput::PhysicalDataTransferCodeInput(std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit))
{
    const AppLocalizations& texts = l10n();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // No action is connected here; the host reaches the button through scanButton().
    m_scan = makeScanButton(this);
    row->addWidget(m_scan, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* label = new QLabel(texts.transfer_code_label(), this);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(texts.transfer_code_hint());
    m_field->setAccessibleName(texts.transfer_code_label());
    // The mask's own width: the whole code stays readable at any window size.
    m_field->setMinimumWidth(m_field->fontMetrics().horizontalAdvance(texts.transfer_code_hint()) + 24);
    label->setBuddy(m_field);
    installTextFormatter(m_field, maskFormatter(QString::fromLatin1(VornalisFormatters::pairingCodeMask)));
    // The error's room is kept from the start: "Wrong format" appearing must not push down what
    // follows the field (the screen's button).
    m_error = new SteadyLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_error, TextRole::Danger);
    // These are the two sentences transferCodeError() can return; a new one there must be listed
    // here too, so that its room is kept.
    m_error->setPossibleTexts({texts.field_required(), texts.transfer_code_wrong_format()});
    column->addWidget(label);
    column->addWidget(m_field);
    column->addWidget(m_error);
    row->addLayout(column, 1);

    setFocusProxy(m_field);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmit) {
            m_onSubmit();
        }
    });
    connect(m_field, &QLineEdit::textEdited, m_error, [this] { m_error->setSteadyText(QString()); });
}

QLabel* PhysicalDataTransferCodeInput::errorLabel() const { return m_error; }

QString PhysicalDataTransferCodeInput::code() const { return m_field->text(); }

void PhysicalDataTransferCodeInput::setCode(const QString& code)
{
    m_field->setText(applyInputMask(QString::fromLatin1(VornalisFormatters::pairingCodeMask), code));
    // setText() does not emit textEdited, so the connection made in the constructor cannot be
    // relied on to clear the old error.
    m_error->setSteadyText(QString());
}

bool PhysicalDataTransferCodeInput::validate()
{
    const QString error = transferCodeError(m_field->text());
    m_error->setSteadyText(error);
    return error.isEmpty();
}

} // namespace vornalis
