#pragma once
// A word-wrapped label that always keeps the height of the tallest text it may show, so that what
// lies under it never moves while its text changes (a warning that comes and goes as the user
// types). It stays visible, empty when there is nothing to say.
#include <QLabel>
#include <QStringList>

namespace vornalis {

// Keeps the room of `widget` in its layout while it is hidden, so that what lies around it holds
// still as it comes and goes.
void keepRoomWhenHidden(QWidget* widget);

class SteadyLabel : public QLabel {
    Q_OBJECT
public:
    explicit SteadyLabel(QWidget* parent = nullptr);

    // Every text the label may be given; its height is that of the tallest at the current width.
    void setPossibleTexts(const QStringList& texts);
    // Shows `text` (which grows the reserve when it is taller than every possible text).
    void setSteadyText(const QString& text);
    int reservedHeight() const { return minimumHeight(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void reserve();

    QStringList m_possibleTexts;
};

} // namespace vornalis
