/*
 * Sets up the application's look and its shared keyboard behaviour, and offers the small helpers
 * screens use for fonts, icons, tooltips and text roles. Two parts communicate through dynamic
 * properties on widgets: setTextRole writes the property that the style sheet selects on, while
 * goesOnWith and handlesReturnItself write the ones an application-wide event filter reads when a
 * key arrives. Theme::apply ties it together: style, palette, font and style sheet, then the key
 * filter and the accessible root for pop-ups.
 */
#include "gui/theme/theme.h"

#include "gui/theme/popup_accessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>

namespace vornalis {

// The style sheet below writes these colours out again, so a change here has to be made there too.
// For example 0xFF2C5384 is red 44, green 83, blue 132: it appears there both as #2C5384 and as
// rgba(44, 83, 132, ...).
QColor Theme::blue() { return QColor(0xFF2C5384); }
QColor Theme::teal() { return QColor(0xFF00ABA9); }
QColor Theme::orange() { return QColor(0xFFF6A400); }
QColor Theme::red() { return QColor(0xFFB00020); }
QColor Theme::lightGrey() { return QColor(0xFFF0F0F0); }

QFont Theme::iconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    // Without merging, a glyph the icon font lacks is not borrowed from another font, which could
    // draw an unrelated symbol for the same code point.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont Theme::textFont(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QIcon Theme::glyphIcon(char16_t glyph, const QColor& colour)
{
    const auto pixmap = [glyph](const QColor& pen) {
        QPixmap drawn(24, 24);
        // A new pixmap holds undefined pixels until it is filled.
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setFont(iconFont(22));
        painter.setPen(pen);
        painter.drawText(drawn.rect(), Qt::AlignCenter, iconText(glyph));
        return drawn;
    };
    QIcon icon(pixmap(colour));
    const QPixmap highlighted = pixmap(Qt::white);
    // Active and Selected are the modes used for an entry under the pointer or highlighted; other
    // modes fall back on the coloured pixmap.
    icon.addPixmap(highlighted, QIcon::Active);
    icon.addPixmap(highlighted, QIcon::Selected);
    return icon;
}

QString Theme::withShortcut(const QString& name, const QKeySequence& keys)
{
    // Both values go in with one arg() call, so a "%2" inside the name is kept as text instead of
    // being replaced by the keys.
    return QStringLiteral("%1 (%2)").arg(name, keys.toString(QKeySequence::NativeText));
}

namespace {
// The property naming the button that Return on a choice presses after choosing it.
constexpr const char* kGoesOnWith = "goesOnWith";
// The property of a button that answers Return itself, unlike Space.
constexpr const char* kHandlesReturn = "handlesReturnItself";
} // namespace

namespace {

// Each name must match a [role="..."] selector of the style sheet, letter for letter, or the
// widget silently keeps the general look. "body" has no selector on purpose of that kind: such a
// label takes the plain QLabel rule. With no default case, the compiler can warn when a new role
// is not handled here.
QString textRoleName(TextRole role)
{
    switch (role) {
    case TextRole::Body:
        return QStringLiteral("body");
    case TextRole::Paragraph:
        return QStringLiteral("paragraph");
    case TextRole::RowTitle:
        return QStringLiteral("rowTitle");
    case TextRole::Unavailable:
        return QStringLiteral("unavailable");
    case TextRole::Hint:
        return QStringLiteral("hint");
    case TextRole::Caption:
        return QStringLiteral("caption");
    case TextRole::Footnote:
        return QStringLiteral("footnote");
    case TextRole::Tag:
        return QStringLiteral("tag");
    case TextRole::Lead:
        return QStringLiteral("lead");
    case TextRole::Heading:
        return QStringLiteral("heading");
    case TextRole::StrongHeading:
        return QStringLiteral("strongHeading");
    case TextRole::ScreenHeading:
        return QStringLiteral("screenHeading");
    case TextRole::Display:
        return QStringLiteral("display");
    case TextRole::Subtitle:
        return QStringLiteral("subtitle");
    case TextRole::Section:
        return QStringLiteral("section");
    case TextRole::Title:
        return QStringLiteral("title");
    case TextRole::Strong:
        return QStringLiteral("strong");
    case TextRole::Emphasis:
        return QStringLiteral("emphasis");
    case TextRole::Aside:
        return QStringLiteral("aside");
    case TextRole::Danger:
        return QStringLiteral("danger");
    case TextRole::Warning:
        return QStringLiteral("warning");
    case TextRole::Accent:
        return QStringLiteral("accent");
    case TextRole::OnColour:
        return QStringLiteral("onColour");
    case TextRole::Alert:
        return QStringLiteral("alert");
    }
    return QStringLiteral("body");
}

} // namespace

void Theme::setTextRole(QWidget* widget, TextRole role)
{
    widget->setProperty("role", textRoleName(role));
    // The style reads the property when it polishes the widget: once polished, it must do so again.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        // Unpolishing first drops what was worked out for the old role, so that polishing matches
        // the rules again.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void Theme::goesOnWith(QAbstractButton* choice, QAbstractButton* next)
{
    // Stored as a QObject*, the exact type the readers ask the property for. The property does not
    // follow the button's lifetime, so `next` has to live as long as `choice` can receive keys.
    choice->setProperty(kGoesOnWith, QVariant::fromValue<QObject*>(next));
}

void Theme::handlesReturnItself(QAbstractButton* button) { button->setProperty(kHandlesReturn, true); }

QString Theme::plainToolTip(const QString& text)
{
    // Ordinary text goes through untouched. Text that looks like markup is escaped and then
    // wrapped in a real paragraph, so the tooltip still reads it as rich text and turns the
    // escapes back into the characters typed; "pre" keeps its spaces and line breaks.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

namespace {

bool isReturnKey(const QKeyEvent* key)
{
    // Enter on the numeric keypad carries KeypadModifier, which is masked out so that it counts as
    // Return. Any other modifier disqualifies the key: Ctrl+Return is left to whoever handles it.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isPlainEscape(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QLineEdit* asSearchField(QObject* object)
{
    auto* field = qobject_cast<QLineEdit*>(object);
    return field && field->objectName() == QLatin1String("searchField") ? field : nullptr;
}

// The button Return presses from the check box `box`: the one it goes on with, or else the default
// button of the nearest part of the window around it that has one (an in-window dialog's), when
// that button can be pressed.
QAbstractButton* buttonReturnPresses(QAbstractButton* box)
{
    // An explicit target is final: when it is disabled or hidden, Return presses nothing rather
    // than falling back on a default button.
    if (auto* next = qobject_cast<QAbstractButton*>(box->property(kGoesOnWith).value<QObject*>())) {
        return next->isEnabled() && next->isVisible() ? next : nullptr;
    }
    // Widens the search one parent at a time. findChildren looks at all depths, so the first
    // ancestor holding a visible default button is the closest part of the window that has one.
    for (QWidget* around = box->parentWidget(); around; around = around->parentWidget()) {
        for (QPushButton* candidate : around->findChildren<QPushButton*>()) {
            if (candidate->isDefault() && candidate->isVisible()) {
                // A disabled default ends the search too; going further out could press the
                // default button of the screen behind an in-window dialog.
                return candidate->isEnabled() ? candidate : nullptr;
            }
        }
        if (around->isWindow()) {
            break;
        }
    }
    return nullptr;
}

// The next control that Tab would reach from `from`, in the same window.
QWidget* nextTabStop(QWidget* from)
{
    // The focus chain is a ring, so coming back to `from` means that no other control qualifies.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && w->window() == from->window()) {
            return w;
        }
    }
    return nullptr;
}

// The keyboard conventions of every screen (see Theme::apply).
class KeyboardConventions : public QObject {
public:
    using QObject::QObject;
    // Returning true stops the event before the watched object sees it; false lets it go on as
    // usual. A key press may come first as a ShortcutOverride: accepting that one makes Qt deliver
    // the key as a normal KeyPress instead of triggering a shortcut. The order of the branches
    // matters, from the exemption to check boxes, then to buttons in general.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // These three types are all carried by a QKeyEvent, which the cast below relies on.
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Tested before the other button rules, so the exemption holds for check boxes as well. A
        // button without the property reads as false.
        if (button && isReturnKey(key) && button->property(kHandlesReturn).toBool()) {
            return false;
        }
        // A check box is also a QAbstractButton: without this earlier branch, the one below would
        // turn Return into Space and tick it.
        if (auto* box = qobject_cast<QCheckBox*>(button); box && isReturnKey(key)) {
            // Space ticks a box; Return is the key of the button that goes on.
            QAbstractButton* next = buttonReturnPresses(box);
            if (!next) {
                return false;
            }
            if (type == QEvent::ShortcutOverride) {
                event->accept();
            } else if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
                // Clicks on the key going down, once however long it is held; the release is
                // swallowed below without a second click.
                next->click();
            }
            return true;
        }
        if (button && isReturnKey(key)) {
            if (type == QEvent::ShortcutOverride) {
                // The button takes the key, not a window shortcut bound to it.
                event->accept();
                return true;
            }
            // Repeats of a held key are swallowed, so holding Return does not click again and
            // again.
            if (!key->isAutoRepeat()) {
                // Exactly what Space does: press on the key going down, click on it coming up
                // (a tool button with a menu opens it, a check box toggles).
                QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                // This event passes through the same filter again, but Space matches none of its
                // rules, so it reaches the button and does not loop.
                QCoreApplication::sendEvent(button, &space);
                const QPointer<QAbstractButton> next =
                    qobject_cast<QAbstractButton*>(button->property(kGoesOnWith).value<QObject*>());
                // Waits for the release because that is when the button clicks. The state of
                // `next` is read after the choice is made, so a Continue button that the choice
                // has just enabled is pressed by the same keystroke.
                if (type == QEvent::KeyRelease && next && next->isEnabled() && next->isVisible()) {
                    next->click();
                }
            }
            return true;
        }
        if (QLineEdit* field = asSearchField(watched); field && isPlainEscape(key)) {
            if (type == QEvent::ShortcutOverride) {
                // The field handles Escape itself: the window's Escape must not fire.
                event->accept();
                return true;
            }
            if (type == QEvent::KeyPress) {
                // One step per press: with "bank" typed, the first Escape empties the field and
                // the second moves the focus on. In an empty field with no other control to go to,
                // the key does nothing.
                if (!field->text().isEmpty()) {
                    // As if the user had deleted the text: whoever searches hears of it.
                    field->selectAll();
                    field->del();
                } else if (QWidget* next = nextTabStop(field)) {
                    next->setFocus(Qt::TabFocusReason);
                }
            }
            // The release is consumed as well, so nothing else reacts to half of the keystroke.
            return true;
        }
        return false;
    }
};

} // namespace

