#pragma once
// `BigIconButton`, a white icon in a blue 30-pixel circle (the page arrows of the document viewer).
// It takes the keyboard focus and shows it.
#include <QToolButton>

#include <functional>

namespace vornalis {

class BigIconButton : public QToolButton {
    Q_OBJECT
public:
    // `name` is the tooltip and the accessible name (the button shows no text).
    BigIconButton(char16_t icon, const QString& name, std::function<void()> onPressed, QWidget* parent = nullptr);
};

} // namespace vornalis
