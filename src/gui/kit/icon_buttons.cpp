#include "gui/kit/icon_buttons.h"

#include "gui/theme/theme.h"

#include <QPainter>
#include <QPixmap>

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
    setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 15px; padding: 0; }"
                                 "QToolButton:focus { border: 2px solid %2; }"
                                 "QToolButton:disabled { background: #9e9e9e; }")
                      .arg(Theme::blue().name(), Theme::orange().name()));
    connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

TextButtonWithIcon::TextButtonWithIcon(std::function<void()> onPressed, const QString& label, QWidget* parent)
    : QToolButton(parent)
{
    // The teal circle with its white plus, drawn once.
    const qreal ratio = devicePixelRatioF();
    QPixmap circle(QSize(40, 40) * ratio);
    circle.setDevicePixelRatio(ratio);
    circle.fill(Qt::transparent);
    {
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::teal());
        painter.drawEllipse(QRectF(0, 0, 40, 40));
        painter.setPen(Qt::white);
        painter.setFont(Theme::iconFont(24));
        painter.drawText(QRectF(8, 8, 24, 24), Qt::AlignCenter, iconText(Icon::add));
    }
    setIcon(QIcon(circle));
    setIconSize(QSize(40, 40));
    setText(label);
    setAccessibleName(label);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

} // namespace vornalis