namespace {

// The material look: flat bars, rounded fields, buttons in the accent colours. Colours repeat the
// theme's values; sizes follow the system font (em units) where text sits. A focused button shows
// it at a glance: a flat one takes a ring and a tint, a filled one darkens its whole fill (a ring
// alone, two pixels along the edge of a coloured button, went unseen).
const char* const kStyleSheet = R"(
QWidget#rootView { background: white; }
QLabel { color: #2C5384; }
QLabel[role="paragraph"] { font-size: 14px; color: black; }
QLabel[role="rowTitle"] { font-size: 14px; }
QLabel[role="unavailable"] { font-size: 14px; color: #9e9e9e; }
QLabel[role="hint"] { font-size: 12px; color: black; }
QLabel[role="caption"] { font-size: 12px; }
QLabel[role="footnote"] { font-size: 12px; letter-spacing: 0.4px; }
QLabel[role="tag"] { font-size: 12px; font-weight: bold; }
QLabel[role="lead"] { font-size: 16px; }
QLabel[role="heading"] { font-size: 16px; font-weight: 500; }
QLabel[role="strongHeading"] { font-size: 16px; font-weight: bold; }
QLabel[role="screenHeading"] { font-size: 16pt; }
QLabel[role="display"] { font-size: 17px; font-weight: 500; }
QLabel[role="subtitle"] { font-size: 18px; }
QLabel[role="section"] { font-size: 18px; font-weight: bold; }
QLabel[role="title"] { font-size: 22px; }
QLabel[role="strong"] { font-weight: bold; }
QLabel[role="emphasis"] { font-weight: 500; }
QLabel[role="aside"] { font-style: italic; }
QLabel[role="danger"] { color: #B00020; }
QLabel[role="warning"] { color: #F6A400; }
QLabel[role="accent"] { color: #00ABA9; }
QLabel[role="onColour"] { color: white; }
QLabel[role="alert"] { background: #F6A400; color: white; padding: 8px; border-radius: 4px; }
QFrame#appBar QLabel[role="caption"] { font-size: 12px; }
QFrame#inWindowDialog { background: white; border-radius: 8px; border: 1px solid #d0d0d0; }
QLabel#dialogTitle { font-size: 20px; font-weight: 500; }
QFrame#toast { background: black; border-radius: 8px; }
QFrame#toast QLabel#toastText { color: white; }
QFrame#toast QPushButton#toastAction { background: transparent; color: #00ABA9; font-weight: 500; }
QFrame#toast QPushButton#toastAction:focus { border-color: #00ABA9; }
QFrame#appBar { background: #F0F0F0; border-bottom: 1px solid #e0e0e0; }
QFrame#appBar QLabel { font-size: 18px; font-weight: 500; }
QPushButton { padding: 6px 12px; border-radius: 4px; border: 2px solid transparent; outline: none; }
QPushButton[flat="true"] { border: 2px solid transparent; background: transparent; color: #2C5384; font-weight: 500; }
QPushButton[flat="true"]:hover { background: rgba(44, 83, 132, 0.08); }
QPushButton[flat="true"]:disabled { color: #9e9e9e; }
QPushButton[role="raised"] { background: #00ABA9; color: white; border: 2px solid #00ABA9; font-weight: 500; }
QPushButton[role="raised"]:disabled { background: #c8c8c8; color: #f4f4f4; border-color: #c8c8c8; }
QPushButton[role="persoVault"] { background: #2C5384; color: white; border: 3px solid #2C5384; border-radius: 22px;
    min-height: 45px; font-size: 16px; }
QPushButton[role="proVault"] { background: #F6A400; color: white; border: 3px solid #F6A400; border-radius: 22px;
    min-height: 45px; font-size: 16px; }
QPushButton:focus { border-color: #00ABA9; }
QPushButton[flat="true"]:focus { background: rgba(0, 171, 169, 0.10); }
QPushButton[role="raised"]:focus { background: #00504E; border-color: #0b2e57; }
QPushButton[role="persoVault"]:focus { background: #0b2e57; border-color: #00ABA9; }
QPushButton[role="proVault"]:focus { background: #B36F00; border-color: #0b2e57; }
QToolButton { border: none; border-radius: 16px; padding: 4px; color: #2C5384; }
QToolButton:hover { background: rgba(44, 83, 132, 0.10); }
QToolButton:focus { background: rgba(0, 171, 169, 0.30); }
QToolButton[role="round"] { background: #2C5384; color: white; }
QToolButton[role="round"]:focus { background: #00ABA9; }
QToolButton[role="raised"] { background: #2C5384; color: white; border-radius: 4px; padding: 8px 16px;
    font-size: 12px; letter-spacing: 0.4px; }
QToolButton[role="raised"]:focus { background: #0b2e57; }
QToolButton[role="raised"]:disabled { background: #c8c8c8; color: white; }
QToolButton[role="onVault"], QToolButton[role="onColour"] { color: white; }
QToolButton::menu-indicator { image: none; width: 0px; }
QPushButton[flat="true"][role="danger"], QToolButton[role="danger"] { color: #B00020; }
QPushButton[flat="true"][role="warning"] { color: #F6A400; }
QPushButton[role="link"] { font-weight: bold; text-decoration: underline; }
QToolButton[role="accent"] { color: #00ABA9; }
QPushButton[role="persoVault"] QLabel, QPushButton[role="proVault"] QLabel { color: white; }
QAbstractScrollArea { border: 2px solid transparent; }
QAbstractScrollArea:focus { border-color: rgba(0, 171, 169, 0.6); }
QLineEdit { border: 1px solid black; border-radius: 4px; padding: 8px; background: white; }
QLineEdit:focus { border: 2px solid #2C5384; padding: 7px; }
QLineEdit#searchField { border: 2px solid rgba(44, 83, 132, 0.45); border-radius: 24px; padding: 8px 16px;
    min-height: 28px; font-size: 14px; }
QLineEdit#searchField:focus { border: 3px solid #2C5384; padding: 7px 15px; }
QPlainTextEdit, QTextEdit { border: 1px solid black; border-radius: 4px; padding: 1px; background: white; }
QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid #2C5384; padding: 0px; }
QCheckBox, QRadioButton { border: 2px solid transparent; border-radius: 4px; padding: 0px; outline: none; }
QCheckBox:focus, QRadioButton:focus { border-color: #00ABA9; }
QSlider { border: 2px solid transparent; border-radius: 4px; }
QSlider:focus { border-color: #00ABA9; }
QComboBox:focus { border: 2px solid #00ABA9; }
QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }
QFrame[role="card"] { background: white; border: 2px solid transparent; border-radius: 4px; }
QFrame[role="card"][selected="true"] { border: 2px solid #2C5384; }
QFrame#bottomBar { background: white; border-top: 1px solid #e0e0e0; }
QAbstractItemView { outline: none; }
QTabBar::tab { color: #2C5384; padding: 8px 24px; border: 1px solid #2C5384; }
QTabBar::tab:selected { background: #2C5384; color: white; }
)";

} // namespace

void Theme::apply(QApplication& app)
{
    // Set first, because the palette below starts from this style's own standard palette.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = app.style()->standardPalette();
    // Given no colour group, setColor changes the active, inactive and disabled colours alike;
    // greyed text on disabled controls therefore comes from the style sheet's :disabled rules
    // where it has them.
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, blue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::WindowText, blue());
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, blue());
    palette.setColor(QPalette::Link, blue());
    app.setPalette(palette);
    QFont font(QStringLiteral("Noto Sans"));
    // Only the family changes: the size is read from the current font before setFont replaces it,
    // which keeps the system's text size.
    font.setPointSizeF(app.font().pointSizeF());
    app.setFont(font);
    // Decoded as Latin-1, so the sheet has to stay within that character set.
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
    installKeyboardConventions(app);
    installPopupAccessibility();
}

void Theme::installKeyboardConventions(QApplication& app)
{
    // A second filter would handle each key twice, so a repeated call does nothing. The filter is
    // a child of the application and goes with it; the QPointer then turns null, and a later
    // application in the same process gets a filter of its own.
    static QPointer<KeyboardConventions> installed;
    if (!installed) {
        installed = new KeyboardConventions(&app);
        app.installEventFilter(installed);
    }
}

} // namespace vornalis
