#include "gui/kit/icon_buttons.h"

#include "gui/theme/theme.h"

namespace vornalis {

BigIconButton::BigIconButton(char16_t icon, const QString& name, std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent)
{
    setText(iconText(icon));
    setFont(Theme::iconFont(20));
    setToolTip(name);
    setAccessibleName(name);
    setFixedSize(30, 30);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 15px; padding: 0; }"
                       "QToolButton:focus { border: 2px solid %2; }"
                       "QToolButton:disabled { background: #9e9e9e; }")
            .arg(Theme::blue().name(), Theme::orange().name()));
    connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

} // namespace vornalis
