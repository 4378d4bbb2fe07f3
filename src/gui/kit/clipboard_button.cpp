/*
 * Dresses a push button in one of two forms, a bare icon glyph or a text with a painted icon, and
 * copies the stored value on a click. The value is read at the moment of the click, so one changed
 * through setValue is what the next click copies.
 */
#include "gui/kit/clipboard_button.h"

#include "gui/kit/tile_card.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QPainter>
#include <QPixmap>

namespace vornalis {

namespace {

constexpr char16_t kCopyIcon = Icon::contentCopy;

QIcon copyIcon(const QColor& colour)
{
    // 40 device pixels at a ratio of 2 make a 20 by 20 icon that stays sharp on dense screens; the
    // painting below uses the 20-unit coordinates.
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(Theme::iconFont(20));
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, iconText(kCopyIcon));
    return QIcon(pixmap);
}

} // namespace

ClipboardButton::ClipboardButton(QString value, QString label, bool sensitive, std::optional<QString> buttonText,
                                 QWidget* parent)
    : QPushButton(parent), m_value(std::move(value)), m_label(std::move(label)), m_sensitive(sensitive)
{
    // Reads the member, because the parameter `label` has been moved from by now.
    const QString name = l10n().copy_label(m_label);
    if (buttonText) {
        setText(*buttonText);
        setIcon(copyIcon(Qt::white));
        setIconSize(QSize(20, 20));
        setProperty("role", QStringLiteral("raised"));
    } else {
        setText(iconText(kCopyIcon));
        setFont(Theme::iconFont(20));
        setFlat(true);
    }
    setToolTip(name);
    // A visible text is also the spoken name, so both agree; the bare glyph needs the descriptive
    // name instead.
    setAccessibleName(buttonText ? *buttonText : name);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &ClipboardButton::copy);
}

void ClipboardButton::copy() { copyWithToast(m_value, m_label, m_sensitive); }

} // namespace vornalis
