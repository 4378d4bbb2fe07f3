#pragma once
// Two shared buttons: `BigIconButton`, a white icon in a blue 30-pixel circle (the page arrows of
// the document viewer), and `TextButtonWithIcon`, a label after a teal circle holding a white plus
// (the "add" buttons of lists). Both take the keyboard focus and show it.
#include <QToolButton>

#include <functional>

namespace vornalis {

class BigIconButton : public QToolButton {
    Q_OBJECT
public:
    // `name` is the tooltip and the accessible name (the button shows no text).
    BigIconButton(char16_t icon, const QString& name, std::function<void()> onPressed, QWidget* parent = nullptr);
};

class TextButtonWithIcon : public QToolButton {
    Q_OBJECT
public:
    TextButtonWithIcon(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr);
};

} // namespace vornalis
