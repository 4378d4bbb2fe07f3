/*
 * Switches a line edit between hidden and plain text at each click, and keeps the button's glyph
 * and name in step.
 */
#include "gui/kit/obscure_text_button.h"

#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QLineEdit>

namespace vornalis {

ObscureTextButton::ObscureTextButton(QLineEdit* field, QString label, QWidget* parent)
    : QToolButton(parent), m_field(field), m_label(std::move(label))
{
    setFont(Theme::iconFont(20));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        m_field->setEchoMode(m_field->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        sync();
    });
    sync();
}

void ObscureTextButton::sync()
{
    // Read from the field, which must outlive the button's use of it, so there is no second copy
    // of the state to keep right.
    const bool obscured = m_field->echoMode() == QLineEdit::Password;
    setText(iconText(obscured ? Icon::visibility : Icon::visibilityOff));
    // Glyph and name both tell what the next press does, not what the field shows now.
    const QString name = obscured ? l10n().show_label(m_label) : l10n().hide_label(m_label);
    setToolTip(name);
    setAccessibleName(name);
}

} // namespace vornalis
