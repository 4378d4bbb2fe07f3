/*
 * Builds a one-field form for a one-time-password key and turns the typed text into a
 * TotpUrlDescriptor. Enter in the field and the validate button both lead to save(), which either
 * closes the screen with the parsed key or leaves it open with a message under the field. The key
 * travels out boxed in a QVariant, and keyOf() is the matching unboxing step for the code that
 * receives the result.
 */
#include "gui/credentials/new_totp_scan_screen.h"

#include "gui/credentials/totp_widgets.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/kit/input_formatters.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

NewTotpScanScreen::NewTotpScanScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(QString(), true, this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(12);
    auto* title = new QLabel(texts.new_totp_title(), this);
    title->setWordWrap(true);
    title->setFont(Theme::textFont(22));
    body->addWidget(title);

    auto* row = new QHBoxLayout;
    m_scan = makeScanButton(this);
    row->addWidget(m_scan, 0, Qt::AlignTop);
    auto* fieldColumn = new QVBoxLayout;
    auto* label = new QLabel(texts.totp_code(), this);
    m_key = new QLineEdit(this);
    m_key->setPlaceholderText(texts.totp_key_hint());
    m_key->setAccessibleName(texts.totp_code());
    label->setBuddy(m_key);
    installTextFormatter(m_key, totpKeyInputFormatter());
    m_error = new QLabel(this);
    Theme::setTextRole(m_error, TextRole::Danger);
    m_error->hide();
    fieldColumn->addWidget(label);
    fieldColumn->addWidget(m_key);
    fieldColumn->addWidget(m_error);
    row->addLayout(fieldColumn, 1);
    body->addLayout(row);
    m_validate = new QPushButton(texts.validate(), this);
    m_validate->setProperty("role", QStringLiteral("raised"));
    body->addWidget(m_validate);
    body->addStretch(1);
    layout->addLayout(body, 1);

    connect(m_key, &QLineEdit::returnPressed, this, &NewTotpScanScreen::save);
    connect(m_validate, &QPushButton::clicked, this, &NewTotpScanScreen::save);
    // textEdited fires for the user's own edits but not for setText(), so a stale message goes
    // away at the first correction, while text set from code leaves it up.
    connect(m_key, &QLineEdit::textEdited, m_error, &QLabel::hide);
}

QWidget* NewTotpScanScreen::firstFocus() { return m_key; }

// Judged on the raw text, so input that would not parse counts as unsaved too.
bool NewTotpScanScreen::hasUnsavedChanges() const { return !m_key->text().isEmpty(); }

void NewTotpScanScreen::save()
{
    const auto read = parseTotpKeyInput(m_key->text());
    if (const auto* error = std::get_if<TotpKeyError>(&read)) {
        m_error->setText(*error == TotpKeyError::required ? l10n().field_required() : l10n().invalid_format());
        m_error->show();
        m_key->setFocus();
        return;
    }
    // The error case has returned above, so std::get finds the descriptor here instead of
    // throwing.
    finish(QVariant::fromValue(std::get<TotpUrlDescriptor>(read)));
}

std::optional<TotpUrlDescriptor> NewTotpScanScreen::keyOf(const std::optional<QVariant>& result)
{
    // The type check matters because value() on an unrelated QVariant would give a
    // default-constructed descriptor, which a caller would take for a real key.
    if (!result || !result->canConvert<TotpUrlDescriptor>()) {
        return std::nullopt;
    }
    return result->value<TotpUrlDescriptor>();
}

} // namespace vornalis
