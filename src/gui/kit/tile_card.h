#pragma once
// The light grey cards of an unfolded credential: a title, an optional value line, a tap action
// on the card and buttons at its end; and the copy button that every card uses.
#include <QFrame>
#include <QToolButton>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace vornalis {

class TileCard : public QFrame {
    Q_OBJECT
public:
    TileCard(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // The bold one-line value, shown once set.
    QLabel* valueLabel() const { return m_value; }
    void setValue(const QString& text);
    // Adds a button (or any widget) at the end of the card, in order.
    void addTrailing(QWidget* widget);
    // A click anywhere on the card but its buttons.
    void setTapAction(std::function<void()> action);
    QHBoxLayout* valueRow() const { return m_valueRow; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_value;
    QHBoxLayout* m_valueRow;
    QHBoxLayout* m_trailing;
    QWidget* m_lastTrailing = nullptr;
    std::function<void()> m_tap;
};

// Copies through the copy story and says how it went: "<label> copied to clipboard", or the copy
// failure. A sensitive value goes through the secure clipboard (marked, and removed after its
// delay when the vault's secure-clipboard preference is on).
void copyWithToast(const QString& value, const QString& label, bool sensitive);

// A small icon button (20 pixels) with its tooltip and accessible name.
QToolButton* makeSmallIconButton(char16_t icon, const QString& name, QWidget* parent);

// An eye button that shows whether a secret is hidden: "Show <label>" while it is, "Hide <label>"
// once shown.
void setEyeButtonState(QToolButton* eye, bool hidden, const QString& label);

// One "*" per character.
QString hideCharacters(const QString& text);

} // namespace vornalis
