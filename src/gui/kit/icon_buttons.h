#pragma once
// `BigIconButton`, a white icon in a blue 30-pixel circle (the page arrows of the document viewer).
// It takes the keyboard focus and shows it. `makeScanButton`, the scan button of every field that
// takes a code a camera could read.
#include <QToolButton>

class QMenu;

#include <functional>

namespace vornalis {

class BigIconButton : public QToolButton {
    Q_OBJECT
public:
    // `name` is the tooltip and the accessible name (the button shows no text).
    BigIconButton(char16_t icon, const QString& name, std::function<void()> onPressed, QWidget* parent = nullptr);
};

// "Scan" under the scanner's icon, in white on a raised button. This platform scans no QR code: the
// button is always disabled, and looks like the raised button it is (greyed), never like a word on
// the page.
QToolButton* makeScanButton(QWidget* parent);

// Opens `menu` under `button` each time the button is pressed, its first entry active. With popup(),
// never exec(): the event loop is never nested.
void openMenuOnPress(QAbstractButton* button, QMenu* menu);

} // namespace vornalis
