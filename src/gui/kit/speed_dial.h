#pragma once
// The add button of the credential list: a round teal button whose menu opens upwards over a pale
// veil, one entry per action (a label and its icon in a blue circle). While it is open the button
// shows a cross; a click on the veil, the cross, Escape or the back action closes it. Up and Down
// move between the entries, Return or Space runs one (the menu closes first).
#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include <functional>

namespace vornalis {

struct VornalisSpeedDialChild {
    QString label;
    char16_t icon;
    std::function<void()> onPressed;
    // The label when empty (a shortcut may be named here).
    QString tooltip = {};
};

class SpeedDialOverlay;

class SpeedDialButton : public QToolButton {
    Q_OBJECT
public:
    // `name` is the button's tooltip and accessible name.
    SpeedDialButton(const QString& name, QList<VornalisSpeedDialChild> entries, QWidget* parent = nullptr);
    ~SpeedDialButton() override;

    // The icon shown while the menu is closed (a plus unless set).
    void setClosedIcon(char16_t icon);
    bool isOpen() const;
    void open();
    void close();
    // The entries' buttons while open, in order; empty when closed.
    QList<QAbstractButton*> entryButtons() const;

Q_SIGNALS:
    void openChanged(bool open);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<VornalisSpeedDialChild> m_entries;
    QPointer<SpeedDialOverlay> m_overlay;
    char16_t m_closedIcon = 0xe145;
};

} // namespace vornalis
