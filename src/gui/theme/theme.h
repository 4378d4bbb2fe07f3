#pragma once
// The one look of the application: the Fusion style with one style sheet, Noto Sans, Material
// icons drawn from their font, and the colours with their meaning (blue: primary; teal: accent and
// strong passwords; orange: warnings, medium passwords and organisation vaults; red: errors,
// destructive actions and weak passwords; light grey: bars and tiles).
#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QApplication;
class QIcon;
class QKeySequence;
class QWidget;

namespace vornalis {

// What a text is for. The style sheet gives each role its size, weight and colour, so that a screen
// names the role and never writes a look of its own.
enum class TextRole {
    Body, // the application's text, in blue
    Paragraph, // explanations read as a whole: 14 px, black
    RowTitle, // the name of a setting on its row: 14 px
    Unavailable, // the name of a setting that cannot be set here: 14 px, grey
    Hint, // what a setting does, under its name: 12 px, black
    Caption, // secondary details (an address, a note under a button): 12 px
    Footnote, // the version line: 12 px, spaced letters
    Tag, // a short label on a coloured tile: 12 px, bold
    Lead, // the name something is known by (a bank, a vault): 16 px
    Heading, // the heading of a part of a screen: 16 px, medium
    StrongHeading, // the heading of a step or a dialog: 16 px, bold
    ScreenHeading, // the heading of a screen that names a site: 16 pt
    Display, // a generated text to copy: 17 px, medium
    Subtitle, // a question a choice answers: 18 px
    Section, // the heading of a list or of a block of information: 18 px, bold
    Title, // the title of a screen or a sheet: 22 px
    Strong, // a name that stands out in its row: bold
    Emphasis, // a word that stands out in a banner: medium
    Aside, // a remark beside a name, or that a list has nothing to show: italic
    Danger, // an error, or an action that deletes: red
    Warning, // a caution, or an action that loses settings: orange
    Accent, // a mark of status (owner, this device): teal
    OnColour, // text over a dark or coloured background: white
    Alert, // a warning that stands alone: white on an orange box
};

namespace Theme {

QColor blue();
QColor teal();
QColor orange();
QColor red();
QColor lightGrey();

// Sets the style, palette, font and style sheet of the application, and the keyboard conventions
// every screen shares:
// - Return and Enter on a focused button of any kind (push, tool, icon-only, radio) act as Space;
//   on a choice of a set-up step (see goesOnWith) they then press the step's Continue too; a
//   button that answers them itself (see handlesReturnItself) gets them as they are;
// - Return and Enter on a check box never tick it (Space does): they press the button it goes on
//   with (see goesOnWith), or else the default button of the dialog around it, when there is one;
// - Escape in a search field (a QLineEdit named "searchField") clears it, and when it is empty
//   moves the focus on to the next control.
// The focus is drawn by the style sheet, always within the control's own box so that a focused
// control never changes size or clips its text: a teal ring on push buttons (dark blue on filled
// ones), a teal background on tool buttons (icon buttons; no border there, which would give them a
// push button's size), a thicker blue border on fields, a teal ring on lists, check boxes and
// sliders. A widget with a style sheet of its own keeps a border of constant width, transparent
// while unfocused, and colours it in its ":focus" rule.
// Menus and other pop-ups are reachable by assistive technologies (popup_accessibility.h).
void apply(QApplication& app);
// The keyboard conventions above, alone (apply() installs them).
void installKeyboardConventions(QApplication& app);
// Return on `choice` (a radio button of a set-up step) selects it and then presses `next`, when
// `next` is enabled, as the user would do with Continue.
// On a check box, Return presses `next` alone.
void goesOnWith(QAbstractButton* choice, QAbstractButton* next);
// Return and Enter on `button` reach it unchanged: it answers them otherwise than Space.
void handlesReturnItself(QAbstractButton* button);
// Gives `widget` (a label, or a flat or tool button for its text colour) the look of `role`, through
// the "role" property the style sheet selects on; a widget shown already takes it at once.
void setTextRole(QWidget* widget, TextRole role);
QFont iconFont(int pixelSize);
QFont textFont(int pixelSize, int weight = QFont::Normal);
// A menu or button icon drawn from a glyph of the icon font; white where the entry is
// highlighted, so that it stays visible on the highlight.
QIcon glyphIcon(char16_t glyph, const QColor& colour);
// A tooltip that names its shortcut: "Lock vault (Ctrl+L)".
QString withShortcut(const QString& name, const QKeySequence& keys);
// A tooltip that shows `text` as written: a tooltip reads text that looks like markup as markup, so
// a name from a server or a user that does is escaped.
QString plainToolTip(const QString& text);

} // namespace Theme

// Code points of the Material icons font (fonts-material-design-icons-iconfont, family
// "Material Icons"), in one table so that a test can check each against the installed font.
#define VORNALIS_ICONS(X)                                                                                              \
    X(error, 0xe000)                                                                                                   \
    X(warning, 0xe002)                                                                                                 \
    X(checkCircle, 0xe86c)                                                                                             \
    X(info, 0xe88e)                                                                                                    \
    X(close, 0xe5cd)                                                                                                   \
    X(settings, 0xe8b8)                                                                                                \
    X(logout, 0xe9ba)                                                                                                  \
    X(moreVert, 0xe5d4)                                                                                                \
    X(add, 0xe145)                                                                                                     \
    X(search, 0xe8b6)                                                                                                  \
    X(visibility, 0xe8f4)                                                                                              \
    X(visibilityOff, 0xe8f5)                                                                                           \
    X(chevronRight, 0xe5cc)                                                                                            \
    X(chevronLeft, 0xe5cb)                                                                                             \
    X(expandMore, 0xe5cf)                                                                                              \
    X(expandLess, 0xe5ce)                                                                                              \
    X(cloudDone, 0xe2bf)                                                                                               \
    X(cloudOff, 0xe2c1)                                                                                                \
    X(sync, 0xe627)                                                                                                    \
    X(syncProblem, 0xe629)                                                                                             \
    X(refresh, 0xe5d5)                                                                                                 \
    X(folder, 0xe2c7)                                                                                                  \
    X(folderShared, 0xe2c9)                                                                                            \
    X(deleteIcon, 0xe872)                                                                                              \
    X(unfoldMore, 0xe5d7)                                                                                              \
    X(unfoldLess, 0xe5d6)                                                                                              \
    X(group, 0xe7ef)                                                                                                   \
    X(web, 0xe051)                                                                                                     \
    X(dialpad, 0xe0bc)                                                                                                 \
    X(link, 0xe157)                                                                                                    \
    X(fingerprint, 0xe90d)                                                                                             \
    X(lock, 0xe897)                                                                                                    \
    X(key, 0xe0da)                                                                                                     \
    X(shield, 0xe9e0)                                                                                                  \
    X(shieldBad, 0xf012)                                                                                               \
    X(shieldGood, 0xf013)                                                                                              \
    X(shieldMaybe, 0xf014)                                                                                             \
    X(pencil, 0xe3c9)                                                                                                  \
    X(moveToFolder, 0xe675)                                                                                            \
    X(checkbox, 0xe834)                                                                                                \
    X(checkboxBlank, 0xe835)                                                                                           \
    X(crossedGroup, 0xef66)                                                                                            \
    X(exit, 0xe879)                                                                                                    \
    X(arrowDownward, 0xe5db)                                                                                           \
    X(password, 0xf042)                                                                                                \
    X(removeCircleOutline, 0xe15d)                                                                                     \
    X(computer, 0xe30a)                                                                                                \
    X(smartphone, 0xe32c)                                                                                              \
    X(language, 0xe894)                                                                                                \
    X(moreHoriz, 0xe5d3)                                                                                               \
    X(settingsBackupRestore, 0xe929)                                                                                   \
    X(block, 0xe14b)                                                                                                   \
    X(contentCopy, 0xe14d)                                                                                             \
    X(launch, 0xe895)                                                                                                  \
    X(remove, 0xe15b)                                                                                                  \
    X(restart, 0xf053)                                                                                                 \
    X(save, 0xe161)                                                                                                    \
    X(deselect, 0xebb6)                                                                                                \
    X(selectAll, 0xe162)                                                                                               \
    X(history, 0xe889)                                                                                                 \
    X(note, 0xe873)                                                                                                    \
    X(verifiedUser, 0xe8e8)                                                                                            \
    X(creditCard, 0xe870)                                                                                              \
    X(devices, 0xe1b1)                                                                                                 \
    X(backup, 0xe864)                                                                                                  \
    X(qrCode, 0xef6b)                                                                                                  \
    X(qrCodeScanner, 0xf206)                                                                                           \
    X(update, 0xe923)                                                                                                  \
    X(person, 0xe7fd)                                                                                                  \
    X(personAdd, 0xe7fe)

namespace Icon {
#define VORNALIS_ICON_CONSTANT(name, codePoint) inline constexpr char16_t name = codePoint;
VORNALIS_ICONS(VORNALIS_ICON_CONSTANT)
#undef VORNALIS_ICON_CONSTANT

struct Entry {
    const char* name;
    char16_t codePoint;
};
#define VORNALIS_ICON_ENTRY(name, codePoint) Entry{#name, codePoint},
inline constexpr Entry table[] = {VORNALIS_ICONS(VORNALIS_ICON_ENTRY)};
#undef VORNALIS_ICON_ENTRY
} // namespace Icon

inline QString iconText(char16_t codePoint) { return QString(QChar(codePoint)); }

} // namespace vornalis
