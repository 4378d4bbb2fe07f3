/*
 * Builds the widgets that frame a screen: its title bar, icon buttons, dividers and scrolling
 * body. makeScrollingPage combines them, putting an AppBar above a scroll area and handing back
 * the body's layout for the caller to fill. The widgets are created with Qt parents, which own and
 * delete them, so the returned pointers are not for the caller to delete.
 */
#include "gui/kit/app_bar.h"

#include "gui/kit/focus_in_view.h"
#include "gui/kit/window_services.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

// The button's text is a glyph of the icon font, which means nothing when read aloud, so the name
// is given separately as tooltip and accessible name. StrongFocus lets a click take the focus as
// well as Tab.
QToolButton* makeIconButton(char16_t icon, const QString& name, QWidget* parent, int pixelSize)
{
    auto* button = new QToolButton(parent);
    button->setText(iconText(icon));
    button->setFont(Theme::iconFont(pixelSize));
    button->setToolTip(Theme::plainToolTip(name));
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Without `withBack` no arrow is made and backButton() answers null.
AppBar::AppBar(const QString& title, bool withBack, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("appBar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 6, 8, 6);
    if (withBack) {
        m_back = makeIconButton(Icon::chevronLeft, l10n().back_action(), this, 26);
        connect(m_back, &QToolButton::clicked, this, [] {
            // Looked up at each click rather than kept; without window services the click does
            // nothing.
            if (WindowServices* window = windowServices()) {
                window->back();
            }
        });
        m_row->addWidget(m_back);
    }
    m_title = new QLabel(title, this);
    // A title may be a vault's or an element's name: shown as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAccessibleName(title);
    // The stretch gives the title the spare width, which pushes whatever is added later to the
    // right edge.
    m_row->addWidget(m_title, 1);
}

void AppBar::setTitle(const QString& title)
{
    // Text and accessible name are separate properties and must change together, or a screen
    // reader would go on reading the old title.
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

QToolButton* AppBar::addAction(char16_t icon, const QString& name)
{
    auto* button = makeIconButton(icon, name, this);
    // Buttons stand from left to right in the order of the calls.
    m_row->addWidget(button);
    return button;
}

void AppBar::addWidget(QWidget* widget) { m_row->addWidget(widget); }

ProVaultLabel::ProVaultLabel(QWidget* parent) : QLabel(l10n().pro_label(), parent)
{
    setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 4px; font-size: 12px;")
                      .arg(Theme::orange().name()));
    // font() answers a copy, so the changed spacing counts only once it is set back.
    QFont letters = font();
    letters.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    setFont(letters);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain frame is drawn in the widget's foreground colour, which is the `color` the style
    // sheet sets.
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #d0d0d0;"));
    return line;
}

QScrollArea* makePageScrollArea(QWidget* parent, PageScrolling scrolling)
{
    auto* scroll = new QScrollArea(parent);
    // Tab goes to the page's controls, which the area scrolls into view however they take the
    // focus; the area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    keepFocusInView(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // This only takes the bar away: content whose minimum width exceeds the area is cut off at the
    // edge, so such a page needs content that can wrap or shrink.
    if (scrolling == PageScrolling::downOnly) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return scroll;
}

QVBoxLayout* makeScrollingPage(QWidget* screen, const QString& title)
{
    // Becomes the layout of `screen`, which must not have one yet.
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppBar(title, true, screen));
    auto* scroll = makePageScrollArea(screen);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    // Qt wants the body's layout in place before setWidget; the caller can still add widgets to it
    // afterwards.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return layout;
}

} // namespace vornalis
