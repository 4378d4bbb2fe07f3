#pragma once
// The red urgent-message bar at the top of the window: collapsed, "Urgent message" and a chevron;
// expanded, the message in the user's language (or the other one when it has none in the user's)
// and, when it has a link, a line that opens it.
#include <QFrame>

class QLabel;
class QToolButton;

namespace vornalis {

struct EmergencyMessage;

class EmergencyMessageBanner : public QFrame {
    Q_OBJECT
public:
    explicit EmergencyMessageBanner(QWidget* parent = nullptr);

    // The text shown for a message: the user's language first, then the other one.
    static QString textFor(const EmergencyMessage& message, const QString& language);
    QString shownText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void sync();
    void toggle();

    QLabel* m_text;
    QLabel* m_link;
    QLabel* m_urgent;
    QToolButton* m_chevron;
};

} // namespace vornalis
