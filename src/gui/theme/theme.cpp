#include "gui/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace vornalis {

QColor Theme::blue() { return QColor(0xFF2C5384); }
QColor Theme::teal() { return QColor(0xFF00ABA9); }
QColor Theme::orange() { return QColor(0xFFF6A400); }
QColor Theme::red() { return QColor(0xFFB00020); }
QColor Theme::lightGrey() { return QColor(0xFFF0F0F0); }

QFont Theme::iconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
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

namespace {

// Enter presses the focused button, as Space does, on every screen (not only in dialogs): every
// path works with the keyboard alone.
class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                button->setAutoDefault(true);
            }
        }
        return false;
    }
};

// The material look: flat bars, rounded fields, buttons in the accent colours. Colours repeat the
// theme's values; sizes follow the system font (em units) where text sits.
const char* const kStyleSheet = R"(
QWidget#rootView { background: white; }
QLabel { color: #2C5384; }
QLabel[role="error"] { color: #B00020; }
QLabel[role="advice"] { color: #2C5384; }
QLabel[role="title"] { font-size: 22px; }
QFrame#inWindowDialog { background: white; border-radius: 8px; border: 1px solid #d0d0d0; }
QLabel#dialogTitle { font-size: 20px; font-weight: 500; }
QFrame#toast { background: black; border-radius: 8px; }
QFrame#toast QLabel#toastText { color: white; font-size: 14px; letter-spacing: 0.4px; }
QFrame#appBar { background: #F0F0F0; border-bottom: 1px solid #e0e0e0; }
QFrame#appBar QLabel { font-size: 18px; font-weight: 500; }
QPushButton { padding: 6px 12px; border-radius: 4px; }
QPushButton[flat="true"] { border: none; background: transparent; color: #2C5384; font-weight: 500; }
QPushButton[flat="true"]:hover { background: rgba(44, 83, 132, 0.08); }
QPushButton[flat="true"]:disabled { color: #9e9e9e; }
QPushButton[role="raised"] { background: #00ABA9; color: white; border: none; font-weight: 500; }
QPushButton[role="raised"]:disabled { background: #c8c8c8; color: #f4f4f4; }
QPushButton[role="persoVault"] { background: #2C5384; color: white; border: none; border-radius: 22px;
    min-height: 45px; font-size: 16px; }
QPushButton[role="proVault"] { background: #F6A400; color: white; border: none; border-radius: 22px;
    min-height: 45px; font-size: 16px; }
QPushButton:focus { outline: 2px solid #00ABA9; }
QPushButton[role="persoVault"]:focus, QPushButton[role="proVault"]:focus, QPushButton[role="raised"]:focus {
    border: 3px solid #0b2e57; }
QToolButton { border: none; border-radius: 16px; padding: 4px; color: #2C5384; }
QToolButton:hover { background: rgba(44, 83, 132, 0.10); }
QToolButton:focus { background: rgba(44, 83, 132, 0.30); }
QToolButton[role="round"] { background: #2C5384; color: white; }
QToolButton[role="onVault"] { color: white; }
QToolButton::menu-indicator { image: none; width: 0px; }
QLineEdit { border: 1px solid black; border-radius: 4px; padding: 8px; background: white; }
QLineEdit:focus { border: 1px solid #2C5384; }
QLineEdit#searchField { border: 2px solid rgba(44, 83, 132, 0.5); border-radius: 24px; padding: 8px 16px;
    min-height: 28px; font-size: 14px; }
QCheckBox::indicator, QRadioButton::indicator { width: 18px; height: 18px; }
QFrame[role="card"] { background: white; border: 2px solid transparent; border-radius: 4px; }
QFrame[role="card"][selected="true"] { border: 2px solid #2C5384; }
QFrame#bottomBar { background: white; border-top: 1px solid #e0e0e0; }
QListView { border: none; outline: none; }
QTabBar::tab { color: #2C5384; padding: 8px 24px; border: 1px solid #2C5384; }
QTabBar::tab:selected { background: #2C5384; color: white; }
)";

} // namespace

void Theme::apply(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = app.style()->standardPalette();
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
    font.setPointSizeF(app.font().pointSizeF());
    app.setFont(font);
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
    app.installEventFilter(new EnterPressesButtons(&app));
}

} // namespace vornalis
