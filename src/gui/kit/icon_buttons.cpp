/*
 * Draws the kit's icon buttons from the theme's icon font and ties a button's click to a menu. The
 * round button shows its glyph as its own text. The scan button's text is already the word under
 * the icon, so its glyph is painted into a pixmap instead.
 */
#include "gui/kit/icon_buttons.h"

#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QIcon>
#include <QMenu>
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
    // The radius is half the fixed 30-pixel side, which turns the square into a circle; change the
    // two together.
    setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 15px; padding: 0; }"
                       "QToolButton:focus { border: 2px solid %2; }"
                       "QToolButton:disabled { background: #9e9e9e; }")
            .arg(Theme::blue().name(), Theme::orange().name()));
    connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

QToolButton* makeScanButton(QWidget* parent)
{
    const QString name = l10n().scan();
    auto* scan = new QToolButton(parent);
    scan->setText(name);
    scan->setAccessibleName(name);
    scan->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    scan->setProperty("role", QStringLiteral("raised"));
    QPixmap scanner(36, 36);
    scanner.fill(Qt::transparent);
    QPainter painter(&scanner);
    painter.setFont(Theme::iconFont(36));
    painter.setPen(Qt::white);
    painter.drawText(scanner.rect(), Qt::AlignCenter, iconText(Icon::qrCodeScanner));
    painter.end();
    // White even while disabled: the greyed box around it says that it cannot be pressed.
    QIcon icon;
    icon.addPixmap(scanner, QIcon::Normal);
    icon.addPixmap(scanner, QIcon::Disabled);
    scan->setIcon(icon);
    scan->setIconSize(scanner.size());
    scan->setEnabled(false);
    return scan;
}

void openMenuOnPress(QAbstractButton* button, QMenu* menu)
{
    // The menu is the connection's context and the button its sender, so the connection ends when
    // either is destroyed and the captured pointers are not used after that.
    QObject::connect(button, &QAbstractButton::clicked, menu, [button, menu] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        // popup() returns while the menu is open, so its first entry can be made active here; an
        // empty menu has none.
        if (!menu->actions().isEmpty()) {
            menu->setActiveAction(menu->actions().first());
        }
    });
}

} // namespace vornalis
