#pragma once
// The one look of the application: the Fusion style with one style sheet, Noto Sans, Material
// icons drawn from their font, and the colours with their meaning (blue: primary; teal: accent and
// strong passwords; orange: warnings, medium passwords and organisation vaults; red: errors,
// destructive actions and weak passwords; light grey: bars and tiles).
#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace vornalis {

namespace Theme {

QColor blue();
QColor teal();
QColor orange();
QColor red();
QColor lightGrey();

// Sets the style, palette, font and style sheet of the application.
void apply(QApplication& app);
QFont iconFont(int pixelSize);
QFont textFont(int pixelSize, int weight = QFont::Normal);

} // namespace Theme

// Code points of the Material icons font.
namespace Icon {
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t cloudDone = 0xe2bf;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t syncProblem = 0xe629;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t folderShared = 0xe2c9;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t unfoldMore = 0xe5d7;
inline constexpr char16_t unfoldLess = 0xe5d6;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t web = 0xe051;
inline constexpr char16_t dialpad = 0xe0bc;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t fingerprint = 0xe90d;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t key = 0xe0da;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t shieldBad = 0xf012;
inline constexpr char16_t shieldGood = 0xf013;
inline constexpr char16_t shieldMaybe = 0xf014;
inline constexpr char16_t pencil = 0xe3c9;
inline constexpr char16_t moveToFolder = 0xe675;
inline constexpr char16_t checkbox = 0xe834;
inline constexpr char16_t checkboxBlank = 0xe835;
inline constexpr char16_t crossedGroup = 0xef66;
inline constexpr char16_t exit = 0xe879;
inline constexpr char16_t creditCard = 0xe870;
inline constexpr char16_t devices = 0xe1b1;
} // namespace Icon

inline QString iconText(char16_t codePoint) { return QString(QChar(codePoint)); }

} // namespace vornalis
